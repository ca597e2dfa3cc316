/*
 * Tests AuthService's sign-out gate against a FakeBackOffice on a local port, with a database in a
 * temporary folder. init() builds a fresh database, server, network manager and token for every
 * test. makeServices() then builds the SyncService and AuthService on top of them. The tests
 * expect the gate to confirm the password with a POST to /api/login, then send queued sales. It
 * must refuse while sales stay unsent or bills stay on tables, and logout() turns each outcome
 * into text the rows compare.
 */
#include "fakes/await_task.h"

#include "data/account/auth_service.h"
#include "platform/connectivity.h"
#include "data/account/session_controller.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/sync/sync_service.h"
#include "fakes/fake_back_office.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// A Connectivity whose current() is always an empty list, handed to every SyncService these tests
// build.
class QuietConnectivity : public Connectivity
{
public:
    QStringList current() const override { return {}; }
};

// The opening the tests expect whenever the password could not be confirmed because the server was
// unreachable, silent or unreadable. The specific cause follows the blank line.
const QString unreachablePrefix = QStringLiteral(
    "Cannot reach the server to confirm your password. Connect to the network and try again \u2014 signing out "
    "now could leave unsynced sales on this terminal.\n\n");

} // namespace

class TestAuthService : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<FakeBackOffice> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<AuthService> m_auth;
    // A token the fake server issued for the demo account. Both services are built with it, and
    // the login request is expected to carry it as the bearer.
    QString m_token;

    // m_auth is reset before m_sync is replaced, so no AuthService is left holding a SyncService
    // that is being destroyed. The 2-second post timeout bounds how long a hanging /till/orders
    // reply keeps a flush waiting.
    void makeServices(const QString &apiBase)
    {
        m_auth.reset();
        m_sync = std::make_unique<SyncService>(*m_db, apiBase, FakeBackOffice::demoOffice, m_server->wsUrl(),
                                               m_token, std::make_unique<QuietConnectivity>());
        m_sync->setPostTimeout(2s);
        m_auth = std::make_unique<AuthService>(apiBase, *m_db, m_sync.get(), m_network.get(), m_token);
    }
    void queueSale(const QString &orderId)
    {
        // The run is asynchronous, so waitForFinished makes the rows visible before the test goes
        // on. A sale is an order plus an outbox entry carrying its JSON; the outbox entry is what
        // counts as pending.
        m_db->run([orderId](Connection &c) {
                c.insert(OrdersCompanion::insert(orderId));
                c.insert(OutboxEntriesCompanion::insert(QStringLiteral("entry-") + orderId, QStringLiteral("order"),
                                                        orderId, QStringLiteral("{\"id\":\"%1\"}").arg(orderId)));
            }).waitForFinished();
    }
    void addOrder(const QString &id, const QString &status)
    {
        m_db->run([id, status](Connection &c) {
                auto order = OrdersCompanion::insert(id);
                order.status = status;
                c.insert(order);
            }).waitForFinished();
    }
    qint64 outboxSize()
    {
        return m_db->run([](Connection &c) { return c.count(AppDatabase::outboxEntries()); }).result();
    }
    // The refusal's text, or "<allowed>".
    QString logout(const QString &password = FakeBackOffice::demoPassword)
    {
        // Only LogoutBlocked is caught; any other exception escapes and fails the test.
        try {
            awaitTask(m_auth->logout(FakeBackOffice::demoEmail, password));
        } catch (const LogoutBlocked &blocked) {
            return blocked.error();
        }
        return QStringLiteral("<allowed>");
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
        makeServices(m_server->apiBase());
    }
    // Teardown runs in reverse of dependence. The services that use the database, network and
    // server go first, and the temporary folder is removed last, after the database is closed.
    void cleanup()
    {
        m_auth.reset();
        m_sync.reset();
        m_network.reset();
        m_server.reset();
        m_db.reset();
        m_dir.reset();
    }

    void counts()
    {
        queueSale(QStringLiteral("o1"));
        queueSale(QStringLiteral("o2"));
        addOrder(QStringLiteral("p1"), QStringLiteral("parked"));
        addOrder(QStringLiteral("open1"), QStringLiteral("open"));
        addOrder(QStringLiteral("c1"), QStringLiteral("closed"));
        // Only the two outbox entries are pending. Of the three plain orders, only the parked one
        // counts as on a table.
        QCOMPARE(awaitTask(m_auth->pendingCount()), 2);
        QCOMPARE(awaitTask(m_auth->parkedCount()), 1);
    }

    void rightPasswordWithNothingWaitingAllows()
    {
        addOrder(QStringLiteral("open1"), QStringLiteral("open")); // open bills do not block
        QCOMPARE(logout(), QStringLiteral("<allowed>"));

        // The password check is a single POST to /api/login, with the stored token as bearer and
        // the email and password as a JSON body.
        const auto logins = m_server->requests("POST", QStringLiteral("/api/login"));
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins[0].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
        QCOMPARE(logins[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(logins[0].body, QByteArray("{\"email\":\"manager@demo-venue.test\",\"password\":\"demo-till-2024\"}"));
    }

    void signInCarriesNoBearer()
    {
        // The other side of the difference: the sign-in request itself has no credential to send.
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        // A SessionController on in-memory preferences and secrets signs in from scratch, so its
        // request can be inspected apart from the gate's.
        SessionController controller(&prefs, &secrets, m_network.get());
        awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail, FakeBackOffice::demoPassword));
        const auto logins = m_server->requests("POST", QStringLiteral("/api/login"));
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins[0].header("Authorization"), std::nullopt);

        // The gate built from that session sends its token.
        m_token = controller.session().token().value_or(QString());
        QVERIFY(!m_token.isEmpty());
        // The services are rebuilt so the gate uses the token this sign-in returned, not the one
        // init() issued.
        makeServices(m_server->apiBase());
        QCOMPARE(logout(), QStringLiteral("<allowed>"));
        const auto after = m_server->requests("POST", QStringLiteral("/api/login"));
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[1].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
    }

    void pendingSalesAreSentFirst()
    {
        queueSale(QStringLiteral("o1"));
        QCOMPARE(logout(), QStringLiteral("<allowed>"));
        // The queued sale is posted once before sign-out is allowed, and that post empties the
        // outbox.
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);
        QCOMPARE(outboxSize(), 0);
    }

    void unsentSalesRefuse()
    {
        // Every post is dropped, so both sales stay queued and the refusal names their count. The
        // >= check allows retries beyond one attempt per sale.
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::dropped());
        queueSale(QStringLiteral("o1"));
        queueSale(QStringLiteral("o2"));
        QCOMPARE(logout(), QStringLiteral("2 sale(s) could not be sent to the server. Signing out now would risk "
                                          "losing them. Check the connection and try again."));
        QVERIFY(m_server->count("POST", QStringLiteral("/till/orders")) >= 2);
    }

    void parkedBillRefuses()
    {
        addOrder(QStringLiteral("p1"), QStringLiteral("parked"));
        QCOMPARE(logout(),
                 QStringLiteral("1 bill(s) are still open on tables. Settle or clear them before signing out."));
    }

    // Every bill left on a table counts and refuses, open or parked: a recalled bill and the
    // shares of a split as much as a parked one. Finished bills and bills on no table do not.
    void everyBillOnATableCounts_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("onTables");
        QTest::newRow("parked") << QStringList{"park"} << 1;
        QTest::newRow("recalled") << QStringList{"park", "recall"} << 1;
        QTest::newRow("split in three at its table") << QStringList{"park", "recall", "split"} << 3;
        QTest::newRow("moved to a table while open") << QStringList{"move"} << 1;
        QTest::newRow("voided after a recall") << QStringList{"park", "recall", "void"} << 0;
        QTest::newRow("open on no table") << QStringList{} << 0;
    }
    void everyBillOnATableCounts()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, onTables);
        OrderRepository orders(*m_db);
        TableRepository tables(*m_db);
        // Each row starts from an open bill with one line, then runs its steps. The steps are:
        // park at table 4, recall, split into three at that table, transfer to table 6, or void.
        const QString id = orders.openOrder().result();
        Product tea;
        tea.pluId = 1;
        tea.name = QStringLiteral("Tea");
        tea.priceMinor = 300;
        orders.addLine(id, tea).waitForFinished();
        for (const QString &step : steps) {
            if (step == QLatin1String("park"))
                tables.park(id, 4).waitForFinished();
            else if (step == QLatin1String("recall"))
                tables.recall(id).waitForFinished();
            else if (step == QLatin1String("split"))
                tables.splitEvenly(id, 3).waitForFinished();
            else if (step == QLatin1String("move"))
                tables.transfer(id, 6).waitForFinished();
            else if (step == QLatin1String("void"))
                orders.voidOrder(id, QStringLiteral("Mistake")).waitForFinished();
        }
        // A finished bill that sat at a table, beside the one under test.
        const QString closed = QStringLiteral("c1");
        addOrder(closed, QStringLiteral("closed"));
        // Only tableNumber is set in the companion, so the update moves the closed bill c1 to
        // table 9 without changing its status. It must still not count.
        m_db->run([closed](Connection &c) {
                OrdersCompanion atTable;
                atTable.tableNumber = qint64(9);
                c.update(atTable, OrderRepository::byOrder(closed));
            }).waitForFinished();

        QCOMPARE(awaitTask(m_auth->parkedCount()), onTables);
        QCOMPARE(logout(), onTables > 0 ? QString::number(onTables) + AuthService::parkedSuffix
                                        : QStringLiteral("<allowed>"));
    }

    void unsentSalesAreNamedBeforeParkedBills()
    {
        // A 500 reply leaves the sale unsent while p1 sits parked. The refusal names the sales, so
        // sales are checked ahead of bills.
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::json(500, Json::object()));
        queueSale(QStringLiteral("o1"));
        addOrder(QStringLiteral("p1"), QStringLiteral("parked"));
        QVERIFY(logout().startsWith(QLatin1String("1 sale(s) could not be sent")));
    }

    void wrongPasswordSendsNothing()
    {
        queueSale(QStringLiteral("o1"));
        // The password is checked before anything is sent: no post reaches /till/orders, and the
        // outbox keeps its one entry.
        QCOMPARE(logout(QStringLiteral("not-it")), QStringLiteral("That password is not correct."));
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 0);
        QCOMPARE(outboxSize(), 1);
    }

    void serverRefusal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // An "error" text in a JSON object is shown as it is, and an object without one gives a
        // generic refusal. A body that is not a JSON object counts as an unreadable answer,
        // reported with its HTTP status after the unreachable opening. In every row the sale is
        // never posted.
        QTest::newRow("503 with error") << 503 << QByteArray("{\"error\":\"Back office is being updated\"}")
                                        << QStringLiteral("Back office is being updated");
        QTest::newRow("503 without error") << 503 << QByteArray("{}") << QStringLiteral("Server refused the sign-in.");
        QTest::newRow("403 with error") << 403 << QByteArray("{\"error\":\"Account locked\"}")
                                        << QStringLiteral("Account locked");
        QTest::newRow("503 not JSON") << 503 << QByteArray("<html>busy</html>")
                                      << unreachablePrefix + QStringLiteral("The server's answer could not be read (HTTP 503).");
        QTest::newRow("503 JSON list") << 503 << QByteArray("[]")
                                       << unreachablePrefix + QStringLiteral("The server's answer could not be read (HTTP 503).");
    }
    void serverRefusal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        queueSale(QStringLiteral("o1"));
        m_server->script("POST", QStringLiteral("/api/login"), Reply::raw(status, body));
        QCOMPARE(logout(), expected);
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 0);
    }

    void noNetworkRefuses()
    {
        // A port that nothing listens on.
        QString closedBase;
        {
            // The fake server is started only to get a free port. It is destroyed at the end of
            // the block, which leaves that port closed.
            FakeBackOffice gone;
            QVERIFY(gone.start());
            closedBase = gone.apiBase();
        }
        makeServices(closedBase);
        const QString text = logout();
        QVERIFY2(text.startsWith(unreachablePrefix), qPrintable(text));
        QVERIFY(text.size() > unreachablePrefix.size());
        QVERIFY2(text.endsWith(QLatin1String("refused")), qPrintable(text));
    }

    void silentServerRefuses()
    {
        // The login deadline is cut to 300 ms so that the hanging reply times out quickly.
        m_auth->setLoginTimeout(300ms);
        m_server->script("POST", QStringLiteral("/api/login"), Reply::hanging());
        QCOMPARE(logout(), unreachablePrefix + QStringLiteral("The request timed out."));
    }

    void passAlreadyRunningCountsWhatIsLeft()
    {
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::hanging());
        queueSale(QStringLiteral("o1"));
        // A flush is started and left hanging on its first post, and QTRY_COMPARE waits until that
        // post reaches the server.
        QCoro::Task<> running = m_sync->flush();
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);

        // The gate's flush returns at once and counts what the running pass has not removed yet.
        QVERIFY(logout().startsWith(QLatin1String("1 sale(s) could not be sent")));
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 1);

        // Posts from now on are answered at once, so a later flush can send the sale.
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::demoAfter(0ms));
        awaitTask(std::move(running)); // ends with the post's deadline
        // The second gate sends the sale itself, which makes the second post, and sign-out is then
        // allowed.
        QCOMPARE(logout(), QStringLiteral("<allowed>"));
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 2);
    }

    void goneSyncServiceStillCounts()
    {
        queueSale(QStringLiteral("o1"));
        // The AuthService outlives the SyncService it was built with, yet the queued sale must
        // still count as unsent and refuse.
        m_sync.reset();
        QVERIFY(logout().startsWith(QLatin1String("1 sale(s) could not be sent")));
    }
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
