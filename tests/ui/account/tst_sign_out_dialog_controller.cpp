/*
 * Tests SignOutDialogController, the password gate in front of signing out. The controller counts
 * unsent outbox sales and bills on tables, and checks the typed password by logging in to the fake
 * back office. If the password is accepted, it flushes the outbox and emits signOutAllowed only
 * when no sales stay unsent and no bills are on tables; otherwise it refuses with counted text and
 * reads the counts again. Each test gets a temporary database folder, a fake server, a token
 * issued for the demo account, and sync and auth services built from them; makeServices rebuilds
 * the services for another address. The last test uses a full till harness to show the dialog
 * signing a refused session in again.
 */
#include "fakes/await_task.h"
#include "support/till_harness.h"

#include "data/account/auth_service.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "platform/connectivity.h"
#include "data/sync/sync_service.h"
#include "fakes/fake_back_office.h"
#include "ui/account/sign_out_dialog_controller.h"
#include "ui/context/session_scope.h"
#include "ui/shell/shell_controller.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// Always reports an empty list from current(), so the tests do not depend on the machine's real
// network state.
class QuietConnectivity : public Connectivity
{
public:
    QStringList current() const override { return {}; }
};

// Refusal text after the count. The expected text is the number followed by this suffix, e.g. "2"
// + unsentSuffix.
const QString unsentSuffix = QStringLiteral(
    " sale(s) could not be sent to the server. Signing out now would risk losing them. Check the connection and "
    "try again.");
// The same pattern for bills still on tables, e.g. "2" + parkedSuffix.
const QString parkedSuffix =
    QStringLiteral(" bill(s) are still open on tables. Settle or clear them before signing out.");

} // namespace

class TestSignOutDialogController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<FakeBackOffice> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<AuthService> m_auth;
    // Issued once in init for the demo account and handed to both services, so the sync posts and
    // the login check act for the same user.
    QString m_token;

    // The auth service is reset first because it holds a raw pointer to the sync service that is
    // about to be replaced. The 2 s post timeout bounds how long a flush waits on the server.
    void makeServices(const QString &apiBase)
    {
        m_auth.reset();
        m_sync = std::make_unique<SyncService>(*m_db, apiBase, FakeBackOffice::demoOffice, m_server->wsUrl(),
                                               m_token, std::make_unique<QuietConnectivity>());
        m_sync->setPostTimeout(2s);
        m_auth = std::make_unique<AuthService>(apiBase, *m_db, m_sync.get(), m_network.get(), m_token);
    }
    std::unique_ptr<SignOutDialogController> makeController()
    {
        return std::make_unique<SignOutDialogController>(m_auth.get(), FakeBackOffice::demoEmail);
    }
    // Adds one order and one outbox entry of kind "order", keyed "entry-" plus the order id. Each
    // call raises pendingCount by one. The write is waited for so the rows exist before the
    // controller counts.
    void queueSale(const QString &orderId)
    {
        m_db->run([orderId](Connection &c) {
                c.insert(OrdersCompanion::insert(orderId));
                c.insert(OutboxEntriesCompanion::insert(QStringLiteral("entry-") + orderId, QStringLiteral("order"),
                                                        orderId, QStringLiteral("{\"id\":\"%1\"}").arg(orderId)));
            }).waitForFinished();
    }
    // An order with status "parked" counts as a bill on a table; one with status "open" counts for
    // nothing.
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
    int loginCount() const { return m_server->count("POST", QStringLiteral("/api/login")); }

