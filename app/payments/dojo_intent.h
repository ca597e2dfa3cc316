#pragma once

#include "core/json_fwd.h"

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
    // The lower-cased "status" text of an intent answer; empty when it has none.
    static QString statusOf(const Json &intent);

    bool operator==(const DojoIntent &) const = default;
};
