#pragma once

#include "data/local/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

enum class ColumnKind { Text, Integer, Real, Boolean, DateTime };

// One column of a table as the schema declares it.
struct ColumnDesc
{
    QString name;        // SQL name
    QString field;       // record field name (camelCase)
    QString table;       // SQL table name
    ColumnKind kind = ColumnKind::Text;
    bool nullable = false;
    QString defaultExpr; // empty: no default
    QString constraint;  // empty: none
    int since = 1;       // schema version that added the column
    bool required = false; // must be supplied by an insert

    QString sqlType() const;
    // The column's full definition as written in CREATE TABLE and ALTER TABLE ADD COLUMN.
    QString definition() const;
    // The name in double quotes, for SQL built from the schema only.
    QString quoted() const;
};

// One table of the local store: its name, columns in order and primary key.
class TableDesc
{
public:
    TableDesc(QString name, QList<ColumnDesc> columns, QStringList primaryKey, bool hasRowid);

    const QString &name() const { return m_name; }
    QString quotedName() const;
    const QList<ColumnDesc> &columns() const { return m_columns; }
    const ColumnDesc &column(const QString &sqlName) const;
    const ColumnDesc *findColumn(const QString &sqlName) const;
    const QStringList &primaryKey() const { return m_primaryKey; }
    // Whether the change record carries SQLite's own "rowid".
    bool hasRowid() const { return m_hasRowid; }

    // Every column, qualified and in column order, as a SELECT lists them; built once.
    const QString &selectList() const { return m_selectList; }

    QString createStatement() const;
    QString addColumnStatement(const QString &column) const;

private:
    QString m_name;
    QList<ColumnDesc> m_columns;
    QStringList m_primaryKey;
    bool m_hasRowid;
    QString m_selectList;
};

// Column values of a change record or row record, in field order.
using ColumnValues = QList<std::pair<QString, SqlValue>>;

// The insert check: every offending column is listed; an empty list passes.
QStringList checkWrite(const TableDesc &table, const ColumnValues &values, bool isInsert);
