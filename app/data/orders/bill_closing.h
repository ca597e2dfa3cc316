#pragma once

#include "core/errors.h"

#include <QList>
#include <QString>

// One tender of a paid bill: its method text ("cash", "card", "giftcard", "deposit") and amount,
// cash recorded whole with its change.
struct ClosingPayment
{
    QString method;
    qint64 amountMinor = 0;

    bool operator==(const ClosingPayment &) const = default;
};

// A paid bill as the payment screen closes it, with the one amount the customer was asked for:
// the goods' subtotal, every reduction taken off it, the gratuity on top, and every tender.
struct BillClosing
{
    QString orderId;
    QString sessionId; // the open till session
    // The lines' gross as the store sums them; a bill priced on other lines is refused.
    qint64 subtotalMinor = 0;
    // Everything taken off the goods: deals, line, order and customer discounts, promotions,
    // the payment screen's discount, voucher and points. 0 to subtotalMinor.
    qint64 discountMinor = 0;
    qint64 gratuityMinor = 0;
    QList<ClosingPayment> payments;

    // What the goods were charged.
    qint64 totalMinor() const { return subtotalMinor - discountMinor; }
    // What the payments must cover.
    qint64 dueMinor() const { return totalMinor() + gratuityMinor; }
};

// A bill that was closed already: a second closing writes nothing.
class BillAlreadyClosed : public TillError
{
public:
    BillAlreadyClosed() : TillError(QStringLiteral("This bill has already been closed.")) {}
};
