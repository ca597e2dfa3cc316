// test-label: integration
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include "data/order_repository.h"
#include "data/table_repository.h"

namespace {

// The text of the E a future failed with; nullopt when it succeeded.
template<typename E, typename Future> std::optional<QString> failureOf(Future future)
{
    // Only E is caught, and its message is returned. Any other exception passes through to the
    // test.
    try {
        future.waitForFinished();
    } catch (const E &error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace

// Tests TableRepository against a real database file in a temporary folder. Orders and lines are
// written directly, and results are read back through OrderRepository and raw selects.
class TestTableRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<TableRepository> m_tables;

    // An order written directly, so status, table, money and creation time are the test's own.
    QString addOrder(const QString &status, std::optional<qint64> table, qint64 totalMinor = 0,
                     std::optional<QDateTime> createdAt = std::nullopt)
    {
        // The clerk PIN, tax of 17 and notes are fixed non-default values so that the split test
        // can show new bills do not copy them.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_db->run([=](Connection &c) {
                auto order = OrdersCompanion::insert(id);
                order.status = status;
                order.tableNumber = table;
                order.clerkPin = QStringLiteral("4321");
                order.subtotalMinor = totalMinor;
                order.totalMinor = totalMinor;
                order.taxMinor = qint64(17);
                order.notes = QStringLiteral("window seat");
                if (createdAt)
                    order.createdAt = *createdAt;
                c.insert(order);
            }).waitForFinished();
        return id;
    }
    // Each line is PLU 1, "Beer", priced 350 unless given otherwise.
    void addLine(const QString &orderId, qint64 priceMinor = 350)
    {
        m_db->run([=](Connection &c) {
                c.insert(OrderLinesCompanion::insert(QUuid::createUuid().toString(QUuid::WithoutBraces), orderId, 1,
                                                     QStringLiteral("Beer"), priceMinor));
            }).waitForFinished();
    }
    Order order(const QString &id)
    {
        return m_db->run([id](Connection &c) { return OrderRepository::orderIn(c, id); }).result();
    }
    std::vector<Order> allOrders()
    {
        return m_db->run([](Connection &c) {
                       // Rows are ordered by rowid, so bills created by a split follow the
                       // original at indexes 1 and up.
                       return c.select<Order>({&AppDatabase::orders(), {}, {OrderTerm::rowid(AppDatabase::orders())}, {}});
                   }).result();
    }
    std::vector<DiningTable> diningTables()
    {
        return m_db->run([](Connection &c) {
                       // Tables are sorted by number ascending, so back() is the highest-numbered
                       // table.
                       return c.select<DiningTable>({&AppDatabase::diningTables(), {},
                                                     {OrderTerm::asc(AppDatabase::diningTables().column("number"))}, {}});
                   }).result();
    }
    // parkedIn returns any order that holds a table and has lines, including open ones, as the
    // recall test shows.
    QStringList parkedIds()
    {
        const auto orders = m_db->run([](Connection &c) { return TableRepository::parkedIn(c); }).result();
        QStringList ids;
        for (const Order &o : orders)
            ids << o.id;
        return ids;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_tables = std::make_unique<TableRepository>(*m_db);
    }
    void cleanup()
    {
        m_tables.reset();
        m_db.reset();
        m_dir.reset();
    }

    void parkSetsStatusAndTableOnly()
    {
        const QString id = addOrder(QStringLiteral("open"), std::nullopt, 1250);
        addLine(id);
        const Order before = order(id);
        // No table 4 row exists yet, so parking creates one with no label.
        m_tables->park(id, 4).waitForFinished();

        // Only status and table may differ from the order as written. Lines, money and notes stay
        // as they were.
        Order expected = before;
        expected.status = QStringLiteral("parked");
        expected.tableNumber = 4;
        QCOMPARE(order(id), expected);
        QCOMPARE(diningTables().size(), size_t(1));
        QCOMPARE(diningTables().front().number, 4);
        QCOMPARE(diningTables().front().label, std::nullopt);
    }

    void parkKeepsAnExistingTableAndItsLabel()
    {
        // An existing table 9 with a label must be reused, not duplicated or relabelled.
        m_db->run([](Connection &c) {
                auto table = DiningTablesCompanion::insert();
                table.number = qint64(9);
                table.label = QStringLiteral("Bay window");
                c.insert(table);
            }).waitForFinished();
        const QString id = addOrder(QStringLiteral("open"), std::nullopt);
        m_tables->park(id, 9).waitForFinished();
        QCOMPARE(diningTables().size(), size_t(1));
        QCOMPARE(diningTables().front().label, std::optional<QString>(QStringLiteral("Bay window")));
        QCOMPARE(order(id).tableNumber, std::optional<qint64>(9));
    }

