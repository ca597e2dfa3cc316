/*
 * Wraps one SQLite handle: statements are prepared once per exact SQL text and kept until the
 * Connection is destroyed, values are bound from SqlValue variants, and rows come back either
 * copied into SqlRow lists (query) or read in place through a ResultRow handed to a callback
 * (queryEach). SELECT, INSERT, UPDATE and DELETE text is built from TableDesc, Filter and
 * OrderTerm descriptions, with each filter's binds appended in placeholder order. Every write
 * names the tables it touched; inside begin/commit those names wait as pending and reach the
 * committed set only on COMMIT, and takeCommittedWrites drains that set. Every SQLite failure
 * becomes a StoreError carrying SQLite's message and extended error code.
 */
#include "data/local/connection.h"

#include <QStringEncoder>
#include <array>
#include <cmath>
#include <sqlite3.h>

namespace {

// With prefixed set, each column is aliased as "table.column" (id of products becomes
// "products.id"), so the two sides of a join keep distinct result names even when their column
// names match.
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

// Returns an empty string when there are no terms, so callers can append the result
// unconditionally.
QString orderClause(const QList<OrderTerm> &terms)
{
    if (terms.isEmpty())
        return {};
    QStringList parts;
    for (const OrderTerm &term : terms)
        parts << term.sql();
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

// Adds only the clause text; the caller must bind where.binds() in the same order as the clause's
// placeholders.
QString whereClause(const Filter &where)
{
    return where.empty() ? QString() : QStringLiteral(" WHERE ") + where.sql();
}

// The local time of a stored instant. Working one out asks the C library for the time zone (on
// Linux a look at the zone file each time), and the same instants are read again and again (every
// bill on a table, at every tap), so the ones read last are kept, a few hundred per thread.
QDateTime localTimeAt(qint64 seconds)
{
    // An invalid value marks an unused slot, so a fresh slot's zero seconds is never taken as a
    // cached epoch instant.
    struct Kept
    {
        qint64 seconds = 0;
        QDateTime value;
    };
    // thread_local gives each thread its own cache, so no locking is needed.
    thread_local std::array<Kept, 256> kept;
    // Direct-mapped: the unsigned remainder keeps negative instants in range, and 1000 and 1256
    // both land in slot 232, the later one replacing the earlier.
    Kept &slot = kept[size_t(quint64(seconds) % kept.size())];
    if (!slot.value.isValid() || slot.seconds != seconds) {
        slot.seconds = seconds;
        slot.value = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    }
    return slot.value;
}

} // namespace

// The destructor finalizes the cached statements only; it does not close the handle.
Connection::Connection(sqlite3 *handle) : m_handle(handle) {}

Connection::~Connection()
{
    // SQLite will not close a handle that still has unfinalized statements, so each cached one is
    // finalized here.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
}

// Always throws. It must be called straight after the failing SQLite call, before another call on
// the handle replaces the error message and code it reads.
void Connection::fail(const QString &what)
{
    throw StoreError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_handle)),
                     sqlite3_extended_errcode(m_handle));
}

// The trace sees every request, cache hits included. A cached statement is reset and cleared of
// its bindings so the previous run's parameters cannot leak into this one; SQL that fails to
// prepare throws before insertion and so is never cached.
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

// Index is 1-based as in SQLite. monostate and any other alternative bind NULL; text uses
// SQLITE_TRANSIENT because the UTF-8 buffer is local and SQLite must copy it.
void Connection::bindValue(sqlite3_stmt *statement, int index, const SqlValue &value)
{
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
}

void Connection::bindNull(sqlite3_stmt *statement, int index)
{
    if (sqlite3_bind_null(statement, index) != SQLITE_OK)
        fail(QStringLiteral("could not bind value %1").arg(index));
}

