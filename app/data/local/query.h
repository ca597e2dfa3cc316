#pragma once

#include "data/local/sql_value.h"
#include "data/local/table_schema.h"

#include <QList>
#include <optional>
#include <vector>

// A WHERE condition built from schema columns; values are always bound, never spliced in.
class Filter
{
public:
    Filter() = default;
    static Filter equals(const ColumnDesc &column, SqlValue value);
    static Filter in(const ColumnDesc &column, const std::vector<SqlValue> &values);
    static Filter isNull(const ColumnDesc &column);
    static Filter isNotNull(const ColumnDesc &column);
    Filter operator&&(const Filter &other) const;

    bool empty() const { return m_sql.isEmpty(); }
    const QString &sql() const { return m_sql; }
    const std::vector<SqlValue> &binds() const { return m_binds; }

private:
    Filter(QString sql, std::vector<SqlValue> binds) : m_sql(std::move(sql)), m_binds(std::move(binds)) {}
    QString m_sql;
    std::vector<SqlValue> m_binds;
};

// One ORDER BY term: a schema column, or the table's rowid (insertion order).
struct OrderTerm
{
    static OrderTerm asc(const ColumnDesc &column) { return {column.table, column.name, false}; }
    static OrderTerm desc(const ColumnDesc &column) { return {column.table, column.name, true}; }
    static OrderTerm rowid(const TableDesc &table, bool descending = false)
    {
        return {table.name(), QStringLiteral("rowid"), descending};
    }
    QString table;
    QString column;
    bool descending = false;
    QString sql() const;
};

// The qualified, quoted name of a column ("orders"."id").
QString qualified(const ColumnDesc &column);

struct Query
{
    const TableDesc *table = nullptr;
    Filter where;
    QList<OrderTerm> orderBy;
    std::optional<int> limit;
};

// One table inner-joined to another on column equality; both tables' columns come back as
// "table.column".
struct JoinQuery
{
    const TableDesc *left = nullptr;
    const TableDesc *right = nullptr;
    const ColumnDesc *leftColumn = nullptr;
    const ColumnDesc *rightColumn = nullptr;
    Filter where;
    QList<OrderTerm> orderBy;
};
