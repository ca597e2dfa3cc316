#pragma once

#include "core/errors.h"
#include "data/local/connection.h"
#include "data/local/records.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class DatabaseWorker;

// A live query's registration; dropping it stops the query and its deliveries.
class LiveSubscription
{
public:
    LiveSubscription() = default;
    LiveSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    LiveSubscription(LiveSubscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    LiveSubscription &operator=(LiveSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    LiveSubscription(const LiveSubscription &) = delete;
    LiveSubscription &operator=(const LiveSubscription &) = delete;
    ~LiveSubscription() { cancel(); }
    void cancel()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    bool active() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// The till's one local database. Nothing touches the disk until the first statement; then one
// background worker opens (creating or upgrading) the file and runs every statement. Statements are
// blocks of work on a Connection, returned as futures; live queries deliver on the creating thread.
class AppDatabase
{
public:
    static constexpr int kSchemaVersion = 7;
    static constexpr const char *kFileName = "tiloma_epos.sqlite";

    // Returns the folder that holds the file (the per-user application-support folder in the
    // till; a temporary folder in tests). Called once, on the worker, at opening.
    using FolderLocator = std::function<QString()>;
    // Opens the file as sqlite3_open_v2 does, with its arguments and result (tests: other flags,
    // a limit on the file's size as a full disk would set). None: sqlite3_open_v2 itself.
    using Opener = std::function<int(const char *path, int flags, sqlite3 **handle)>;

    explicit AppDatabase(FolderLocator locator = defaultFolder, Opener opener = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    static QString defaultFolder();

    // The table descriptions, in creation order.
    static const TableDesc &products() { return Product::table(); }
    static const TableDesc &orders() { return Order::table(); }
    static const TableDesc &orderLines() { return OrderLine::table(); }
    static const TableDesc &payments() { return Payment::table(); }
    static const TableDesc &outboxEntries() { return OutboxEntry::table(); }
    static const TableDesc &tillSessions() { return TillSession::table(); }
    static const TableDesc &diningTables() { return DiningTable::table(); }
    static const TableDesc &customers() { return Customer::table(); }
    static const TableDesc &loyaltyEntries() { return LoyaltyEntry::table(); }
    static const TableDesc &mixMatchDeals() { return MixMatchDeal::table(); }
    static const TableDesc &mixMatchProducts() { return MixMatchProduct::table(); }
    static const TableDesc &tenders() { return Tender::table(); }
    static QList<const TableDesc *> allTables();

    // Runs f(Connection&) on the worker; each statement commits on its own.
    template<typename F> auto run(F f) -> QFuture<decltype(f(std::declval<Connection &>()))>
    {
        using R = decltype(f(std::declval<Connection &>()));
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, f = std::move(f)](Connection *connection, const std::exception_ptr &failure) mutable {
            try {
                if (failure)
                    std::rethrow_exception(failure);
                if constexpr (std::is_void_v<R>) {
                    f(*connection);
                } else {
                    promise->addResult(f(*connection));
                }
            } catch (...) {
                // The caller's future carries it.
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Runs f as one transaction: other statements wait until it commits or rolls back, and live
    // queries see its writes only after the commit.
    template<typename F> auto transaction(F f) -> QFuture<decltype(f(std::declval<Connection &>()))>
    {
        return run([f = std::move(f)](Connection &c) mutable { return c.transaction(f); });
    }

    // A live query: query runs on the worker at once and after every committed write to one of
    // tables; each result reaches onResult on the calling thread while context lives. A failing
    // query, a store that could not open and a store that has closed reach onError instead (a
    // store's failure in its plain words).
    template<typename T>
    LiveSubscription watch(const QSet<QString> &tables, std::function<T(Connection &)> query, QObject *context,
                           std::function<void(T)> onResult, const std::function<void(QString)> &onError = {})
    {
        auto alive = std::make_shared<std::atomic<bool>>(true);
        QPointer<QObject> guard(context);
        auto fail = [this, onError, alive, guard](const QString &message) {
            deliver([onError, message, alive, guard] {
                if (*alive && guard && onError)
                    onError(message);
            });
        };
        auto rerun = [this, query = std::move(query), onResult = std::move(onResult), fail, alive,
                      guard](Connection &connection) {
            try {
                auto result = std::make_shared<T>(query(connection));
                deliver([onResult, result, alive, guard] {
                    if (*alive && guard)
                        onResult(std::move(*result));
                });
            } catch (...) {
                // Heard by the watcher, in words staff can read.
                fail(failureText(std::current_exception()));
            }
        };
        std::function<void(Connection &)> job = std::move(rerun);
        return LiveSubscription(registerWatcher(tables, std::move(job), std::move(fail), alive));
    }

    // Opens the file now if nothing has yet, or again if its opening failed (a disk since freed, a
    // lock since released); resolves once the store is open, or fails with why it is not. Live
    // queries that heard of the failure run again once it opens.
    QFuture<void> reopen();

    // Runs every statement issued before it, then ends the worker and closes the file; every
    // later statement fails, and live queries still registered hear that the store has closed.
    void close();
    bool isClosed() const { return m_closed; }
    // What statements of a closed store fail with, and what its live queries hear.
    static QString closedMessage() { return QStringLiteral("the database is closed"); }
    static QString closedText();

    // Sees every statement the worker runs, opening included (tests).
    void setTrace(std::function<void(const QString &)> trace);

    using Job = std::function<void(Connection *, std::exception_ptr)>;

private:
    void post(Job job);
    DatabaseWorker *worker();
    void deliver(std::function<void()> delivery);
    std::function<void()> registerWatcher(QSet<QString> tables, std::function<void(Connection &)> rerun,
                                          std::function<void(const QString &)> fail,
                                          std::shared_ptr<std::atomic<bool>> alive);

    FolderLocator m_locator;
    Opener m_opener;
    QThread *m_thread = nullptr;
    DatabaseWorker *m_worker = nullptr;
    QObject *m_dispatcher;
    std::function<void(const QString &)> m_trace;
    std::atomic<bool> m_closed = false;
};
