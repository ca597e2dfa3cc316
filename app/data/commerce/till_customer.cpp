/*
 * Reads a back-office customer account from JSON and turns its discount into the short text the
 * till shows.
 */
#include "data/commerce/till_customer.h"

#include "core/json.h"
#include "core/strict_json.h"
#include "core/server_text.h"

TillCustomer TillCustomer::fromJson(const Json &json)
{
    if (!json.is_object())
        strict_json::unreadable();
    TillCustomer customer;
    const std::optional<QString> id = strict_json::optionalText(json, "id");
    // "id" is the one key here that may not be missing. Every other key falls back to a default.
    if (!id)
        strict_json::unreadable();
    customer.id = *id;
    customer.name = server_text::line(strict_json::optionalText(json, "name").value_or(QString()));
    customer.phone = server_text::line(strict_json::optionalText(json, "phone"));
    customer.email = server_text::line(strict_json::optionalText(json, "email"));
    // A missing type becomes "none". An unrecognised type is kept as it is, but discountLabel
    // gives it no text.
    customer.discountType = strict_json::optionalText(json, "discount_type").value_or(QStringLiteral("none"));
    customer.discountValue = strict_json::integer(json, "discount_value", 0);
    // Read for its type only; the till keeps no card numbers.
    strict_json::optionalText(json, "card_number");
    return customer;
}

bool TillCustomer::hasDiscount() const
{
    // Both a real type and a value of at least 1 are needed. For example, "percent" with 0 counts
    // as no discount.
    return discountType != QLatin1String("none") && discountValue >= 1;
}

QString TillCustomer::discountLabel() const
{
    if (discountType == QLatin1String("percent"))
        return QString::number(discountValue) + QStringLiteral("% off");
    if (discountType == QLatin1String("amount")) {
        // Whole-number arithmetic, so every value gets its exact two decimals.
        const bool negative = discountValue < 0;
        // The magnitude is worked out as unsigned, so even the most negative qint64 negates
        // without overflow. For example, -250 gives a magnitude of 250 and shows "£-2.50 off",
        // while 5 shows "£0.05 off".
        const quint64 magnitude =
            negative ? 0 - static_cast<quint64>(discountValue) : static_cast<quint64>(discountValue);
        return QStringLiteral("\u00a3") + (negative ? QStringLiteral("-") : QString())
            + QString::number(magnitude / 100) + QLatin1Char('.')
            + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')) + QStringLiteral(" off");
    }
    return {};
}
