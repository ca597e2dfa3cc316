/*
 * Implements the generated row and change records. Each table's description is built once from its
 * column list, row records turn into JSON keyed by field name, and each insert form fills only the
 * columns an insert must supply. The records namespace converts the loose SQL value read back for
 * a column into a field's C++ type, and throws StoreError when the stored value does not fit. It
 * also gives each field's display text, plus the equality and hash of a change's column values
 * that the change records' operator== and qHash use.
 */
#include "data/local/records.h"

#include "core/json.h"

#include <charconv>

namespace {

Json toJsonValue(const QString &v) { return toStdString(v); }
Json toJsonValue(qint64 v) { return v; }
Json toJsonValue(double v) { return v; }
Json toJsonValue(bool v) { return v; }
// A date-time becomes a plain JSON number of milliseconds since the epoch.
Json toJsonValue(const QDateTime &v) { return v.toMSecsSinceEpoch(); }
// An empty optional becomes JSON null; a filled one becomes the JSON of its value, through the
// overloads above.
template<typename T> Json toJsonValue(const std::optional<T> &v)
{
    return v ? toJsonValue(*v) : Json(nullptr);
}

template<typename R> Json rowToJson(const R &record)
{
    Json json = Json::object();
    // visit passes each field with its member name and its SQL name, and the member name is used
    // as the key. A Product therefore gives {"pluId": ..., "priceMinor": ...}, not "plu_id" or
    // "price_minor".
    record.visit([&](const char *name, const char *, const auto &field) { json[name] = toJsonValue(field); });
    return json;
}

} // namespace

