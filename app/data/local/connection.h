#pragma once

#include "data/local/query.h"
#include "data/local/record_support.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The result row a statement is on while it is stepped; valid only inside the callback that
// receives it. Columns are found by their result names once, then read by position.
class ResultRow
{
public:
    explicit ResultRow(sqlite3_stmt *statement) : m_statement(statement) {}
    // The position of a result column; a StoreError when the statement has none of that name.
    int column(const char *name) const;
    // The position of a result column, or -1.
    int indexOf(const QString &name) const;
    // The value as the store reads it (text, integer, real or null).
    SqlValue value(int column) const;
    bool isNull(int column) const;
    // Each read refuses a value of another kind (a null included) with a StoreError.
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;

    // Reads a column into a record field with the conversions of the row records (fromSql),
    // without an intermediate value for the common kinds.
    void read(int column, QString &out, const ColumnDesc &desc) const;
    void read(int column, qint64 &out, const ColumnDesc &desc) const;
    void read(int column, double &out, const ColumnDesc &desc) const;
    void read(int column, bool &out, const ColumnDesc &desc) const;
    void read(int column, QDateTime &out, const ColumnDesc &desc) const;
    template<typename T> void read(int column, std::optional<T> &out, const ColumnDesc &desc) const
    {
        if (isNull(column)) {
            out.reset();
            return;
        }
        T value{};
        read(column, value, desc);
        out = std::move(value);
    }

private:
    sqlite3_stmt *m_statement;
};

template<typename T> void readField(const ResultRow &row, size_t at, T &field, const ColumnDesc &column)
{
    row.read(int(at), field, column);
}

// The store's statements, run synchronously on the database worker. Repositories compose their
// operations from these inside AppDatabase::transaction, so one operation is one unit of work.
class Connection
{
public:
    explicit Connection(sqlite3 *handle);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Raw statement with bound values; rows read by result column name.
    std::vector<SqlRow> query(const QString &sql, const std::vector<SqlValue> &binds = {});
    // Raw statement whose rows are handed to onRow one by one and not kept: for aggregates over
    // many rows.
    void queryEach(const QString &sql, const std::vector<SqlValue> &binds,
                   const std::function<void(const ResultRow &)> &onRow);
    // A plain statement that returns no rows; the tables it writes must be named for live queries.
    int execute(const QString &sql, const std::vector<SqlValue> &binds = {}, const QSet<QString> &writes = {});

    template<typename R> std::vector<R> select(const Query &query)
    {
        std::vector<R> out;
        std::optional<records::RowReader<R>> reader;
        const auto [sql, binds] = selectStatement(query);
        queryEach(sql, binds, [&](const ResultRow &row) {
            if (!reader)
                reader.emplace(row, false);
            out.push_back(reader->read(row));
        });
        return out;
    }
    // Exactly one row, or a StoreError.
    template<typename R> R selectSingle(const Query &query)
    {
        std::vector<R> rows = select<R>(withLimit(query, 2));
        if (rows.size() != 1)
            throw StoreError(QStringLiteral("expected exactly one row of %1, found %2")
                                 .arg(query.table->name(), rows.empty() ? QStringLiteral("none") : QStringLiteral("several")));
        return std::move(rows.front());
    }
    // One row or none; several is a StoreError.
    template<typename R> std::optional<R> selectSingleOrNull(const Query &query)
    {
        std::vector<R> rows = select<R>(withLimit(query, 2));
        if (rows.size() > 1)
            throw StoreError(QStringLiteral("expected at most one row of %1, found several").arg(query.table->name()));
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    }
    template<typename A, typename B> std::vector<std::pair<A, B>> selectJoin(const JoinQuery &join)
    {
        std::vector<std::pair<A, B>> out;
        std::optional<records::RowReader<A>> left;
        std::optional<records::RowReader<B>> right;
        queryEach(joinSql(join), join.where.binds(), [&](const ResultRow &row) {
            if (!left) {
                left.emplace(row, true);
                right.emplace(row, true);
            }
            out.emplace_back(left->read(row), right->read(row));
        });
        return out;
    }
    qint64 count(const TableDesc &table, const Filter &where = {});
    // MAX of a column over the matching rows; null when there are none.
    SqlValue max(const ColumnDesc &column, const Filter &where = {});

    // Inserts a change record after the insert check; returns the new rowid.
    template<typename C> qint64 insert(const C &change)
    {
        return insertValues(C::table(), change.columnValues(), false);
    }
    // Inserts, or on a primary-key clash overwrites the existing row's present columns.
    template<typename C> qint64 insertOnConflictUpdate(const C &change)
    {
        return insertValues(C::table(), change.columnValues(), true);
    }

private:
    struct BulkState
    {
        bool update = false;
        bool fieldsRead = false;
        std::vector<bool> notNull; // per field of the record, in field order
        quint64 present = ~quint64(0); // the present fields the statement was prepared for
        sqlite3_stmt *statement = nullptr;
        bool written = false;
        std::vector<QByteArray> texts; // UTF-8 of the row's text values, kept until it is stepped
    };

public:
    // An insert of one kind of change record, prepared once and bound per row, for writing many
    // rows. Each row passes the insert check; with update, a row whose primary key exists is
    // overwritten as by insertOnConflictUpdate. Valid while the connection lives.
    template<typename C> class BulkInsert
    {
    public:
        // Returns the new rowid.
        qint64 operator()(const C &change) { return m_connection->bulkInsertRow(m_state, change); }

    private:
        friend class Connection;
        BulkInsert(Connection &connection, bool update) : m_connection(&connection) { m_state.update = update; }
        Connection *m_connection;
        BulkState m_state;
    };
    template<typename C> BulkInsert<C> bulkInsert(bool update = false) { return BulkInsert<C>(*this, update); }

