#include "data/local/connection.h"

#include <sqlite3.h>

namespace {

QString selectList(const TableDesc &table, bool prefixed)
{
    QStringList columns;
    for (const ColumnDesc &column : table.columns()) {
        QString item = qualified(column);
        if (prefixed)
            item += QStringLiteral(" AS \"") + table.name() + QLatin1Char('.') + column.name + QLatin1Char('"');
        columns << item;
    }
    return columns.join(QStringLiteral(", "));
}

QString orderClause(const QList<OrderTerm> &terms)
{
    if (terms.isEmpty())
        return {};
    QStringList parts;
    for (const OrderTerm &term : terms)
        parts << term.sql();
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

QString whereClause(const Filter &where)
{
    return where.empty() ? QString() : QStringLiteral(" WHERE ") + where.sql();
}

} // namespace

Connection::Connection(sqlite3 *handle) : m_handle(handle) {}

Connection::~Connection()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
}

void Connection::fail(const QString &what)
{
    throw StoreError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_handle)));
}

sqlite3_stmt *Connection::prepare(const QString &sql)
{
    if (m_trace)
        m_trace(sql);
    if (sqlite3_stmt *cached = m_statements.value(sql)) {
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return cached;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK)
        fail(QStringLiteral("could not prepare %1").arg(sql));
    m_statements.insert(sql, statement);
    return statement;
}

void Connection::bindAll(sqlite3_stmt *statement, const std::vector<SqlValue> &binds)
{
    int index = 1;
    for (const SqlValue &value : binds) {
        int rc = SQLITE_OK;
        if (const auto *number = std::get_if<qint64>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *number);
        } else if (const auto *real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (const auto *text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            rc = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(statement, index);
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("could not bind value %1").arg(index));
        ++index;
    }
}

std::vector<SqlRow> Connection::query(const QString &sql, const std::vector<SqlValue> &binds)
{
    sqlite3_stmt *statement = prepare(sql);
    bindAll(statement, binds);
    const int columns = sqlite3_column_count(statement);
    std::shared_ptr<const QHash<QString, int>> index = m_columnIndexes.value(sql);
    if (!index) {
        auto built = std::make_shared<QHash<QString, int>>();
        for (int i = 0; i < columns; ++i)
            built->insert(QString::fromUtf8(sqlite3_column_name(statement, i)), i);
        index = built;
        m_columnIndexes.insert(sql, index);
    }
    std::vector<SqlRow> rows;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            sqlite3_reset(statement);
            fail(QStringLiteral("query failed"));
        }
        std::vector<SqlValue> values;
        values.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                values.emplace_back(qint64(sqlite3_column_int64(statement, i)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(statement, i));
                break;
            case SQLITE_NULL:
                values.emplace_back(std::monostate{});
                break;
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                values.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(statement, i)));
            }
            }
        }
        rows.emplace_back(index, std::move(values));
    }
    sqlite3_reset(statement);
    return rows;
}

int Connection::execute(const QString &sql, const std::vector<SqlValue> &binds, const QSet<QString> &writes)
{
    sqlite3_stmt *statement = prepare(sql);
    bindAll(statement, binds);
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("statement failed"));
    for (const QString &table : writes)
        markWritten(table);
    return sqlite3_changes(m_handle);
}

void Connection::markWritten(const QString &table)
{
    if (m_depth > 0)
        m_pendingWrites.insert(table);
    else
        m_committedWrites.insert(table);
}

QSet<QString> Connection::takeCommittedWrites()
{
    return std::exchange(m_committedWrites, {});
}

std::vector<SqlRow> Connection::selectRows(const Query &q)
{
    QString sql = QStringLiteral("SELECT ") + selectList(*q.table, false) + QStringLiteral(" FROM ")
                  + q.table->quotedName() + whereClause(q.where) + orderClause(q.orderBy);
    std::vector<SqlValue> binds = q.where.binds();
    if (q.limit) {
        sql += QStringLiteral(" LIMIT ?");
        binds.emplace_back(qint64(*q.limit));
    }
    return query(sql, binds);
}

std::vector<SqlRow> Connection::selectJoinRows(const JoinQuery &join)
{
    const QString sql = QStringLiteral("SELECT ") + selectList(*join.left, true) + QStringLiteral(", ")
                        + selectList(*join.right, true) + QStringLiteral(" FROM ") + join.left->quotedName()
                        + QStringLiteral(" INNER JOIN ") + join.right->quotedName() + QStringLiteral(" ON ")
                        + qualified(*join.leftColumn) + QStringLiteral(" = ") + qualified(*join.rightColumn)
                        + whereClause(join.where) + orderClause(join.orderBy);
    return query(sql, join.where.binds());
}

