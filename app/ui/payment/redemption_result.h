#pragma once

#include "data/commerce/loyalty_customer.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What a gift card, voucher, deposit or loyalty dialog offers the payment screen: an amount
// against the bill and what it came from. The dialogs redeem nothing themselves.
class RedemptionResult
{
    Q_GADGET
    QML_VALUE_TYPE(redemptionResult)
    Q_PROPERTY(qint64 amountMinor READ amount CONSTANT)
    Q_PROPERTY(QString reference READ referenceText CONSTANT)
    Q_PROPERTY(qint64 points READ pointCount CONSTANT)
    Q_PROPERTY(bool hasCustomer READ hasCustomer CONSTANT)
    // The member's fields, empty without a member.
    Q_PROPERTY(QString customerId READ customerId CONSTANT)
    Q_PROPERTY(QString customerName READ customerName CONSTANT)

public:
    qint64 amountMinor = 0;
    // Gift card code, voucher code, deposit reference, or a loyalty member's phone.
    QString reference;
    std::optional<LoyaltyCustomer> customer;
    qint64 points = 0;

    qint64 amount() const { return amountMinor; }
    QString referenceText() const { return reference; }
    qint64 pointCount() const { return points; }
    bool hasCustomer() const { return customer.has_value(); }
    QString customerId() const { return customer ? customer->id() : QString(); }
    QString customerName() const { return customer ? customer->name() : QString(); }
};
