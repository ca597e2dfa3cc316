/*
 * Tests the shell controller against a till harness and its fake back office. It covers opening
 * (sync started, one current order), the navigation list and the select and goTo rules, and
 * replacing, resuming and recalling orders. It also covers the single full page and sign-out, both
 * when it succeeds and when it fails. Most tests first run startSignedIn, which restores a stored
 * session and fills the catalogue and deals through a client of its own, so the database already
 * holds products before any shell opens. Results are checked through the repositories and the
 * database as well as through the controller, using the two read-back helpers in the anonymous
 * namespace.
 */
#include "support/locked_secret_store.h"
#include "support/till_harness.h"

#include "data/sync/back_office_client.h"
#include "data/sync/catalogue_pull.h"
#include "data/orders/order_repository.h"
#include "data/sync/sync_service.h"
#include "data/till/session_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "ui/context/session_scope.h"
#include "ui/shell/shell_controller.h"

#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <mutex>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// Forgetting the token takes a while, so the server answers a held pull before sign-out ends.
class SlowSecretStore : public MemorySecretStore
{
public:
    // The 700 ms wait is longer than the 300 ms delay scripted for the products reply, so that
    // reply arrives while sign-out is still running.
    QCoro::Task<> remove(QString key) override
    {
        auto wait = QCoro::sleepFor(std::chrono::milliseconds(700));
        co_await wait;
        auto forget = MemorySecretStore::remove(key);
        co_await forget;
    }
};

qint64 rows(AppDatabase &db, const TableDesc &table)
{
    // Counts every row of one table through the database's run, with result() taking the count out
    // of the returned task.
    return result(db.run([&table](Connection &c) { return c.count(table); }));
}

Order orderNamed(AppDatabase &db, const QString &id)
{
    // Reads one order by id, so tests can check its stored status directly.
    return result(db.run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
}

} // namespace

class TestShellController : public QObject
{
    Q_OBJECT

private:
    // A signed-in till with the demo catalogue and deals already pulled.
    bool startSignedIn(TillHarness &till)
    {
        if (!till.start())
            return false;
        till.storeSignedInSession();
        // Restoring has to succeed and actually sign the context in; a stored session on its own
        // is not enough.
        if (!till.restore() || !till.context->isSignedIn())
            return false;
        // A separate client with the demo user's token fills the catalogue and deals before any
        // shell or sync service exists.
        QNetworkAccessManager network;
        BackOfficeClient client(&network, till.server.apiBase(), till.server.tokenFor(FakeBackOffice::demoEmail));
        awaitTask(catalogue_pull::pullCatalogue(client, till.context->database(), FakeBackOffice::demoOffice));
        awaitTask(catalogue_pull::pullDeals(client, till.context->database(), FakeBackOffice::demoOffice));
        // Cleared so that later request counts only include what the shell and its sync service
        // ask for.
        till.server.clearRequests();
        // All three tables must have rows, so a pull that silently brought nothing fails the setup
        // instead of a later check.
        return rows(till.context->database(), AppDatabase::products()) > 0
            && rows(till.context->database(), AppDatabase::mixMatchDeals()) > 0
            && rows(till.context->database(), AppDatabase::mixMatchProducts()) > 0;
    }

private slots:
    void openingStartsSyncAndOpensAnOrder()
    {
        TillHarness till;
        QVERIFY(startSignedIn(till));
        ShellController shell(till.context.get());
        // Before open there is no order and the first destination, Sale, is selected.
        QVERIFY(!shell.hasOrder());
        QCOMPARE(shell.sectionIndex(), 0);
        shell.open();
        // Opening binds the shell to the context's current scope and starts its sync service and
        // both refreshes.
        QCOMPARE(shell.scope(), till.context->scope());
        QVERIFY(shell.scope()->syncService()->isStarted());
        QVERIFY(shell.scope()->brandingRefresh()->isWatched());
        QVERIFY(shell.scope()->commerceRefresh()->isWatched());
        // The first order is opened asynchronously, so hasOrder is waited for.
        QTRY_VERIFY(shell.hasOrder());
        QCOMPARE(orderNamed(till.context->database(), shell.currentOrderId()).status, QStringLiteral("open"));
        QCOMPARE(shell.sectionLabel(), QStringLiteral("Sale"));
        QTRY_COMPARE(shell.scope()->brandingRefresh()->status(), AsyncLoad::Status::Data);

        // Opening is once.
        const QString first = shell.currentOrderId();
        // A second open, given 20 ms to act, must not open or switch to another order.
        shell.open();
        QTest::qWait(20);
        QCOMPARE(shell.currentOrderId(), first);
    }

