#include "data/local/app_database.h"

#include "data/local/migrations.h"
#include "platform/private_files.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <sqlite3.h>

// Lives on the database thread and owns the one SQLite handle.
class DatabaseWorker : public QObject
{
public:
    struct Watcher
    {
        QSet<QString> tables;
        std::function<void(Connection &)> rerun;
        std::function<void(const QString &)> fail;
    };

    DatabaseWorker(AppDatabase::FolderLocator locator, AppDatabase::Opener opener,
                   std::function<void(const QString &)> trace)
        : m_locator(std::move(locator)), m_opener(std::move(opener)), m_trace(std::move(trace))
    {
    }
    ~DatabaseWorker() override { shutdown(); }

    void runJob(const AppDatabase::Job &job)
    {
        ensureOpen();
        if (m_failure) {
            job(nullptr, m_failure);
            return;
        }
        job(m_connection.get(), nullptr);
        announceWrites();
    }

    void addWatcher(quint64 id, Watcher watcher)
    {
        ensureOpen();
        auto it = m_watchers.emplace(id, std::move(watcher));
        if (m_failure) {
            // No connection to run it on: the subscriber hears why, and it runs if the store
            // opens on a later try.
            it->fail(failureText(m_failure));
            return;
        }
        it->rerun(*m_connection);
    }

    // Another try at an opening that failed; the live queries run once the store is open.
    void reopen(QPromise<void> &promise)
    {
        const bool retried = m_opened && m_failure;
        if (retried) {
            m_opened = false;
            m_failure = nullptr;
        }
        ensureOpen();
        if (m_failure) {
            promise.setException(m_failure);
        } else if (retried) {
            const auto watchers = m_watchers;
            for (const Watcher &watcher : watchers)
                watcher.rerun(*m_connection);
        }
        promise.finish();
    }
    void removeWatcher(quint64 id) { m_watchers.remove(id); }

    void setTrace(std::function<void(const QString &)> trace)
    {
        m_trace = std::move(trace);
        if (m_connection)
            m_connection->setTrace(m_trace);
    }

    // The last job of a closing store: its watchers hear it, the file closes, the thread ends.
    void finish()
    {
        for (const Watcher &watcher : std::as_const(m_watchers))
            watcher.fail(AppDatabase::closedText());
        shutdown();
        QThread::currentThread()->quit();
    }

    void shutdown()
    {
        m_watchers.clear();
        closeFile();
    }

private:
    void ensureOpen()
    {
        if (m_opened)
            return;
        m_opened = true;
        try {
            const QString folder = m_locator();
            if (!private_files::makeFolder(folder))
                throw StoreError(QStringLiteral("could not create the database folder ") + folder, SQLITE_CANTOPEN);
            const QString file = QDir(folder).filePath(QString::fromLatin1(AppDatabase::kFileName));
            // Made private before SQLite opens it; its journals take the file's permissions.
            if (!private_files::makeFile(file))
                throw StoreError(QStringLiteral("could not create the database file ") + file, SQLITE_CANTOPEN);
            const QByteArray path = file.toUtf8();
            // Only this worker ever uses the handle, so SQLite's per-call locking would buy nothing.
            const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
            const int opened = m_opener ? m_opener(path.constData(), flags, &m_handle)
                                        : sqlite3_open_v2(path.constData(), &m_handle, flags, nullptr);
            if (opened != SQLITE_OK) {
                const QString message = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QStringLiteral("out of memory");
                const int code = m_handle ? sqlite3_extended_errcode(m_handle) : opened;
                if (m_handle)
                    sqlite3_close_v2(m_handle);
                m_handle = nullptr;
                throw StoreError(QStringLiteral("could not open the database: ") + message, code);
            }
            // SQLite opens a file it may not write (made immutable, a read-only medium) for
            // reading alone: a till that cannot keep its sales must say so now, not at the first sale.
            if (sqlite3_db_readonly(m_handle, "main") == 1)
                throw StoreError(QStringLiteral("the database file is read-only"), SQLITE_READONLY);
            m_connection = std::make_unique<Connection>(m_handle);
            m_connection->setTrace(m_trace);
            migrateToCurrent(*m_connection);
            addMissingTablesAndColumns(*m_connection);
            ensureIndexes(*m_connection);
            m_connection->takeCommittedWrites();
        } catch (...) {
            // Kept: every later statement fails with it. The live queries stay for a later try.
            m_failure = std::current_exception();
            closeFile();
        }
    }

