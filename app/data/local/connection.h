#pragma once

#include "data/local/query.h"
#include "data/local/record_support.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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
    // A plain statement that returns no rows; the tables it writes must be named for live queries.
    int execute(const QString &sql, const std::vector<SqlValue> &binds = {}, const QSet<QString> &writes = {});

    template<typename R> std::vector<R> select(const Query &query)
    {
        std::vector<R> out;
        for (const SqlRow &row : selectRows(query))
            out.push_back(records::readRow<R>(row));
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
        for (const SqlRow &row : selectJoinRows(join))
            out.emplace_back(records::readRow<A>(row, true), records::readRow<B>(row, true));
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

    std::vector<SqlRow> selectRows(const Query &query);
    std::vector<SqlRow> selectJoinRows(const JoinQuery &join);
    qint64 insertValues(const TableDesc &table, const ColumnValues &values, bool upsert);
    int updateValues(const TableDesc &table, const ColumnValues &values, const Filter &where);

private:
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