    void destinations()
    {
        // The list's order is the index order used by select and goTo: Table is 1, Receipts 2,
        // Reports 3 and Functions 5.
        const QStringList labels{"Sale", "Table", "Receipts", "Reports", "Product", "Functions", "Settings", "About"};
        QStringList actual;
        for (const NavDestination &destination : ShellController::navDestinations())
            actual << destination.label;
        QCOMPARE(actual, labels);
        // Only the sale, Tables and Functions screens take the current order.
        QList<bool> takes;
        for (const NavDestination &destination : ShellController::navDestinations())
            takes << destination.takesOrder;
        // The true values sit at indices 0, 1 and 5, which are Sale, Table and Functions.
        QCOMPARE(takes, QList<bool>({true, true, false, false, false, true, false, false}));
    }

    void goTo_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("expected");
        QTest::newRow("Functions' Tables tile") << "Table" << 1;
        QTest::newRow("Functions' Reports tile") << "Reports" << 3;
        QTest::newRow("Functions' Receipts tile") << "Receipts" << 2;
        // A near-miss label such as "Tables" and the non-section "Logout" both leave the shell at
        // index 5, where the test put it.
        QTest::newRow("unknown label") << "Tables" << 5;
        QTest::newRow("Logout is no section") << "Logout" << 5;
    }

    void goTo()
    {
        QFETCH(QString, label);
        QFETCH(int, expected);
        TillHarness till;
        QVERIFY(till.start());
        ShellController shell(till.context.get());
        // Index 5 is Functions, the screen whose tiles call goTo.
        shell.select(5);
        QCOMPARE(shell.sectionLabel(), QStringLiteral("Functions"));
        shell.goTo(label);
        QCOMPARE(shell.sectionIndex(), expected);
    }

    void selectIgnoresIndexesOutOfRange()
    {
        TillHarness till;
        QVERIFY(till.start());
        ShellController shell(till.context.get());
        shell.select(3);
        // Eight destinations give indices 0 to 7, so 8 and -1 are both out of range and index 3
        // stays.
        shell.select(8);
        shell.select(-1);
        QCOMPARE(shell.sectionIndex(), 3);
    }

    void newOrderReplacesTheCurrentOne()
    {
        TillHarness till;
        QVERIFY(startSignedIn(till));
        ShellController shell(till.context.get());
        shell.open();
        QTRY_VERIFY(shell.hasOrder());
        const QString first = shell.currentOrderId();
        // The awaited task finishes only once the replacement is current.
        awaitTask(shell.newOrderTask());
        QVERIFY(shell.currentOrderId() != first);
        // The previous order stays in the store as it was.
        QCOMPARE(orderNamed(till.context->database(), first).status, QStringLiteral("open"));
    }

    // Whoever closes or voids the current order, exactly one fresh order takes its place, even
    // when a screen also asks for one.
    void aClosedOrVoidedOrderIsReplacedOnce_data()
    {
        QTest::addColumn<bool>("voided");
        QTest::addColumn<bool>("screenAsksToo");
        QTest::newRow("voided") << true << false;
        QTest::newRow("closed") << false << false;
        QTest::newRow("voided, the screen asks too") << true << true;
    }

    void aClosedOrVoidedOrderIsReplacedOnce()
    {
        QFETCH(bool, voided);
        QFETCH(bool, screenAsksToo);
        TillHarness till;
        QVERIFY(startSignedIn(till));
        ShellController shell(till.context.get());
        shell.open();
        QTRY_VERIFY(shell.hasOrder());
        const QString first = shell.currentOrderId();
        OrderRepository &orders = till.context->orderRepository();
        Product wine;
        wine.pluId = 7;
        wine.name = QStringLiteral("House red");
        wine.priceMinor = 650;
        wine.taxPercentage = 20.0;
        // The line gives the order something to settle or void; the settled amount of 650 matches
        // the line's price.
        result(orders.addLine(first, wine));
        if (voided) {
            result(orders.voidOrder(first, QStringLiteral("Customer left")));
        } else {
            const TillSession session = result(till.context->sessionRepository().current());
            // Settling needs the id of the current till session.
            result(orders.settle(first, QStringLiteral("cash"), 650, session.id));
        }
        if (screenAsksToo)
            shell.newOrder();
        QTRY_VERIFY(shell.currentOrderId() != first);
        // Later writes to the orders table open nothing more.
        result(orders.setNotes(shell.currentOrderId(), QStringLiteral("window seat")));
        QTest::qWait(100);
        const qint64 open = result(till.context->database().run([](Connection &c) {
            const TableDesc &orders = AppDatabase::orders();
            return qint64(c.select<Order>({&orders, Filter::equals(orders.column(QStringLiteral("status")), QStringLiteral("open")), {}, {}}).size());
        }));
        // Exactly one order is open: the replacement, since the first is now void or closed.
        QCOMPARE(open, 1);
        QCOMPARE(orderNamed(till.context->database(), first).status,
                 voided ? QStringLiteral("void") : QStringLiteral("closed"));
    }

    // A till killed (or signed out) in the middle of a bill finds that bill current again when
    // its shell opens, stored tenders and all, instead of hiding it behind a fresh order.
    void theUnfinishedBillIsCurrentAgain_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("a bill with lines") << "lines" << true;
        QTest::newRow("a bill with a tender taken") << "tender" << true;
        QTest::newRow("the newer of two") << "two" << true;
        QTest::newRow("a bill on a table is on the Tables screen") << "table" << false;
        QTest::newRow("an empty order") << "empty" << false;
        QTest::newRow("a closed bill") << "closed" << false;
    }

    void theUnfinishedBillIsCurrentAgain()
    {
        QFETCH(QString, left);
        QFETCH(bool, resumed);
        TillHarness till;
        QVERIFY(startSignedIn(till));
        OrderRepository &orders = till.context->orderRepository();
        Product wine;
        wine.pluId = 7;
        wine.name = QStringLiteral("House red");
        wine.priceMinor = 650;
        // For "two", an older order with a line is opened first, so the bill opened next is the
        // newer of the two.
        if (left == QLatin1String("two")) {
            const QString older = result(orders.openOrder());
            result(orders.addLine(older, wine));
        }
        const QString bill = result(orders.openOrder());
        // Every case except "empty" gives the bill a line.
        if (left != QLatin1String("empty"))
            result(orders.addLine(bill, wine));
        if (left == QLatin1String("tender"))
            result(till.context->tenderRepository().add(bill, TenderKind::cash, 200));
        if (left == QLatin1String("table"))
            result(till.context->tableRepository().park(bill, 4));
        if (left == QLatin1String("closed")) {
            const TillSession session = result(till.context->sessionRepository().current());
            result(orders.settle(bill, QStringLiteral("cash"), 650, session.id));
        }

        // The shell is created only after all this state is stored, so open() has to find the bill
        // in the database.
        ShellController shell(till.context.get());
        shell.open();
        QTRY_VERIFY(shell.hasOrder());
        // A resumable bill becomes current; in every other case the shell holds a different,
        // freshly opened order.
        QCOMPARE(shell.currentOrderId() == bill, resumed);
        if (!resumed) {
            const Order fresh = orderNamed(till.context->database(), shell.currentOrderId());
            QCOMPARE(fresh.status, QStringLiteral("open"));
            QVERIFY(fresh.id != bill);
        }
        if (left == QLatin1String("tender")) {
            const auto kept = result(till.context->tenderRepository().tendersOf(bill));
            // The 200 tender taken before the shell opened is still stored against the resumed
            // bill.
            QCOMPARE(kept.size(), size_t(1));
        }
    }

    void oneFullPageAtATime()
    {
        TillHarness till;
        QVERIFY(startSignedIn(till));
        ShellController shell(till.context.get());
        QSignalSpy pages(&shell, &ShellController::pageRequested);
        const QUrl page(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/SomePage.qml"));
        // The page request carries the URL and a property map, which the spy sees as its second
        // argument.
        QVERIFY(shell.openPage(page, {{QStringLiteral("orderId"), QStringLiteral("o1")}}));
        QVERIFY(shell.isPageOpen());
        // While a page is open a second request is refused and emits nothing.
        QVERIFY(!shell.openPage(page));
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.at(0).at(1).toMap().value(QStringLiteral("orderId")).toString(), QStringLiteral("o1"));
        shell.closePage();
        QVERIFY(!shell.isPageOpen());
        // After closePage the same page may open again, which makes the second emission.
        QVERIFY(shell.openPage(page));
        QCOMPARE(pages.count(), 2);
    }

    void recallMakesTheOrderCurrentInSale_data()
    {
        QTest::addColumn<bool>("alreadyCurrent");
        QTest::newRow("another order") << false;
        QTest::newRow("the current order") << true;
    }

    void recallMakesTheOrderCurrentInSale()
    {
        QFETCH(bool, alreadyCurrent);
        TillHarness till;
        QVERIFY(startSignedIn(till));
        ShellController shell(till.context.get());
        shell.open();
        QTRY_VERIFY(shell.hasOrder());
        // alreadyCurrent parks the shell's own order; otherwise the repository opens a second
        // order to park.
        const QString parked = alreadyCurrent ? shell.currentOrderId()
                                              : result(till.context->orderRepository().openOrder());
        Product wine;
        wine.pluId = 7;
        wine.name = QStringLiteral("House red");
        wine.priceMinor = 650;
        result(till.context->orderRepository().addLine(parked, wine));
        result(till.context->tableRepository().park(parked, 4));
        QCOMPARE(orderNamed(till.context->database(), parked).status, QStringLiteral("parked"));
        // Tables, index 1, so switching to the order has a section to leave.
        shell.goTo(QStringLiteral("Table"));

        QSignalSpy sections(&shell, &ShellController::sectionIndexChanged);
        awaitTask(shell.switchToOrderTask(parked));
        QCOMPARE(shell.currentOrderId(), parked);
        QCOMPARE(shell.sectionIndex(), 0);
        // The switch lands on Sale with one sectionIndexChanged, and the parked order is open
        // again.
        QCOMPARE(sections.count(), 1);
        QCOMPARE(orderNamed(till.context->database(), parked).status, QStringLiteral("open"));
    }

    void workEndingAfterTheShellIsGoneChangesNothing()
    {
        TillHarness till;
        QVERIFY(startSignedIn(till));
        // The test has no checks of its own: it passes if work still pending when each controller
        // is deleted finishes without touching it.
        auto *shell = new ShellController(till.context.get());
        shell->open(); // its first order is still being opened
        delete shell;
        QTest::qWait(50);
        auto *other = new ShellController(till.context.get());
        // An id with no stored order, then the controller is deleted at once.
        other->switchToOrder(QStringLiteral("no-such-order"));
        delete other;
        QTest::qWait(50);
    }

    // Sign-out stops sync first, then empties the products, the mix-and-match products and the
    // deals in this order, then clears the session. A catalogue pull that the server answers
    // only after the wipe brings nothing back.
    void signOutStopsSyncThenWipesInOrder()
    {
        TillHarness till;
        // The slow store is set before startSignedIn so that the harness uses it.
        till.secrets = std::make_shared<SlowSecretStore>();
        QVERIFY(startSignedIn(till));
        // The shell's own products pull gets the demo data only after 300 ms, which keeps that
        // reply in flight during sign-out.
        till.server.script("GET", QStringLiteral("/till/products"), Reply::demoAfter(300ms));
        ShellController shell(till.context.get());
        shell.open();
        QTRY_VERIFY(shell.hasOrder());
        // The request has reached the server, so its answer is pending when sign-out starts.
        QTRY_VERIFY(till.server.count("GET", QStringLiteral("/till/products")) >= 1); // the pull is held

        QStringList deletes;
        std::mutex guard;
        // The trace callback shares the deletes list with the test, so each append takes the
        // mutex; only DELETE statements are kept.
        till.context->database().setTrace([&deletes, &guard](const QString &sql) {
            if (sql.startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive)) {
                std::lock_guard lock(guard);
                deletes << sql;
            }
        });
        SyncService *sync = shell.scope()->syncService();
        QSignalSpy scopes(till.context.get(), &AppContext::scopeChanged);
        awaitTask(shell.signOutTask());
        // The trace is cleared once sign-out is done, so later statements are not recorded into
        // the local list.
        till.context->database().setTrace({});

        QVERIFY(sync->isDisposed());
        // Exactly three deletes: orders and other tables are not emptied.
        QCOMPARE(deletes.size(), 3);
        // The products table's name may appear quoted or after a space; both forms leave out
        // mix_match_products, whose name is preceded by an underscore.
        QVERIFY2(deletes.at(0).contains(QLatin1String("\"products\"")) || deletes.at(0).contains(QLatin1String(" products")),
                 qPrintable(deletes.at(0)));
        QVERIFY2(deletes.at(1).contains(QLatin1String("mix_match_products")), qPrintable(deletes.at(1)));
        QVERIFY2(deletes.at(2).contains(QLatin1String("mix_match_deals")), qPrintable(deletes.at(2)));
        QVERIFY(!till.context->isSignedIn());
        QCOMPARE(till.context->sessionState(), AppContext::SessionState::Ready);
        // Both the stored session in preferences and the token in the secret store are gone.
        QVERIFY(!till.preferences->getString(SessionController::sessionKey));
        QVERIFY(!till.secrets->values().contains(SessionController::tokenKey));
        // One scopeChanged, for the single switch away from the signed-in scope.
        QCOMPARE(scopes.count(), 1);

        // The server answered the held pull meanwhile: the catalogue stays empty.
        QCOMPARE(rows(till.context->database(), AppDatabase::products()), 0);
        // The held reply arrived after the wipe, yet the mix-and-match tables stay empty as well.
        QCOMPARE(rows(till.context->database(), AppDatabase::mixMatchProducts()), 0);
        QCOMPARE(rows(till.context->database(), AppDatabase::mixMatchDeals()), 0);
        // Orders stay on the terminal.
        QVERIFY(rows(till.context->database(), AppDatabase::orders()) >= 1);
    }

    // A sign-out that fails (the wipe, or forgetting the token in a locked keyring) leaves the
    // terminal signed in with a working sync service, and the shell on its current order.
    void aFailedSignOutKeepsTheSessionAndTheOrder_data()
    {
        QTest::addColumn<bool>("lockedKeyring");
        QTest::newRow("the wipe fails") << false;
        QTest::newRow("the keyring is locked") << true;
    }

    void aFailedSignOutKeepsTheSessionAndTheOrder()
    {
        QFETCH(bool, lockedKeyring);
        TillHarness till;
        // The locked store replaces the memory store before setup, so forgetting the token fails.
        if (lockedKeyring)
            till.secrets = std::make_shared<LockedSecretStore>();
        QVERIFY(startSignedIn(till));
        ShellController shell(till.context.get());
        shell.open();
        QTRY_VERIFY(shell.hasOrder());
        const QString order = shell.currentOrderId();
        SessionScope *before = till.context->scope();
        QSignalSpy orders(&shell, &ShellController::currentOrderIdChanged);
        if (!lockedKeyring)
            till.context->database().close();
        awaitTask(shell.signOutTask());
        QVERIFY(till.context->isSignedIn());
        QVERIFY(!shell.isSigningOut());
        // Even a failed sign-out leaves a new scope that is not disposed and keeps the same
        // office.
        QVERIFY(till.context->scope() != before);
        QVERIFY(!till.context->scope()->isDisposed());
        QCOMPARE(till.context->scope()->office(), FakeBackOffice::demoOffice);
        // The shell runs on the fresh scope, with the bill it had.
        QCOMPARE(shell.scope(), till.context->scope());
        QVERIFY(shell.scope()->syncService()->isStarted());
        QTest::qWait(50);
        QCOMPARE(shell.currentOrderId(), order);
        // The shell never emitted currentOrderIdChanged: it stayed on the same order throughout.
        QCOMPARE(orders.count(), 0);
        if (lockedKeyring) {
            // In the keyring case the stored session is still in preferences.
            QVERIFY(till.preferences->getString(SessionController::sessionKey));
            // The fresh sync service brings the wiped catalogue back.
            QTRY_VERIFY(rows(till.context->database(), AppDatabase::products()) > 0);
        }
    }

    void signOutRunsOnce()
    {
        TillHarness till;
        QVERIFY(startSignedIn(till));
        ShellController shell(till.context.get());
        shell.open();
        QTRY_VERIFY(shell.hasOrder());
        QSignalSpy scopes(till.context.get(), &AppContext::scopeChanged);
        // The second call comes while the first is still running and must not start another
        // sign-out.
        shell.signOut();
        QVERIFY(shell.isSigningOut());
        shell.signOut();
        QTRY_VERIFY(!till.context->isSignedIn());
        QTRY_VERIFY(!shell.isSigningOut());
        // Only one scope change, so the sign-out ran once.
        QCOMPARE(scopes.count(), 1);
    }

    void everySectionHasItsScreen()
    {
        // A shell with no context, since sectionPage depends only on the selected index.
        ShellController shell;
        for (int i = 0; i < ShellController::navDestinations().size(); ++i) {
            const NavDestination &destination = ShellController::navDestinations().at(i);
            shell.select(i);
            QVERIFY2(!shell.sectionPage().isEmpty(), qPrintable(destination.page));
            // Each section's page URL ends with a slash and that destination's page name.
            QVERIFY2(shell.sectionPage().toString().endsWith(QLatin1Char('/') + destination.page),
                     qPrintable(shell.sectionPage().toString()));
        }
    }
};

QTEST_GUILESS_MAIN(TestShellController)
#include "tst_shell_controller.moc"
