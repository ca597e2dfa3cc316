#pragma once

#include "data/json.h"

#include <QString>
#include <optional>

// A payment intent the card provider created for one payment.
struct DojoIntent
{
    QString id;
    // The provider's hosted checkout page for this intent.
    std::optional<QString> paymentLink;

    // nullopt unless the value is an object with a non-empty "id" text.
    static std::optional<DojoIntent> fromJson(const Json &value);

    bool operator==(const DojoIntent &) const = default;
};
