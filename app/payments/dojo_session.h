#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// One poll of a terminal session on the counter card machine.
struct DojoSession
{
    QString status;
    // The type of the session's latest notification event.
    std::optional<QString> notificationType;

    bool authorized() const;
    bool needsSignature() const;
    bool captured() const;
    // What staff are told the card machine is doing.
    QString prompt() const;

    // nullopt unless the value is an object with a non-empty "id" text.
    static std::optional<DojoSession> fromJson(const Json &value);

    bool operator==(const DojoSession &) const = default;
};
