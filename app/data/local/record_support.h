/*
 * Everything here is driven by each record's visit (or visitMutable) callback, which passes a
 * field's name, its SQL column name and its value in a fixed field order. Conversion, text,
 * hashing and row reading all walk that order, which is why RowReader's stored positions line up
 * with the fields it fills. Row records turn every non-null field into a column value, while
 * change records use only their present fields.
 */
#pragma once

#include "core/json_fwd.h"
#include "data/local/sql_value.h"
#include "data/local/store_error.h"
#include "data/local/table_schema.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

// The machinery shared by the generated row records and change records: value conversion,
// column values, JSON and text forms, equality and hashing, and the row reader.

template<ColumnKind K> struct KindTypeOf;
template<> struct KindTypeOf<ColumnKind::Text> { using type = QString; };
template<> struct KindTypeOf<ColumnKind::Integer> { using type = qint64; };
template<> struct KindTypeOf<ColumnKind::Real> { using type = double; };
template<> struct KindTypeOf<ColumnKind::Boolean> { using type = bool; };
template<> struct KindTypeOf<ColumnKind::DateTime> { using type = QDateTime; };
template<ColumnKind K> using KindType = typename KindTypeOf<K>::type;

// For example, a nullable Integer column becomes std::optional<qint64>, and a not-null one becomes
// a plain qint64.
template<ColumnKind K, bool Nullable>
using RecordField = std::conditional_t<Nullable, std::optional<KindType<K>>, KindType<K>>;

// One result row, read by column name.
class SqlRow
{
public:
    // The name-to-position map is held through a shared pointer, so the rows of one result can
    // share one map rather than each carrying a copy.
    SqlRow(std::shared_ptr<const QHash<QString, int>> index, std::vector<SqlValue> values)
        : m_index(std::move(index)), m_values(std::move(values))
    {
    }
    // Null when the row has no such column; see has().
    const SqlValue &value(const QString &column) const;
    // has() tells a missing column from one that holds null, which value() alone cannot.
    bool has(const QString &column) const { return m_index->contains(column); }
    // The position of a column among values(); -1 when the row has none of that name.
    int indexOf(const QString &column) const { return m_index->value(column, -1); }
    const std::vector<SqlValue> &values() const { return m_values; }

private:
    std::shared_ptr<const QHash<QString, int>> m_index;
    std::vector<SqlValue> m_values;
};

namespace records {

inline SqlValue toSql(const QString &v) { return v; }
inline SqlValue toSql(qint64 v) { return v; }
inline SqlValue toSql(double v) { return v; }
// A bool is stored as the integer 1 or 0, the same form the bulk insert binds.
inline SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }
// Division truncates toward zero, so -1500 ms gives -1 s: a time before the epoch is rounded up,
// not down.
inline SqlValue toSql(const QDateTime &v)
{
    // Whole seconds: the milliseconds divided by 1000, the remainder dropped.
    return qint64(v.toMSecsSinceEpoch() / 1000);
}
template<typename T> SqlValue toSql(const std::optional<T> &v)
{
    // An empty optional becomes the default SqlValue, the SQL null.
    return v ? toSql(*v) : SqlValue{};
}

void fromSql(const SqlValue &in, QString &out, const ColumnDesc &column);
void fromSql(const SqlValue &in, qint64 &out, const ColumnDesc &column);
void fromSql(const SqlValue &in, double &out, const ColumnDesc &column);
void fromSql(const SqlValue &in, bool &out, const ColumnDesc &column);
void fromSql(const SqlValue &in, QDateTime &out, const ColumnDesc &column);
[[noreturn]] void throwNullInNotNull(const ColumnDesc &column);

// A null yields an empty optional without calling the inner conversion. Otherwise the value is
// converted into a local T first and moved in only afterwards, so a conversion that throws leaves
// out unchanged.
template<typename T> void fromSql(const SqlValue &in, std::optional<T> &out, const ColumnDesc &column)
{
    if (isNull(in)) {
        out.reset();
        return;
    }
    T value{};
    fromSql(in, value, column);
    out = std::move(value);
}

// A plain field refuses a null through throwNullInNotNull before any conversion. The optional
// overload below is picked for nullable fields and lets a null through as an empty optional.
template<typename T> void fromSqlRequired(const SqlValue &in, T &out, const ColumnDesc &column)
{
    if (isNull(in))
        throwNullInNotNull(column);
    fromSql(in, out, column);
}
template<typename T> void fromSqlRequired(const SqlValue &in, std::optional<T> &out, const ColumnDesc &column)
{
    fromSql(in, out, column);
}

QString textOf(const QString &v);
QString textOf(qint64 v);
QString textOf(double v);
QString textOf(bool v);
QString textOf(const QDateTime &v);
template<typename T> QString textOf(const std::optional<T> &v)
{
    // An empty optional is written as the word null.
    return v ? textOf(*v) : QStringLiteral("null");
}

inline bool fieldEqual(const QString &a, const QString &b) { return a == b; }
inline bool fieldEqual(qint64 a, qint64 b) { return a == b; }
inline bool fieldEqual(double a, double b) { return a == b; } // 0.0 == -0.0; NaN equals nothing
inline bool fieldEqual(bool a, bool b) { return a == b; }
inline bool fieldEqual(const QDateTime &a, const QDateTime &b)
{
    // Two values are equal only when their time specs also match, so the same instant held as UTC
    // and as local time compares unequal. fieldHash uses the epoch milliseconds alone, so equal
    // values still hash alike.
    return a.timeSpec() == b.timeSpec() && a == b;
}
template<typename T> bool fieldEqual(const std::optional<T> &a, const std::optional<T> &b)
{
    if (!a || !b)
        return !a && !b;
    return fieldEqual(*a, *b);
}

