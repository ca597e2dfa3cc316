#pragma once

#include "core/json_fwd.h"
#include "payments/dojo_partner_ids.h"

#include <QString>
#include <optional>

// The terminal's card settings. The API key is kept apart from the rest, in the protected store.
struct DojoConfig
{
    QString apiKey;
    QString terminalId;
    QString softwareHouseId = QString::fromLatin1(dojo_partner_ids::kSoftwareHouseId);
    QString resellerId = QString::fromLatin1(dojo_partner_ids::kResellerId);
    bool sandbox = true;

    // An API key is set (blanks do not count).
    bool configured() const;

    DojoConfig copyWith(std::optional<QString> apiKey = std::nullopt,
                        std::optional<QString> terminalId = std::nullopt,
                        std::optional<QString> softwareHouseId = std::nullopt) const;

    // Absent or null keys take their defaults; nullopt when the value is not an object or a key
    // holds the wrong type. Reads "apiKey" too (entries written before keys moved out).
    static std::optional<DojoConfig> fromJson(const Json &value);
    // The stored form: everything but the API key.
    Json toJson() const;

    bool operator==(const DojoConfig &) const = default;
};
