#pragma once

#include "core/json_fwd.h"
#include "payments/card_check.h"
#include "payments/payment_result.h"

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
    // How a payment ends on an intent status (as statusOf gives it): ok on "captured", the
    // status's own failure on "canceled", "reversed" or "refunded"; none while it has not ended.
    static std::optional<PaymentResult> outcomeOf(const QString &status);
    // What the status says of the money, for a payment asked after the fact.
    static CardCheck checkOf(const QString &status);

    bool operator==(const DojoIntent &) const = default;
};
