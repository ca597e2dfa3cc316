#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// A back-office customer account as the customer picker and the sale screen use it.
class TillCustomer
{
public:
    QString id;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    QString discountType = QStringLiteral("none"); // "none", "percent" or "amount"
    qint64 discountValue = 0;                      // whole percent, or pence for "amount"

    // Throws PlainError when the value is not an object, "id" is missing or not a text, a text
    // key holds another type, or "discount_value" is not a JSON integer (10.0 included).
    static TillCustomer fromJson(const Json &json);

    bool hasDiscount() const;
    // "10% off", "£2.50 off" (no grouping: "£1234.56 off"); empty for any other type.
    QString discountLabel() const;
};