// The row's buffers live in state.texts, one per parameter, with slot index-1 reused for every
// row; SQLITE_STATIC holds because that buffer stays untouched until the next bind of the same
// index. The bound length runs to the encoder's end, since requiredSpace is only an upper bound.
void Connection::bindField(BulkState &state, int index, const QString &value)
{
    // Converted into a buffer of the row kept until the step, so SQLite need not copy it again.
    if (state.texts.size() < size_t(index))
        state.texts.resize(size_t(index));
    QByteArray &utf8 = state.texts[size_t(index - 1)];
    QStringEncoder encoder(QStringEncoder::Utf8);
    utf8.resize(encoder.requiredSpace(value.size()));
    const char *end = encoder.appendToBuffer(utf8.data(), value);
    if (sqlite3_bind_text(state.statement, index, utf8.constData(), int(end - utf8.constData()), SQLITE_STATIC) != SQLITE_OK)
        fail(QStringLiteral("could not bind value %1").arg(index));
}

void Connection::bindField(BulkState &state, int index, qint64 value)
{
    if (sqlite3_bind_int64(state.statement, index, value) != SQLITE_OK)
        fail(QStringLiteral("could not bind value %1").arg(index));
}

void Connection::bindField(BulkState &state, int index, double value)
{
    if (sqlite3_bind_double(state.statement, index, value) != SQLITE_OK)
        fail(QStringLiteral("could not bind value %1").arg(index));
}

// Binds positionally from 1, so the vector's order must match the order of the ? marks in the SQL.
void Connection::bindAll(sqlite3_stmt *statement, const std::vector<SqlValue> &binds)
{
    int index = 1;
    for (const SqlValue &value : binds)
        bindValue(statement, index++, value);
}

// Rows from statements that return some are stepped past and ignored; the statement is reset
// before the check so the cached statement is reusable even when it failed.
void Connection::stepOnce(sqlite3_stmt *statement)
{
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("statement failed"));
}

qint64 Connection::lastInsertRowid() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

// The name-to-column map is built on the first run of this SQL text and then shared, through one
// shared_ptr, by every row of every later run.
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
        // Reset before throwing so the cached statement is not left part-way through its results.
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
            // Text and any other storage class are read as UTF-8 text.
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

// Linear search over the result's column names; a missing name throws, where indexOf returns -1
// instead.
int ResultRow::column(const char *name) const
{
    const int columns = sqlite3_column_count(m_statement);
    for (int i = 0; i < columns; ++i) {
        if (qstrcmp(sqlite3_column_name(m_statement, i), name) == 0)
            return i;
    }
    throw StoreError(QStringLiteral("result has no column ") + QString::fromUtf8(name));
}

int ResultRow::indexOf(const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    const int columns = sqlite3_column_count(m_statement);
    for (int i = 0; i < columns; ++i) {
        if (qstrcmp(sqlite3_column_name(m_statement, i), utf8.constData()) == 0)
            return i;
    }
    return -1;
}

SqlValue ResultRow::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_NULL:
        return {};
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
    }
    }
}

// Only a TEXT cell is decoded directly; any other type goes through records::fromSqlRequired with
// the column's description.
void ResultRow::read(int column, QString &out, const ColumnDesc &desc) const
{
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT) {
        records::fromSqlRequired(value(column), out, desc);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    out = QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

void ResultRow::read(int column, qint64 &out, const ColumnDesc &desc) const
{
    if (sqlite3_column_type(m_statement, column) != SQLITE_INTEGER) {
        records::fromSqlRequired(value(column), out, desc);
        return;
    }
    out = sqlite3_column_int64(m_statement, column);
}

// Integer cells are accepted too and widened by SQLite to double.
void ResultRow::read(int column, double &out, const ColumnDesc &desc) const
{
    const int type = sqlite3_column_type(m_statement, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
        records::fromSqlRequired(value(column), out, desc);
        return;
    }
    out = sqlite3_column_double(m_statement, column);
}

// Any non-zero integer reads as true.
void ResultRow::read(int column, bool &out, const ColumnDesc &desc) const
{
    qint64 number = 0;
    read(column, number, desc);
    out = number != 0;
}

// Stored as whole seconds since the epoch and turned into local time through the per-thread cache.
void ResultRow::read(int column, QDateTime &out, const ColumnDesc &desc) const
{
    qint64 seconds = 0;
    read(column, seconds, desc);
    out = localTimeAt(seconds);
}

bool ResultRow::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

namespace {

[[noreturn]] void wrongResult(sqlite3_stmt *statement, int column, const char *what)
{
    throw StoreError(QStringLiteral("result column %1 is not %2")
                         .arg(QString::fromUtf8(sqlite3_column_name(statement, column)), QLatin1String(what)));
}

} // namespace

qint64 ResultRow::integer(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_statement, column);
    case SQLITE_FLOAT: {
        // A whole real (an older writer) reads as that integer, as the row records read it.
        const double real = sqlite3_column_double(m_statement, column);
        // The 9.2e18 bound keeps the cast within qint64, whose largest value is about 9.22e18.
        if (std::isfinite(real) && std::trunc(real) == real && std::fabs(real) < 9.2e18)
            return static_cast<qint64>(real);
        break;
    }
    default:
        break;
    }
    wrongResult(m_statement, column, "a whole number");
}

