#pragma once

#include "payments/card_check.h"
#include "payments/payment_result.h"

#include <QCoroTask>
#include <QString>

// Takes one card payment. take never throws: every failure ends in a PaymentResult with ok
// false and a status text for staff.
class PaymentProvider
{
public:
    virtual ~PaymentProvider() = default;
    // reference is the order's id.
    virtual QCoro::Task<PaymentResult> take(qint64 amountMinor, QString reference) = 0;
    // Asks the provider what became of the payment of that intent. Never throws: a provider that
    // cannot be asked answers unknown.
    virtual QCoro::Task<CardCheck> check(QString intentId) = 0;
};