    void parkingOnAnOccupiedTableListsBoth()
    {
        const QString first = addOrder(QStringLiteral("open"), std::nullopt);
        const QString second = addOrder(QStringLiteral("open"), std::nullopt);
        addLine(first);
        addLine(second);
        m_tables->park(first, 3).waitForFinished();
        m_tables->park(second, 3).waitForFinished();
        // Parking does not refuse an occupied table. Both bills are listed, in the order they were
        // parked.
        QCOMPARE(parkedIds(), QStringList({first, second}));
    }

    void missingOrderChangesOnlyTheTableRow()
    {
        addOrder(QStringLiteral("open"), 2);
        const auto before = allOrders();
        m_tables->park(QStringLiteral("no-such-order"), 5).waitForFinished();
        m_tables->transfer(QStringLiteral("no-such-order"), 6).waitForFinished();
        m_tables->recall(QStringLiteral("no-such-order")).waitForFinished();
        QCOMPARE(allOrders(), before);
        // The two table rows come from park (5) and transfer (6), which write the table row even
        // when no order matches. Recall writes none.
        QCOMPARE(diningTables().size(), size_t(2));
    }

    void recallOpensAndKeepsTheTable()
    {
        const QString id = addOrder(QStringLiteral("parked"), 8);
        addLine(id);
        m_tables->recall(id).waitForFinished();
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QCOMPARE(order(id).tableNumber, std::optional<qint64>(8));
        // An open bill with a table and lines still occupies it.
        QCOMPARE(parkedIds(), QStringList({id}));
        // Recall keeps the table, so orderOn(8) still finds the bill.
        QCOMPARE(m_tables->orderOn(8).result()->id, id);
    }

    void transfer_data()
    {
        // The occupant sits on table 7, the target. Only an open or parked bill with lines blocks
        // the move; paid, void or lineless bills do not.
        QTest::addColumn<QString>("occupantStatus"); // "" for no other bill on the target
        QTest::addColumn<bool>("occupantHasLines");
        QTest::addColumn<bool>("refused");
        QTest::newRow("free table") << QString() << false << false;
        QTest::newRow("other bill with lines") << "open" << true << true;
        QTest::newRow("other parked bill with lines") << "parked" << true << true;
        QTest::newRow("other bill without lines") << "open" << false << false;
        QTest::newRow("paid bill does not occupy") << "paid" << true << false;
        QTest::newRow("void bill does not occupy") << "void" << true << false;
    }
    void transfer()
    {
        QFETCH(QString, occupantStatus);
        QFETCH(bool, occupantHasLines);
        QFETCH(bool, refused);
        const QString id = addOrder(QStringLiteral("parked"), 2);
        addLine(id);
        if (!occupantStatus.isEmpty()) {
            const QString other = addOrder(occupantStatus, 7);
            if (occupantHasLines)
                addLine(other);
        }
        const auto ordersBefore = allOrders();
        const auto tablesBefore = diningTables();

        // Only TableOccupiedError is caught, so any other failure ends the test.
        const std::optional<QString> failure = failureOf<TableOccupiedError>(m_tables->transfer(id, 7));
        if (refused) {
            QCOMPARE(failure, std::optional<QString>(QStringLiteral("Table 7 already has an open bill.")));
            QCOMPARE(allOrders(), ordersBefore);
            // A refused transfer writes neither orders nor tables.
            QCOMPARE(diningTables(), tablesBefore);
        } else {
            QCOMPARE(failure, std::nullopt);
            QCOMPARE(order(id).tableNumber, std::optional<qint64>(7));
            QCOMPARE(order(id).status, QStringLiteral("parked"));
            // After the move, table 7 is the highest-numbered row, so it is last.
            QCOMPARE(diningTables().back().number, 7);
        }
    }

    void transferToItsOwnTable()
    {
        const QString id = addOrder(QStringLiteral("open"), 5);
        addLine(id);
        // The order itself occupies table 5, but moving onto its own table is not refused.
        m_tables->transfer(id, 5).waitForFinished();
        QCOMPARE(order(id).tableNumber, std::optional<qint64>(5));
        QCOMPARE(order(id).status, QStringLiteral("open"));
    }

