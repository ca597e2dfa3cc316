/*
 * Turns the query pieces into SQL text. Each Filter factory returns a condition with ?
 * placeholders and its binds in placeholder order, and && joins two conditions keeping that order,
 * so a combined Filter's text and binds always line up. Column names are double-quoted and
 * qualified by their table.
 */
#include "data/local/query.h"

QString qualified(const ColumnDesc &column)
{
    return QLatin1Char('"') + column.table + QStringLiteral("\".") + column.quoted();
}

QString OrderTerm::sql() const
{
    // Every name but rowid is double-quoted; for example, a descending term on orders.id gives
    // "orders"."id" DESC.
    const QString name = column == QLatin1String("rowid") ? column : QLatin1Char('"') + column + QLatin1Char('"');
    return QLatin1Char('"') + table + QStringLiteral("\".") + name
           + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
}

Filter Filter::equals(const ColumnDesc &column, SqlValue value)
{
    return Filter(qualified(column) + QStringLiteral(" = ?"), {std::move(value)});
}

Filter Filter::in(const ColumnDesc &column, const std::vector<SqlValue> &values)
{
    // With no values the condition is the constant 0, which matches no row and carries no binds.
    if (values.empty())
        return Filter(QStringLiteral("0"), {});
    QStringList marks;
    // One placeholder per value; three values give "orders"."id" IN (?, ?, ?).
    for (size_t i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    return Filter(qualified(column) + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                  values);
}

Filter Filter::isNull(const ColumnDesc &column)
{
    return Filter(qualified(column) + QStringLiteral(" IS NULL"), {});
}

Filter Filter::isNotNull(const ColumnDesc &column)
{
    return Filter(qualified(column) + QStringLiteral(" IS NOT NULL"), {});
}

Filter Filter::operator&&(const Filter &other) const
{
    // An empty Filter adds nothing, so a default-constructed Filter can seed a chain of && without
    // leaving stray parentheses.
    if (empty())
        return other;
    if (other.empty())
        return *this;
    // The left binds go first because the left text comes first, which keeps each ? matched to its
    // value.
    std::vector<SqlValue> binds = m_binds;
    binds.insert(binds.end(), other.m_binds.begin(), other.m_binds.end());
    return Filter(QLatin1Char('(') + m_sql + QStringLiteral(") AND (") + other.m_sql + QLatin1Char(')'),
                  std::move(binds));
}