double ResultRow::real(int column) const
{
    const int type = sqlite3_column_type(m_statement, column);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        wrongResult(m_statement, column, "a number");
    return sqlite3_column_double(m_statement, column);
}

// NULL is refused, while numbers come back as SQLite's text rendering of them.
QString ResultRow::text(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        wrongResult(m_statement, column, "text");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

// One ResultRow reads the live statement, so it is only valid inside onRow; whether SQLite or the
// callback throws, the statement is reset before the exception goes on.
void Connection::queryEach(const QString &sql, const std::vector<SqlValue> &binds,
                           const std::function<void(const ResultRow &)> &onRow)
{
    sqlite3_stmt *statement = prepare(sql);
    bindAll(statement, binds);
    const ResultRow row(statement);
    try {
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                fail(QStringLiteral("query failed"));
            onRow(row);
        }
    } catch (...) {
        sqlite3_reset(statement);
        throw;
    }
    sqlite3_reset(statement);
}

// Tables are marked only after the step succeeds, since stepOnce throws on failure. The returned
// count is SQLite's changes for the last INSERT, UPDATE or DELETE on this handle.
int Connection::execute(const QString &sql, const std::vector<SqlValue> &binds, const QSet<QString> &writes)
{
    sqlite3_stmt *statement = prepare(sql);
    bindAll(statement, binds);
    stepOnce(statement);
    for (const QString &table : writes)
        markWritten(table);
    return sqlite3_changes(m_handle);
}

// Inside a transaction the name is held as pending, so it is reported only if the transaction
// commits.
void Connection::markWritten(const QString &table)
{
    if (m_depth > 0)
        m_pendingWrites.insert(table);
    else
        m_committedWrites.insert(table);
}

// Drains the set, so each table is reported once per take.
QSet<QString> Connection::takeCommittedWrites()
{
    return std::exchange(m_committedWrites, {});
}

// The limit is bound last, matching LIMIT ? coming after every WHERE placeholder.
std::pair<QString, std::vector<SqlValue>> Connection::selectStatement(const Query &q)
{
    QString sql = QStringLiteral("SELECT ") + q.table->selectList() + QStringLiteral(" FROM ")
                  + q.table->quotedName() + whereClause(q.where) + orderClause(q.orderBy);
    std::vector<SqlValue> binds = q.where.binds();
    if (q.limit) {
        sql += QStringLiteral(" LIMIT ?");
        binds.emplace_back(qint64(*q.limit));
    }
    return {sql, binds};
}

// Returns SQL text only; whoever runs it must bind join.where.binds().
QString Connection::joinSql(const JoinQuery &join)
{
    return QStringLiteral("SELECT ") + selectList(*join.left, true) + QStringLiteral(", ") + selectList(*join.right, true)
           + QStringLiteral(" FROM ") + join.left->quotedName() + QStringLiteral(" INNER JOIN ")
           + join.right->quotedName() + QStringLiteral(" ON ") + qualified(*join.leftColumn) + QStringLiteral(" = ")
           + qualified(*join.rightColumn) + whereClause(join.where) + orderClause(join.orderBy);
}

// COUNT(*) always yields exactly one row, so front() is safe to read.
qint64 Connection::count(const TableDesc &table, const Filter &where)
{
    const auto rows = query(QStringLiteral("SELECT COUNT(*) AS \"c\" FROM ") + table.quotedName() + whereClause(where),
                            where.binds());
    return std::get<qint64>(rows.front().value(QStringLiteral("c")));
}