    void onlyTheEarliestOrderOnATableCounts()
    {
        const QDateTime earlier(QDate(2024, 5, 3), QTime(12, 0, 0));
        // The earliest order on table 6 has no lines. orderOn checks only that earliest order, so
        // it reports nothing and the transfer below is allowed even though a later order has
        // lines.
        const QString empty = addOrder(QStringLiteral("open"), 6, 0, earlier);
        const QString later = addOrder(QStringLiteral("parked"), 6, 0, earlier.addSecs(60));
        addLine(later);
        QCOMPARE(m_tables->orderOn(6).result(), std::nullopt);
        const QString mover = addOrder(QStringLiteral("open"), 1);
        addLine(mover);
        m_tables->transfer(mover, 6).waitForFinished();
        QCOMPARE(order(mover).tableNumber, std::optional<qint64>(6));

        // With lines the earliest one is found; equal times go by insertion order.
        addLine(empty);
        QCOMPARE(m_tables->orderOn(6).result()->id, empty);
        // Both orders share a creation time. The first inserted gets the line, and orderOn finds
        // it because ties go by insertion order.
        const QString sameSecond = addOrder(QStringLiteral("open"), 11, 0, earlier);
        addOrder(QStringLiteral("open"), 11, 0, earlier);
        addLine(sameSecond);
        QCOMPARE(m_tables->orderOn(11).result()->id, sameSecond);
    }

