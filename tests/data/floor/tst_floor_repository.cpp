/*
 * Tests FloorRepository::load against a fake back office reached through a real
 * QNetworkAccessManager. A 200 reply with a list the plan parser accepts becomes the plan and is
 * saved to the per-office cache. A failed, refused, malformed, dropped or stalled reply gives back
 * the cached plan instead and leaves the cache as it was. init gives each test a fresh server, a
 * new token and an empty in-memory store, so no plan or request carries over between tests.
 * FailingCache wraps the preference cache so that saving or loading throws, which shows which
 * cache failures load passes on to its caller.
 */
#include "fakes/await_task.h"
#include "core/errors.h"
#include "data/floor/floor_repository.h"
#include "data/floor/prefs_floor_cache.h"
#include "fakes/fake_back_office.h"
#include "platform/preferences.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A cache over a preference store that can be made to fail.
class FailingCache : public FloorCache
{
public:
    // The inner cache always uses office o, so its entry sits under a different key from the demo
    // office's entry.
    FailingCache(Preferences &prefs, bool failSave, bool failLoad)
        : m_inner(prefs, QStringLiteral("o")), m_failSave(failSave), m_failLoad(failLoad)
    {
    }
    QList<FloorRoom> load() const override
    {
        // Throws TillError instead of reading when loading is set to fail; otherwise it reads
        // through the wrapped cache.
        if (m_failLoad)
            throw TillError(QStringLiteral("store unavailable"));
        return m_inner.load();
    }
    void save(const QList<FloorRoom> &rooms) override
    {
        if (m_failSave)
            throw TillError(QStringLiteral("store unavailable"));
        m_inner.save(rooms);
    }

private:
    PrefsFloorCache m_inner;
    bool m_failSave;
    bool m_failLoad;
};

// A plan the fake server never sends, with one room and table 99. A result equal to it can only
// have come from the cache.
QList<FloorRoom> cachedPlan()
{
    FloorTable t;
    t.tableNumber = 99;
    t.label = QStringLiteral("Cached");
    return {FloorRoom{QStringLiteral("Old room"), {t}}};
}

} // namespace

class TestFloorRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    QNetworkAccessManager m_network;
    MemoryPreferences m_prefs;
    QString m_token;
    // The preference key the repository's cache writes to. The tests read the raw entry under it
    // to show that a failed load leaves the entry untouched.
    const QString m_key = PrefsFloorCache::keyFor(FakeBackOffice::demoOffice);

    // Builds a repository for the demo office on the current server and token, with a new cache
    // over m_prefs. The timeout lets a test shorten the deadline.
    FloorRepository repository(std::chrono::milliseconds timeout = FloorRepository::defaultTimeout)
    {
        return FloorRepository(&m_network, m_server->apiBase(),
                               std::make_unique<PrefsFloorCache>(m_prefs, FakeBackOffice::demoOffice),
                               FakeBackOffice::demoOffice, m_token, timeout);
    }