qint64 Connection::count(const TableDesc &table, const Filter &where)
{
    const auto rows = query(QStringLiteral("SELECT COUNT(*) AS \"c\" FROM ") + table.quotedName() + whereClause(where),
                            where.binds());
    return std::get<qint64>(rows.front().value(QStringLiteral("c")));
}

SqlValue Connection::max(const ColumnDesc &column, const Filter &where)
{
    const auto rows = query(QStringLiteral("SELECT MAX(") + qualified(column) + QStringLiteral(") AS \"m\" FROM \"")
                                + column.table + QLatin1Char('"') + whereClause(where),
                            where.binds());
    return rows.front().value(QStringLiteral("m"));
}

qint64 Connection::insertValues(const TableDesc &table, const ColumnValues &values, bool upsert)
{
    const QStringList problems = checkWrite(table, values, true);
    if (!problems.isEmpty())
        throw StoreError(QStringLiteral("insert into %1 refused: %2").arg(table.name(), problems.join(QStringLiteral(", "))));
    QString sql = QStringLiteral("INSERT INTO ") + table.quotedName();
    std::vector<SqlValue> binds;
    if (values.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names;
        QStringList marks;
        for (const auto &[name, value] : values) {
            names << QLatin1Char('"') + name + QLatin1Char('"');
            marks << QStringLiteral("?");
            binds.push_back(value);
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
               + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (upsert) {
            QStringList keys;
            for (const QString &key : table.primaryKey())
                keys << QLatin1Char('"') + key + QLatin1Char('"');
            QStringList sets;
            for (const auto &entry : values) {
                if (!table.primaryKey().contains(entry.first) && entry.first != QLatin1String("rowid"))
                    sets << QLatin1Char('"') + entry.first + QStringLiteral("\" = \"excluded\".\"") + entry.first + QLatin1Char('"');
            }
            sql += QStringLiteral(" ON CONFLICT (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
            sql += sets.isEmpty() ? QStringLiteral(" DO NOTHING") : QStringLiteral(" DO UPDATE SET ") + sets.join(QStringLiteral(", "));
        }
    }
    execute(sql, binds, {table.name()});
    return sqlite3_last_insert_rowid(m_handle);
}

int Connection::updateValues(const TableDesc &table, const ColumnValues &values, const Filter &where)
{
    const QStringList problems = checkWrite(table, values, false);
    if (!problems.isEmpty())
        throw StoreError(QStringLiteral("update of %1 refused: %2").arg(table.name(), problems.join(QStringLiteral(", "))));
    if (values.isEmpty())
        return 0;
    QStringList sets;
    std::vector<SqlValue> binds;
    for (const auto &[name, value] : values) {
        sets << QLatin1Char('"') + name + QStringLiteral("\" = ?");
        binds.push_back(value);
    }
    binds.insert(binds.end(), where.binds().begin(), where.binds().end());
    return execute(QStringLiteral("UPDATE ") + table.quotedName() + QStringLiteral(" SET ")
                       + sets.join(QStringLiteral(", ")) + whereClause(where),
                   binds, {table.name()});
}

int Connection::deleteWhere(const TableDesc &table, const Filter &where)
{
    return execute(QStringLiteral("DELETE FROM ") + table.quotedName() + whereClause(where), where.binds(),
                   {table.name()});
}

int Connection::deleteAll(const TableDesc &table)
{
    return execute(QStringLiteral("DELETE FROM ") + table.quotedName(), {}, {table.name()});
}

void Connection::begin()
{
    execute(QStringLiteral("BEGIN"));
    m_depth = 1;
    m_pendingWrites.clear();
}

void Connection::commit()
{
    execute(QStringLiteral("COMMIT"));
    m_depth = 0;
    m_committedWrites.unite(m_pendingWrites);
    m_pendingWrites.clear();
}

void Connection::rollback()
{
    m_depth = 0;
    m_pendingWrites.clear();
    // A failed COMMIT may already have ended the transaction; nothing else to undo then.
    if (!sqlite3_get_autocommit(m_handle))
        execute(QStringLiteral("ROLLBACK"));
}