    // Sets the present columns on every matching row; no present column sends no statement.
    template<typename C> int update(const C &change, const Filter &where)
    {
        return updateValues(C::table(), change.columnValues(), where);
    }
    int deleteWhere(const TableDesc &table, const Filter &where);
    int deleteAll(const TableDesc &table);

    // Runs f as one transaction; inside an open transaction it joins it. A throw rolls the whole
    // outermost transaction back.
    template<typename F> auto transaction(F &&f) -> decltype(f(*this))
    {
        if (m_depth > 0) {
            ++m_depth;
            struct Leave { int &depth; ~Leave() { --depth; } } leave{m_depth};
            return f(*this);
        }
        begin();
        try {
            if constexpr (std::is_void_v<decltype(f(*this))>) {
                f(*this);
                commit();
            } else {
                auto result = f(*this);
                commit();
                return result;
            }
        } catch (...) {
            // Not swallowed: rolled back and thrown on.
            rollback();
            throw;
        }
    }
    bool inTransaction() const { return m_depth > 0; }

    // Tables written by committed statements since the last call (the worker uses it to wake live
    // queries).
    QSet<QString> takeCommittedWrites();

    // Sees every statement's SQL text before it runs (tests).
    void setTrace(std::function<void(const QString &)> trace) { m_trace = std::move(trace); }

    // The SELECT text and binds of a query.
    static std::pair<QString, std::vector<SqlValue>> selectStatement(const Query &query);
    static QString joinSql(const JoinQuery &join);
    qint64 insertValues(const TableDesc &table, const ColumnValues &values, bool upsert);
    int updateValues(const TableDesc &table, const ColumnValues &values, const Filter &where);

private:
    template<typename C> qint64 bulkInsertRow(BulkState &state, const C &change)
    {
        const TableDesc &table = C::table();
        if (!state.fieldsRead) {
            change.visit([&](const char *, const char *sql, const auto &) {
                const ColumnDesc *column = table.findColumn(QString::fromLatin1(sql));
                state.notNull.push_back(column && !column->nullable);
            });
            state.fieldsRead = true;
        }
        quint64 present = 0;
        bool refused = false;
        size_t field = 0;
        change.visit([&](const char *, const char *, const auto &value) {
            if (value.present()) {
                present |= quint64(1) << field;
                refused = refused || (value.isNullValue() && state.notNull[field]);
            }
            ++field;
        });
        if (refused)
            refuseInsert(table, change.columnValues());
        if (present != state.present) {
            QStringList names;
            change.visit([&](const char *, const char *sql, const auto &value) {
                if (value.present())
                    names << QString::fromLatin1(sql);
            });
            if (!checkWrite(table, change.columnValues(), true).isEmpty())
                refuseInsert(table, change.columnValues());
            state.statement = prepare(insertSql(table, names, state.update));
            state.present = present;
        }
        int index = 0;
        change.visit([&](const char *, const char *, const auto &value) {
            if (!value.present())
                return;
            ++index;
            if (value.isNullValue())
                bindNull(state.statement, index);
            else
                bindField(state, index, value.value());
        });
        stepOnce(state.statement);
        if (!state.written) {
            markWritten(table.name());
            state.written = true;
        }
        return lastInsertRowid();
    }

    void bindNull(sqlite3_stmt *statement, int index);
    void bindField(BulkState &state, int index, const QString &value);
    void bindField(BulkState &state, int index, qint64 value);
    void bindField(BulkState &state, int index, double value);
    void bindField(BulkState &state, int index, bool value) { bindField(state, index, qint64(value ? 1 : 0)); }
    void bindField(BulkState &state, int index, const QDateTime &value)
    {
        bindField(state, index, std::get<qint64>(records::toSql(value)));
    }
    static QString insertSql(const TableDesc &table, const QStringList &names, bool update);
    [[noreturn]] static void refuseInsert(const TableDesc &table, const ColumnValues &values);
    void bindValue(sqlite3_stmt *statement, int index, const SqlValue &value);
    // Steps a bound statement that returns no rows, then resets it.
    void stepOnce(sqlite3_stmt *statement);
    qint64 lastInsertRowid() const;

    static Query withLimit(Query query, int limit)
    {
        if (!query.limit || *query.limit > limit)
            query.limit = limit;
        return query;
    }
    sqlite3_stmt *prepare(const QString &sql);
    void bindAll(sqlite3_stmt *statement, const std::vector<SqlValue> &binds);
    void markWritten(const QString &table);
    void begin();
    void commit();
    void rollback();
    [[noreturn]] void fail(const QString &what);

    sqlite3 *m_handle;
    QHash<QString, sqlite3_stmt *> m_statements;
    QHash<QString, std::shared_ptr<const QHash<QString, int>>> m_columnIndexes;
    int m_depth = 0;
    QSet<QString> m_pendingWrites;   // inside the open transaction
    QSet<QString> m_committedWrites; // committed, not yet announced
    std::function<void(const QString &)> m_trace;
};
