/*
 * Turns the back office's receipt answers into ReceiptDetail and its parts, throwing PlainError
 * that names the offending key when a value has the wrong shape. ReceiptDetail::fromJson requires
 * the order object and the lines and payments arrays, then hands each element to its own reader. A
 * missing optional key falls back to a default (0, none, quantity 1, or the read time for the
 * close time), while a key that is present with the wrong type is refused. Texts pass through
 * server_text, which keeps names to one line and notes within kMaxNoteLength. changeMinor adds up
 * the payments with checked arithmetic.
 */
#include "data/orders/receipt_detail.h"

#include "core/checked_arithmetic.h"
#include "core/json.h"
#include "core/errors.h"
#include "core/strict_json.h"
#include "core/rounding.h"
#include "core/server_text.h"

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void unreadable(const char *key)
{
    throw PlainError(QStringLiteral("The receipt could not be read (%1).").arg(QLatin1String(key)));
}

void requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        unreadable(what);
}

// Any JSON number cut to an integer; one beyond what pence can safely hold is refused.
qint64 toInteger(const Json &value, const char *key)
{
    // An unsigned value above the qint64 maximum is refused. A float is cut toward zero first, so
    // 12.9 becomes 12 and -12.9 becomes -12, and a none from the rounding helper is refused.
    // Strings, booleans and any other kind fall through to unreadable.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            unreadable(key);
        return static_cast<qint64>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const std::optional<qint64> whole = rounding::roundHalfAway(std::trunc(value.get<double>()));
        if (!whole)
            unreadable(key);
        return *whole;
    }
    unreadable(key);
}

std::optional<qint64> optionalInteger(const Json &object, const char *key)
{
    const Json *value = strict_json::present(object, key);
    if (!value)
        return std::nullopt;
    return toInteger(*value, key);
}

// A missing key reads as 0, but a present value that is not a number still throws.
qint64 integer(const Json &object, const char *key)
{
    return optionalInteger(object, key).value_or(0);
}

// Accepts any JSON number, integer or float, and only a missing key gives the fallback.
double real(const Json &object, const char *key, double fallback)
{
    const Json *value = strict_json::present(object, key);
    if (!value)
        return fallback;
    if (!value->is_number())
        unreadable(key);
    return value->get<double>();
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    return strict_json::optionalText(object, key, unreadable);
}

const Json &required(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        unreadable(key);
    return *it;
}

// Never throws: a missing, non-text or unparseable closed_at gives readAt instead.
QDateTime closeTime(const Json &object, const QDateTime &readAt)
{
    const Json *value = strict_json::present(object, "closed_at");
    if (!value || !value->is_string())
        return readAt;
    const QDateTime parsed = QDateTime::fromString(toQString(value->get_ref<const std::string &>()),
                                                   Qt::ISODateWithMs);
    return parsed.isValid() ? parsed : readAt;
}

} // namespace

ReceiptSummary ReceiptSummary::fromJson(const Json &json, const QDateTime &readAt)
{
    requireObject(json, "order");
    ReceiptSummary s;
    const Json &id = required(json, "id");
    // The id is the one field whose absence or wrong type always refuses the summary.
    if (!id.is_string())
        unreadable("id");
    s.id = toQString(id.get_ref<const std::string &>());
    s.totalMinor = integer(json, "total_minor");
    // A missing tax_minor leaves none, replacing the member's default of 0, so the receipt works
    // the VAT out from its lines.
    s.taxMinor = optionalInteger(json, "tax_minor");
    s.discountMinor = integer(json, "discount_minor");
    s.closedAt = closeTime(json, readAt);
    s.tableNumber = optionalInteger(json, "table_number");
    s.customerName = server_text::line(optionalText(json, "customer_name"));
    s.voucherCode = server_text::line(optionalText(json, "voucher_code"));
    s.voucherMinor = integer(json, "voucher_minor");
    s.serviceMinor = integer(json, "service_minor");
    s.pointsEarned = integer(json, "points_earned");
    s.pointsRedeemed = integer(json, "points_redeemed");
    s.pointsBalance = optionalInteger(json, "points_balance");
    s.clerkName = server_text::line(optionalText(json, "clerk_name"));
    s.note = optionalText(json, "order_note");
    // order_note wins; notes is read only when order_note gives none, and whichever is kept is
    // then bounded to kMaxNoteLength.
    if (!s.note)
        s.note = optionalText(json, "notes");
    s.note = server_text::lines(s.note, server_text::kMaxNoteLength);
    s.covers = optionalInteger(json, "covers");
    return s;
}

bool ReceiptSummary::hasVoucher() const
{
    // A voucher code counts even when its amount is 0, but an empty code with no amount does not.
    return voucherMinor > 0 || (voucherCode && !voucherCode->isEmpty());
}

ReceiptLine ReceiptLine::fromJson(const Json &json)
{
    requireObject(json, "lines");
    ReceiptLine line;
    line.name = server_text::line(optionalText(json, "name").value_or(QString()));
    line.quantity = real(json, "quantity", 1.0);
    line.unitPriceMinor = integer(json, "unit_price_minor");
    const std::optional<QString> note = server_text::lines(optionalText(json, "note"), server_text::kMaxNoteLength);
    // A note holding only whitespace is dropped and stays none.
    if (note && !note->trimmed().isEmpty())
        line.note = note;
    line.taxPercentage = real(json, "tax_percentage", 0.0);
    return line;
}

ReceiptTender ReceiptTender::fromJson(const Json &json)
{
    requireObject(json, "payments");
    ReceiptTender tender;
    tender.method = server_text::line(optionalText(json, "method").value_or(QString()));
    if (const Json *amount = strict_json::present(json, "amount_minor")) {
        // Stricter than toInteger: a float amount such as 12.5 is refused here rather than cut,
        // while a missing amount leaves 0.
        if (!amount->is_number_integer())
            unreadable("amount_minor");
        tender.amountMinor = toInteger(*amount, "amount_minor");
    }
    return tender;
}

ReceiptDetail ReceiptDetail::fromJson(const Json &json, const QDateTime &readAt)
{
    requireObject(json, "receipt");
    ReceiptDetail detail;
    detail.order = ReceiptSummary::fromJson(required(json, "order"), readAt);
    const Json &lines = required(json, "lines");
    const Json &payments = required(json, "payments");
    // Both arrays are checked before any element is read, so a wrong shape is reported before any
    // element reader runs.
    if (!lines.is_array())
        unreadable("lines");
    if (!payments.is_array())
        unreadable("payments");
    for (const Json &line : lines)
        detail.lines.append(ReceiptLine::fromJson(line));
    for (const Json &payment : payments)
        detail.payments.append(ReceiptTender::fromJson(payment));
    return detail;
}

std::optional<qint64> ReceiptDetail::changeMinor() const
{
    // The payments are added with checked arithmetic and an overflow gives none. Negative change
    // is clamped: payments of 1000 and 500 on a total of 1200 give 300, and on a total of 2000
    // they give 0.
    std::optional<qint64> paid = 0;
    for (const ReceiptTender &payment : payments) {
        paid = checked::add(*paid, payment.amountMinor);
        if (!paid)
            return std::nullopt;
    }
    const std::optional<qint64> change = checked::subtract(*paid, order.totalMinor);
    if (!change)
        return std::nullopt;
    return *change > 0 ? *change : 0;
}
