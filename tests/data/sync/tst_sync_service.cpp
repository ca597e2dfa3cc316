/*
 * Tests SyncService against an in-process FakeBackOffice, covering outbox passes that post queued
 * orders and voids, the statuses each pass publishes, resync order, the live socket with its
 * reconnect back-off, pushed events and the pulls they start, and what dispose or destruction
 * stops. Each test gets a fresh temporary folder, database, started server with an issued token,
 * and a service built with a switchable connectivity source and a manual clock. Helpers write
 * outbox rows straight into the database and read them back, so tests check stored state as well
 * as the requests the server recorded. Status and event signals are collected into member lists
 * that tests compare after each action.
 */
#include "fakes/await_task.h"

#include "platform/connectivity.h"
#include "core/errors.h"
#include "platform/qt_connectivity.h"
#include "data/sync/sync_service.h"
#include "fakes/fake_back_office.h"
#include "fakes/switched_connectivity.h"
#include "support/manual_clock.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// Flattens a status sequence into space-separated "online/N" or "offline/N" words, one per status,
// so {false,3},{true,2} becomes "offline/3 online/2". Only the online flag and the pending count
// are shown, and an empty vector gives an empty string.
QString statusText(const std::vector<SyncStatus> &statuses)
{
    // Collects one word per status in signal order, so the joined text also checks how many
    // statuses were published.
    QStringList parts;
    for (const SyncStatus &s : statuses)
        parts << QStringLiteral("%1/%2").arg(s.online ? QStringLiteral("online") : QStringLiteral("offline"))
                     .arg(s.pending);
    return parts.join(QLatin1Char(' '));
}

// Looks up a column descriptor of the outbox table by its name. It is used to build filters and
// sort terms without repeating the table lookup.
const ColumnDesc &outboxColumn(const char *name)
{
    return AppDatabase::outboxEntries().column(QLatin1String(name));
}

} // namespace

// Fixture that rebuilds the whole stack in init and tears it down in cleanup, so no state carries
// over between test functions or data rows.
class TestSyncService : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir but reset before it in cleanup, because its folder lives inside the
    // temporary directory.
    std::unique_ptr<AppDatabase> m_db;
    // Records every request and socket attempt, and lets a test script replies per method and
    // path.
    std::unique_ptr<FakeBackOffice> m_server;
    // Holds references to m_db and the clock, so cleanup resets it before the database and server.
    std::unique_ptr<SyncService> m_sync;
    // Non-owning view of the connectivity object handed to the service. It stays valid only while
    // m_sync lives, and is repointed each time makeService runs.
    SwitchedConnectivity *m_connectivity = nullptr;
    // Time moves only through advanceMs, so syncedAt values can be compared exactly with
    // m_clock.now() after a pass.
    ManualClock m_clock{QDateTime(QDate(2024, 5, 3), QTime(14, 7, 22))};
    // Bearer token for the demo account, issued in init before the service is built; tests revoke
    // it to provoke 401 answers.
    QString m_token;
    // Every status the current service emits, in order. Tests clear it to look only at what
    // follows an action.
    std::vector<SyncStatus> m_statuses;
    QStringList m_events;

    // Builds a service that uses the server's own socket URL when wsUrl is empty. It replaces and
    // destroys any previous m_sync, and the connectivity object moves into the service while
    // m_connectivity keeps a raw pointer to drive it.
    void makeService(const QString &wsUrl = QString())
    {
        auto connectivity = std::make_unique<SwitchedConnectivity>();
        m_connectivity = connectivity.get();
        m_sync = std::make_unique<SyncService>(*m_db, m_server->apiBase(), FakeBackOffice::demoOffice,
                                               wsUrl.isEmpty() ? m_server->wsUrl() : wsUrl, m_token,
                                               std::move(connectivity), &m_clock);
        // Bounds each post to two seconds so a hanging reply ends a pass within the test's waits;
        // timedOutPostMarksOffline lowers it further.
        m_sync->setPostTimeout(2s);
        // Connected to this fixture as context, so the lambdas stop when the fixture is gone; a
        // rebuilt service gets fresh connections.
        connect(m_sync.get(), &SyncService::status, this,
                [this](const SyncStatus &status) { m_statuses.push_back(status); });
        connect(m_sync.get(), &SyncService::events, this, [this](const QString &type) { m_events << type; });
    }

    // An outbox entry and its order row; created is seconds after the clock's start.
    void queue(const QString &id, const QString &entity, const QString &orderId, const QString &payload,
               int created = 0)
    {
        // Inserts the order row only when it is missing, so queuing a second entry for the same
        // order, as repeatedKeyCountsAsDelivered does, keeps a single order row.
        m_db->run([=](Connection &c) {
                if (!c.count(AppDatabase::orders(),
                             Filter::equals(AppDatabase::orders().column(QStringLiteral("id")), orderId)))
                    c.insert(OrdersCompanion::insert(orderId));
                // The id is the outbox entry's own key; orderId links it to the order whose
                // syncedAt a successful post sets.
                auto entry = OutboxEntriesCompanion::insert(id, entity, orderId, payload);
                // createdAt is a fixed base time plus created seconds, so created 10 and 20 put
                // two entries ten seconds apart; equal values leave ordering to insertion.
                entry.createdAt = QDateTime(QDate(2024, 5, 3), QTime(9, 0)).addSecs(created);
                // waitForFinished blocks until the write is stored, so the service's next pass or
                // outbox watch sees the row.
                c.insert(entry);
            }).waitForFinished();
    }
    // Reads every outbox row sorted by id, so tests can index e1, e2 and e3 predictably whatever
    // order they were sent or left in.
    std::vector<OutboxEntry> entries()
    {
        return m_db->run([](Connection &c) {
                       return c.select<OutboxEntry>({&AppDatabase::outboxEntries(), {}, {OrderTerm::asc(outboxColumn("id"))}, {}});
                   }).result();
    }
    // Returns the order's syncedAt, or nullopt while it has not been delivered; selectSingle
    // expects the order row to exist.
    std::optional<QDateTime> syncedAt(const QString &orderId)
    {
        return m_db->run([orderId](Connection &c) {
                       return c.selectSingle<Order>({&AppDatabase::orders(),
                                                     Filter::equals(AppDatabase::orders().column(QStringLiteral("id")), orderId),
                                                     {}, {}}).syncedAt;
                   }).result();
    }
    qint64 productCount()
    {
        return m_db->run([](Connection &c) { return c.count(AppDatabase::products()); }).result();
    }
    // Keeps only POST requests, in the order the server received them, so a pull or socket request
    // does not shift the indices.
    QStringList postedPaths() const
    {
        QStringList paths;
        for (const auto &r : m_server->requests()) {
            if (r.method == "POST")
                paths << QString::fromUtf8(r.path);
        }
        return paths;
    }
    // Opens the socket through a resync and waits until the server holds it.
    void connectSocket()
    {
        // A resync opens the socket as one of its steps; the wait covers the handshake finishing
        // after the task has returned.
        awaitTask(m_sync->resync());
        QTRY_COMPARE(m_server->openSocketCount(), 1);
        // Clearing requests and statuses here lets the caller assert only on what its own pushes
        // cause.
        m_server->clearRequests();
        m_statuses.clear();
    }

