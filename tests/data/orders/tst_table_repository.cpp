/*
 * Tests the table side of bills kept in a local database: parking, recalling and transferring
 * orders between table numbers, finding the bill that occupies a table, splitting a bill evenly
 * into share bills, and live watches of bills on tables. Each test gets an empty database in a new
 * temporary folder. Helpers write orders and lines straight through the database's run, so status,
 * table, totals and creation time are set by the test; where computed totals and VAT matter, bills
 * are rung up through OrderRepository instead. Repository writes return futures the tests wait on,
 * and refusals are checked by exception type and text and by comparing order and table rows before
 * and after. The static In forms run on a caller's connection or inside its transaction.
 */
#include <QMap>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include "core/json.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "data/pricing/vat_spread.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Prices and VAT rates of the lines a bill is rung up with.
using Prices = QList<QPair<qint64, double>>;

// The text of the E a future failed with; nullopt when it succeeded.
template<typename E, typename Future> std::optional<QString> failureOf(Future future)
{
    // Only E is caught; a failure of any other type escapes and fails the test instead of being
    // compared as a message.
    try {
        future.waitForFinished();
    } catch (const E &error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace

class TestTableRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The database keeps its files in m_dir's folder, whose path the factory passed in init
    // returns.
    std::unique_ptr<AppDatabase> m_db;
    // Repository under test, built on *m_db, so it is reset before the database.
    std::unique_ptr<TableRepository> m_tables;

    // An order written directly, so status, table, money and creation time are the test's own.
    QString addOrder(const QString &status, std::optional<qint64> table, qint64 totalMinor = 0,
                     std::optional<QDateTime> createdAt = std::nullopt)
    {
        // Ids are fresh UUIDs without braces, the same form the split bills are checked to have.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_db->run([=](Connection &c) {
                auto order = OrdersCompanion::insert(id);
                order.status = status;
                order.tableNumber = table;
                order.clerkPin = QStringLiteral("4321");
                order.subtotalMinor = totalMinor;
                order.totalMinor = totalMinor;
                // Fixed tax, clerk PIN and notes let the split tests see which fields a share
                // takes from its parent (the PIN) and which it does not (tax, notes).
                order.taxMinor = qint64(17);
                order.notes = QStringLiteral("window seat");
                if (createdAt)
                    order.createdAt = *createdAt;
                c.insert(order);
            }).waitForFinished();
        return id;
    }
    void addLine(const QString &orderId, qint64 priceMinor = 350, double quantity = 1.0, double taxPercentage = 0.0)
    {
        m_db->run([=](Connection &c) {
                auto line = OrderLinesCompanion::insert(QUuid::createUuid().toString(QUuid::WithoutBraces), orderId, 1,
                                                        QStringLiteral("Beer"), priceMinor);
                line.quantity = quantity;
                line.taxPercentage = taxPercentage;
                c.insert(line);
            }).waitForFinished();
    }
    std::vector<OrderLine> lines(const QString &orderId)
    {
        // Reads through the same static helper the repositories use, so line order is theirs.
        return m_db->run([orderId](Connection &c) { return OrderRepository::linesIn(c, orderId); }).result();
    }
    std::vector<OutboxEntry> outbox()
    {
        // Ordered by rowid, so entries come in the order they were queued.
        return m_db->run([](Connection &c) {
                       return c.select<OutboxEntry>({&AppDatabase::outboxEntries(), {},
                                                     {OrderTerm::rowid(AppDatabase::outboxEntries())}, {}});
                   }).result();
    }
    Order order(const QString &id)
    {
        return m_db->run([id](Connection &c) { return OrderRepository::orderIn(c, id); }).result();
    }
    std::vector<Order> allOrders()
    {
        // Ordered by rowid: the parent of a split comes first and its shares follow in creation
        // order, which splitEvenly indexes on.
        return m_db->run([](Connection &c) {
                       return c.select<Order>({&AppDatabase::orders(), {}, {OrderTerm::rowid(AppDatabase::orders())}, {}});
                   }).result();
    }
    std::vector<DiningTable> diningTables()
    {
        // Ordered by table number, so back() is the highest number.
        return m_db->run([](Connection &c) {
                       return c.select<DiningTable>({&AppDatabase::diningTables(), {},
                                                     {OrderTerm::asc(AppDatabase::diningTables().column("number"))}, {}});
                   }).result();
    }
    QStringList parkedIds()
    {
        // parkedIn gives the bills that occupy tables, in table order; only their ids are kept for
        // comparison.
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
        // A fresh folder per test means each test opens an empty database.
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_tables = std::make_unique<TableRepository>(*m_db);
    }
    void cleanup()
    {
        // Teardown runs in reverse order of creation: repository, then database, then the folder
        // holding its files.
        m_tables.reset();
        m_db.reset();
        m_dir.reset();
    }

    void parkSetsStatusAndTableOnly()
    {
        const QString id = addOrder(QStringLiteral("open"), std::nullopt, 1250);
        addLine(id);
        const Order before = order(id);
        // The whole row is compared below, so any change besides status and table fails the test.
        m_tables->park(id, 4).waitForFinished();

        Order expected = before;
        expected.status = QStringLiteral("parked");
        expected.tableNumber = 4;
        QCOMPARE(order(id), expected);
        // Parking creates a row for table 4 without a label.
        QCOMPARE(diningTables().size(), size_t(1));
        QCOMPARE(diningTables().front().number, 4);
        QCOMPARE(diningTables().front().label, std::nullopt);
    }

    void parkKeepsAnExistingTableAndItsLabel()
    {
        m_db->run([](Connection &c) {
                auto table = DiningTablesCompanion::insert();
                table.number = qint64(9);
                table.label = QStringLiteral("Bay window");
                c.insert(table);
            }).waitForFinished();
        const QString id = addOrder(QStringLiteral("open"), std::nullopt);
        addLine(id);
        // Parking on a table that already has a row reuses it: one row still, and its label kept.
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
        // Park does not refuse an occupied table, as transfer does; both bills are listed, in
        // creation order.
        m_tables->park(first, 3).waitForFinished();
        m_tables->park(second, 3).waitForFinished();
        QCOMPARE(parkedIds(), QStringList({first, second}));
    }

    // Read at once, every bill on a table comes with its own lines in the order they were added,
    // the bills in table order (two on one table in the order they came); what is on no table,
    // finished or without lines is left out.
    void billsOnTablesComeWithTheirLines()
    {
        // Each bill gets a status and table chosen to land inside or outside the read.
        const QString five = addOrder(QStringLiteral("parked"), 5);
        const QString threeFirst = addOrder(QStringLiteral("parked"), 3);
        const QString threeSecond = addOrder(QStringLiteral("open"), 3);
        const QString loose = addOrder(QStringLiteral("open"), std::nullopt);
        const QString closed = addOrder(QStringLiteral("closed"), 2);
        addOrder(QStringLiteral("parked"), 9); // no lines
        // Lines in a mixed order: five gets three, threeSecond two, each other id one, and the
        // table-9 bill none.
        for (const QString &id : {five, threeSecond, loose, closed, threeFirst, five, threeSecond, five})
            addLine(id);
        // One call on a single connection, so every order comes with lines from the same read.
        const auto bills = m_db->run([](Connection &c) { return TableRepository::parkedWithLinesIn(c); }).result();
        QStringList ids;
        for (const auto &[bill, billLines] : bills) {
            ids << bill.id;
            QCOMPARE(bill, order(bill.id));
            QCOMPARE(billLines, lines(bill.id));
        }
        // Table 3 comes before table 5, and on table 3 the bill created first leads; the open bill
        // with a table and lines counts as well.
        QCOMPARE(ids, QStringList({threeFirst, threeSecond, five}));
        // The last bill is five, with its three lines.
        QCOMPARE(bills.back().second.size(), size_t(3));
        QCOMPARE(parkedIds(), ids);
    }

    // An empty parked bill would be on no screen and still hold up sign-out.
    void anEmptyBillIsNotParked()
    {
        // An open bill with no lines, so park has nothing to keep.
        const QString id = addOrder(QStringLiteral("open"), std::nullopt);
        const auto before = allOrders();
        // Refused with BillStateError before anything is written, including the table row.
        QCOMPARE(failureOf<BillStateError>(m_tables->park(id, 4)),
                 std::optional<QString>(QStringLiteral("Ring up some items first.")));
        QCOMPARE(allOrders(), before);
        QVERIFY(diningTables().empty());
    }

    void missingOrderChangesOnlyTheTableRow()
    {
        addOrder(QStringLiteral("open"), 2);
        const auto before = allOrders();
        // Calls with an unknown id finish without error and touch no order.
        m_tables->park(QStringLiteral("no-such-order"), 5).waitForFinished();
        m_tables->transfer(QStringLiteral("no-such-order"), 6).waitForFinished();
        m_tables->recall(QStringLiteral("no-such-order")).waitForFinished();
        QCOMPARE(allOrders(), before);
        // addOrder writes no table row, so the two rows come from the park to 5 and the transfer
        // to 6; recall adds none.
        QCOMPARE(diningTables().size(), size_t(2));
    }

    void recallOpensAndKeepsTheTable()
    {
        const QString id = addOrder(QStringLiteral("parked"), 8);
        addLine(id);
        // Recall only reopens the bill; it does not free the table.
        m_tables->recall(id).waitForFinished();
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QCOMPARE(order(id).tableNumber, std::optional<qint64>(8));
        // An open bill with a table and lines still occupies it.
        QCOMPARE(parkedIds(), QStringList({id}));
        // orderOn returns an optional order, here the recalled bill.
        QCOMPARE(m_tables->orderOn(8).result()->id, id);
    }

    void finishedBillsStayFinished_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("park"); // else recall
        QTest::addColumn<QString>("message");
        QTest::newRow("park closed") << "closed" << true << QStringLiteral("A closed or void bill cannot be parked.");
        QTest::newRow("park void") << "void" << true << QStringLiteral("A closed or void bill cannot be parked.");
        QTest::newRow("recall closed") << "closed" << false << QStringLiteral("A closed or void bill cannot be reopened.");
        QTest::newRow("recall void") << "void" << false << QStringLiteral("A closed or void bill cannot be reopened.");
    }
    // Closed and void bills are refused both ways, with orders and table rows left as they were.
    void finishedBillsStayFinished()
    {
        QFETCH(QString, status);
        QFETCH(bool, park);
        QFETCH(QString, message);
        const QString id = addOrder(status, 3, 1250);
        addLine(id);
        const auto before = allOrders();
        const std::optional<QString> failure = park ? failureOf<BillStateError>(m_tables->park(id, 8))
                                                    : failureOf<BillStateError>(m_tables->recall(id));
        QCOMPARE(failure, std::optional<QString>(message));
        QCOMPARE(allOrders(), before);
        QVERIFY(diningTables().empty()); // the park rolled back whole
        // A closed bill with a table and a line occupies nothing.
        QCOMPARE(parkedIds(), QStringList());
    }

    // A bill occupies the target only when it has lines and is not paid or void; only then is the
    // transfer refused.
    void transfer_data()
    {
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

        const std::optional<QString> failure = failureOf<TableOccupiedError>(m_tables->transfer(id, 7));
        if (refused) {
            // The message names the target table, and neither orders nor table rows change.
            QCOMPARE(failure, std::optional<QString>(QStringLiteral("Table 7 already has an open bill.")));
            QCOMPARE(allOrders(), ordersBefore);
            QCOMPARE(diningTables(), tablesBefore);
        } else {
            QCOMPARE(failure, std::nullopt);
            QCOMPARE(order(id).tableNumber, std::optional<qint64>(7));
            // A transfer moves the table only, so a parked bill stays parked.
            QCOMPARE(order(id).status, QStringLiteral("parked"));
            QCOMPARE(diningTables().back().number, 7);
        }
    }

    void transferToItsOwnTable()
    {
        const QString id = addOrder(QStringLiteral("open"), 5);
        addLine(id);
        // Moving a bill to its own table is not refused, though the bill itself occupies it.
        m_tables->transfer(id, 5).waitForFinished();
        QCOMPARE(order(id).tableNumber, std::optional<qint64>(5));
        QCOMPARE(order(id).status, QStringLiteral("open"));
    }

    // Two orders on table 6: the earlier one has no lines, the later parked one has a line.
    void onlyTheEarliestOrderOnATableCounts()
    {
        const QDateTime earlier(QDate(2024, 5, 3), QTime(12, 0, 0));
        const QString empty = addOrder(QStringLiteral("open"), 6, 0, earlier);
        const QString later = addOrder(QStringLiteral("parked"), 6, 0, earlier.addSecs(60));
        addLine(later);
        // Only the earliest order counts, and without lines it does not occupy, so table 6 reads
        // as free despite the later bill.
        QCOMPARE(m_tables->orderOn(6).result(), std::nullopt);
        const QString mover = addOrder(QStringLiteral("open"), 1);
        addLine(mover);
        // So the transfer to 6 is allowed.
        m_tables->transfer(mover, 6).waitForFinished();
        QCOMPARE(order(mover).tableNumber, std::optional<qint64>(6));

        // With lines the earliest one is found; equal times go by insertion order.
        addLine(empty);
        // Once the earliest order has a line it becomes table 6's bill.
        QCOMPARE(m_tables->orderOn(6).result()->id, empty);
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
        // The total is divided with truncation and the remainder goes to the first share: 1000 / 3
        // = 333 rest 1, giving 334, 333, 333.
        QTest::newRow("1000 three ways") << qint64(1000) << 3 << QList<qint64>{334, 333, 333};
        QTest::newRow("zero") << qint64(0) << 2 << QList<qint64>{0, 0};
        QTest::newRow("exact") << qint64(900) << 3 << QList<qint64>{300, 300, 300};
        // 2 / 4 = 0 rest 2, so the first share takes both pence and the others get nothing.
        QTest::newRow("fewer pence than ways") << qint64(2) << 4 << QList<qint64>{2, 0, 0, 0};
        // Division truncates toward zero: -1000 / 3 = -333 rest -1, so the first share is -334.
        QTest::newRow("refund total") << qint64(-1000) << 3 << QList<qint64>{-334, -333, -333};
        // Twenty ways is the largest split allowed; 1001 / 20 = 50 rest 1.
        QTest::newRow("twenty ways") << qint64(1001) << 20
                                     << QList<qint64>{51, 50, 50, 50, 50, 50, 50, 50, 50, 50,
                                                      50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
    }
    void splitEvenly()
    {
        QFETCH(qint64, total);
        QFETCH(int, ways);
        QFETCH(QList<qint64>, shares);
        const QString id = addOrder(QStringLiteral("parked"), 12, total);
        addLine(id);
        const Order before = order(id);

        // Returns the new bills' ids in creation order.
        const QStringList ids = m_tables->splitEvenly(id, ways).result();
        QCOMPARE(ids.size(), shares.size());
        const auto rows = allOrders();
        QCOMPARE(rows.size(), size_t(1 + ways));
        qint64 sum = 0;
        for (int i = 0; i < ways; ++i) {
            // rows[0] is the parent; the shares follow it by rowid.
            const Order bill = rows[size_t(i) + 1];
            QCOMPARE(bill.id, ids[i]);
            QVERIFY(!QUuid::fromString(bill.id).isNull());
            QCOMPARE(bill.status, QStringLiteral("open"));
            QCOMPARE(bill.tableNumber, std::optional<qint64>(12));
            QCOMPARE(bill.clerkPin, std::optional<QString>(QStringLiteral("4321")));
            // Each share links back to its parent and takes its table and clerk PIN.
            QCOMPARE(bill.splitFromOrderId, std::optional<QString>(id));
            QCOMPARE(bill.subtotalMinor, shares[i]);
            QCOMPARE(bill.totalMinor, shares[i]);
            // Everything else is a fresh order's; the one line is at 0 % VAT, so no VAT either.
            QCOMPARE(bill.taxMinor, 0);
            QCOMPARE(bill.discountMinor, 0);
            QCOMPARE(bill.manualDiscountMinor, 0);
            QCOMPARE(bill.notes, std::nullopt);
            QCOMPARE(bill.customerDiscountType, QStringLiteral("none"));
            // One share line per VAT rate of the split bill: here one.
            const std::vector<OrderLine> share = lines(bill.id);
            QCOMPARE(share.size(), size_t(1));
            QCOMPARE(share[0].name, QStringLiteral("Share %1 of %2").arg(i + 1).arg(ways));
            QCOMPARE(share[0].pluId, TableRepository::sharePluId);
            QCOMPARE(share[0].quantity, 1.0);
            QCOMPARE(share[0].unitPriceMinor, shares[i]);
            QCOMPARE(share[0].taxPercentage, 0.0);
            QCOMPARE(share[0].notes, std::nullopt);
            QCOMPARE(share[0].lineDiscountMinor, 0);
            sum += bill.totalMinor;
        }
        // The shares add up to the parent's total exactly.
        QCOMPARE(sum, total);

        Order expected = before;
        expected.status = QStringLiteral("void");
        // The parent is voided, with every other field unchanged and its line kept.
        QCOMPARE(order(id), expected);
        QCOMPARE(lines(id).size(), size_t(1));
        // The split queues nothing in the outbox; aSplitBillsOutboxRecord shows an entry comes
        // only on settling.
        QCOMPARE(m_db->run([](Connection &c) { return c.count(AppDatabase::outboxEntries()); }).result(), 0);

        // The new bills hold the table in the old one's place.
        QCOMPARE(parkedIds(), ids);
        // The first share, created first, is now the bill table 12 reports.
        QCOMPARE(m_tables->orderOn(12).result()->id, ids[0]);
    }

    void splitKeepsEveryVatRate_data()
    {
        QTest::addColumn<int>("ways");
        QTest::addColumn<qint64>("manualDiscount");
        QTest::newRow("three ways, discounted") << 3 << qint64(100);
        QTest::newRow("two ways") << 2 << qint64(0);
        QTest::newRow("seven ways, discounted") << 7 << qint64(333);
        QTest::newRow("twenty ways") << 20 << qint64(0);
    }
    void splitKeepsEveryVatRate()
    {
        QFETCH(int, ways);
        QFETCH(qint64, manualDiscount);
        // Rung up as the till does: 2 x 3.50 at 20 %, 1.25 at 0 %, 4.99 at 5 %, 0.80 more at 20 %.
        OrderRepository orders(*m_db);
        // openOrder, addLine and applyDiscount compute totals and VAT as the till would, unlike
        // addOrder.
        const QString id = orders.openOrder().result();
        Product beer;
        beer.pluId = 7;
        beer.name = QStringLiteral("Beer");
        beer.priceMinor = 350;
        beer.taxPercentage = 20.0;
        Product paper = beer;
        paper.pluId = 8;
        paper.name = QStringLiteral("Paper");
        paper.priceMinor = 125;
        paper.taxPercentage = 0.0;
        Product cake = beer;
        cake.pluId = 9;
        cake.name = QStringLiteral("Cake");
        cake.priceMinor = 499;
        cake.taxPercentage = 5.0;
        Product crisps = beer;
        crisps.pluId = 10;
        crisps.name = QStringLiteral("Crisps");
        crisps.priceMinor = 80;
        for (const Product &p : {beer, beer, paper, cake, crisps})
            orders.addLine(id, p).waitForFinished();
        orders.applyDiscount(id, manualDiscount).waitForFinished();
        m_tables->park(id, 9).waitForFinished();
        const Order parent = order(id);
        // Gross 2 x 350 + 125 + 499 + 80 = 1404; the manual discount comes off the total only.
        QCOMPARE(parent.subtotalMinor, 1404);
        QCOMPARE(parent.totalMinor, 1404 - manualDiscount);

        const QStringList ids = m_tables->splitEvenly(id, ways).result();
        QCOMPARE(ids.size(), ways);
        // With 100 off, 1304 / 3 = 434 rest 2, so the first bill is 436 and the others 434.
        const qint64 share = parent.totalMinor / ways;
        const qint64 remainder = parent.totalMinor - ways * share;
        // Pence per rate over all new bills, against the rate's part of the parent's total.
        QMap<double, qint64> byRate;
        qint64 sum = 0;
        qint64 tax = 0;
        for (int i = 0; i < ways; ++i) {
            const Order bill = order(ids[i]);
            // The remainder goes to the first bill only.
            QCOMPARE(bill.totalMinor, i == 0 ? share + remainder : share);
            QCOMPARE(bill.subtotalMinor, bill.totalMinor);
            const std::vector<OrderLine> shareLines = lines(bill.id);
            // One line per VAT rate present, so three in every bill: 20 %, 0 % and 5 %.
            QCOMPARE(shareLines.size(), size_t(3));
            QList<double> rates;
            qint64 billSum = 0;
            for (const OrderLine &line : shareLines) {
                QCOMPARE(line.name, QStringLiteral("Share %1 of %2").arg(i + 1).arg(ways));
                QCOMPARE(line.pluId, TableRepository::sharePluId);
                QCOMPARE(line.quantity, 1.0);
                // No rate's part goes negative, even after the cuts.
                QVERIFY2(line.unitPriceMinor >= 0, qPrintable(QString::number(line.unitPriceMinor)));
                rates << line.taxPercentage;
                byRate[line.taxPercentage] += line.unitPriceMinor;
                billSum += line.unitPriceMinor;
            }
            QCOMPARE(rates, QList<double>({20.0, 0.0, 5.0})); // in the order the rates were rung up
            QCOMPARE(billSum, bill.totalMinor);
            // The stored figures are what a recalculation of the bill gives.
            m_db->transaction([&](Connection &c) { OrderRepository::recalculateIn(c, bill.id); }).waitForFinished();
            QCOMPARE(order(bill.id), bill);
            sum += bill.totalMinor;
            tax += bill.taxMinor;
        }
        QCOMPARE(sum, parent.totalMinor);
        // The later rates are cut to whole pence in each bill (less than a penny each), and the
        // first rate of each bill takes what they lose.
        const auto rateShare = [&](qint64 gross) { return double(gross) / 1404.0 * double(parent.totalMinor); };
        const auto within = [](double actual, double exact, double low, double high) {
            return actual >= exact - low && actual <= exact + high;
        };
        // The 0 % and 5 % parts may each fall short by under a penny per bill, so up to ways
        // pence, and never exceed their exact share.
        QVERIFY2(within(double(byRate[0.0]), rateShare(125), ways, 0), qPrintable(QString::number(byRate[0.0])));
        QVERIFY2(within(double(byRate[5.0]), rateShare(499), ways, 0), qPrintable(QString::number(byRate[5.0])));
        // 20 % absorbs both cuts, so it may exceed its exact share by up to two pence per bill.
        QVERIFY2(within(double(byRate[20.0]), rateShare(780), 0, 2 * ways), qPrintable(QString::number(byRate[20.0])));
        // The new bills' VAT is the old one's to the penny.
        QCOMPARE(tax, parent.taxMinor);
    }

    // A bill rung up as the till does, parked on table 5.
    QString rungUp(const Prices &prices, qint64 manualDiscount = 0)
    {
        // Each price gets its own PLU number counting from 1 and one line; totals come from the
        // repository.
        OrderRepository orders(*m_db);
        const QString id = orders.openOrder().result();
        qint64 plu = 1;
        for (const auto &[price, rate] : prices) {
            Product p;
            p.pluId = plu++;
            p.name = QStringLiteral("Item %1").arg(p.pluId);
            p.priceMinor = price;
            p.taxPercentage = rate;
            orders.addLine(id, p).waitForFinished();
        }
        // A zero discount skips applyDiscount entirely.
        if (manualDiscount > 0)
            orders.applyDiscount(id, manualDiscount).waitForFinished();
        // Parked on table 5 so the bill can be split.
        m_tables->park(id, 5).waitForFinished();
        return id;
    }

    // Rounded one share at a time, the shares' VAT can reach a penny or more past the bill's;
    // the split gives each share what its lines hold, moved by a penny where the bill needs it.
    void splitSharesHoldTheBillsVat_data()
    {
        QTest::addColumn<Prices>("prices");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<int>("ways");
        QTest::addColumn<qint64>("vat");
        // 3.20 at 20 % holds 0.53; a third of it (1.07) holds 0.18 three times over.
        QTest::newRow("coffee and food, three ways")
            << Prices{{1400, 0.0}, {320, 20.0}} << qint64(0) << 3 << qint64(53);
        // 10.00 at 20 % holds 1.67; 3.34 and 3.33 each hold 0.56.
        QTest::newRow("one rate, three ways") << Prices{{1000, 20.0}} << qint64(0) << 3
                                              << qint64(167);
        // Gross 1324 with 150 off, split six ways, over three rates with 20 % rung up twice.
        QTest::newRow("three rates, discounted, six ways")
            << Prices{{499, 5.0}, {350, 20.0}, {125, 0.0}, {350, 20.0}} << qint64(150) << 6
            << qint64(125);
    }
    void splitSharesHoldTheBillsVat()
    {
        QFETCH(Prices, prices);
        QFETCH(qint64, discount);
        QFETCH(int, ways);
        QFETCH(qint64, vat);
        const QString id = rungUp(prices, discount);
        // The data row's VAT is the whole bill's, as the repository computed it.
        QCOMPARE(order(id).taxMinor, vat);
        const QStringList ids = m_tables->splitEvenly(id, ways).result();
        qint64 tax = 0;
        for (const QString &share : ids) {
            const Order bill = order(share);
            const std::vector<OrderLine> shareLines = lines(share);
            // A penny at most from what its own lines hold.
            QVERIFY(std::llabs(bill.taxMinor - VatSpread::of(shareLines, bill.totalMinor).vatMinor()) <= 1);
            // Recalculated unchanged, it keeps its VAT.
            m_db->transaction([&](Connection &c) { OrderRepository::recalculateIn(c, share); }).waitForFinished();
            // A recalculation leaves the share row exactly as the split stored it, so a penny
            // moved by the split survives.
            QCOMPARE(order(share), bill);
            tax += bill.taxMinor;
        }
        // Together the shares hold the bill's VAT to the penny.
        QCOMPARE(tax, vat);

        // Closed for its amount, a share keeps its VAT; changed, it holds what its lines hold.
        OrderRepository orders(*m_db);
        const Order first = order(ids[0]);
        // Closes the first share for exactly its subtotal and total, with one card payment.
        const Order closed = orders.close(BillClosing{ids[0], QStringLiteral("s1"), first.subtotalMinor, 0, 0,
                                                      {ClosingPayment{QStringLiteral("card"), first.totalMinor}}})
                                 .result();
        // Closing for an unchanged amount does not recompute VAT from the lines.
        QCOMPARE(closed.taxMinor, first.taxMinor);
        Product tea;
        tea.pluId = 77;
        tea.name = QStringLiteral("Tea");
        tea.priceMinor = 250;
        tea.taxPercentage = 20.0;
        // Adding a line to the second share makes its VAT what its lines give at its new total.
        orders.addLine(ids[1], tea).waitForFinished();
        const Order changed = order(ids[1]);
        QCOMPARE(changed.taxMinor, VatSpread::of(lines(ids[1]), changed.totalMinor).vatMinor());
    }

    // The screens price a bill with its promotions; the shares divide what is left of it.
    void splitDividesWhatThePromotionsLeave_data()
    {
        QTest::addColumn<qint64>("offers");
        QTest::addColumn<QList<qint64>>("shares");
        // Gross 1400 + 320 = 1720, so two ways without offers is 860 each.
        QTest::newRow("none") << qint64(0) << QList<qint64>{860, 860};
        // 220 off leaves 1500, or 750 each.
        QTest::newRow("20 % off the coffee and more") << qint64(220) << QList<qint64>{750, 750};
        // Offers beyond the bill leave 0 per share rather than a negative total.
        QTest::newRow("beyond the bill") << qint64(5000) << QList<qint64>{0, 0};
    }
    void splitDividesWhatThePromotionsLeave()
    {
        QFETCH(qint64, offers);
        QFETCH(QList<qint64>, shares);
        const QString id = rungUp({{1400, 0.0}, {320, 20.0}});
        // The third argument is the promotions' value, taken off before dividing.
        const QStringList ids = m_tables->splitEvenly(id, 2, offers).result();
        QList<qint64> totals;
        qint64 tax = 0;
        for (const QString &share : ids) {
            totals << order(share).totalMinor;
            tax += order(share).taxMinor;
        }
        QCOMPARE(totals, shares);
        const qint64 charged = std::accumulate(shares.begin(), shares.end(), qint64(0));
        // Together the shares' VAT is what the parent's lines hold at the amount actually charged.
        QCOMPARE(tax, VatSpread::of(lines(id), charged).vatMinor());
    }

    void splitRefusesANegativePromotion()
    {
        const QString id = rungUp({{1000, 20.0}});
        const auto before = allOrders();
        // A negative promotion is a TillError, and the store is unchanged.
        QVERIFY_THROWS_EXCEPTION(TillError, m_tables->splitEvenly(id, 2, -1).waitForFinished());
        QCOMPARE(allOrders(), before);
    }

    // What a bill on a table has been paid so far is the money kept on it as tenders while it is
    // paid (a card payment not yet confirmed counts nothing), and the live query hears of them.
    void tableBillsCarryTheirLinesAndKeptTenders()
    {
        // Lines of 600 and 400 on table 7.
        const QString id = addOrder(QStringLiteral("parked"), 7, 1000);
        addLine(id, 600);
        addLine(id, 400);
        // Lineless, so it is no table bill even though parked on 8.
        addOrder(QStringLiteral("parked"), 8, 500); // no lines: on no table
        TenderRepository tenders(*m_db);
        tenders.add(id, TenderKind::cash, 150).waitForFinished();
        tenders.add(id, TenderKind::card, 50).waitForFinished();
        // Added unconfirmed; it counts only after the confirm below.
        const Tender pending = tenders.add(id, TenderKind::card, 70, std::nullopt, true).result();
        const std::vector<TableBill> bills = m_db->run([](Connection &c) { return TableRepository::tableBillsIn(c); }).result();
        QCOMPARE(bills.size(), size_t(1));
        QCOMPARE(bills[0].order, order(id));
        QCOMPARE(bills[0].lines, lines(id));
        // 150 cash + 50 card; the pending 70 is not counted.
        QCOMPARE(bills[0].paidMinor, 200);

        std::vector<std::vector<TableBill>> seen;
        // The listener runs once with the current bills and again after each change, while sub is
        // alive.
        LiveSubscription sub = m_tables->watchTableBills(this, [&seen](const std::vector<TableBill> &b) { seen.push_back(b); });
        // QTRY spins the event loop, since the first call arrives asynchronously.
        QTRY_COMPARE(seen.size(), size_t(1));
        // A new tender re-runs the query: 200 + 100.
        tenders.add(id, TenderKind::cash, 100).waitForFinished();
        QTRY_COMPARE(seen.size(), size_t(2));
        QCOMPARE(seen.back().front().paidMinor, 300);
        // Confirming the pending card adds its 70: 300 + 70.
        tenders.confirm(pending.id).waitForFinished();
        QTRY_COMPARE(seen.size(), size_t(3));
        QCOMPARE(seen.back().front().paidMinor, 370);
    }

    void theFirstLineOfTheFirstBillTakesTheRemainders()
    {
        // 1,000 pence over 825 gross: 700 at 20 %, 125 at 0 %; three ways.
        const QString id = addOrder(QStringLiteral("parked"), 4, 1000);
        addLine(id, 350, 2.0, 20.0);
        addLine(id, 125, 1.0, 0.0);
        // The shares' totals are 334, 333, 333; the 0 % part of each is cut to whole pence and the
        // 20 % line takes the rest.
        const QStringList ids = m_tables->splitEvenly(id, 3).result();
        QList<QList<qint64>> amounts;
        QList<qint64> taxes;
        for (const QString &bill : ids) {
            QList<qint64> parts;
            for (const OrderLine &line : lines(bill))
                parts << line.unitPriceMinor;
            amounts << parts;
            taxes << order(bill).taxMinor;
        }
        // 334 x 125 / 825 = 50.6 -> 50; 333 x 125 / 825 = 50.45 -> 50.
        QCOMPARE(amounts, (QList<QList<qint64>>{{284, 50}, {283, 50}, {283, 50}}));
        // VAT in 284 at 20 % is 47.33 -> 47; in 283 it is 47.17 -> 47.
        QCOMPARE(taxes, (QList<qint64>{47, 47, 47}));
    }

    // Without lines there are no rates to spread, so the shares get totals and no lines.
    void aLinelessBillSplitsIntoLinelessBills()
    {
        const QString id = addOrder(QStringLiteral("parked"), 3, 1000);
        // 1000 over two ways is 500 each.
        const QStringList ids = m_tables->splitEvenly(id, 2).result();
        QCOMPARE(order(ids[0]).totalMinor, 500);
        QVERIFY(lines(ids[0]).empty() && lines(ids[1]).empty());
    }

    void aSplitBillsOutboxRecord()
    {
        const QString id = addOrder(QStringLiteral("parked"), 6, 1000);
        addLine(id, 350, 2.0, 20.0);
        addLine(id, 125, 1.0, 0.0);
        const QStringList ids = m_tables->splitEvenly(id, 3).result();
        // Settling the first share for its 334 in cash is what queues its record.
        OrderRepository(*m_db).settle(ids[0], QStringLiteral("cash"), 334, QStringLiteral("sess-1")).waitForFinished();

        const std::vector<OutboxEntry> queued = outbox();
        // One entry: the split itself queued nothing, and only ids[0] was settled.
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].entity, QStringLiteral("order"));
        QCOMPARE(queued[0].entityId, ids[0]);
        const Json record = Json::parse(queued[0].payload.toStdString());
        // The record carries the table and PIN taken from the parent and the share's own totals,
        // 47 being its VAT.
        QCOMPARE(record["table_number"].get<qint64>(), 6);
        QCOMPARE(record["clerk_pin"].get<std::string>(), std::string("4321"));
        QCOMPARE(record["subtotal_minor"].get<qint64>(), 334);
        QCOMPARE(record["tax_minor"].get<qint64>(), 47);
        QCOMPARE(record["total_minor"].get<qint64>(), 334);
        // Share lines are recorded with PLU 0 and the share's name, one per rate in the order rung
        // up.
        QCOMPARE(dumpCompact(record["lines"]),
                 QStringLiteral("[{\"plu_id\":0,\"name\":\"Share 1 of 3\",\"quantity\":1.0,\"unit_price_minor\":284,"
                                "\"tax_percentage\":20.0},{\"plu_id\":0,\"name\":\"Share 1 of 3\",\"quantity\":1.0,"
                                "\"unit_price_minor\":50,\"tax_percentage\":0.0}]"));
        QCOMPARE(dumpCompact(record["payments"]), QStringLiteral("[{\"method\":\"cash\",\"amount_minor\":334}]"));
    }

    void splitRefusesABillWithPayments_data()
    {
        QTest::addColumn<bool>("keptTender");
        QTest::newRow("a payment") << false;
        QTest::newRow("a tender kept on the payment screen") << true;
    }
    void splitRefusesABillWithPayments()
    {
        QFETCH(bool, keptTender);
        const QString id = addOrder(QStringLiteral("parked"), 12, 1000);
        addLine(id);
        // Either a tender kept on the payment screen or a recorded payment blocks the split.
        if (keptTender)
            TenderRepository(*m_db).add(id, TenderKind::cash, 100).waitForFinished();
        else
            m_db->run([id](Connection &c) { c.insert(PaymentsCompanion::insert(QStringLiteral("p1"), id, QStringLiteral("cash"), 100)); })
                .waitForFinished();
        const auto before = allOrders();
        // Refused with BillStateError; the parent, its line and the line table stay as they were.
        QCOMPARE(failureOf<BillStateError>(m_tables->splitEvenly(id, 2)),
                 std::optional<QString>(QStringLiteral("This bill already has payments and cannot be split.")));
        QCOMPARE(allOrders(), before);
        QCOMPARE(lines(id).size(), size_t(1));
        // No share lines were written anywhere.
        QCOMPARE(m_db->run([](Connection &c) { return c.count(AppDatabase::orderLines()); }).result(), 1);
    }

    void splitRefusesTheNumberOfWays_data()
    {
        QTest::addColumn<int>("ways");
        QTest::newRow("one") << 1;
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -3;
        QTest::newRow("twenty-one") << 21;
        // Only counts from 2 to 20 are accepted; everything else, up to the largest int, is
        // refused.
        QTest::newRow("most ints") << std::numeric_limits<int>::max();
    }
    void splitRefusesTheNumberOfWays()
    {
        QFETCH(int, ways);
        const QString id = addOrder(QStringLiteral("parked"), 3, 1000);
        const auto before = allOrders();
        // Checked before any database work, so the returned future has already failed.
        const QFuture<QStringList> future = m_tables->splitEvenly(id, ways);
        const QString message = ways < 2 ? QStringLiteral("Need at least two ways to split.")
                                         : QStringLiteral("A bill can be split at most 20 ways.");
        QVERIFY(future.isFinished()); // refused before the store is asked
        QCOMPARE(failureOf<SplitWaysError>(future), std::optional<QString>(message));
        QCOMPARE(allOrders(), before);
        // The static form used inside a caller's connection refuses the same counts with the same
        // text.
        QCOMPARE(failureOf<SplitWaysError>(m_db->run([id, ways](Connection &c) { return TableRepository::splitEvenlyIn(c, id, ways); })),
                 std::optional<QString>(message));
    }

    void splitOfAMissingOrderFailsAndWritesNothing()
    {
        addOrder(QStringLiteral("open"), 3, 1000);
        const auto before = allOrders();
        // Unlike park, transfer and recall, a split of an unknown id fails with StoreError and
        // writes nothing.
        QVERIFY_THROWS_EXCEPTION(StoreError, m_tables->splitEvenly(QStringLiteral("gone"), 2).waitForFinished());
        QCOMPARE(allOrders(), before);
    }

    void splitRollsBackWithTheCallersTransaction()
    {
        const QString id = addOrder(QStringLiteral("parked"), 3, 1000);
        const auto before = allOrders();
        // splitEvenlyIn writes into the caller's transaction, so the later throw undoes the split
        // with everything else.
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
        // One listener for the parked list and one for errors; both stop when sub is cancelled.
        LiveSubscription sub = m_tables->watchParked(
            this,
            [&seen](std::vector<Order> orders) {
                QStringList ids;
                for (const Order &o : orders)
                    ids << o.id;
                seen << ids;
            },
            [&errors](QString error) { errors << error; });
        QTRY_COMPARE(seen.size(), 1);
        // Sorted by table, 2 before 5; the lineless bill on 1, the paid bill and the bill without
        // a table are left out.
        QCOMPARE(seen.last(), QStringList({onTwo, onFive}));

        addLine(noLines); // a line write brings the lineless bill in
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), QStringList({noLines, onTwo, onFive}));

        m_tables->transfer(onFive, 0).waitForFinished(); // an order write re-sorts
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), QStringList({onFive, noLines, onTwo}));

        // The split bill gives way to its shares, which hold its table.
        const QStringList shares = m_tables->splitEvenly(onTwo, 2).result();
        QTRY_COMPARE(seen.size(), 4);
        // onTwo, now void, drops out, and its shares on table 2 follow tables 0 and 1 in creation
        // order.
        QCOMPARE(seen.last(), QStringList({onFive, noLines}) + shares);

        sub.cancel();
        addLine(onFive);
        // Gives a late listener call time to arrive; none may follow the cancel, even after a line
        // write.
        QTest::qWait(50);
        QCOMPARE(seen.size(), 4);
        QVERIFY(errors.isEmpty());
    }
};

// The database and the watches need only the event loop, not a GUI.
QTEST_GUILESS_MAIN(TestTableRepository)
#include "tst_table_repository.moc"
