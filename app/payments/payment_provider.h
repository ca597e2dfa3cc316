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
    // The same for a payment sent to a card machine, from its terminal session, which knows more
    // than its intent (a signature check waiting for staff). A provider without card machines
    // answers unknown.
    virtual QCoro::Task<CardCheck> checkSession(QString sessionId);
    // Ends a card machine's session that has not ended, without the money: a signature check it
    // waits for is answered "rejected", anything else is cancelled; then it is followed until it
    // ends. captured when the money was taken all the same, notTaken once it ended without, and
    // unknown (with the reason) when it could not be ended. Never throws; a provider without card
    // machines answers unknown.
    virtual QCoro::Task<CardCheck> abandonSession(QString sessionId);
    // Ends the payment of an intent that has not ended, without the money, so that its checkout
    // page can no longer be paid: the intent is cancelled, then followed until it ends. captured
    // when the money was taken all the same (the customer paid meanwhile), notTaken once it ended
    // without, and unknown (with the reason) when it could not be ended. Never throws; a
    // provider that cannot cancel a payment answers unknown.
    virtual QCoro::Task<CardCheck> abandon(QString intentId);
};
