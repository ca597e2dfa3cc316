#pragma once

#include "core/json_fwd.h"
#include "payments/card_check.h"
#include "payments/payment_result.h"

#include <QString>
#include <optional>

// One poll of a terminal session on the counter card machine.
struct DojoSession
{
    QString status;
    // The type of the session's newest notification event. Every poll carries all the events so
    // far, so the newest is the one with the latest "createdAt".
    std::optional<QString> notificationType;

    bool authorized() const;
    bool needsSignature() const;
    bool captured() const;
    // What staff are told the card machine is doing.
    QString prompt() const;
    // How the payment ends once the session has: ok when captured, its own failure when
    // canceled, declined, expired or its signature rejected; none while it runs.
    std::optional<PaymentResult> outcome() const;
    // What the session says of the money, for a payment asked after the fact.
    CardCheck check() const;

    // nullopt unless the value is an object with a non-empty "id" text.
    static std::optional<DojoSession> fromJson(const Json &value);

    bool operator==(const DojoSession &) const = default;
};
