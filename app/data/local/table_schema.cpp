/*
 * Builds table and column descriptions into SQL text: column definitions, CREATE TABLE, ADD COLUMN
 * and a qualified select list. It also checks a write's column values against the table's
 * nullability and required columns before the store runs it.
 */
#include "data/local/table_schema.h"

#include <stdexcept>

QString sqlValueText(const SqlValue &value)
{
    struct Visitor
    {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(qint64 v) const { return QString::number(v); }
        // Seventeen significant digits are enough for any double to read back unchanged.
        QString operator()(double v) const { return QString::number(v, 'g', 17); }
        QString operator()(const QString &v) const { return v; }
    };
    return std::visit(Visitor{}, value);
}

QString ColumnDesc::sqlType() const
{
    switch (kind) {
    case ColumnKind::Text:
        return QStringLiteral("TEXT");
    case ColumnKind::Real:
        return QStringLiteral("REAL");
    case ColumnKind::Integer:
    // Booleans and date-times are stored as integers, which the fromSql readers for bool and
    // QDateTime expect.
    case ColumnKind::Boolean:
    case ColumnKind::DateTime:
        return QStringLiteral("INTEGER");
    }
    return {};
}

QString ColumnDesc::quoted() const
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// price_minor gives "\"price_minor\" INTEGER NOT NULL". active gives "\"active\" INTEGER NOT NULL
// DEFAULT 1 CHECK (\"active\" IN (0, 1))".
QString ColumnDesc::definition() const
{
    QString text = quoted() + QLatin1Char(' ') + sqlType();
    text += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (!defaultExpr.isEmpty())
        text += QStringLiteral(" DEFAULT ") + defaultExpr;
    if (!constraint.isEmpty())
        text += QLatin1Char(' ') + constraint;
    return text;
}

TableDesc::TableDesc(QString name, QList<ColumnDesc> columns, QStringList primaryKey, bool hasRowid)
    : m_name(std::move(name)), m_columns(std::move(columns)), m_primaryKey(std::move(primaryKey)),
      m_hasRowid(hasRowid)
{
    for (ColumnDesc &column : m_columns) {
        // TILOMA_COL_DESC leaves the table name empty, so each column gets it here.
        column.table = m_name;
        // A column is exempt from required when it is the table's only key column and is Integer;
        // this covers products.plu_id but not orders.id, which is Text.
        const bool rowAlias = m_primaryKey.size() == 1 && m_primaryKey.first() == column.name
                              && column.kind == ColumnKind::Integer;
        column.required = !column.nullable && column.defaultExpr.isEmpty() && !rowAlias;
    }
    // The result is each column qualified by the table, in column order, such as
    // "\"orders\".\"id\", \"orders\".\"status\", ...".
    QStringList selected;
    for (const ColumnDesc &column : m_columns)
        selected << quotedName() + QLatin1Char('.') + column.quoted();
    m_selectList = selected.join(QStringLiteral(", "));
}

QString TableDesc::quotedName() const
{
    return QLatin1Char('"') + m_name + QLatin1Char('"');
}

const ColumnDesc *TableDesc::findColumn(const QString &sqlName) const
{
    // A linear search, looking at each column in order.
    for (const ColumnDesc &column : m_columns) {
        if (column.name == sqlName)
            return &column;
    }
    return nullptr;
}

// An unknown name here is a mistake in the calling code, so it throws logic_error rather than
// StoreError.
const ColumnDesc &TableDesc::column(const QString &sqlName) const
{
    const ColumnDesc *column = findColumn(sqlName);
    if (!column)
        throw std::logic_error("unknown column " + sqlName.toStdString() + " of " + m_name.toStdString());
    return *column;
}

// dining_tables gives CREATE TABLE IF NOT EXISTS "dining_tables" ("number" INTEGER NOT NULL,
// "label" TEXT NULL, PRIMARY KEY ("number")); with IF NOT EXISTS, an existing table is left
// unchanged, so new columns need addColumnStatement.
QString TableDesc::createStatement() const
{
    QStringList definitions;
    for (const ColumnDesc &column : m_columns)
        definitions << column.definition();
    QStringList keys;
    for (const QString &key : m_primaryKey)
        keys << QLatin1Char('"') + key + QLatin1Char('"');
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quotedName() + QStringLiteral(" (")
           + definitions.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (")
           + keys.join(QStringLiteral(", ")) + QStringLiteral("));");
}

// Throws logic_error through column() when the name is not one of the table's columns.
QString TableDesc::addColumnStatement(const QString &columnName) const
{
    return QStringLiteral("ALTER TABLE ") + quotedName() + QStringLiteral(" ADD COLUMN ")
           + column(columnName).definition() + QLatin1Char(';');
}

// An empty result means the write may go ahead. An insert lacking orders.id yields "id is
// required", and any write that sets a NOT NULL column to null yields "... cannot be null". Absent
// columns are fine on update, and entries naming no column of the table are not looked at.
QStringList checkWrite(const TableDesc &table, const ColumnValues &values, bool isInsert)
{
    QStringList problems;
    for (const ColumnDesc &column : table.columns()) {
        const auto it = std::find_if(values.begin(), values.end(),
                                     [&](const auto &entry) { return entry.first == column.name; });
        if (it == values.end()) {
            if (isInsert && column.required)
                problems << column.name + QStringLiteral(" is required");
        } else if (!column.nullable && isNull(it->second)) {
            problems << column.name + QStringLiteral(" cannot be null");
        }
    }
    return problems;
}
