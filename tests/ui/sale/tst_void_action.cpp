/*
 * Tests VoidAction on its own, with a real database in a temporary folder, an OrderRepository and
 * a SyncService that points at the fake back office. The reason dialog is replaced by a coroutine
 * that counts how often it is asked and returns a given answer, or nothing for a dismissal. Each
 * case checks the result, the newOrder signal, the stored order and lines, the outbox and what the
 * fake server received. The cases cover the empty order, a chosen or typed reason, a dismissed
 * dialog, a store failure, and the signal-driven path the screen uses. init builds everything
 * afresh for each test, and cleanup takes it down in reverse.
 */
#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"

#include "platform/connectivity.h"
#include "data/local/app_database.h"
#include "data/orders/order_repository.h"
#include "data/sync/sync_service.h"
#include "ui/sale/void_action.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Reports one wired link, so the sync service is given a network that is always there.
class WiredConnectivity : public Connectivity
{
public:
    QStringList current() const override { return {QStringLiteral("ethernet")}; }
};

// Stands in for the reason dialog: each call adds one to *shown, and returning nullopt means the
// dialog was dismissed.
QCoro::Task<std::optional<QString>> answerWith(std::optional<QString> answer, int *shown)
{
    ++*shown;
    co_return answer;
}

// Priced at 450 minor units, so an order with one of these totals 450.
Product lager()
{
    Product p;
    p.pluId = 101;
    p.name = QStringLiteral("Lager");
    p.priceMinor = 450;
    p.taxPercentage = 20.0;
    return p;
}

} // namespace