private slots:
    // Qt Test calls init before every test function, so each test gets its own server, token and
    // store.
    void init()
    {
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
        // Replacing the store drops any plan that an earlier test cached.
        m_prefs = MemoryPreferences();
    }

    // The cache holds an older plan first, to show that a good reply replaces it rather than being
    // merged with it.
    void loadsAndKeepsThePlan()
    {
        PrefsFloorCache(m_prefs, FakeBackOffice::demoOffice).save(cachedPlan());
        const QList<FloorRoom> rooms = awaitTask(repository().load());

        QCOMPARE(rooms, FloorRoom::listFromJson(m_server->floor()));
        QCOMPARE(rooms.size(), 2);
        QCOMPARE(rooms[0].name, QStringLiteral("Main Room"));
        QCOMPARE(rooms[1].tables.size(), 3);
        QCOMPARE(PrefsFloorCache(m_prefs, FakeBackOffice::demoOffice).load(), rooms);

        const auto sent = m_server->requests("GET", QStringLiteral("/till/floor"));
        QCOMPARE(sent.size(), 1);
        // Exactly one GET is sent. The office goes into the query with its @ percent-encoded, and
        // the token goes into a Bearer Authorization header.
        QCOMPARE(sent[0].target(), QByteArray("/till/floor?office=office%40demo-venue.test"));
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
    }

    void fallsBackToTheCachedPlan_data()
    {
        QTest::addColumn<FakeBackOffice::Reply>("reply");
        QTest::newRow("server error") << FakeBackOffice::Reply::json(500, Json{{"error", "boom"}});
        QTest::newRow("not found") << FakeBackOffice::Reply::json(404, Json::array());
        // A 201 counts as a failure: only status 200 with a list the plan parser accepts is used.
        QTest::newRow("created is not 200") << FakeBackOffice::Reply::json(201, Json::array());
        QTest::newRow("a table without its number")
            << FakeBackOffice::Reply::raw(200, R"([{"name":"New","tables":[{"table_number":1},{"seats":2}]}])");
        QTest::newRow("a real table number") << FakeBackOffice::Reply::raw(200, R"([{"tables":[{"table_number":2.0}]}])");
        QTest::newRow("not JSON") << FakeBackOffice::Reply::raw(200, "<html>", "text/html");
        QTest::newRow("an object") << FakeBackOffice::Reply::json(200, Json{{"rooms", Json::array()}});
        QTest::newRow("dropped") << FakeBackOffice::Reply::dropped();
    }
    void fallsBackToTheCachedPlan()
    {
        QFETCH(FakeBackOffice::Reply, reply);
        m_server->script("GET", QStringLiteral("/till/floor"), reply);
        PrefsFloorCache(m_prefs, FakeBackOffice::demoOffice).save(cachedPlan());
        // Keeps the raw entry text so it can be compared after the load, showing that a failed
        // reply never overwrites the cache.
        const QString entry = *m_prefs.getString(m_key);

        QCOMPARE(awaitTask(repository().load()), cachedPlan());
        // The entry text is unchanged.
        QCOMPARE(m_prefs.getString(m_key), std::optional<QString>(entry));
    }

    void timesOutOnItsDeadline()
    {
        // The hanging reply never answers, so the only way out is the repository's deadline.
        m_server->script("GET", QStringLiteral("/till/floor"), FakeBackOffice::Reply::hanging());
        PrefsFloorCache(m_prefs, FakeBackOffice::demoOffice).save(cachedPlan());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(awaitTask(repository(300ms).load()), cachedPlan());
        // The 300 ms deadline must end the load. The 5000 ms bound is loose so that a slow machine
        // does not fail the test.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // With no server and nothing cached, load gives an empty plan rather than throwing.
    void firstStartOfflineWithoutACacheIsEmpty()
    {
        const QString base = m_server->apiBase();
        m_server.reset(); // nothing listens there any more
        FloorRepository offline(&m_network, base, std::make_unique<PrefsFloorCache>(m_prefs, FakeBackOffice::demoOffice),
                                FakeBackOffice::demoOffice, m_token);
        QVERIFY(awaitTask(offline.load()).isEmpty());
        // A failed first load writes nothing to the store.
        QVERIFY(m_prefs.values().isEmpty());
    }

    void aFailedSaveGivesTheCachedPlan()
    {
        // The plan is cached under office o, the key FailingCache's inner cache reads.
        PrefsFloorCache(m_prefs, QStringLiteral("o")).save(cachedPlan());
        FloorRepository failing(&m_network, m_server->apiBase(),
                                std::make_unique<FailingCache>(m_prefs, true, false), FakeBackOffice::demoOffice, m_token);
        // The reply is good, but saving it throws. load still returns, and it returns the cached
        // plan rather than the fresh one.
        QCOMPARE(awaitTask(failing.load()), cachedPlan());
    }

    void anUnreadableCacheFailsTheLoad()
    {
        // The server fails, so load turns to the cache, and the cache cannot be read either.
        m_server->script("GET", QStringLiteral("/till/floor"), FakeBackOffice::Reply::json(503, Json::object()));
        FloorRepository failing(&m_network, m_server->apiBase(),
                                std::make_unique<FailingCache>(m_prefs, false, true), FakeBackOffice::demoOffice, m_token);
        // The cache's TillError reaches the caller instead of an empty plan.
        QVERIFY_THROWS_EXCEPTION(TillError, awaitTask(failing.load()));
    }
};

QTEST_GUILESS_MAIN(TestFloorRepository)
#include "tst_floor_repository.moc"
