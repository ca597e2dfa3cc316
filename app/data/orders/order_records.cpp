/*
 * Builds the compact JSON texts for closed and voided orders, writing times as local date-times
 * without a zone. orNull turns an empty optional into JSON null and a QString into a std::string,
 * so optional columns can be assigned directly.
 */
#include "data/orders/order_records.h"

#include "core/json.h"

namespace order_records {

namespace {

template<typename T> Json orNull(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return toStdString(*value);
    else
        return *value;
}

} // namespace

QString isoLocal(const QDateTime &at)
{
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString isoLocalMicros(qint64 microsecondsSinceEpoch)
{
    // Floored, so a moment before the epoch keeps its microseconds positive.
    qint64 ms = microsecondsSinceEpoch / 1000;
    // Example: -1 microsecond gives ms 0 and micros -1 from the truncating division. The
    // correction makes it ms -1 and micros 999, so the text shows the last millisecond before the
    // epoch plus 999.
    qint64 micros = microsecondsSinceEpoch % 1000;
    if (micros < 0) {
        --ms;
        micros += 1000;
    }
    QString text = isoLocal(QDateTime::fromMSecsSinceEpoch(ms));
    // Example: 1234567 microseconds gives ms 1234 and micros 567, written as ".234567". Micros 5
    // adds "005", and micros 0 adds nothing.
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

QString orderRecord(const Order &order, const std::vector<OrderLine> &lines, const std::vector<Payment> &payments)
{
    Json record = Json::object();
    record["id"] = toStdString(order.id);
    record["table_number"] = orNull(order.tableNumber);
    record["clerk_pin"] = orNull(order.clerkPin);
    record["subtotal_minor"] = order.subtotalMinor;
    record["discount_minor"] = order.discountMinor;
    record["tax_minor"] = order.taxMinor;
    record["total_minor"] = order.totalMinor;
    record["covers"] = orNull(order.covers);
    record["notes"] = orNull(order.notes);
    record["customer_name"] = orNull(order.customerName);
    record["customer_id"] = orNull(order.customerId);
    record["session_id"] = orNull(order.sessionId);
    // Unlike the orNull fields, closed_at is formatted with isoLocal first; an order without a
    // stamp sends null.
    record["closed_at"] = order.closedAt ? Json(toStdString(isoLocal(*order.closedAt))) : Json(nullptr);
    Json lineArray = Json::array();
    for (const OrderLine &line : lines) {
        Json item = Json::object();
        item["plu_id"] = line.pluId;
        item["name"] = toStdString(line.name);
        item["quantity"] = line.quantity;
        item["unit_price_minor"] = line.unitPriceMinor;
        item["tax_percentage"] = line.taxPercentage;
        lineArray.push_back(std::move(item));
    }
    record["lines"] = std::move(lineArray);
    Json paymentArray = Json::array();
    for (const Payment &payment : payments) {
        Json item = Json::object();
        item["method"] = toStdString(payment.method);
        item["amount_minor"] = payment.amountMinor;
        paymentArray.push_back(std::move(item));
    }
    record["payments"] = std::move(paymentArray);
    return dumpCompact(record);
}

QString voidRecord(const QString &voidId, const Order &order, const QString &reason, qint64 voidedAtMicros,
                   qint64 amountMinor)
{
    Json record = Json::object();
    record["id"] = toStdString(voidId);
    record["order_id"] = toStdString(order.id);
    record["clerk_pin"] = orNull(order.clerkPin);
    record["reason"] = toStdString(reason);
    record["amount_minor"] = amountMinor;
    // The void moment keeps microsecond precision, while closed_at carries only milliseconds.
    record["voided_at"] = toStdString(isoLocalMicros(voidedAtMicros));
    return dumpCompact(record);
}

} // namespace order_records