private slots:
    // The token must exist before makeServices, which copies it into both services.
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
    // Destroys the services before the server, database and folder they use.
    void cleanup()
    {
        m_auth.reset();
        m_sync.reset();
        m_network.reset();
        m_server.reset();
        m_db.reset();
        m_dir.reset();
    }

    // When both counts are non-zero the warning has two lines, unsent sales first and bills
    // second.
    void countsAndWarning_data()
    {
        QTest::addColumn<int>("unsent");
        QTest::addColumn<int>("parked");
        QTest::addColumn<QString>("warning");
        QTest::newRow("nothing waiting") << 0 << 0 << QString();
        QTest::newRow("two unsent") << 2 << 0 << QStringLiteral("2 sale(s) not yet sent to the server");
        QTest::newRow("two parked") << 0 << 2 << QStringLiteral("2 bill(s) open on tables");
        QTest::newRow("both") << 3 << 1
                              << QStringLiteral("3 sale(s) not yet sent to the server\n1 bill(s) open on tables");
    }
    void countsAndWarning()
    {
        QFETCH(int, unsent);
        QFETCH(int, parked);
        QFETCH(QString, warning);
        for (int i = 0; i < unsent; ++i)
            queueSale(QStringLiteral("sale%1").arg(i));
        for (int i = 0; i < parked; ++i)
            addOrder(QStringLiteral("parked%1").arg(i), QStringLiteral("parked"));
        addOrder(QStringLiteral("open"), QStringLiteral("open")); // open bills count for nothing

        auto controller = makeController();
        // Counts start at zero and the warning stays hidden until refreshCountsTask has read the
        // store.
        QCOMPARE(controller->pendingCount(), 0);
        QVERIFY(!controller->showWarning());
        awaitTask(controller->refreshCountsTask());
        QCOMPARE(controller->pendingCount(), unsent);
        QCOMPARE(controller->parkedCount(), parked);
        QCOMPARE(controller->showWarning(), unsent > 0 || parked > 0);
        QCOMPARE(controller->warningText(), warning);
        QCOMPARE(controller->email(), FakeBackOffice::demoEmail);
    }

    // Six bills on tables, none of them parked: one recalled, and a parked bill split in five.
    void warningCountsRecalledAndSplitBills()
    {
        OrderRepository orders(*m_db);
        TableRepository tables(*m_db);
        Product tea;
        tea.pluId = 1;
        tea.name = QStringLiteral("Tea");
        tea.priceMinor = 300;
        // Table 2 leaves one recalled bill. Table 5's bill is split into five, so there are 1 + 5
        // = 6 bills on tables. The open order on no table is not counted, which gives parkedCount
        // 6.
        for (qint64 table : {2, 5}) {
            const QString id = orders.openOrder().result();
            orders.addLine(id, tea).waitForFinished();
            tables.park(id, table).waitForFinished();
            tables.recall(id).waitForFinished();
            if (table == 5)
                tables.splitEvenly(id, 5).waitForFinished();
        }
        addOrder(QStringLiteral("open"), QStringLiteral("open")); // on no table

        auto controller = makeController();
        awaitTask(controller->refreshCountsTask());
        QCOMPARE(controller->parkedCount(), 6);
        QVERIFY(controller->showWarning());
        QCOMPARE(controller->warningText(), QStringLiteral("6 bill(s) open on tables"));
    }

    void rightPasswordAllowsSignOut()
    {
        // An open bill that is not on a table does not block signing out.
        addOrder(QStringLiteral("open"), QStringLiteral("open"));
        auto controller = makeController();
        QSignalSpy allowed(controller.get(), &SignOutDialogController::signOutAllowed);
        bool busyWhileWaiting = false;
        connect(m_server.get(), &FakeBackOffice::requestRecorded, this,
                [&] { busyWhileWaiting = controller->isBusy(); });
        awaitTask(controller->submitTask(FakeBackOffice::demoPassword));
        QVERIFY(busyWhileWaiting);
        QCOMPARE(allowed.count(), 1);
        QVERIFY(!controller->isBusy());
        QCOMPARE(controller->error(), QString());

        // The password check is a login with the dialog's email and the typed password.
        const auto logins = m_server->requests("POST", QStringLiteral("/api/login"));
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins[0].json()["email"].get<std::string>(), FakeBackOffice::demoEmail.toStdString());
        // The gate itself deletes nothing.
        QCOMPARE(m_db->run([](Connection &c) { return c.count(AppDatabase::orders()); }).result(), 1);
    }

    void passwordSentExactlyAsTyped()
    {
        auto controller = makeController();
        // The leading space is sent unchanged, so the server refuses the password.
        const QString typed = QStringLiteral(" ") + FakeBackOffice::demoPassword;
        awaitTask(controller->submitTask(typed));
        QCOMPARE(m_server->requests("POST", QStringLiteral("/api/login")).last().json()["password"].get<std::string>(),
                 typed.toStdString());
        QCOMPARE(controller->error(), QStringLiteral("That password is not correct."));
    }

    // A refused password triggers one fresh read of the counts and never starts the flush.
    void wrongPasswordRefusesAndCountsAgain()
    {
        queueSale(QStringLiteral("o1"));
        auto controller = makeController();
        QSignalSpy allowed(controller.get(), &SignOutDialogController::signOutAllowed);
        QSignalSpy counts(controller.get(), &SignOutDialogController::countsChanged);
        awaitTask(controller->submitTask(QStringLiteral("not-the-password")));
        QCOMPARE(controller->error(), QStringLiteral("That password is not correct."));
        QCOMPARE(allowed.count(), 0);
        QVERIFY(!controller->isBusy());
        // The refusal read the counts again.
        QCOMPARE(counts.count(), 1);
        QCOMPARE(controller->pendingCount(), 1);
        // A wrong password sends nothing from the outbox.
        QCOMPARE(outboxSize(), 1);
        QCOMPARE(m_server->count("POST", QStringLiteral("/till/orders")), 0);
    }

    // Each row refuses for a single reason: unsent sales that the failed flush could not send, or
    // parked bills, which block regardless of the flush.
    void refusals_data()
    {
        QTest::addColumn<int>("unsent");
        QTest::addColumn<int>("parked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unsent sales") << 2 << 0 << QStringLiteral("2") + unsentSuffix;
        QTest::newRow("parked bills") << 0 << 2 << QStringLiteral("2") + parkedSuffix;
    }
    void refusals()
    {
        QFETCH(int, unsent);
        QFETCH(int, parked);
        QFETCH(QString, expected);
        // Offline as far as sales go: the flush fails every entry.
        m_server->script("POST", QStringLiteral("/till/orders"), Reply::json(503, Json{{"error", "down"}}));
        for (int i = 0; i < unsent; ++i)
            queueSale(QStringLiteral("sale%1").arg(i));
        for (int i = 0; i < parked; ++i)
            addOrder(QStringLiteral("parked%1").arg(i), QStringLiteral("parked"));

        auto controller = makeController();
        QSignalSpy allowed(controller.get(), &SignOutDialogController::signOutAllowed);
        awaitTask(controller->submitTask(FakeBackOffice::demoPassword));
        QCOMPARE(controller->error(), expected);
        QCOMPARE(allowed.count(), 0);
        QVERIFY(!controller->isBusy());
        QCOMPARE(controller->pendingCount(), unsent);
        QCOMPARE(controller->parkedCount(), parked);
        // After a refusal the counts are non-zero, so the warning is shown again.
        QVERIFY(controller->showWarning());
    }

    // A refused login's own error text is shown verbatim, including markup; without a text the
    // generic message is used.
    void serverRefusalTextShownUnchanged_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own text with markup") << QByteArray("{\"error\":\"<i>Maintenance</i> until 9\"}")
                                              << QStringLiteral("<i>Maintenance</i> until 9");
        QTest::newRow("no text") << QByteArray("{}") << QStringLiteral("Server refused the sign-in.");
    }
    void serverRefusalTextShownUnchanged()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_server->script("POST", QStringLiteral("/api/login"), Reply::raw(503, body));
        auto controller = makeController();
        awaitTask(controller->submitTask(FakeBackOffice::demoPassword));
        QCOMPARE(controller->error(), expected);
    }

    void unreachableServer()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        // The services are rebuilt around the closed port so the login check cannot connect.
        makeServices(base);
        auto controller = makeController();
        awaitTask(controller->submitTask(FakeBackOffice::demoPassword));
        // Only the fixed opening and the blank line after it are checked; the rest of the message
        // is left open.
        QVERIFY2(controller->error().startsWith(
                     QStringLiteral("Cannot reach the server to confirm your password. Connect to the network and try "
                                    "again \u2014 signing out now could leave unsynced sales on this terminal.\n\n")),
                 qPrintable(controller->error()));
        QVERIFY(!controller->isBusy());
    }

    void secondSubmitWhileBusyIsIgnored()
    {
        m_server->script("POST", QStringLiteral("/api/login"), Reply::demoAfter(300ms));
        auto controller = makeController();
        QSignalSpy allowed(controller.get(), &SignOutDialogController::signOutAllowed);
        controller->submit(FakeBackOffice::demoPassword);
        QVERIFY(controller->isBusy());
        // A second submit and a reset while busy are both ignored: busy stays set, one login is
        // sent and one allowance follows.
        controller->submit(FakeBackOffice::demoPassword);
        controller->reset(); // a busy dialog is not reset either
        QVERIFY(controller->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(allowed.count(), 1, 10000);
        QVERIFY(!controller->isBusy());
        QCOMPARE(loginCount(), 1);
    }

    void newAttemptClearsTheError()
    {
        auto controller = makeController();
        awaitTask(controller->submitTask(QStringLiteral("wrong")));
        QVERIFY(!controller->error().isEmpty());
        m_server->script("POST", QStringLiteral("/api/login"), Reply::demoAfter(200ms));
        controller->submit(FakeBackOffice::demoPassword);
        QCOMPARE(controller->error(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isBusy(), 10000);
        // After a successful attempt, reset leaves the error empty.
        controller->reset();
        QCOMPARE(controller->error(), QString());
    }

    void otherFailureLeavesBusy()
    {
        // The password check passes, then the store fails under the flush: not one of the gate's
        // refusals, but the dialog must be usable again.
        auto controller = makeController();
        // The database is closed after the controller exists, so the login succeeds but the flush
        // that follows fails in the store.
        m_db->close();
        QSignalSpy allowed(controller.get(), &SignOutDialogController::signOutAllowed);
        awaitTask(controller->submitTask(FakeBackOffice::demoPassword));
        QCOMPARE(allowed.count(), 0);
        QVERIFY(!controller->isBusy());
        QVERIFY(!controller->error().isEmpty());
    }

    void dialogClosedBeforeTheAnswer()
    {
        m_server->script("POST", QStringLiteral("/api/login"), Reply::demoAfter(200ms));
        auto controller = makeController();
        QPointer<SignOutDialogController> watched(controller.get());
        // Starts a login and a count read, then destroys the dialog at once, before either can
        // finish.
        controller->submit(FakeBackOffice::demoPassword);
        controller->refreshCounts();
        controller.reset();
        QVERIFY(!watched);
        QTRY_COMPARE_WITH_TIMEOUT(loginCount(), 1, 10000);
        // Let the answer, the flush and the counts land on a dialog that is gone.
        QTest::qWait(600);
        QCOMPARE(outboxSize(), 0);
    }

    // The back office stops taking the session's token while a sale is unsent: staff are told so,
    // and the dialog signs the account in again instead of refusing for the connection's sake.
    // The sale stays on the till and goes out with the new sign-in; nothing is wiped.
    void aRefusedSignInIsSignedInAgain()
    {
        TillHarness till;
        QVERIFY(till.startSignedIn());
        ShellController shell(till.context.get());
        shell.open();
        // The first deals request shows the shell has started syncing. The product count read next
        // is the baseline used later to prove the catalog was not wiped.
        QTRY_VERIFY(till.server.count("GET", QStringLiteral("/till/deals")) >= 1);
        AppDatabase &db = till.context->database();
        const qint64 products = result(db.run([](Connection &c) { return c.count(AppDatabase::products()); }));
        QVERIFY(products > 0);
        result(db.run([](Connection &c) {
            c.insert(OrdersCompanion::insert(QStringLiteral("o-1")));
            c.insert(OutboxEntriesCompanion::insert(QStringLiteral("e-1"), QStringLiteral("order"), QStringLiteral("o-1"),
                                                    QStringLiteral("{\"id\":\"o-1\"}")));
        }));
        // Revoking the session's token makes the next sale post be refused for sign-in reasons,
        // not for lack of a connection.
        const QString oldToken = till.server.tokenFor(FakeBackOffice::demoEmail);
        till.server.revokeToken(oldToken);
        QSignalSpy messages(&shell, &ShellController::messageRequested);

        // The flush of the waiting sale meets the revoked token. The badge then asks for a new
        // sign-in, and exactly one message with the rejection text is raised.
        awaitTask(shell.scope()->syncService()->flush());
        QCOMPARE(shell.badge()->text(), QStringLiteral("Sign in again"));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.constFirst().constFirst().toString(), ShellController::signInRejectedText);

        // Given only the app context, the dialog sees the refused session, so signInAgain reports
        // true.
        SignOutDialogController dialog;
        dialog.setAppContext(till.context.get());
        QVERIFY(dialog.signInAgain());
        QSignalSpy again(&dialog, &SignOutDialogController::signedInAgain);
        QSignalSpy allowed(&dialog, &SignOutDialogController::signOutAllowed);
        // Only the password was typed: the refusal says the session ended, not that the e-mail may
        // be wrong.
        awaitTask(dialog.submitTask(QStringLiteral("not the password")));
        QCOMPARE(dialog.error(), SignOutDialogController::sessionEndedWrongPasswordText);
        QCOMPARE(again.count(), 0);

        // The right password signs in again and emits signedInAgain, not signOutAllowed. The
        // server issues a token different from the revoked one, and signInAgain turns false.
        awaitTask(dialog.submitTask(FakeBackOffice::demoPassword));
        QCOMPARE(dialog.error(), QString());
        QCOMPARE(again.count(), 1);
        QCOMPARE(allowed.count(), 0);
        QVERIFY(till.context->isSignedIn());
        QCOMPARE(till.context->office(), FakeBackOffice::demoOffice);
        const QString newToken = till.server.tokenFor(FakeBackOffice::demoEmail);
        QVERIFY(!newToken.isEmpty() && newToken != oldToken);
        QVERIFY(!dialog.signInAgain());

        // The shell of the new sign-in sends what waited.
        ShellController next(till.context.get());
        next.open();
        QTRY_COMPARE(result(db.run([](Connection &c) { return c.count(AppDatabase::outboxEntries()); })), qint64(0));
        QCOMPARE(till.server.postedOrders().size(), 1);
        QCOMPARE(till.server.requests("POST", QStringLiteral("/till/orders")).constLast().header("Authorization"),
                 std::optional<QByteArray>("Bearer " + newToken.toUtf8()));
        QCOMPARE(result(db.run([](Connection &c) { return c.count(AppDatabase::products()); })), products);
        QTRY_COMPARE(next.badge()->text(), QStringLiteral("Online"));
    }

    void withoutServiceNothingHappens()
    {
        // Without an auth service, submit and refreshCounts do nothing: busy stays unset, the
        // email is empty and no login is sent.
        SignOutDialogController controller;
        controller.submit(FakeBackOffice::demoPassword);
        controller.refreshCounts();
        QVERIFY(!controller.isBusy());
        QCOMPARE(controller.email(), QString());
        QTest::qWait(50);
        QCOMPARE(loginCount(), 0);
    }
};

QTEST_MAIN(TestSignOutDialogController)
#include "tst_sign_out_dialog_controller.moc"