// Turns one column-list entry into a ColumnDesc followed by a comma, so COLUMNS(TILOMA_COL_DESC)
// expands to a brace list. The TableDesc constructor later sets each column's table and required
// flag.
#define TILOMA_COL_DESC(fld, sql, kind, nullable, def, cons, since) \
    ColumnDesc{QStringLiteral(sql), QStringLiteral(#fld), QString(), ColumnKind::kind, nullable, \
               QStringLiteral(def), QStringLiteral(cons), since, false},

// Defines a row record's toJson and table(). The description is a function-local static, built on
// the first call and returned by reference to the row record and its change record alike. The
// arguments after hasRowid form the primary key.
#define TILOMA_TABLE(Row, sqlName, COLUMNS, hasRowid, ...) \
    Json Row::toJson() const { return rowToJson(*this); } \
    const TableDesc &Row::table() \
    { \
        static const TableDesc description(QStringLiteral(sqlName), {COLUMNS(TILOMA_COL_DESC)}, \
                                           QStringList{__VA_ARGS__}, hasRowid); \
        return description; \
    }

// products.plu_id, dining_tables.number and mix_match_deals.id are single integer keys, so
// TableDesc does not mark them required; these three tables also pass hasRowid false.
// mix_match_products has a two-column key, so both of its columns stay required.
TILOMA_TABLE(Product, "products", TILOMA_PRODUCTS_COLUMNS, false, QStringLiteral("plu_id"))
TILOMA_TABLE(Order, "orders", TILOMA_ORDERS_COLUMNS, true, QStringLiteral("id"))
TILOMA_TABLE(OrderLine, "order_lines", TILOMA_ORDER_LINES_COLUMNS, true, QStringLiteral("id"))
TILOMA_TABLE(Payment, "payments", TILOMA_PAYMENTS_COLUMNS, true, QStringLiteral("id"))
TILOMA_TABLE(OutboxEntry, "outbox_entries", TILOMA_OUTBOX_ENTRIES_COLUMNS, true, QStringLiteral("id"))
TILOMA_TABLE(TillSession, "till_sessions", TILOMA_TILL_SESSIONS_COLUMNS, true, QStringLiteral("id"))
TILOMA_TABLE(DiningTable, "dining_tables", TILOMA_DINING_TABLES_COLUMNS, false, QStringLiteral("number"))
TILOMA_TABLE(Customer, "customers", TILOMA_CUSTOMERS_COLUMNS, true, QStringLiteral("id"))
TILOMA_TABLE(LoyaltyEntry, "loyalty_entries", TILOMA_LOYALTY_ENTRIES_COLUMNS, true, QStringLiteral("id"))
TILOMA_TABLE(MixMatchDeal, "mix_match_deals", TILOMA_MIX_MATCH_DEALS_COLUMNS, false, QStringLiteral("id"))
TILOMA_TABLE(MixMatchProduct, "mix_match_products", TILOMA_MIX_MATCH_PRODUCTS_COLUMNS, true,
             QStringLiteral("deal_id"), QStringLiteral("plu_id"))
TILOMA_TABLE(Tender, "tenders", TILOMA_TENDERS_COLUMNS, true, QStringLiteral("id"))

ProductsCompanion ProductsCompanion::insert(QString name, qint64 priceMinor)
{
    // Every field not passed stays absent, so the write leaves it to its column's default or null.
    // pluId is not required because it is the single integer key.
    ProductsCompanion c;
    c.name = std::move(name);
    c.priceMinor = priceMinor;
    return c;
}

OrdersCompanion OrdersCompanion::insert(QString id)
{
    OrdersCompanion c;
    c.id = std::move(id);
    return c;
}

OrderLinesCompanion OrderLinesCompanion::insert(QString id, QString orderId, qint64 pluId, QString name,
                                                qint64 unitPriceMinor)
{
    OrderLinesCompanion c;
    c.id = std::move(id);
    c.orderId = std::move(orderId);
    c.pluId = pluId;
    c.name = std::move(name);
    c.unitPriceMinor = unitPriceMinor;
    return c;
}

PaymentsCompanion PaymentsCompanion::insert(QString id, QString orderId, QString method, qint64 amountMinor)
{
    PaymentsCompanion c;
    c.id = std::move(id);
    c.orderId = std::move(orderId);
    c.method = std::move(method);
    c.amountMinor = amountMinor;
    return c;
}

OutboxEntriesCompanion OutboxEntriesCompanion::insert(QString id, QString entity, QString entityId, QString payload)
{
    OutboxEntriesCompanion c;
    c.id = std::move(id);
    c.entity = std::move(entity);
    c.entityId = std::move(entityId);
    c.payload = std::move(payload);
    return c;
}

TillSessionsCompanion TillSessionsCompanion::insert(QString id)
{
    TillSessionsCompanion c;
    c.id = std::move(id);
    return c;
}

DiningTablesCompanion DiningTablesCompanion::insert()
{
    // All fields stay absent: number is the single integer key and label is nullable, so no column
    // is required.
    return DiningTablesCompanion{};
}

MixMatchDealsCompanion MixMatchDealsCompanion::insert(QString name, qint64 dealPriceMinor)
{
    MixMatchDealsCompanion c;
    c.name = std::move(name);
    c.dealPriceMinor = dealPriceMinor;
    return c;
}

MixMatchProductsCompanion MixMatchProductsCompanion::insert(qint64 dealId, qint64 pluId)
{
    MixMatchProductsCompanion c;
    c.dealId = dealId;
    c.pluId = pluId;
    return c;
}

TendersCompanion TendersCompanion::insert(QString id, QString orderId, QString kind, qint64 amountMinor)
{
    TendersCompanion c;
    c.id = std::move(id);
    c.orderId = std::move(orderId);
    c.kind = std::move(kind);
    c.amountMinor = amountMinor;
    return c;
}

// m_index maps a column name to its position in m_values. An unknown column does not throw: it
// returns a reference to a static null, so it reads as NULL, and the reference stays valid after
// the call.
const SqlValue &SqlRow::value(const QString &column) const
{
    static const SqlValue null;
    const auto it = m_index->constFind(column);
    if (it == m_index->constEnd())
        return null;
    return m_values[static_cast<size_t>(*it)];
}

namespace records {

namespace {
// Builds the message from the column's table, its name, the value's text and its SQL type, for
// example "column orders.status holds 42, not TEXT".
[[noreturn]] void wrongType(const SqlValue &in, const ColumnDesc &column)
{
    throw StoreError(QStringLiteral("column %1.%2 holds %3, not %4")
                         .arg(column.table, column.name, sqlValueText(in), column.sqlType()));
}
} // namespace

void throwNullInNotNull(const ColumnDesc &column)
{
    throw StoreError(QStringLiteral("column %1.%2 is NOT NULL but read back null").arg(column.table, column.name));
}

// Accepts text as is, and renders an integer or real as text, so 3.5 reads as "3.5". A null
// reaches wrongType.
void fromSql(const SqlValue &in, QString &out, const ColumnDesc &column)
{
    if (const auto *text = std::get_if<QString>(&in))
        out = *text;
    else if (const auto *number = std::get_if<qint64>(&in))
        out = QString::number(*number);
    else if (const auto *real = std::get_if<double>(&in))
        out = QString::number(*real, 'g', 17);
    else
        wrongType(in, column);
}

void fromSql(const SqlValue &in, qint64 &out, const ColumnDesc &column)
{
    // Only an integer or a whole real is accepted; text and null throw.
    if (const auto *number = std::get_if<qint64>(&in)) {
        out = *number;
    } else if (const auto *real = std::get_if<double>(&in)) {
        // An integer column holding a whole real (an older writer) reads as that integer.
        if (!(std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 9.2e18))
            wrongType(in, column);
        // 42.0 reads as 42, while 42.5, NaN or 1e19 throw. The 9.2e18 bound keeps the value under
        // qint64's limit of about 9.22e18, so this cast stays in range.
        out = static_cast<qint64>(*real);
    } else {
        wrongType(in, column);
    }
}

void fromSql(const SqlValue &in, double &out, const ColumnDesc &column)
{
    // An integer widens to a double. Integers beyond 2^53 may lose their lowest digits here.
    if (const auto *real = std::get_if<double>(&in))
        out = *real;
    else if (const auto *number = std::get_if<qint64>(&in))
        out = static_cast<double>(*number);
    else
        wrongType(in, column);
}

void fromSql(const SqlValue &in, bool &out, const ColumnDesc &column)
{
    qint64 number = 0;
    // Reuses the integer reader, so any nonzero number, 2 or 1.0 included, is true, and text or
    // null throws.
    fromSql(in, number, column);
    out = number != 0;
}

void fromSql(const SqlValue &in, QDateTime &out, const ColumnDesc &column)
{
    qint64 seconds = 0;
    // A stored date-time is whole seconds since the epoch, which is what the TILOMA_NOW defaults
    // write.
    fromSql(in, seconds, column);
    // The seconds are interpreted in the machine's local time zone.
    out = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

QString textOf(const QString &v)
{
    return v;
}

QString textOf(qint64 v)
{
    return QString::number(v);
}

QString textOf(double v)
{
    // Gives fixed words for NaN and the infinities instead of what to_chars would write for them.
    if (!std::isfinite(v))
        return std::isnan(v) ? QStringLiteral("NaN") : (v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    // Shortest text that reads back to the same double, always with a fraction or exponent.
    char buffer[64];
    // With no format argument, to_chars writes the shortest form that reads back to the same
    // double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole value such as 3.0 comes out of to_chars as "3" and gets ".0" appended. 1e+20 already
    // has an 'e' and 0.25 a '.', so they are left alone.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString textOf(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

QString textOf(const QDateTime &v)
{
    // Gives local wall-clock text with milliseconds, for example "2001-02-03 04:05:06.789".
    return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The pairs must match in order: the same columns listed in another order compare unequal.
bool columnValuesEqual(const ColumnValues &a, const ColumnValues &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first)
            return false;
        const SqlValue &x = a[i].second;
        const SqlValue &y = b[i].second;
        // Values of different alternatives never match, so the integer 1 and the real 1.0 differ.
        if (x.index() != y.index())
            return false;
        if (const auto *dx = std::get_if<double>(&x)) {
            // Doubles compare by value, so 0.0 and -0.0 are equal; the hash below folds them
            // together to agree with this.
            if (!(*dx == std::get<double>(y)))
                return false;
        } else if (!(x == y)) {
            return false;
        }
    }
    return true;
}

size_t columnValuesHash(const ColumnValues &values)
{
    size_t seed = 0;
    // Names and values are mixed in list order, the same order columnValuesEqual depends on, so
    // equal lists hash alike.
    for (const auto &[name, value] : values) {
        hashCombine(seed, qHash(name));
        struct Visitor
        {
            // Every null hashes to the same fixed constant.
            size_t operator()(std::monostate) const { return 0x51ed27; }
            size_t operator()(qint64 v) const { return qHash(v); }
            // -0.0 == 0.0 is true, so -0.0 is mapped to 0.0 before hashing; without this, two
            // equal changes could hash differently.
            size_t operator()(double v) const { return qHash(v == 0.0 ? 0.0 : v); }
            size_t operator()(const QString &v) const { return qHash(v); }
        };
        hashCombine(seed, std::visit(Visitor{}, value));
    }
    return seed;
}

} // namespace records