private slots:
    // The order matters: the token must exist before makeService, which passes it to the service.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        // The database gets its folder through a callback; the path is captured by value so it
        // survives this scope.
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_server = std::make_unique<FakeBackOffice>();
        // A server that fails to start would make every later assertion meaningless, so the test
        // stops here.
        QVERIFY(m_server->start());
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
        // Tests that pull say what the server holds.
        m_server->products() = Json::array();
        m_server->deals() = Json::array();
        m_statuses.clear();
        m_events.clear();
        // The default service starts nothing on construction, so each test decides when it calls
        // start, flush or resync.
        makeService();
    }
    // Teardown runs in reverse dependency order: the service first, since it holds references to
    // the database and the clock and may still talk to the server.
    void cleanup()
    {
        m_sync.reset();
        m_server.reset();
        m_db.reset();
        m_dir.reset();
    }

    // Before start, the service is offline with nothing pending and ignores a connectivity change;
    // the wait gives any stray request time to reach the server.
    void constructionStartsNothing()
    {
        QCOMPARE(m_sync->currentStatus(), (SyncStatus{false, 0}));
        QVERIFY(!m_sync->hasSocket());
        m_connectivity->set({QStringLiteral("wifi")});
        QTest::qWait(100);
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(m_server->socketAttempts().isEmpty());
    }

    // e3 at 20 seconds goes last; e1 and e2 share 10 seconds, and e1 was inserted first, so the
    // posts run o1, o2, o3, with the void going to its own path.
    void passSendsOldestFirstWithKeyAndOffice()
    {
        // Inserted out of order: created_at decides, then insertion order among equals.
        queue(QStringLiteral("e3"), QStringLiteral("order"), QStringLiteral("o3"), QStringLiteral("{\"id\":\"o3\"}"), 20);
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"),
              QStringLiteral("{\"id\":\"o1\",\"total_minor\":1200,\"lines\":[{\"quantity\":2.0}]}"), 10);
        queue(QStringLiteral("e2"), QStringLiteral("void"), QStringLiteral("o2"),
              QStringLiteral("{\"id\":\"v-1\",\"order_id\":\"o2\",\"amount_minor\":2350}"), 10);

        awaitTask(m_sync->flush());

        // The entity picks the path: "order" entries post to the orders path and the "void" entry
        // to the voids path.
        QCOMPARE(postedPaths(), (QStringList{"/till/orders", "/till/voids", "/till/orders"}));
        const auto posts = m_server->requests();
        // The idempotency key is the entry's order id, not its own outbox id or the payload's id;
        // the void's key is o2 although its payload id is v-1.
        QCOMPARE(posts[0].header("Idempotency-Key"), std::optional<QByteArray>("o1"));
        QCOMPARE(posts[1].header("Idempotency-Key"), std::optional<QByteArray>("o2"));
        QCOMPARE(posts[2].header("Idempotency-Key"), std::optional<QByteArray>("o3"));
        QCOMPARE(posts[0].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
        QCOMPARE(posts[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
        // The queued payload is sent with its fields in their original order, followed by two
        // added fields that carry the office.
        QCOMPARE(posts[0].body,
                 QByteArray("{\"id\":\"o1\",\"total_minor\":1200,\"lines\":[{\"quantity\":2.0}],"
                            "\"email\":\"office@demo-venue.test\",\"office\":\"office@demo-venue.test\"}"));
        QCOMPARE(posts[1].body, QByteArray("{\"id\":\"v-1\",\"order_id\":\"o2\",\"amount_minor\":2350,"
                                           "\"email\":\"office@demo-venue.test\",\"office\":\"office@demo-venue.test\"}"));

        // Every accepted entry is removed from the outbox, and each order gets the clock's current
        // time as its syncedAt.
        QVERIFY(entries().empty());
        for (const char *order : {"o1", "o2", "o3"})
            QCOMPARE(syncedAt(QLatin1String(order)), std::optional<QDateTime>(m_clock.now()));
        // One opening status with all three pending, one per accepted entry as the count falls,
        // then a closing status once the pass ends.
        QCOMPARE(statusText(m_statuses),
                 QStringLiteral("offline/3 online/2 online/1 online/0 online/0"));
        QCOMPARE(m_server->postedVoids().size(), 1);
        QCOMPARE(m_server->postedOrders().size(), 2);
    }

    // Rows split the answers: every 2xx code and 409 count as delivered, while a redirect, other
    // client errors and server errors are refused.
    void answerStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("409") << 409 << true;
        QTest::newRow("302") << 302 << false;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }
    // Every POST to the orders path gets the scripted status with a JSON error body.
    void answerStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, accepted);
        m_server->script("POST", QStringLiteral("/till/orders"),
                         Reply::json(status, Json{{"error", "scripted"}}));
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));

        awaitTask(m_sync->flush());

        const auto left = entries();
        if (accepted) {
            QVERIFY(left.empty());
            QCOMPARE(syncedAt(QStringLiteral("o1")), std::optional<QDateTime>(m_clock.now()));
            QCOMPARE(statusText(m_statuses), QStringLiteral("offline/1 online/0 online/0"));
        } else {
            // A refused entry stays queued with its attempts raised to 1 and lastError set to
            // "HTTP " plus the code, and its order stays unsynced.
            QCOMPARE(left.size(), size_t(1));
            QCOMPARE(left[0].attempts, 1);
            QCOMPARE(left[0].lastError, std::optional<QString>(QStringLiteral("HTTP %1").arg(status)));
            QCOMPARE(syncedAt(QStringLiteral("o1")), std::nullopt);
            // A refusal is no news about the connection: only the pass's opening status.
            QCOMPARE(statusText(m_statuses), QStringLiteral("offline/1"));
        }
    }

    // One failing entry is recorded and the pass goes on to the next ones, leaving only the
    // failure in the outbox.
    void failedEntryDoesNotStopThePass()
    {
        int seen = 0;
        // The handler counts calls, so only the second post, which carries o2, gets the 500 and
        // the others are accepted at once.
        m_server->scriptHandler("POST", QStringLiteral("/till/orders"), [&seen](const FakeBackOffice::Request &) {
            return ++seen == 2 ? Reply::json(500, Json{{"error", "boom"}}) : Reply::demoAfter(0ms);
        });
        for (int i = 1; i <= 3; ++i)
            queue(QStringLiteral("e%1").arg(i), QStringLiteral("order"), QStringLiteral("o%1").arg(i),
                  QStringLiteral("{\"id\":\"o%1\"}").arg(i), i);

        awaitTask(m_sync->flush());

        const auto left = entries();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].id, QStringLiteral("e2"));
        QCOMPARE(left[0].attempts, 1);
        QCOMPARE(left[0].lastError, std::optional<QString>(QStringLiteral("HTTP 500")));
        // Opening offline/3, online/2 after o1, no status for the refused o2, online/1 after o3,
        // then the closing online/1.
        QCOMPARE(statusText(m_statuses), QStringLiteral("offline/3 online/2 online/1 online/1"));
        QCOMPARE(m_sync->currentStatus(), (SyncStatus{true, 1}));

        // No back-off: the next pass sends it again, and its attempts keep counting.
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::json(503, Json::object()));
        awaitTask(m_sync->flush());
        QCOMPARE(entries()[0].attempts, 2);
        QCOMPARE(entries()[0].lastError, std::optional<QString>(QStringLiteral("HTTP 503")));
    }

    // The first post is answered at once and the second never is, so the 300 ms post timeout ends
    // it.
    void timedOutPostMarksOffline()
    {
        m_sync->setPostTimeout(300ms);
        int seen = 0;
        m_server->scriptHandler("POST", QStringLiteral("/till/orders"), [&seen](const FakeBackOffice::Request &) {
            return ++seen == 1 ? Reply::demoAfter(0ms) : Reply::hanging();
        });
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"), 1);
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o2"), QStringLiteral("{\"id\":\"o2\"}"), 2);

        awaitTask(m_sync->flush());

        // The accepted first entry earns the closing status too.
        QCOMPARE(statusText(m_statuses), QStringLiteral("offline/2 online/1 offline/1 offline/1"));
        const auto left = entries();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].id, QStringLiteral("e2"));
        QCOMPARE(left[0].attempts, 1);
        // A timeout is stored with the network error's own text rather than an HTTP code.
        QCOMPARE(left[0].lastError, std::optional<QString>(QStringLiteral("The request timed out.")));
        QCOMPARE(syncedAt(QStringLiteral("o2")), std::nullopt);
    }

    // A connection the server drops without an answer is a transport error: recorded with some
    // non-empty message that is not an HTTP code, and the service stays offline.
    void droppedConnectionRecordsTransportError()
    {
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::dropped());
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));

        awaitTask(m_sync->flush());

        const auto left = entries();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].attempts, 1);
        QVERIFY(left[0].lastError && !left[0].lastError->isEmpty());
        QVERIFY(!left[0].lastError->startsWith(QLatin1String("HTTP ")));
        QCOMPARE(statusText(m_statuses), QStringLiteral("offline/1 offline/1"));
    }

    // A second entry for an order already delivered is sent again and accepted, and the order is
    // marked synced once more.
    void repeatedKeyCountsAsDelivered()
    {
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        awaitTask(m_sync->flush());
        // Clears syncedAt on every order; the empty filter matches all rows, so the second pass
        // must set it again.
        m_db->run([](Connection &c) {
                OrdersCompanion clear;
                clear.syncedAt = Value<QDateTime>::null();
                c.update(clear, Filter());
            }).waitForFinished();
        // Moving the clock a minute makes the new syncedAt differ from the first, proving the
        // second pass wrote it.
        m_clock.advanceMs(60000);
        // The same order queued again: the real server answers 409 for the known key.
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        m_statuses.clear();

        awaitTask(m_sync->flush());

        // Both entries were posted, one per pass, even though they share the key o1.
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 2);
        QVERIFY(entries().empty());
        QCOMPARE(syncedAt(QStringLiteral("o1")), std::optional<QDateTime>(m_clock.now()));
        // The opening status is already online because the first pass ended online.
        QCOMPARE(statusText(m_statuses), QStringLiteral("online/1 online/0 online/0"));
    }

    // "[1,2]" parses but is not an object, so the entry is never posted; it is recorded with an
    // error and the pass continues with e2.
    void unreadablePayloadIsRecordedAndSkipped()
    {
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("[1,2]"), 1);
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o2"), QStringLiteral("{\"id\":\"o2\"}"), 2);

        awaitTask(m_sync->flush());

        QCOMPARE(postedPaths(), QStringList{QStringLiteral("/till/orders")});
        QCOMPARE(m_server->requests().first().header("Idempotency-Key"), std::optional<QByteArray>("o2"));
        const auto left = entries();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].id, QStringLiteral("e1"));
        QCOMPARE(left[0].attempts, 1);
        QCOMPARE(left[0].lastError, std::optional<QString>(QStringLiteral("The queued record is not a JSON object.")));
        // Opening offline/2, offline/2 again once e1 is recorded unsent, online/1 after e2 is
        // accepted, then the closing online/1.
        QCOMPARE(statusText(m_statuses), QStringLiteral("offline/2 offline/2 online/1 online/1"));
    }

    // While a pass runs, a second flush returns at once and starts nothing; together they post
    // each entry once.
    void flushDuringPassSendsNothingTwice()
    {
        // Every order post waits 600 ms, which keeps the first pass running long enough to call
        // flush again.
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::demoAfter(600ms));
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"), 1);
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o2"), QStringLiteral("{\"id\":\"o2\"}"), 2);

        QCoro::Task<> first = m_sync->flush();
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        QVERIFY(m_sync->isDraining());
        // Returns at once, without waiting for the running pass.
        awaitTask(m_sync->flush());
        QVERIFY(m_sync->isDraining());
        // Awaiting the first pass lets it finish both entries; the extra flush added no posts of
        // its own.
        awaitTask(std::move(first));

        QVERIFY(!m_sync->isDraining());
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 2);
        QVERIFY(entries().empty());
        // A flush over the now empty outbox posts nothing, so the count stays at two.
        awaitTask(m_sync->flush());
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 2);
    }

    // send during a running pass gets entries queued meanwhile posted in the same drain, and the
    // accepted signal fires once per delivered entry.
    void sendDuringPassSendsWhatCameMeanwhileAndAnnouncesEach()
    {
        // Only the first order post is slow; later order posts use the server's default answer,
        // while every void is refused with a 500.
        m_server->scriptOnce("POST", QStringLiteral("/till/orders"), Reply::demoAfter(600ms));
        m_server->script("POST", QStringLiteral("/till/voids"), Reply::raw(500, "{}"));
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"), 1);
        QStringList announced;
        connect(m_sync.get(), &SyncService::accepted, this, [&](const QString &entity, const QString &id) {
            // Each announcement records the entity, the id and how many orders the server holds at
            // that moment, showing the signal comes after the server stored the order.
            announced << entity + QLatin1Char(' ') + id + QLatin1Char(' ')
                    + QString::number(m_server->postedOrders().size());
        });

        // send starts a drain without returning a task; the test follows it through the server's
        // counters and isDraining.
        m_sync->send();
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        // Queued while the pass is on its way: it waited for the next timer before.
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o2"), QStringLiteral("{\"id\":\"o2\"}"), 2);
        queue(QStringLiteral("e3"), QStringLiteral("void"), QStringLiteral("o3"), QStringLiteral("{\"id\":\"o3\"}"), 3);
        // Calling send while draining leaves the running drain in place instead of starting a
        // second one.
        m_sync->send();
        QVERIFY(m_sync->isDraining());

        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 2);
        QTRY_VERIFY(!m_sync->isDraining());
        // Each one announced once, after the back office took it; the refused void is not.
        QCOMPARE(announced, (QStringList{QStringLiteral("order o1 1"), QStringLiteral("order o2 2")}));
        // Only the refused void, e3, is left in the outbox.
        QCOMPARE(entries().size(), size_t(1));
    }

    // An entry whose payload changes while its post is in flight is kept, so the newer payload is
    // sent by the next pass.
    void recordRewrittenInFlightStaysQueued()
    {
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::demoAfter(600ms));
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\",\"v\":1}"));

        QCoro::Task<> pass = m_sync->flush();
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        // Another tender re-queues the order while the first record is on its way.
        m_db->run([](Connection &c) {
                OutboxEntriesCompanion newer;
                newer.payload = QStringLiteral("{\"id\":\"o1\",\"v\":2}");
                c.update(newer, Filter::equals(outboxColumn("id"), QStringLiteral("e1")));
            }).waitForFinished();
        awaitTask(std::move(pass));

        const auto left = entries();
        QCOMPARE(left.size(), size_t(1));
        // The server accepted v1, yet the entry stays with the v2 payload and the service reports
        // online with one pending.
        QCOMPARE(left[0].payload, QStringLiteral("{\"id\":\"o1\",\"v\":2}"));
        QCOMPARE(m_sync->currentStatus(), (SyncStatus{true, 1}));

        awaitTask(m_sync->flush());
        QVERIFY(entries().empty());
        QCOMPARE(m_server->postedOrders().size(), 2);
        // The next pass posts the v2 record, so the server ends up with two orders, the last
        // carrying v 2.
        QCOMPARE(m_server->postedOrders().last()["v"].get<int>(), 2);
    }

    // Runs the empty-outbox pass with and without an open socket.
    void emptyOutbox_data()
    {
        QTest::addColumn<bool>("withSocket");
        QTest::newRow("socket") << true;
        QTest::newRow("no socket") << false;
    }
    // With no entries, a pass still publishes an opening status and a closing one.
    void emptyOutbox()
    {
        QFETCH(bool, withSocket);
        if (withSocket) {
            // The socket comes from start; waiting for the deals pull ensures start's resync has
            // finished before connectivity drops.
            m_sync->start();
            QTRY_COMPARE(m_server->openSocketCount(), 1);
            QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
            // Offline again, to see the pass bring it back.
            m_connectivity->set({QStringLiteral("none")});
            QCOMPARE(m_sync->online(), false);
            m_statuses.clear();
        }

        awaitTask(m_sync->flush());

        // With the socket present the closing status turns online again; without one the pass
        // stays offline.
        QCOMPARE(statusText(m_statuses),
                 withSocket ? QStringLiteral("offline/0 online/0") : QStringLiteral("offline/0 offline/0"));
    }

    // A database closed under the service makes the pass fail while reading, before any post.
    void passFailureReachesCaller()
    {
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        m_db->close();
        // The exception reaches the awaiting caller instead of being swallowed, and the draining
        // flag is cleared afterwards.
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(m_sync->flush()));
        QVERIFY(!m_sync->isDraining());
        QVERIFY(m_server->requests().isEmpty());
    }

    // resync drains the outbox, then pulls the catalogue, then the deals, then opens the socket
    // with the bearer token.
    void resyncRunsInOrder()
    {
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        m_server->products() = Json::array({Json{{"pluid", 7}, {"product_name", "Tea"}, {"price", 2.5}}});

        awaitTask(m_sync->resync());

        QStringList targets;
        for (const auto &r : m_server->requests())
            targets << QString::fromUtf8(r.method + ' ' + r.path);
        QCOMPARE(targets, (QStringList{"POST /till/orders", "GET /till/products", "GET /till/deals"}));
        // The catalogue pull names the office in a query parameter, percent-encoded.
        QCOMPARE(m_server->requests()[1].query, QByteArray("office=office%40demo-venue.test"));
        // The single product held by the server is written to the local products table.
        QCOMPARE(productCount(), 1);
        QCOMPARE(m_server->socketAttempts().size(), 1);
        QCOMPARE(m_server->socketAttempts()[0].path, QByteArray("/ws"));
        QCOMPARE(m_server->socketAttempts()[0].authorization, std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
        QTRY_COMPARE(m_server->openSocketCount(), 1);

        // A second resync keeps the socket it has.
        awaitTask(m_sync->resync());
        QCOMPARE(m_server->socketAttempts().size(), 1);
    }

    // A failing step stops the resync with PlainError, so later steps such as the deals pull never
    // run.
    void failedStepEndsResync()
    {
        m_server->script("GET", QStringLiteral("/till/products"), Reply::dropped());
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(m_sync->resync()));
        QCOMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 0);
    }

    // start opens the socket, runs one resync, and then flushes on the interval set here.
    void startOpensSocketAndResyncs()
    {
        m_sync->setFlushInterval(200ms);
        m_sync->start();
        // hasSocket is true as soon as start returns, before the server has completed the
        // handshake.
        QVERIFY(m_sync->hasSocket()); // kept before the handshake
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        QTRY_COMPARE(m_server->openSocketCount(), 1);
        QCOMPARE(m_server->socketAttempts().size(), 1);

        // The periodic flush picks up a sale queued later.
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        // With the interval at 200 ms, the queued entry goes without any explicit flush or send.
        QTRY_VERIFY(entries().empty());
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        // The periodic flush only drains the outbox; the deals count still shows the single pull
        // from start.
        QCOMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);

        // A second start on the same instance does nothing, so no second socket attempt appears
        // after the wait.
        m_sync->start(); // once per instance
        QTest::qWait(50);
        QCOMPARE(m_server->socketAttempts().size(), 1);
    }

    // Started, the service sends a record that appears in the outbox by whatever path, unasked
    // and long before the periodic flush.
    void recordWrittenToTheOutboxIsSentUnasked()
    {
        // The default flush interval is kept here, so the five-second wait below only passes if
        // the outbox write itself triggers a pass.
        m_sync->start();
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        QTRY_COMPARE(m_server->openSocketCount(), 1);
        QVERIFY(!m_sync->isDraining());

        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        QTRY_VERIFY_WITH_TIMEOUT(entries().empty(), 5000);
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        // The entry is posted and its order gets the clock's time, as with an explicit flush.
        QCOMPARE(syncedAt(QStringLiteral("o1")), std::optional<QDateTime>(m_clock.now()));
    }

    // Records that appear while a post is on its way, and a record the back office refuses, are
    // each posted once: the writes of the pass itself do not send anything again.
    void watchDuringPassSendsNothingTwice()
    {
        // Waiting for both deals and the socket means start's resync has finished before anything
        // is queued.
        m_sync->start();
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        QTRY_COMPARE(m_server->openSocketCount(), 1);
        // Only the first order post is slow, and voids are always refused, so e3 stays in the
        // outbox after failing once.
        m_server->scriptOnce("POST", QStringLiteral("/till/orders"), Reply::demoAfter(600ms));
        m_server->script("POST", QStringLiteral("/till/voids"), Reply::raw(500, "{}"));

        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"), 1);
        // isDraining is true while e1's slow post is in flight, so the next two entries arrive
        // during a running pass.
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        QVERIFY(m_sync->isDraining());
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o2"), QStringLiteral("{\"id\":\"o2\"}"), 2);
        queue(QStringLiteral("e3"), QStringLiteral("void"), QStringLiteral("o3"), QStringLiteral("{\"id\":\"o3\"}"), 3);

        QTRY_COMPARE_WITH_TIMEOUT(m_server->count("POST", QStringLiteral("/till/orders")), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->count("POST", QStringLiteral("/till/voids")), 1, 5000);
        QTRY_VERIFY(!m_sync->isDraining());
        // The extra wait shows that removing sent entries and recording the refused void does not
        // start more posts.
        QTest::qWait(400);
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 2);
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/voids")), 1);
        const auto left = entries();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].id, QStringLiteral("e3"));
        // The refused void was posted once only, so its attempts stay at 1.
        QCOMPARE(left[0].attempts, 1);
    }

    // A record that appears while the network is down fails once and waits; it goes when the
    // network is back.
    void recordQueuedOfflineGoesWhenConnectivityReturns()
    {
        // The server stays up; the connectivity source alone reports no network, and the scripted
        // drop makes every order post fail.
        m_sync->start();
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        QTRY_COMPARE(m_server->openSocketCount(), 1);
        m_connectivity->set({QStringLiteral("none")});
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::dropped());

        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        // The watched write starts a pass even while offline; it fails once and records the
        // attempt.
        QTRY_VERIFY_WITH_TIMEOUT(!entries().empty() && entries().front().attempts == 1, 5000);
        QTRY_VERIFY(!m_sync->isDraining());
        // After the pass ends, nothing retries the entry while connectivity stays "none".
        QTest::qWait(300);
        QCOMPARE(entries().size(), size_t(1));
        QCOMPARE(entries().front().attempts, 1);
        QVERIFY(!m_sync->online());

        // Removing the scripts lets the next post succeed; setting wifi then triggers the pass
        // that delivers it.
        m_server->clearScripts();
        m_connectivity->set({QStringLiteral("wifi")});
        QTRY_VERIFY_WITH_TIMEOUT(entries().empty(), 5000);
        QCOMPARE(m_server->postedOrders().size(), qsizetype(1));
        QTRY_VERIFY(m_sync->online());
    }

    // Rows containing "none", even alongside wifi, must not resync; rows with only real links
    // must.
    void connectivity_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("resyncs");
        QTest::newRow("none") << QStringList{"none"} << false;
        QTest::newRow("wifi and none") << QStringList{"wifi", "none"} << false;
        QTest::newRow("wifi") << QStringList{"wifi"} << true;
        QTest::newRow("ethernet and mobile") << QStringList{"ethernet", "mobile"} << true;
    }
    // A connectivity change on a started service either resyncs or just publishes offline.
    void connectivity()
    {
        QFETCH(QStringList, kinds);
        QFETCH(bool, resyncs);
        m_sync->start();
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        QTRY_COMPARE(m_server->openSocketCount(), 1);
        // Online after the pass over the empty outbox with the socket present.
        QCOMPARE(m_sync->online(), true);
        m_statuses.clear();
        // Clearing requests lets the resync branch count exactly one products pull and one deals
        // pull.
        m_server->clearRequests();

        m_connectivity->set(kinds);

        if (resyncs) {
            QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
            QCOMPARE(m_server->count("GET", QStringLiteral("/till/products")), 1);
            QCOMPARE(m_server->socketAttempts().size(), 1); // the open socket is kept
            // Two statuses, both online with nothing pending, follow the change that triggers the
            // resync.
            QCOMPARE(statusText(m_statuses), QStringLiteral("online/0 online/0"));
        } else {
            // Going offline publishes one offline status and sends nothing, checked again after a
            // short wait.
            QCOMPARE(statusText(m_statuses), QStringLiteral("offline/0"));
            QTest::qWait(100);
            QVERIFY(m_server->requests().isEmpty());
        }
    }

    // A lost live link is opened again after waits that double up to their cap, also while the
    // server stays down. Back, it sends what was queued meanwhile at once and catches up on the
    // catalogue, the deals and (through reconnected) the settings; then pushes arrive again.
    void lostLinkComesBackAfterARestart()
    {
        // Reconnect waits start at 100 ms and double up to 400 ms.
        m_sync->setReconnectDelays(100ms, 400ms);
        m_sync->start();
        QTRY_VERIFY(m_sync->isLive());
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        // Right after start the service is online, nothing is pending and the socket is live.
        QCOMPARE(m_sync->currentStatus(), (SyncStatus{true, 0, true, false}));
        QSignalSpy reconnected(m_sync.get(), &SyncService::reconnected);
        QList<qint64> waits;
        // Records the planned wait each time a status reports the link is not live, so the list
        // shows the back-off as it grows.
        connect(m_sync.get(), &SyncService::status, this, [&](const SyncStatus &status) {
            if (!status.live)
                waits << m_sync->plannedReconnect().count();
        });
        // The port is saved so the server restarts on the same address the service keeps using.
        const quint16 port = m_server->port();

        m_server->stop();
        QTRY_VERIFY(waits.size() >= 5);
        // 100 doubles to 200 and then 400, and stays at the 400 ms cap while the server remains
        // down.
        QCOMPARE(waits.mid(0, 5), (QList<qint64>{100, 200, 400, 400, 400}));
        QCOMPARE(m_sync->currentStatus(), (SyncStatus{false, 0, false, false}));
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        m_server->clearRequests();
        // The server is changed while stopped, so the pull after the reconnect shows the catalogue
        // catch-up.
        m_server->products() = Json::array({Json{{"pluid", 7}, {"product_name", "Tea"}, {"price", 2.5}}});

        QVERIFY(m_server->start(port));
        QTRY_VERIFY(m_sync->isLive());
        // Sent without waiting for the periodic pass (half a minute away).
        QTRY_VERIFY(entries().empty());
        QCOMPARE(m_server->postedOrders().size(), 1);
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        QCOMPARE(m_server->count("GET", QStringLiteral("/till/products")), 1);
        QCOMPARE(productCount(), 1);
        // The reconnected signal fired once for the single successful return.
        QCOMPARE(reconnected.count(), 1);
        QTRY_COMPARE(m_sync->currentStatus(), (SyncStatus{true, 0, true, false}));

        m_server->products() = Json::array({Json{{"pluid", 7}, {"product_name", "Tea"}, {"price", 2.5}},
                                            Json{{"pluid", 8}, {"product_name", "Coffee"}, {"price", 3}}});
        // A catalogue push pulls again before the event is passed on, so the product count is
        // already 2.
        m_server->pushEvent(QStringLiteral("catalogue.updated"));
        QTRY_COMPARE(m_events, QStringList{QStringLiteral("catalogue.updated")});
        QCOMPARE(productCount(), 2);

        // A link that held for the cap starts the waits from the first again.
        QTest::qWait(450);
        waits.clear();
        m_server->closeSockets();
        QTRY_VERIFY(!waits.isEmpty());
        QCOMPARE(waits.constFirst(), qint64(100));
        QTRY_VERIFY(m_sync->isLive());
        QCOMPARE(reconnected.count(), 2);
    }

    // A server that takes the socket and drops it at once is asked again ever more slowly.
    void linkDroppedAtOnceKeepsBackingOff()
    {
        // With the token revoked the server refuses each socket, so every attempt fails at once.
        m_server->revokeToken(m_token);
        m_sync->setReconnectDelays(50ms, 400ms);
        QList<qint64> waits;
        // Each wait once: the passes and pulls of the start publish too.
        connect(m_sync.get(), &SyncService::status, this, [&](const SyncStatus &status) {
            const qint64 wait = m_sync->plannedReconnect().count();
            if (!status.live && wait > 0 && (waits.isEmpty() || waits.constLast() != wait))
                waits << wait;
        });
        m_sync->start();
        QTRY_VERIFY(waits.size() >= 4);
        QVERIFY(m_server->socketAttempts().size() >= 4);
        QVERIFY(!m_server->socketAttempts().constLast().accepted);
        // Consecutive refusals double the wait, 50, 100, 200, 400, rather than restarting from the
        // first.
        QCOMPARE(waits.mid(0, 4), (QList<qint64>{50, 100, 200, 400}));
    }

    // dispose cancels a reconnect already planned, so no second socket attempt follows.
    void nothingReconnectsOnceDisposed()
    {
        m_sync->setReconnectDelays(50ms, 100ms);
        m_sync->start();
        QTRY_VERIFY(m_sync->isLive());
        m_server->closeSockets();
        // The wait holds until a reconnect is actually scheduled after the server closes the
        // socket.
        QTRY_VERIFY(m_sync->plannedReconnect().count() > 0);
        m_sync->dispose();
        QCOMPARE(m_sync->plannedReconnect().count(), 0);
        // 250 ms exceeds both the first and the capped delay, so a scheduled reconnect would have
        // run by now.
        QTest::qWait(250);
        QCOMPARE(m_server->socketAttempts().size(), 1);
    }

    // A 401 says the back office no longer takes this session's token; a later accepted sale
    // says it does again.
    void refusedTokenIsPublished_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("sale") << QStringLiteral("sale");
        QTest::newRow("catalogue pull") << QStringLiteral("catalogue");
        QTest::newRow("deal pull") << QStringLiteral("deals");
    }
    // Each call hits the revoked token and gets 401, which sets signInRejected on the service and
    // in its last status.
    void refusedTokenIsPublished()
    {
        QFETCH(QString, call);
        m_server->revokeToken(m_token);
        if (call == QLatin1String("sale")) {
            queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
            awaitTask(m_sync->flush());
            const auto left = entries();
            QCOMPARE(left.size(), size_t(1));
            QCOMPARE(left[0].lastError, std::optional<QString>(QStringLiteral("HTTP 401")));
        } else if (call == QLatin1String("catalogue")) {
            // A pull returns its outcome with the HTTP status instead of throwing on 401.
            QCOMPARE(awaitTask(m_sync->pullCatalogue()).status, 401);
        } else {
            QCOMPARE(awaitTask(m_sync->pullDeals()).status, 401);
        }
        QVERIFY(m_sync->signInRejected());
        QVERIFY(!m_statuses.empty());
        QVERIFY(m_statuses.back().signInRejected);

        // The scripted 200 lets a sale through despite the revoked token; that accepted post
        // clears the rejection.
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::json(200, Json::object()));
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o2"), QStringLiteral("{\"id\":\"o2\"}"));
        awaitTask(m_sync->flush());
        QVERIFY(!m_sync->signInRejected());
        QVERIFY(!m_statuses.back().signInRejected);
    }

    // The socket URL reuses the server's address with a ws scheme but a path the server refuses.
    void rejectedSocketMarksOffline()
    {
        makeService(m_server->apiBase().replace(QLatin1String("http:"), QLatin1String("ws:")) + QStringLiteral("/elsewhere"));
        awaitTask(m_sync->resync());
        // The socket is dropped once refused, leaving the service offline with nothing pending.
        QTRY_VERIFY(!m_sync->hasSocket());
        QCOMPARE(m_server->socketAttempts().size(), 1);
        QVERIFY(!m_server->socketAttempts()[0].accepted);
        QCOMPARE(m_sync->online(), false);
        QCOMPARE(m_statuses.back(), (SyncStatus{false, 0}));
    }

    // The socket URL points at a second server while the API base is the first one's, so the
    // service never opens that socket with its token.
    void bearerGoesOnlyToOwnServer()
    {
        FakeBackOffice other;
        QVERIFY(other.start());
        makeService(other.wsUrl());
        m_statuses.clear();
        awaitTask(m_sync->resync());
        // The second server saw no attempt at all, so the bearer token never reached it.
        QVERIFY(!m_sync->hasSocket());
        QVERIFY(other.socketAttempts().isEmpty());
        // The refused opening, then the pass over the empty outbox without a socket.
        QCOMPARE(statusText(m_statuses), QStringLiteral("offline/0 offline/0 offline/0"));
    }

    // Pushed event types, known or not, are passed on in arrival order; none of these types starts
    // a request.
    void eventsArePassedOn()
    {
        connectSocket();
        m_server->pushEvent(QStringLiteral("branding"));
        m_server->pushEvent(QStringLiteral("floor.updated"));
        m_server->pushEvent(QStringLiteral("some.new.kind"));
        QTRY_COMPARE(m_events, (QStringList{"branding", "floor.updated", "some.new.kind"}));
        QVERIFY(m_server->requests().isEmpty());
    }

    void pulledEventsWaitForTheirPull_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::newRow("catalogue") << QStringLiteral("catalogue.updated") << QStringLiteral("/till/products");
        QTest::newRow("deals") << QStringLiteral("programming.updated") << QStringLiteral("/till/deals");
    }
    // For catalogue and deal announcements the event is passed on only after its pull has written
    // the rows.
    void pulledEventsWaitForTheirPull()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        connectSocket();
        m_server->products() = Json::array({Json{{"pluid", 1}, {"price", 1}}, Json{{"pluid", 2}, {"price", 2}}});
        m_server->deals() = Json::array({Json{{"id", 4}, {"name", "Two for"}, {"plu_ids", {1, 2}}}});
        // The pull for the announced type answers after 500 ms, leaving a window where the event
        // must not have arrived yet.
        m_server->script("GET", path, Reply::demoAfter(500ms));
        qint64 rowsAtEvent = -1;
        // Counts products plus deals at the moment the event fires; the catalogue pull writes 2
        // products, the deals pull 1 deal.
        connect(m_sync.get(), &SyncService::events, this, [&](const QString &) {
            rowsAtEvent = m_db->run([](Connection &c) {
                                  return c.count(AppDatabase::products()) + c.count(AppDatabase::mixMatchDeals());
                              }).result();
        });

        m_server->pushEvent(type);
        QTRY_COMPARE(m_server->count("GET", path), 1);
        QVERIFY(m_events.isEmpty());
        QTRY_COMPARE(m_events, QStringList{type});
        QCOMPARE(rowsAtEvent, type == QLatin1String("catalogue.updated") ? 2 : 1);
        // The pull is the only request, since connectSocket cleared those made before.
        QCOMPARE(m_server->requests().size(), 1);
    }

    void failedPullSwallowsItsEvent_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("drop");
        QTest::newRow("catalogue unreadable") << QStringLiteral("catalogue.updated") << QStringLiteral("/till/products") << false;
        QTest::newRow("catalogue dropped") << QStringLiteral("catalogue.updated") << QStringLiteral("/till/products") << true;
        QTest::newRow("deals unreadable") << QStringLiteral("programming.updated") << QStringLiteral("/till/deals") << false;
    }
    // A pull that fails on an unreadable body or a dropped connection drops its event.
    void failedPullSwallowsItsEvent()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(bool, drop);
        connectSocket();
        m_server->script("GET", path, drop ? Reply::dropped() : Reply::raw(200, "not json"));

        // The wait after the pull gives a swallowed event time to arrive; the later branding event
        // then shows events still flow and the failed one never came.
        m_server->pushEvent(type);
        QTRY_VERIFY(m_server->count("GET", path) >= 1);
        QTest::qWait(100);
        m_server->pushEvent(QStringLiteral("branding"));
        QTRY_COMPARE(m_events, QStringList{QStringLiteral("branding")});
    }

    // A pull answered with a non-success code still passes its event on, but writes no products.
    void nonSuccessPullStillPassesOn()
    {
        connectSocket();
        m_server->script("GET", QStringLiteral("/till/products"), Reply::json(500, Json::object()));
        m_server->pushEvent(QStringLiteral("catalogue.updated"));
        QTRY_COMPARE(m_events, QStringList{QStringLiteral("catalogue.updated")});
        QCOMPARE(productCount(), 0);
    }

    // Announcements that come while a pull runs merge into one more pull after it, which reads
    // what the server held once they came; each announcement is still passed on after a pull.
    void announcementsDuringAPullMergeIntoOneMore_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::newRow("catalogue") << QStringLiteral("catalogue.updated") << QStringLiteral("/till/products");
        QTest::newRow("deals") << QStringLiteral("programming.updated") << QStringLiteral("/till/deals");
    }
    // Twenty announcements during a slow pull lead to just one more pull, and all 21 events are
    // passed on.
    void announcementsDuringAPullMergeIntoOneMore()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        connectSocket();
        m_server->products() = Json::array({Json{{"pluid", 1}, {"price", 1}}});
        m_server->deals() = Json::array({Json{{"id", 4}, {"plu_ids", {1}}}});
        // The announced type's pulls answer after 300 ms, so the later announcements arrive while
        // the first pull is in flight.
        m_server->script("GET", path, Reply::demoAfter(300ms));
        // Counts products plus deals; it must reach 2 after the second pull whichever type is
        // tested.
        const auto rows = [&] {
            return m_db->run([](Connection &c) { return c.count(AppDatabase::products()) + c.count(AppDatabase::mixMatchDeals()); })
                .result();
        };

        m_server->pushEvent(type);
        QTRY_COMPARE(m_server->count("GET", path), 1);
        // The server changes while its first answer is on its way, and says so twenty times.
        m_server->products() = Json::array({Json{{"pluid", 1}, {"price", 1}}, Json{{"pluid", 2}, {"price", 2}}});
        m_server->deals() = Json::array({Json{{"id", 4}, {"plu_ids", {1}}}, Json{{"id", 5}, {"plu_ids", {2}}}});
        for (int i = 0; i < 20; ++i)
            m_server->pushEvent(type);

        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 21, 10000);
        QCOMPARE(m_events, QStringList(21, type));
        // Two GETs in all: the first pull and one more for the twenty merged announcements.
        QCOMPARE(m_server->count("GET", path), 2);
        QCOMPARE(rows(), 2);
        // The wait is longer than one scripted reply, so a third pull would have been counted.
        QTest::qWait(400);
        QCOMPARE(m_server->count("GET", path), 2);
    }

    // Callers waiting for the pull after the running one share its outcome, or its failure; a pull
    // asked for once it is over runs anew.
    void waitingCallersShareTheNextPull()
    {
        const QString path = QStringLiteral("/till/products");
        m_server->products() = Json::array({Json{{"pluid", 1}, {"price", 1}}});
        // The first pull is slow and the second gets an unreadable body; each scripted reply is
        // used once.
        m_server->scriptOnce("GET", path, Reply::demoAfter(300ms));
        m_server->scriptOnce("GET", path, Reply::raw(200, "not json"));

        QCoro::Task<PullOutcome> first = m_sync->pullCatalogue();
        QTRY_COMPARE(m_server->count("GET", path), 1);
        QCoro::Task<PullOutcome> second = m_sync->pullCatalogue();
        QCoro::Task<PullOutcome> third = m_sync->pullCatalogue();
        // The first pull succeeds with status 200; both waiting callers get the second pull's
        // PlainError.
        QCOMPARE(awaitTask(std::move(first)), (PullOutcome{true, 200, {}}));
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(std::move(second)));
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(std::move(third)));
        QCOMPARE(m_server->count("GET", path), 2);
        QCOMPARE(productCount(), 1);

        m_server->products() = Json::array({Json{{"pluid", 1}, {"price", 1}}, Json{{"pluid", 2}, {"price", 2}}});
        // A pull requested after the others have ended runs on its own and reads the two products
        // now held.
        QCOMPARE(awaitTask(m_sync->pullCatalogue()), (PullOutcome{true, 200, {}}));
        QCOMPARE(m_server->count("GET", path), 3);
        QCOMPARE(productCount(), 2);
    }

    // A pull still waiting for the running one is not started once the service is gone; its caller
    // hears that nothing was written.
    void waitingPullEndsWithTheService_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("disposed") << false;
        QTest::newRow("destroyed") << true;
    }
    // Disposing or destroying the service ends both the running pull and the one waiting behind
    // it.
    void waitingPullEndsWithTheService()
    {
        QFETCH(bool, destroy);
        const QString path = QStringLiteral("/till/products");
        m_server->products() = Json::array({Json{{"pluid", 1}, {"price", 1}}});
        m_server->script("GET", path, Reply::demoAfter(300ms));
        QCoro::Task<PullOutcome> running = m_sync->pullCatalogue();
        QTRY_COMPARE(m_server->count("GET", path), 1);
        QCoro::Task<PullOutcome> waiting = m_sync->pullCatalogue();
        if (destroy)
            m_sync.reset();
        else
            m_sync->dispose();
        // Both callers get a default PullOutcome, meaning nothing was written.
        QCOMPARE(awaitTask(std::move(waiting)), PullOutcome{});
        QCOMPARE(awaitTask(std::move(running)), PullOutcome{});
        QTest::qWait(500);
        // The waiting pull never started, and the running one's late answer was not stored.
        QCOMPARE(m_server->count("GET", path), 1);
        QCOMPARE(productCount(), 0);
    }

    // A binary frame, non-JSON text, a JSON array, a bare string, a non-string type and a missing
    // type are all ignored; only the valid vouchers event is passed on.
    void unreadableMessagesAreDropped()
    {
        connectSocket();
        m_server->pushBinary(QByteArray("{\"type\":\"branding\"}"));
        m_server->pushText(QStringLiteral("not json"));
        m_server->pushText(QStringLiteral("[\"branding\"]"));
        m_server->pushText(QStringLiteral("\"branding\""));
        m_server->pushText(QStringLiteral("{\"type\":5}"));
        m_server->pushText(QStringLiteral("{\"kind\":\"branding\"}"));
        m_server->pushEvent(QStringLiteral("vouchers"));
        QTRY_COMPARE(m_events, QStringList{QStringLiteral("vouchers")});
        // The extra wait confirms no dropped message turns into an event after vouchers.
        QTest::qWait(50);
        QCOMPARE(m_events, QStringList{QStringLiteral("vouchers")});
        QVERIFY(m_server->requests().isEmpty());
    }

    // dispose during a post that never answers ends the pass without recording anything or sending
    // the next entry.
    void disposeAbortsPostInFlight()
    {
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::hanging());
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"), 1);
        queue(QStringLiteral("e2"), QStringLiteral("order"), QStringLiteral("o2"), QStringLiteral("{\"id\":\"o2\"}"), 2);

        QCoro::Task<> pass = m_sync->flush();
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        m_statuses.clear();
        m_sync->dispose();
        awaitTask(std::move(pass));

        QTest::qWait(100);
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        const auto left = entries();
        // Both entries remain untouched: the aborted one gets no attempt or error, and the second
        // was never tried.
        QCOMPARE(left.size(), size_t(2));
        for (const OutboxEntry &entry : left) {
            QCOMPARE(entry.attempts, 0);
            QCOMPARE(entry.lastError, std::nullopt);
        }
        QVERIFY(m_statuses.empty());
        QVERIFY(!m_sync->isDraining());
    }

    // A pull answer that arrives after dispose is not written.
    void disposeDropsPullAnswer()
    {
        m_server->products() = Json::array({Json{{"pluid", 1}, {"price", 1}}});
        m_server->script("GET", QStringLiteral("/till/products"), Reply::demoAfter(600ms));
        QCoro::Task<PullOutcome> pull = m_sync->pullCatalogue();
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/products")), 1);
        m_sync->dispose();
        QCOMPARE(awaitTask(std::move(pull)), PullOutcome{});
        // The wait outlasts the 600 ms reply, so the answer had time to arrive and be dropped.
        QTest::qWait(900);
        QCOMPARE(productCount(), 0);
    }

    // After dispose every entry point returns without sending requests, opening sockets,
    // publishing statuses or passing on events.
    void disposedServiceDoesNothing()
    {
        m_sync->start();
        QTRY_COMPARE(m_server->openSocketCount(), 1);
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        m_server->clearRequests();
        m_statuses.clear();

        m_sync->dispose();
        QVERIFY(m_sync->isDisposed());
        QVERIFY(!m_sync->hasSocket());
        // dispose closes the socket on the server side as well as dropping it locally.
        QTRY_COMPARE(m_server->openSocketCount(), 0);

        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        awaitTask(m_sync->flush());
        awaitTask(m_sync->resync());
        awaitTask(m_sync->pullCatalogue());
        awaitTask(m_sync->pullDeals());
        m_connectivity->set({QStringLiteral("wifi")});
        m_connectivity->set({QStringLiteral("none")});
        m_server->pushEvent(QStringLiteral("branding"));
        QTest::qWait(200);

        QVERIFY(m_server->requests().isEmpty());
        // The only socket attempt is the one from start; nothing reconnects after dispose.
        QCOMPARE(m_server->socketAttempts().size(), 1);
        QVERIFY(m_statuses.empty());
        QVERIFY(m_events.isEmpty());
        // The queued entry stays in the outbox because the disposed flush did nothing.
        QCOMPARE(entries().size(), size_t(1));
        m_sync->dispose(); // twice is harmless
    }

    // Checks the platform monitor reports only known kinds and is empty without a backend, then
    // runs a service built without a connectivity source or clock.
    void machineMonitorRunsWithOrWithoutBackend()
    {
        QtConnectivity monitor;
        qInfo() << "network backend loaded:" << monitor.hasBackend() << monitor.current();
        const QStringList known{"none", "wifi", "ethernet", "mobile", "bluetooth", "other"};
        for (const QString &kind : monitor.current())
            QVERIFY2(known.contains(kind), qPrintable(kind));
        if (!monitor.hasBackend())
            QVERIFY(monitor.current().isEmpty());

        // Without a monitor given, the service makes its own at start and runs either way.
        SyncService service(*m_db, m_server->apiBase(), FakeBackOffice::demoOffice, m_server->wsUrl(), m_token);
        service.start();
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/till/deals")), 1);
        service.dispose();
    }

    // Destroying the service during a hanging post still lets the awaited pass task finish.
    void destroyingMidPassIsSafe()
    {
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::hanging());
        queue(QStringLiteral("e1"), QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("{\"id\":\"o1\"}"));
        QCoro::Task<> pass = m_sync->flush();
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        m_sync.reset();
        awaitTask(std::move(pass));
        // The entry was not marked as tried, so its attempts stay at zero.
        QCOMPARE(entries()[0].attempts, 0);
    }
};

// The test class declares Q_OBJECT inside this file, so the generated moc file is included after
// the main macro to compile its meta-object code.
QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