    void splitEvenly_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("ways");
        QTest::addColumn<QList<qint64>>("shares");
        // Each share is total / ways, with the remainder added to the first share: 1000 / 3 gives
        // 333 remainder 1, so 334, 333, 333.
        QTest::newRow("1000 three ways") << qint64(1000) << 3 << QList<qint64>{334, 333, 333};
        QTest::newRow("zero") << qint64(0) << 2 << QList<qint64>{0, 0};
        QTest::newRow("exact") << qint64(900) << 3 << QList<qint64>{300, 300, 300};
        // 2 / 4 gives 0 remainder 2, so the first share takes all 2.
        QTest::newRow("fewer pence than ways") << qint64(2) << 4 << QList<qint64>{2, 0, 0, 0};
        // Integer division truncates toward zero, so -1000 / 3 gives -333 remainder -1, and the
        // first share is -334.
        QTest::newRow("refund total") << qint64(-1000) << 3 << QList<qint64>{-334, -333, -333};
    }
    void splitEvenly()
    {
        QFETCH(qint64, total);
        QFETCH(int, ways);
        QFETCH(QList<qint64>, shares);
        const QString id = addOrder(QStringLiteral("parked"), 12, total);
        addLine(id);
        // A 100 cash payment stays with the original. The shares are still split from the full
        // total, not the balance.
        m_db->run([id](Connection &c) { c.insert(PaymentsCompanion::insert(QStringLiteral("p1"), id, QStringLiteral("cash"), 100)); })
            .waitForFinished();
        const Order before = order(id);

        const QStringList ids = m_tables->splitEvenly(id, ways).result();
        QCOMPARE(ids.size(), shares.size());
        const auto rows = allOrders();
        // The new bills follow the original in rowid order and match the returned ids.
        QCOMPARE(rows.size(), size_t(1 + ways));
        qint64 sum = 0;
        for (int i = 0; i < ways; ++i) {
            const Order bill = rows[size_t(i) + 1];
            QCOMPARE(bill.id, ids[i]);
            QVERIFY(!QUuid::fromString(bill.id).isNull());
            QCOMPARE(bill.status, QStringLiteral("open"));
            QCOMPARE(bill.tableNumber, std::optional<qint64>(12));
            QCOMPARE(bill.clerkPin, std::optional<QString>(QStringLiteral("4321")));
            QCOMPARE(bill.splitFromOrderId, std::optional<QString>(id));
            QCOMPARE(bill.subtotalMinor, shares[i]);
            QCOMPARE(bill.totalMinor, shares[i]);
            // Everything else is a fresh order's.
            QCOMPARE(bill.taxMinor, 0);
            QCOMPARE(bill.discountMinor, 0);
            QCOMPARE(bill.notes, std::nullopt);
            QCOMPARE(bill.customerDiscountType, QStringLiteral("none"));
            QVERIFY(m_db->run([bill](Connection &c) { return OrderRepository::linesIn(c, bill.id); }).result().empty());
            sum += bill.totalMinor;
        }
        QCOMPARE(sum, total);

        // The original only turns void. Its line and payment stay, and no outbox entry is written.
        Order expected = before;
        expected.status = QStringLiteral("void");
        QCOMPARE(order(id), expected);
        QCOMPARE(m_db->run([id](Connection &c) { return OrderRepository::linesIn(c, id).size(); }).result(), size_t(1));
        QCOMPARE(m_db->run([id](Connection &c) { return OrderRepository::paymentsIn(c, id).size(); }).result(), size_t(1));
        QCOMPARE(m_db->run([](Connection &c) { return c.count(AppDatabase::outboxEntries()); }).result(), 0);

        // The new bills carry the table but have no lines, so nothing sees them.
        QCOMPARE(parkedIds(), QStringList());
        QCOMPARE(m_tables->orderOn(12).result(), std::nullopt);
    }

    void splitRefusesFewerThanTwoWays_data()
    {
        QTest::addColumn<int>("ways");
        QTest::newRow("one") << 1;
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -3;
    }
    void splitRefusesFewerThanTwoWays()
    {
        QFETCH(int, ways);
        const QString id = addOrder(QStringLiteral("parked"), 3, 1000);
        const auto before = allOrders();
        const QFuture<QStringList> future = m_tables->splitEvenly(id, ways);
        // Fewer than two ways is refused synchronously, so the future is already finished.
        // splitEvenlyIn gives the same refusal.
        QVERIFY(future.isFinished()); // refused before the store is asked
        QCOMPARE(failureOf<SplitWaysError>(future), std::optional<QString>(QStringLiteral("Need at least two ways to split.")));
        QCOMPARE(allOrders(), before);
        QCOMPARE(failureOf<SplitWaysError>(m_db->run([id, ways](Connection &c) { return TableRepository::splitEvenlyIn(c, id, ways); })),
                 std::optional<QString>(QStringLiteral("Need at least two ways to split.")));
    }

    void splitOfAMissingOrderFailsAndWritesNothing()
    {
        addOrder(QStringLiteral("open"), 3, 1000);
        const auto before = allOrders();
        // Splitting an order that does not exist fails with StoreError before any bill is written.
        QVERIFY_THROWS_EXCEPTION(StoreError, m_tables->splitEvenly(QStringLiteral("gone"), 2).waitForFinished());
        QCOMPARE(allOrders(), before);
    }

    void splitRollsBackWithTheCallersTransaction()
    {
        const QString id = addOrder(QStringLiteral("parked"), 3, 1000);
        const auto before = allOrders();
        // splitEvenlyIn writes inside the caller's transaction, so the later throw rolls the split
        // back.
        QVERIFY_THROWS_EXCEPTION(StoreError, m_db->transaction([id](Connection &c) {
                                                      TableRepository::splitEvenlyIn(c, id, 2);
                                                      throw StoreError(QStringLiteral("later step failed"));
                                                  }).waitForFinished());
        QCOMPARE(allOrders(), before);
    }

    void watchParkedFollowsOrdersAndLines()
    {
        const QString onFive = addOrder(QStringLiteral("parked"), 5);
        const QString onTwo = addOrder(QStringLiteral("open"), 2);
        const QString noLines = addOrder(QStringLiteral("parked"), 1);
        const QString paid = addOrder(QStringLiteral("paid"), 3);
        const QString noTable = addOrder(QStringLiteral("open"), std::nullopt);
        for (int i = 0; i < 3; ++i)
            addLine(onFive);
        addLine(onTwo);
        addLine(paid);
        addLine(noTable);

        QList<QStringList> seen;
        QStringList errors;
        // Each emission lists bills with a table and lines, sorted by table number. The paid bill
        // and the bill without a table never appear.
        LiveSubscription sub = m_tables->watchParked(
            this,
            [&seen](std::vector<Order> orders) {
                QStringList ids;
                for (const Order &o : orders)
                    ids << o.id;
                seen << ids;
            },
            [&errors](QString error) { errors << error; });
        // QTRY_COMPARE spins the event loop until the first emission arrives.
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.last(), QStringList({onTwo, onFive}));

        addLine(noLines); // a line write brings the lineless bill in
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), QStringList({noLines, onTwo, onFive}));

        // Moving onFive to table 0 puts it first in the list.
        m_tables->transfer(onFive, 0).waitForFinished(); // an order write re-sorts
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), QStringList({onFive, noLines, onTwo}));

        // The split voids onTwo, and its new lineless bills stay out of the list.
        m_tables->splitEvenly(onTwo, 2).waitForFinished();
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(seen.last(), QStringList({onFive, noLines}));

        // After cancel, a further line write must not cause an emission within 50 ms.
        sub.cancel();
        addLine(onFive);
        QTest::qWait(50);
        QCOMPARE(seen.size(), 4);
        QVERIFY(errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTableRepository)
#include "tst_table_repository.moc"