class TestVoidAction : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackOffice> m_server;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<OrderRepository> m_orders;
    std::unique_ptr<SyncService> m_sync;

    Order order(const QString &id)
    {
        return m_db->run([id](Connection &c) { return OrderRepository::orderIn(c, id); }).result();
    }
    std::vector<OrderLine> lines(const QString &id)
    {
        return m_db->run([id](Connection &c) { return OrderRepository::linesIn(c, id); }).result();
    }
    std::vector<OutboxEntry> outbox()
    {
        return m_db
            ->run([](Connection &c) { return c.select<OutboxEntry>({&AppDatabase::outboxEntries(), {}, {}, {}}); })
            .result();
    }
    // Waits for the line to be added, so its total and lines are in place before the test reads
    // them.
    QString openOrder(bool withLine)
    {
        const QString id = m_orders->openOrder().result();
        if (withLine)
            m_orders->addLine(id, lager()).waitForFinished();
        return id;
    }
    std::unique_ptr<VoidAction> action()
    {
        // The sync service is handed over as a getter, so the action asks for m_sync when it needs
        // it.
        return std::make_unique<VoidAction>(m_orders.get(), m_db.get(), [this] { return m_sync.get(); });
    }
    // Lets the event loop run so that anything sent would have reached the fake.
    void settle()
    {
        QTest::qWait(100);
        // Waits up to 15 s for any send in progress to finish before the server's requests are
        // counted.
        QVERIFY(QTest::qWaitFor([this] { return !m_sync->isDraining(); }, 15000));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        const QString folder = m_dir->path();
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_orders = std::make_unique<OrderRepository>(*m_db);
        m_sync = std::make_unique<SyncService>(*m_db, m_server->apiBase(), FakeBackOffice::demoOffice,
                                               m_server->wsUrl(), m_server->issueToken(FakeBackOffice::demoEmail),
                                               std::make_unique<WiredConnectivity>());
    }
    void cleanup()
    {
        m_sync.reset();
        m_orders.reset();
        m_db->close();
        m_db.reset();
        m_server.reset();
        m_dir.reset();
    }

    void voids_data()
    {
        QTest::addColumn<bool>("withLine");
        // The empty-order row never shows the dialog; its reason column goes unchecked because
        // nothing is posted for it.
        QTest::addColumn<QVariant>("answer"); // the dialog's reason; null: dismissed
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<bool>("voided");
        QTest::addColumn<QString>("reason");

        QTest::newRow("empty order") << false << QVariant() << false << true << "Empty";
        QTest::newRow("listed reason") << true << QVariant("Wrong item rung up") << true << true
                                       << "Wrong item rung up";
        QTest::newRow("typed reason") << true << QVariant("Till jammed") << true << true << "Till jammed";
        QTest::newRow("dialog dismissed") << true << QVariant() << true << false << QString();
    }
    void voids()
    {
        QFETCH(bool, withLine);
        QFETCH(QVariant, answer);
        QFETCH(bool, dialogShown);
        QFETCH(bool, voided);
        QFETCH(QString, reason);

        const QString id = openOrder(withLine);
        const qint64 total = order(id).totalMinor;
        QCOMPARE(total, withLine ? 450 : 0);

        auto voiding = action();
        QString statusAtNewOrder;
        bool sendingAtNewOrder = false;
        QSignalSpy newOrder(voiding.get(), &VoidAction::newOrder);
        // Records the order's status and whether a send is running at the moment newOrder fires,
        // to check what happened before the fresh order was asked for.
        connect(voiding.get(), &VoidAction::newOrder, this, [&] {
            statusAtNewOrder = order(id).status;
            sendingAtNewOrder = m_sync->isDraining();
        });

        int shown = 0;
        // A null QVariant means dismissal and becomes nullopt.
        const std::optional<QString> given =
            answer.isNull() ? std::nullopt : std::optional<QString>(answer.toString());
        // awaitTask runs the coroutine until it finishes and yields its result.
        const bool result =
            awaitTask(voiding->run(id, [&shown, given] { return answerWith(given, &shown); }));
        QCOMPARE(result, voided);
        QCOMPARE(shown, dialogShown ? 1 : 0);
        QCOMPARE(newOrder.count(), voided ? 1 : 0);
        QVERIFY(!voiding->isBusy());

        const Order after = order(id);
        // Dismissed: the order keeps its status, its total and its line, and nothing is queued or
        // sent.
        if (!voided) {
            QCOMPARE(after.status, QStringLiteral("open"));
            QCOMPARE(after.totalMinor, total);
            QCOMPARE(lines(id).size(), size_t(1));
            QVERIFY(outbox().empty());
            settle();
            QCOMPARE(m_server->requests().size(), 0);
            return;
        }

        // The void was in place, and any send started, before the fresh order was asked for.
        QCOMPARE(statusAtNewOrder, QStringLiteral("void"));
        QCOMPARE(after.status, QStringLiteral("void"));
        QCOMPARE(after.totalMinor, 0);
        QVERIFY(lines(id).empty());
        QCOMPARE(sendingAtNewOrder, withLine);
        // For an order with a line the send has started before newOrder; for an empty one it has
        // not.
        if (!withLine) {
            // Nothing to tell the back office about a bill that held nothing.
            QVERIFY(outbox().empty());
            settle();
            QCOMPARE(m_server->requests().size(), 0);
            return;
        }
        QVERIFY(QTest::qWaitFor([this] { return m_server->postedVoids().size() == 1; }, 15000));
        const Json posted = m_server->postedVoids().front();
        QCOMPARE(toQString(posted.value("reason", std::string())), reason);
        QCOMPARE(toQString(posted.value("order_id", std::string())), id);
        // The default of -1 makes a missing amount fail the check; 450 is the one lager.
        QCOMPARE(posted.value("amount_minor", qint64(-1)), qint64(450));
        QVERIFY(QTest::qWaitFor([this] { return outbox().empty(); }, 15000));
    }

    // A trigger makes every insert into the outbox fail, so the void cannot queue its message.
    void failingVoidKeepsTheOrder()
    {
        const QString id = openOrder(true);
        const QString outboxTable = AppDatabase::outboxEntries().name();
        m_db->run([outboxTable](Connection &c) {
                c.execute(QStringLiteral("CREATE TRIGGER refuse_outbox BEFORE INSERT ON %1 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(outboxTable));
            })
            .waitForFinished();

        auto voiding = action();
        QSignalSpy newOrder(voiding.get(), &VoidAction::newOrder);
        int shown = 0;
        bool threw = false;
        // The failure reaches the caller as an exception from the awaited task.
        try {
            awaitTask(voiding->run(id, [&shown] {
                return answerWith(QStringLiteral("Duplicate order"), &shown);
            }));
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(shown, 1);
        QCOMPARE(newOrder.count(), 0);
        QVERIFY(!m_sync->isDraining());
        QVERIFY(!voiding->isBusy());
        // None of the void's changes stick: status, total and line are all as before, and nothing
        // was sent.
        const Order after = order(id);
        QCOMPARE(after.status, QStringLiteral("open"));
        QCOMPARE(after.totalMinor, 450);
        QCOMPARE(lines(id).size(), size_t(1));
        settle();
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The signal-driven path the screen uses: trigger asks for a reason through reasonWanted, and
    // the answer comes back through reasonChosen or dialogDismissed.
    void screenAsksAndAnswers()
    {
        const QString id = openOrder(true);
        auto voiding = action();
        QSignalSpy wanted(voiding.get(), &VoidAction::reasonWanted);
        QSignalSpy newOrder(voiding.get(), &VoidAction::newOrder);

        // Dismissed: nothing changes and the action is free again.
        // The lines are counted in the store first; the question may come at once or later.
        voiding->trigger(id);
        QVERIFY(voiding->isBusy());
        QTRY_COMPARE(wanted.count(), 1);
        QCOMPARE(wanted.front().front().toString(), id);
        QVERIFY(voiding->isBusy());
        // A second trigger while one is still waiting for its answer asks nothing more.
        voiding->trigger(id);
        QTest::qWait(50);
        QCOMPARE(wanted.count(), 1);
        voiding->dialogDismissed();
        QVERIFY(!voiding->isBusy());
        QCOMPARE(order(id).status, QStringLiteral("open"));

        // An answer without a question is ignored.
        voiding->reasonChosen(QStringLiteral("Kitchen error"));
        QCOMPARE(order(id).status, QStringLiteral("open"));

        voiding->trigger(id);
        QTRY_COMPARE(wanted.count(), 2);
        voiding->reasonChosen(QStringLiteral("Kitchen error"));
        QTRY_COMPARE(newOrder.count(), 1);
        QCOMPARE(order(id).status, QStringLiteral("void"));
        QVERIFY(QTest::qWaitFor([this] { return m_server->postedVoids().size() == 1; }, 15000));
        QCOMPARE(toQString(m_server->postedVoids().front().value("reason", std::string())),
                 QStringLiteral("Kitchen error"));

        // An empty bill goes without asking.
        const QString empty = openOrder(false);
        // An order with no lines is voided without reasonWanted firing.
        voiding->trigger(empty);
        QTRY_COMPARE(newOrder.count(), 2);
        QCOMPARE(wanted.count(), 2);
        QCOMPARE(order(empty).status, QStringLiteral("void"));
    }

    // An unknown order id: busy goes on and then off again (two busyChanged signals), no new order
    // is asked for, and nothing is sent.
    void screenFailureShowsNothing()
    {
        auto voiding = action();
        QSignalSpy newOrder(voiding.get(), &VoidAction::newOrder);
        QSignalSpy busy(voiding.get(), &VoidAction::busyChanged);
        voiding->trigger(QStringLiteral("no-such-order"));
        QVERIFY(QTest::qWaitFor([&] { return busy.count() >= 2 && !voiding->isBusy(); }, 15000));
        QCOMPARE(newOrder.count(), 0);
        QVERIFY(!m_sync->isDraining());
    }
};

// Runs the test without a GUI application object, since nothing here shows a window.
QTEST_GUILESS_MAIN(TestVoidAction)
#include "tst_void_action.moc"