inline size_t fieldHash(const QString &v) { return qHash(v); }
inline size_t fieldHash(qint64 v) { return qHash(v); }
// -0.0 is hashed as 0.0 because fieldEqual counts the two as equal, and equal fields must hash the
// same.
inline size_t fieldHash(double v) { return qHash(v == 0.0 ? 0.0 : v); }
inline size_t fieldHash(bool v) { return qHash(v); }
inline size_t fieldHash(const QDateTime &v) { return qHash(v.toMSecsSinceEpoch()); }
template<typename T> size_t fieldHash(const std::optional<T> &v)
{
    // An empty optional hashes to a fixed constant instead of calling the inner hash.
    return v ? fieldHash(*v) : size_t(0x9e3779b9);
}

inline void hashCombine(size_t &seed, size_t value)
{
    // The mix depends on order: rowHash feeds fields in visit order, so two records with the same
    // values in swapped fields generally hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Column values of a row record: every field that is not null.
template<typename R> ColumnValues rowColumnValues(const R &record)
{
    ColumnValues values;
    record.visit([&](const char *, const char *sql, const auto &field) {
        // An empty optional converts to null and is skipped, so the result lists only fields that
        // hold a value, in visit order.
        SqlValue v = toSql(field);
        if (!isNull(v))
            values.push_back({QString::fromLatin1(sql), std::move(v)});
    });
    return values;
}

template<typename R> QString rowText(const R &record)
{
    QStringList parts;
    record.visit([&](const char *name, const char *, const auto &field) {
        // Uses the field name, not the SQL column name; a record named Order with fields id and
        // notes prints as Order(id: 5, notes: null).
        parts << QString::fromLatin1(name) + QStringLiteral(": ") + textOf(field);
    });
    return QString::fromLatin1(R::recordName) + QLatin1Char('(') + parts.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

template<typename R> size_t rowHash(const R &record)
{
    size_t seed = 0;
    record.visit([&](const char *, const char *, const auto &field) { hashCombine(seed, fieldHash(field)); });
    return seed;
}

// Builds row records from the rows of one result by column name (prefixed "table." in a join);
// a row being stepped reads its statement's columns straight into the fields (readField of
// ResultRow).
// The columns are looked up once, on the first row: every row of a result has the same ones.
template<typename R> class RowReader
{
public:
    template<typename Row> RowReader(const Row &first, bool joined)
    {
        const TableDesc &table = R::table();
        // A default-constructed record serves only to walk the field list. Row may be a SqlRow or
        // a ResultRow, since both offer indexOf.
        R probe;
        probe.visit([&](const char *, const char *sql, const auto &) {
            const QString sqlName = QString::fromLatin1(sql);
            // In a join the key gets the table prefix, so the column id of table orders is looked
            // up as orders.id.
            const QString key = joined ? table.name() + QLatin1Char('.') + sqlName : sqlName;
            const int at = first.indexOf(key);
            // A missing column fails on the first row, before any record is built.
            if (at < 0)
                throw StoreError(QStringLiteral("result has no column ") + key);
            m_positions.push_back(size_t(at));
            m_columns.push_back(&table.column(sqlName));
        });
    }

    template<typename Row> R read(const Row &row) const
    {
        R record;
        size_t i = 0;
        // visitMutable must visit the same fields in the same order as visit, because
        // m_positions[i] and m_columns[i] were filled by that index in the constructor.
        record.visitMutable([&](const char *, const char *, auto &field) {
            readField(row, m_positions[i], field, *m_columns[i]);
            ++i;
        });
        return record;
    }

private:
    std::vector<size_t> m_positions;
    std::vector<const ColumnDesc *> m_columns;
};

// Change records: the present fields only, a present null as SQL NULL.
template<typename C> ColumnValues changeColumnValues(const C &change)
{
    ColumnValues values;
    change.visit([&](const char *, const char *sql, const auto &field) {
        // An absent field produces no column at all, so an update built from these values leaves
        // that column as it is.
        if (!field.present())
            return;
        values.push_back({QString::fromLatin1(sql), field.isNullValue() ? SqlValue{} : toSql(field.value())});
    });
    return values;
}

template<typename C> QString changeText(const C &change)
{
    QStringList parts;
    change.visit([&](const char *name, const char *, const auto &field) {
        // Keeps the three states apart, so a field never set prints as absent and one set to null
        // prints as present(null).
        QString text;
        if (!field.present())
            text = QStringLiteral("absent");
        else if (field.isNullValue())
            text = QStringLiteral("present(null)");
        else
            text = QStringLiteral("present(") + textOf(field.value()) + QLatin1Char(')');
        parts << QString::fromLatin1(name) + QStringLiteral(": ") + text;
    });
    return QString::fromLatin1(C::recordName) + QLatin1Char('(') + parts.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

bool columnValuesEqual(const ColumnValues &a, const ColumnValues &b);
size_t columnValuesHash(const ColumnValues &values);

} // namespace records
