#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// A card machine of the provider account.
struct DojoTerminal
{
    QString id;
    // The machine's terminal id as printed on it; "" when the answer has none.
    QString tid;
    QString status;

    // nullopt unless the value is an object with a non-empty "id" text.
    static std::optional<DojoTerminal> fromJson(const Json &value);

    bool operator==(const DojoTerminal &) const = default;
};