    void closeFile()
    {
        m_connection.reset();
        if (m_handle) {
            sqlite3_close_v2(m_handle);
            m_handle = nullptr;
        }
    }

    void announceWrites()
    {
        const QSet<QString> written = m_connection->takeCommittedWrites();
        if (written.isEmpty())
            return;
        // Copy: a rerun may not change the set, but keep iteration safe all the same.
        const auto watchers = m_watchers;
        for (const Watcher &watcher : watchers) {
            if (watcher.tables.intersects(written))
                watcher.rerun(*m_connection);
        }
        // Live queries only read; anything they wrote would be announced on the next job.
    }

    AppDatabase::FolderLocator m_locator;
    AppDatabase::Opener m_opener;
    std::function<void(const QString &)> m_trace;
    sqlite3 *m_handle = nullptr;
    std::unique_ptr<Connection> m_connection;
    std::exception_ptr m_failure;
    bool m_opened = false;
    QHash<quint64, Watcher> m_watchers;
};

AppDatabase::AppDatabase(FolderLocator locator, Opener opener)
    : m_locator(std::move(locator)), m_opener(std::move(opener)), m_dispatcher(new QObject)
{
}

AppDatabase::~AppDatabase()
{
    close();
    delete m_dispatcher;
}

QString AppDatabase::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppDatabase::closedText()
{
    return failureText(std::make_exception_ptr(StoreError(closedMessage())));
}

QList<const TableDesc *> AppDatabase::allTables()
{
    return {&products(), &orders(), &orderLines(), &payments(), &outboxEntries(), &tillSessions(),
            &diningTables(), &customers(), &loyaltyEntries(), &mixMatchDeals(), &mixMatchProducts(), &tenders()};
}

void AppDatabase::post(Job job)
{
    if (m_closed) {
        job(nullptr, std::make_exception_ptr(StoreError(closedMessage())));
        return;
    }
    DatabaseWorker *worker = this->worker();
    QMetaObject::invokeMethod(worker, [worker, job = std::move(job)] { worker->runJob(job); }, Qt::QueuedConnection);
}

DatabaseWorker *AppDatabase::worker()
{
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("database"));
        m_worker = new DatabaseWorker(m_locator, m_opener, m_trace);
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    return m_worker;
}

QFuture<void> AppDatabase::reopen()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (m_closed) {
        promise->setException(std::make_exception_ptr(StoreError(closedMessage())));
        promise->finish();
        return future;
    }
    DatabaseWorker *worker = this->worker();
    QMetaObject::invokeMethod(worker, [worker, promise] { worker->reopen(*promise); }, Qt::QueuedConnection);
    return future;
}

void AppDatabase::deliver(std::function<void()> delivery)
{
    QMetaObject::invokeMethod(m_dispatcher, std::move(delivery), Qt::QueuedConnection);
}

std::function<void()> AppDatabase::registerWatcher(QSet<QString> tables, std::function<void(Connection &)> rerun,
                                                   std::function<void(const QString &)> fail,
                                                   std::shared_ptr<std::atomic<bool>> alive)
{
    static std::atomic<quint64> nextId{1};
    const quint64 id = nextId++;
    if (m_closed) {
        fail(closedText());
        return [alive = std::move(alive)] { *alive = false; };
    }
    DatabaseWorker *worker = this->worker();
    auto shared = std::make_shared<DatabaseWorker::Watcher>(
        DatabaseWorker::Watcher{std::move(tables), std::move(rerun), std::move(fail)});
    QMetaObject::invokeMethod(worker, [worker, id, shared] { worker->addWatcher(id, std::move(*shared)); },
                              Qt::QueuedConnection);
    return [this, worker, id, alive = std::move(alive)] {
        *alive = false;
        if (!m_closed)
            QMetaObject::invokeMethod(worker, [worker, id] { worker->removeWatcher(id); }, Qt::QueuedConnection);
    };
}

void AppDatabase::setTrace(std::function<void(const QString &)> trace)
{
    m_trace = trace;
    if (m_worker) {
        DatabaseWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, trace = std::move(trace)] { worker->setTrace(trace); }, Qt::QueuedConnection);
    }
}

void AppDatabase::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_thread)
        return;
    DatabaseWorker *worker = m_worker;
    // Queued behind every statement issued so far, which all run first.
    QMetaObject::invokeMethod(worker, [worker] { worker->finish(); }, Qt::QueuedConnection);
    m_thread->wait();
    delete m_worker;
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;
}