// MAX over no matching rows gives NULL, which reads back as monostate.
SqlValue Connection::max(const ColumnDesc &column, const Filter &where)
{
    const auto rows = query(QStringLiteral("SELECT MAX(") + qualified(column) + QStringLiteral(") AS \"m\" FROM \"")
                                + column.table + QLatin1Char('"') + whereClause(where),
                            where.binds());
    return rows.front().value(QStringLiteral("m"));
}

// Example with names id, name and price and key id: the statement ends in ON CONFLICT ("id") DO
// UPDATE SET "name" = "excluded"."name", "price" = "excluded"."price"; with only key or rowid
// columns given it becomes DO NOTHING. With no names the statement uses DEFAULT VALUES and no
// conflict clause is added.
QString Connection::insertSql(const TableDesc &table, const QStringList &names, bool update)
{
    QString sql = QStringLiteral("INSERT INTO ") + table.quotedName();
    if (names.isEmpty())
        return sql + QStringLiteral(" DEFAULT VALUES");
    QStringList quoted;
    QStringList marks;
    for (const QString &name : names) {
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    sql += QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
           + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (update) {
        QStringList keys;
        for (const QString &key : table.primaryKey())
            keys << QLatin1Char('"') + key + QLatin1Char('"');
        QStringList sets;
        for (const QString &name : names) {
            if (!table.primaryKey().contains(name) && name != QLatin1String("rowid"))
                sets << QLatin1Char('"') + name + QStringLiteral("\" = \"excluded\".\"") + name + QLatin1Char('"');
        }
        sql += QStringLiteral(" ON CONFLICT (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
        sql += sets.isEmpty() ? QStringLiteral(" DO NOTHING") : QStringLiteral(" DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    return sql;
}

// checkWrite is run again to list the problems in the error message.
void Connection::refuseInsert(const TableDesc &table, const ColumnValues &values)
{
    throw StoreError(QStringLiteral("insert into %1 refused: %2")
                         .arg(table.name(), checkWrite(table, values, true).join(QStringLiteral(", "))));
}

qint64 Connection::insertValues(const TableDesc &table, const ColumnValues &values, bool upsert)
{
    if (!checkWrite(table, values, true).isEmpty())
        refuseInsert(table, values);
    QStringList names;
    std::vector<SqlValue> binds;
    for (const auto &[name, value] : values) {
        names << name;
        binds.push_back(value);
    }
    execute(insertSql(table, names, upsert), binds, {table.name()});
    return lastInsertRowid();
}

// Values are checked before the empty case, so an empty update is still validated, then returns 0
// without running any SQL. SET binds come before the filter's binds to match the placeholder
// order.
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

// With an empty filter no WHERE is added, so every row of the table is deleted.
int Connection::deleteWhere(const TableDesc &table, const Filter &where)
{
    return execute(QStringLiteral("DELETE FROM ") + table.quotedName() + whereClause(where), where.binds(),
                   {table.name()});
}

int Connection::deleteAll(const TableDesc &table)
{
    return execute(QStringLiteral("DELETE FROM ") + table.quotedName(), {}, {table.name()});
}

// The depth is set to 1 only after BEGIN succeeds; it is a flag, not a nesting count.
void Connection::begin()
{
    execute(QStringLiteral("BEGIN"));
    m_depth = 1;
    m_pendingWrites.clear();
}

// If COMMIT throws, depth and the pending set are kept as they were, for rollback to clear.
void Connection::commit()
{
    execute(QStringLiteral("COMMIT"));
    m_depth = 0;
    m_committedWrites.unite(m_pendingWrites);
    m_pendingWrites.clear();
}

// State is cleared before ROLLBACK runs, so even if ROLLBACK throws the pending writes are dropped
// and never reported as committed.
void Connection::rollback()
{
    m_depth = 0;
    m_pendingWrites.clear();
    // A failed COMMIT may already have ended the transaction; nothing else to undo then.
    if (!sqlite3_get_autocommit(m_handle))
        execute(QStringLiteral("ROLLBACK"));
}
