#include "support/till_harness.h"

#include "data/orders/order_repository.h"
#include "data/sync/sync_service.h"
#include "ui/context/session_scope.h"
#include "ui/shell/shell_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

qint64 rows(AppDatabase &db, const TableDesc &table)
{
    return result(db.run([&table](Connection &c) { return c.count(table); }));
}

// A sale closed while the back office is away: its order and its outbox record.
void queueSale(AppDatabase &db, const QString &orderId)
{
    result(db.run([orderId](Connection &c) {
        c.insert(OrdersCompanion::insert(orderId));
        c.insert(OutboxEntriesCompanion::insert(QStringLiteral("entry-") + orderId, QStringLiteral("order"), orderId,
                                                QStringLiteral("{\"id\":\"%1\"}").arg(orderId)));
    }));
}

std::optional<qint64> priceOf(AppDatabase &db, qint64 plu)
{
    return result(db.run([plu](Connection &c) -> std::optional<qint64> {
        const TableDesc &products = AppDatabase::products();
        const std::vector<Product> found =
            c.select<Product>({&products, Filter::equals(products.column(QStringLiteral("plu_id")), plu), {}, {}});
        if (found.empty())
            return std::nullopt;
        return found.front().priceMinor;
    }));
}

} // namespace

// The back office goes down and comes back on the same address while a till is signed in, with
// the built-in reconnection timings.
class TestBackOfficeRestart : public QObject
{
    Q_OBJECT

    // A signed-in till whose shell is open, its live link up and its first catch-up done.
    bool openShell(TillHarness &till, std::unique_ptr<ShellController> &shell)
    {
        if (!till.startSignedIn())
            return false;
        shell = std::make_unique<ShellController>(till.context.get());
        shell->open();
        SessionScope *scope = shell->scope();
        return QTest::qWaitFor([&] {
            return till.server.openSocketCount() == 1 && till.server.count("GET", QStringLiteral("/till/deals")) >= 1
                && !scope->brandingRefresh()->isLoading() && !scope->commerceRefresh()->isLoading()
                && shell->badge()->text() == QLatin1String("Online") && shell->hasOrder();
        });
    }

private slots:
    // A sale closed while the server was down goes out as soon as it answers again, what was
    // announced meanwhile is caught up on, and a price pushed afterwards reaches the till.
    void aPushAfterTheRestartArrives()
    {
        TillHarness till;
        std::unique_ptr<ShellController> shell;
        QVERIFY(openShell(till, shell));
        SessionScope *scope = shell->scope();
        AppDatabase &db = till.context->database();
        const quint16 port = till.server.port();
        const int brandingBuilds = scope->brandingRefresh()->builds();
        const int commerceBuilds = scope->commerceRefresh()->builds();

        till.server.stop();
        QTRY_COMPARE(shell->badge()->text(), QStringLiteral("Offline"));
        queueSale(db, QStringLiteral("order-away"));
        // Changed while the till could not hear of it.
        till.server.products()[0]["price"] = 3.6;
        QTest::qWait(1300); // the first reopening finds the server still down
        till.server.clearRequests();
        QVERIFY(till.server.start(port));

        QTRY_COMPARE_WITH_TIMEOUT(till.server.openSocketCount(), 1, 10000);
        // The queued sale goes at once, not with the periodic pass half a minute later.
        QTRY_COMPARE(rows(db, AppDatabase::outboxEntries()), qint64(0));
        QCOMPARE(till.server.postedOrders().size(), 1);
        QTRY_VERIFY(till.server.count("GET", QStringLiteral("/till/deals")) >= 1);
        QCOMPARE(priceOf(db, 1001), std::optional<qint64>(360));
        QTRY_VERIFY(scope->brandingRefresh()->builds() > brandingBuilds);
        QTRY_VERIFY(scope->commerceRefresh()->builds() > commerceBuilds);
        QTRY_COMPARE(shell->badge()->text(), QStringLiteral("Online"));

        till.server.products()[0]["price"] = 3.75;
        till.server.pushEvent(QStringLiteral("catalogue.updated"));
        QTRY_COMPARE(priceOf(db, 1001), std::optional<qint64>(375));
    }

    // A sale that reaches the server while the live link is still down does not make the badge
    // say "Online": the till cannot hear what the back office announces until the link is back.
    void theBadgeSaysWhenTheLiveLinkIsDown()
    {
        TillHarness till;
        std::unique_ptr<ShellController> shell;
        QVERIFY(openShell(till, shell));
        SyncService *sync = shell->scope()->syncService();
        const quint16 port = till.server.port();

        till.server.stop();
        QTRY_COMPARE(shell->badge()->text(), QStringLiteral("Offline"));
        // Back before the first reopening (a second after the loss).
        QVERIFY(till.server.start(port));
        queueSale(till.context->database(), QStringLiteral("order-early"));
        awaitTask(sync->flush());
        QCOMPARE(till.server.postedOrders().size(), 1);
        QVERIFY(shell->badge()->text() != QLatin1String("Online"));
        QCOMPARE(shell->badge()->text(), QStringLiteral("Reconnecting"));

        QTRY_COMPARE(till.server.openSocketCount(), 1);
        QTRY_COMPARE(shell->badge()->text(), QStringLiteral("Online"));
    }
};

QTEST_GUILESS_MAIN(TestBackOfficeRestart)
#include "tst_back_office_restart.moc"
