/*
 * Exercises the order repository against a fresh store in each test: opening bills, adding and
 * merging lines, recalculating subtotal, discounts and VAT, refusing changes to closed or void
 * bills, settling, voiding, and the JSON records queued in the outbox. Each test drives m_orders
 * through its futures, waits for every write, then reads the order, its lines or the outbox back
 * through fixture helpers and compares them with hand-worked pence. Some tests write store columns
 * directly through m_db to reach states the repository's own calls refuse or don't offer, such as
 * a negative line discount, a forced status or a clerk PIN. Void times come from the fixture's
 * m_clock, which a test can set; one test builds its own repository with no clock.
 */
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QTest>
#include <variant>

#include "core/json.h"
#include "data/orders/order_records.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "support/order_store_fixture.h"

// init opens the store and cleanup closes it, so every test starts on an empty store and the
// outbox holds only what that test queued.
class TestOrderRepository : public QObject, protected OrderStoreFixture
{
    Q_OBJECT

    // Every column of the stored order, by its name, as text ("null" for none).
    QMap<QString, QString> storedColumns(const QString &id)
    {
        // Runs on the database worker and blocks on result(); the query takes its table and id
        // column names from the orders descriptor, so the names match the schema and not a
        // hand-kept list.
        return m_db
            ->run([id](Connection &c) {
                const TableDesc &table = AppDatabase::orders();
                const std::vector<SqlRow> rows = c.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                                             .arg(table.name(), table.column(QStringLiteral("id")).name),
                                                         {id});
                QMap<QString, QString> out;
                // A missing id, or any row count but one, yields an empty map, which the later
                // comparison of keys catches.
                if (rows.size() != 1)
                    return out;
                // Walks the descriptor's columns, not the row's, so every schema column appears,
                // including ones no test sets.
                for (const ColumnDesc &column : table.columns()) {
                    const SqlValue &value = rows.front().value(column.name);
                    out.insert(column.name, std::visit(
                                                [](const auto &v) -> QString {
                                                    using V = std::decay_t<decltype(v)>;
                                                    // Null becomes the text "null", text is kept as it
                                                    // is, and the numeric alternatives go through
                                                    // QString::number, so a stored integer 0 reads "0".
                                                    if constexpr (std::is_same_v<V, std::monostate>)
                                                        return QStringLiteral("null");
                                                    else if constexpr (std::is_same_v<V, QString>)
                                                        return v;
                                                    else
                                                        return QString::number(v);
                                                },
                                                value));
                }
                return out;
            })
            .result();
    }

private slots:
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // Two adds of PLU 1 merge into one line of quantity 2 that keeps the first add's name and 350;
    // with Crisps at 125 the subtotal is 825, and 100 off leaves 725. The discount is shared by
    // gross: the beer's 700 of 825 bears 700 × 725 / 825 = 615.15, and 615.15 × 20 / 120 = 102.5,
    // stored as 103.
    void workedExample()
    {
        const QString id = m_orders->openOrder().result();
        const Order fresh = order(id);
        QCOMPARE(fresh.status, QStringLiteral("open"));
        // A fresh order has no table and no clerk.
        QVERIFY(!fresh.tableNumber && !fresh.clerkPin);
        m_orders->addLine(id, product(1, QStringLiteral("Beer"), 350, 20.0)).waitForFinished();
        m_orders->addLine(id, product(1, QStringLiteral("Beer renamed"), 999, 20.0)).waitForFinished();
        m_orders->addLine(id, product(2, QStringLiteral("Crisps"), 125, 0.0)).waitForFinished();
        m_orders->applyDiscount(id, 100).waitForFinished();
        const Order o = order(id);
        QCOMPARE(o.subtotalMinor, 825);
        QCOMPARE(o.discountMinor, 100);
        QCOMPARE(o.manualDiscountMinor, 100);
        QCOMPARE(o.totalMinor, 725);
        QCOMPARE(o.taxMinor, 103);
        const auto ls = lines(id);
        QCOMPARE(ls.size(), size_t(2));
        QCOMPARE(ls[0].quantity, 2.0);
        QCOMPARE(ls[0].unitPriceMinor, 350); // the first add's price stays
        QCOMPARE(ls[0].name, QStringLiteral("Beer"));
    }

    // Each row puts one 20 % item on a bill and sets its quantity, line discount, manual discount
    // and customer discount; tax is the VAT in what is left. For example, 10 % of 1234 is 123.4,
    // kept as 123, leaving 1111, and 1111 × 20 / 120 = 185.17, kept as 185; 10 % of 1235 is 123.5,
    // which rounds up to 124.
    void totals_data()
    {
        QTest::addColumn<qint64>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("lineDiscount");
        QTest::addColumn<qint64>("manual");
        QTest::addColumn<QString>("customerType");
        QTest::addColumn<qint64>("customerValue");
        QTest::addColumn<qint64>("subtotal");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("tax");
        QTest::newRow("10% of 1234") << qint64(1234) << 1.0 << qint64(0) << qint64(0) << "percent" << qint64(10) << qint64(1234) << qint64(123) << qint64(185);
        QTest::newRow("10% of 1235 rounds up") << qint64(1235) << 1.0 << qint64(0) << qint64(0) << "percent" << qint64(10) << qint64(1235) << qint64(124) << qint64(185);
        // 99 × 0.5 = 49.5 rounds to a subtotal of 50, whose VAT of 8.33 is kept as 8.
        QTest::newRow("half of 99p") << qint64(99) << 0.5 << qint64(0) << qint64(0) << "none" << qint64(0) << qint64(50) << qint64(0) << qint64(8);
        // A 900 discount on a 500 line is cut to 500, leaving nothing to tax.
        QTest::newRow("line discount capped at gross") << qint64(500) << 1.0 << qint64(900) << qint64(0) << "none" << qint64(0) << qint64(500) << qint64(500) << qint64(0);
        // Refused as an entry; one already in the store still counts 0.
        QTest::newRow("stored negative line discount counts 0") << qint64(500) << 1.0 << qint64(-200) << qint64(0) << "none" << qint64(0) << qint64(500) << qint64(0) << qint64(83);
        // 200 on the line, 300 manual and a 300 customer amount make 800, capped at the 500
        // subtotal.
        QTest::newRow("everything together capped") << qint64(500) << 1.0 << qint64(200) << qint64(300) << "amount" << qint64(300) << qint64(500) << qint64(500) << qint64(0);
        // The customer type is matched by case: "Percent" applies nothing, so 500 holds its full
        // 83 of VAT.
        QTest::newRow("capitalised type gives nothing") << qint64(500) << 1.0 << qint64(0) << qint64(0) << "Percent" << qint64(50) << qint64(500) << qint64(0) << qint64(83);
        // A flat 120 off leaves 380, whose VAT of 63.33 is kept as 63.
        QTest::newRow("amount") << qint64(500) << 1.0 << qint64(0) << qint64(0) << "amount" << qint64(120) << qint64(500) << qint64(120) << qint64(63);
    }
    void totals()
    {
        QFETCH(qint64, price);
        QFETCH(double, quantity);
        QFETCH(qint64, lineDiscount);
        QFETCH(qint64, manual);
        QFETCH(QString, customerType);
        QFETCH(qint64, customerValue);
        QFETCH(qint64, subtotal);
        QFETCH(qint64, discount);
        QFETCH(qint64, tax);
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Item"), price, 20.0)).waitForFinished();
        const QString lineId = lines(id).front().id;
        // The line always starts at quantity 1; fractional quantities such as 0.5 are reached only
        // through setLineQuantity.
        m_orders->setLineQuantity(id, lineId, quantity).waitForFinished();
        // setLineDiscount refuses a negative value (discountsOutOfRangeAreRefused shows it), so
        // the negative row writes the line's column straight into the store to check that the
        // recalculation counts it as 0.
        if (lineDiscount >= 0) {
            m_orders->setLineDiscount(id, lineId, lineDiscount).waitForFinished();
        } else {
            m_db->run([lineId, lineDiscount](Connection &c) {
                    OrderLinesCompanion change;
                    change.lineDiscountMinor = lineDiscount;
                    c.update(change, Filter::equals(AppDatabase::orderLines().column(QStringLiteral("id")), lineId));
                }).waitForFinished();
        }
        // applyDiscount and attachCustomer run for every row, even with 0 or "none", so each row
        // passes through the same recalculations.
        m_orders->applyDiscount(id, manual).waitForFinished();
        m_orders->attachCustomer(id, QStringLiteral("c1"), QStringLiteral("Ann"), customerType, customerValue).waitForFinished();
        const Order o = order(id);
        QCOMPARE(o.subtotalMinor, subtotal);
        QCOMPARE(o.discountMinor, discount);
        // The stored total must equal subtotal minus discount in every row.
        QCOMPARE(o.totalMinor, subtotal - discount);
        QCOMPARE(o.taxMinor, tax);
        QCOMPARE(o.customerName, std::optional<QString>(QStringLiteral("Ann")));
    }

    void emptyOrderAndDeletingQuantities()
    {
        const QString id = m_orders->openOrder().result();
        // A discount keyed on an empty bill stores nothing: it is capped at the zero subtotal.
        m_orders->applyDiscount(id, 500).waitForFinished();
        QCOMPARE(order(id).totalMinor, 0);
        QCOMPARE(order(id).discountMinor, 0);
        m_orders->addLine(id, product(1, QStringLiteral("A"), 100, 20.0)).waitForFinished();
        m_orders->addLine(id, product(2, QStringLiteral("B"), 100, 20.0)).waitForFinished();
        const auto ls = lines(id);
        // Quantity 0 and a negative quantity both take the line off the bill instead of storing
        // it.
        m_orders->setLineQuantity(id, ls[0].id, 0).waitForFinished();
        m_orders->setLineQuantity(id, ls[1].id, -1).waitForFinished();
        QCOMPARE(lines(id).size(), size_t(0));
        QCOMPARE(order(id).subtotalMinor, 0);
        // Not a number is refused rather than stored.
        m_orders->addLine(id, product(1, QStringLiteral("A"), 100, 20.0)).waitForFinished();
        // NaN and 1e300 both throw TillError, and the line keeps its quantity of 1.
        QVERIFY_THROWS_EXCEPTION(TillError, m_orders->setLineQuantity(id, lines(id)[0].id, std::nan("")).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(TillError, m_orders->setLineQuantity(id, lines(id)[0].id, 1e300).waitForFinished());
        QCOMPARE(lines(id)[0].quantity, 1.0);
    }

    void lineOperationsStayWithinTheirOrder()
    {
        // Each line call names an order as well as a line: with a's line id given under order b,
        // the quantity, discount and removal all complete without throwing yet leave a's line and
        // total untouched; only the removal under a takes it off.
        const QString a = m_orders->openOrder().result();
        const QString b = m_orders->openOrder().result();
        m_orders->addLine(a, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        m_orders->addLine(b, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        const QString lineOfA = lines(a)[0].id;
        m_orders->setLineQuantity(b, lineOfA, 5).waitForFinished();
        m_orders->setLineDiscount(b, lineOfA, 100).waitForFinished();
        m_orders->removeLine(b, lineOfA).waitForFinished();
        QCOMPARE(lines(a).size(), size_t(1));
        QCOMPARE(lines(a)[0].quantity, 1.0);
        QCOMPARE(lines(a)[0].lineDiscountMinor, 0);
        QCOMPARE(order(a).totalMinor, 300);
        m_orders->removeLine(a, lineOfA).waitForFinished();
        QCOMPARE(order(a).totalMinor, 0);
    }

    void notesAndCoversDoNotTouchMoney()
    {
        // Notes, covers and a line note change no money: the total stays 300 throughout.
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        m_orders->setNotes(id, QStringLiteral("birthday")).waitForFinished();
        m_orders->setCovers(id, 4).waitForFinished();
        m_orders->setLineNote(lines(id)[0].id, QStringLiteral("no ice")).waitForFinished();
        QCOMPARE(order(id).notes, std::optional<QString>(QStringLiteral("birthday")));
        QCOMPARE(order(id).covers, std::optional<qint64>(4));
        QCOMPARE(lines(id)[0].notes, std::optional<QString>(QStringLiteral("no ice")));
        // An empty QString clears a line note to none, and nullopt clears the covers.
        m_orders->setLineNote(lines(id)[0].id, QString()).waitForFinished();
        m_orders->setCovers(id, std::nullopt).waitForFinished();
        QVERIFY(!lines(id)[0].notes);
        QVERIFY(!order(id).covers);
        QCOMPARE(order(id).totalMinor, 300);
    }

    // Cleared, the order's note is the empty text, and the record says so; a line's note is none.
    void clearedNotes()
    {
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        m_orders->setNotes(id, QStringLiteral("birthday")).waitForFinished();
        m_orders->setLineNote(lines(id)[0].id, QStringLiteral("no ice")).waitForFinished();
        // Cleared with a null QString, the order's note is stored as the empty text while the
        // line's note becomes none.
        m_orders->setNotes(id, QString()).waitForFinished();
        m_orders->setLineNote(lines(id)[0].id, QString()).waitForFinished();
        QCOMPARE(order(id).notes, std::optional<QString>(QString()));
        QVERIFY(!lines(id)[0].notes);
        // An empty literal gives the same empty text as a null QString.
        m_orders->setNotes(id, QStringLiteral("")).waitForFinished();
        QCOMPARE(order(id).notes, std::optional<QString>(QString()));

        // Paying the full 300 closes the bill and queues its record, whose "notes" is the JSON
        // string "".
        m_orders->settle(id, QStringLiteral("cash"), 300, QStringLiteral("sess-1")).waitForFinished();
        const Json record = Json::parse(outbox().front().payload.toStdString());
        QVERIFY(record["notes"].is_string());
        QCOMPARE(record["notes"].get<std::string>(), std::string());
    }

    // A split's share line is part of a bill, not a product: a product with its PLU gets a line
    // of its own on the share, and the share lines count towards no deal.
    void shareLinesAreNotGoods()
    {
        // Steak 1400 at 0 % and Coffee 320 at 20 % make 1720; parked and split three ways, the
        // first share carries two lines and totals 574, as the sums below show.
        TableRepository tables(*m_db);
        const QString bill = m_orders->openOrder().result();
        m_orders->addLine(bill, product(3, QStringLiteral("Steak"), 1400, 0.0)).waitForFinished();
        m_orders->addLine(bill, product(4, QStringLiteral("Coffee"), 320, 20.0)).waitForFinished();
        tables.park(bill, 4).waitForFinished();
        const QString share = tables.splitEvenly(bill, 3).result().front();
        const std::vector<OrderLine> before = lines(share);
        QCOMPARE(before.size(), size_t(2));
        // Two of anything with the share lines' PLU for 1p.
        addDeal(1, 2, 1, {TableRepository::sharePluId});

        // A product with the share lines' PLU gets a third line of its own and leaves the two
        // share lines as they were; with one bottle the deal of two is not met, so the share lines
        // are not counted towards it.
        const Product wine = product(TableRepository::sharePluId, QStringLiteral("House wine"), 600, 20.0);
        m_orders->addLine(share, wine).waitForFinished();
        std::vector<OrderLine> after = lines(share);
        QCOMPARE(after.size(), size_t(3));
        QCOMPARE(after[0], before[0]);
        QCOMPARE(after[1], before[1]);
        QCOMPARE(after[2].name, QStringLiteral("House wine"));
        QCOMPARE(after[2].quantity, 1.0);
        QCOMPARE(order(share).discountMinor, 0);
        QCOMPARE(order(share).totalMinor, 574 + 600);

        // A second bottle joins the first, and the two make the deal.
        m_orders->addLine(share, wine).waitForFinished();
        after = lines(share);
        QCOMPARE(after.size(), size_t(3));
        QCOMPARE(after[2].quantity, 2.0);
        // Two bottles at 600 for 1p save 1199, leaving 574 + 1.
        QCOMPARE(order(share).discountMinor, 1199);
        QCOMPARE(order(share).totalMinor, 574 + 1);
    }

    // Closed and void bills are finished: every change is refused and nothing moves. A parked
    // bill is not finished.
    void finishedBillsAreNotChanged_data()
    {
        // Nine operations, each tried on a closed, a void and a parked bill, give 27 rows; an
        // empty message on the parked rows means no refusal is expected.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        const QString closed = QStringLiteral("This bill is closed and can no longer be changed.");
        const QString voided = QStringLiteral("This bill has been voided and can no longer be changed.");
        for (const char *operation : {"addLine", "setLineQuantity", "setLineDiscount", "setLineNote", "removeLine",
                                      "setNotes", "setCovers", "applyDiscount", "attachCustomer"}) {
            QTest::addRow("closed %s", operation) << "closed" << operation << closed;
            QTest::addRow("void %s", operation) << "void" << operation << voided;
            QTest::addRow("parked %s", operation) << "parked" << operation << QString();
        }
    }
    void finishedBillsAreNotChanged()
    {
        QFETCH(QString, status);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        // The status is written straight into the store, so each state is reached without closing
        // or voiding, which would also change the lines and totals.
        m_db->run([id, status](Connection &c) {
                OrdersCompanion change;
                change.status = status;
                c.update(change, OrderRepository::byOrder(id));
            }).waitForFinished();
        const QString lineId = lines(id)[0].id;
        const Order before = order(id);
        const std::vector<OrderLine> linesBefore = lines(id);

        // The write is only awaited inside the try below, where waitForFinished rethrows any
        // exception the write raised.
        QFuture<void> write;
        if (operation == QLatin1String("addLine"))
            write = m_orders->addLine(id, product(2, QStringLiteral("B"), 200, 20.0));
        else if (operation == QLatin1String("setLineQuantity"))
            write = m_orders->setLineQuantity(id, lineId, 3);
        else if (operation == QLatin1String("setLineDiscount"))
            write = m_orders->setLineDiscount(id, lineId, 50);
        else if (operation == QLatin1String("setLineNote"))
            write = m_orders->setLineNote(lineId, QStringLiteral("no ice"));
        else if (operation == QLatin1String("removeLine"))
            write = m_orders->removeLine(id, lineId);
        else if (operation == QLatin1String("setNotes"))
            write = m_orders->setNotes(id, QStringLiteral("birthday"));
        else if (operation == QLatin1String("setCovers"))
            write = m_orders->setCovers(id, 4);
        else if (operation == QLatin1String("applyDiscount"))
            write = m_orders->applyDiscount(id, 100);
        else
            write = m_orders->attachCustomer(id, QStringLiteral("cus_1"), QStringLiteral("Alex"),
                                             QStringLiteral("percent"), 10);

        std::optional<QString> refusal;
        try {
            write.waitForFinished();
        } catch (const FinishedBillError &error) {
            refusal = error.message();
        }
        // On a parked bill the write must go through: the order row or its lines must differ
        // afterwards.
        if (message.isEmpty()) {
            QVERIFY(!refusal);
            QVERIFY(order(id) != before || lines(id) != linesBefore);
            return;
        }
        // A refused write must carry the status's own message and leave the order and every line
        // exactly as read before it.
        QCOMPARE(refusal, std::optional<QString>(message));
        QCOMPARE(order(id), before);
        QCOMPARE(lines(id), linesBefore);
    }

    // A negative discount would cancel the other reductions; one beyond what pence hold cannot
    // be worked with.
    void discountsOutOfRangeAreRefused_data()
    {
        QTest::addColumn<qint64>("discount");
        QTest::newRow("negative") << qint64(-1);
        QTest::newRow("beyond pence") << qint64(9007199254740993LL);
    }
    void discountsOutOfRangeAreRefused()
    {
        QFETCH(qint64, discount);
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        // 300 less 100 manual less 50 on the line leaves 150; each refused value must leave those
        // three figures as they were.
        m_orders->applyDiscount(id, 100).waitForFinished();
        const QString lineId = lines(id)[0].id;
        m_orders->setLineDiscount(id, lineId, 50).waitForFinished();
        // Both entry points throw DiscountError for the same value.
        QVERIFY_THROWS_EXCEPTION(DiscountError, m_orders->applyDiscount(id, discount).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DiscountError, m_orders->setLineDiscount(id, lineId, discount).waitForFinished());
        QCOMPARE(order(id).manualDiscountMinor, 100);
        QCOMPARE(lines(id)[0].lineDiscountMinor, 50);
        QCOMPARE(order(id).totalMinor, 150);
    }

    void dealsTakeEffectAtNextRecalculation()
    {
        // Two adds of A make one line of 2 at 250. The deal, 3 for 500 over PLUs 1 and 2, is
        // stored afterwards with no call on the order; adding B at 200 recalculates with it, so
        // 700 for three items becomes 500, a saving of 200.
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 250, 20.0)).waitForFinished();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 250, 20.0)).waitForFinished();
        addDeal(1, 3, 500, {1, 2});
        m_orders->addLine(id, product(2, QStringLiteral("B"), 200, 20.0)).waitForFinished();
        QCOMPARE(order(id).discountMinor, 200);
        QCOMPARE(order(id).totalMinor, 500);
        // The engine loaded from the store and applied to the lines gives the same 200 as the
        // stored discount.
        QCOMPARE(m_db->run([](Connection &c) { return MixMatchEngine::fromStore(c); }).result().apply(lines(id)).savingMinor, 200);
    }

    void settleWithTwoTenders()
    {
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Meal"), 1200, 20.0)).waitForFinished();
        // 500 in cash on a 1200 bill leaves it open and queues nothing.
        m_orders->settle(id, QStringLiteral("cash"), 500, QStringLiteral("s1")).waitForFinished();
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QCOMPARE(outbox().size(), size_t(0));
        // The 1000 by card brings the paid amount to 1500, which covers the bill: it closes, takes
        // the session and a close time, and queues one order record.
        m_orders->settle(id, QStringLiteral("card"), 1000, QStringLiteral("s1")).waitForFinished();
        const Order closed = order(id);
        QCOMPARE(closed.status, QStringLiteral("closed"));
        QCOMPARE(closed.sessionId, std::optional<QString>(QStringLiteral("s1")));
        QVERIFY(closed.closedAt.has_value());
        QCOMPARE(m_db->run([id](Connection &c) { return OrderRepository::amountPaidIn(c, id); }).result(), 1500);
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].entity, QStringLiteral("order"));
        QCOMPARE(entries[0].entityId, id);
        // Payments appear in the record in the order taken and at their full amounts, so the card
        // shows 1000, not the 700 still owed.
        QVERIFY(entries[0].payload.contains(QStringLiteral("\"payments\":[{\"method\":\"cash\",\"amount_minor\":500},{\"method\":\"card\",\"amount_minor\":1000}]")));
        QVERIFY(entries[0].payload.contains(QStringLiteral("\"closed_at\":\"")));
        // closed_at is written with milliseconds and is followed directly by the lines array.
        QVERIFY(entries[0].payload.contains(QStringLiteral(".000\",\"lines\"")));
    }

    // Every later tender on a closed bill used to queue its record again, with other content.
    void settleRefusesAClosedBill()
    {
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Meal"), 1200, 20.0)).waitForFinished();
        m_orders->settle(id, QStringLiteral("cash"), 1200, QStringLiteral("s1")).waitForFinished();
        const OutboxEntry first = outbox().at(0);
        // A second tender on a closed bill throws TillError; the outbox keeps its single record
        // with the same payload, the paid amount stays 1200 and the session stays the first one.
        QVERIFY_THROWS_EXCEPTION(TillError, m_orders->settle(id, QStringLiteral("card"), 300, QStringLiteral("s2")).waitForFinished());
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].payload, first.payload);
        QCOMPARE(m_db->run([id](Connection &c) { return OrderRepository::amountPaidIn(c, id); }).result(), 1200);
        QCOMPARE(order(id).sessionId, std::optional<QString>(QStringLiteral("s1")));
    }

    void zeroTotalClosesOnFirstPayment()
    {
        const QString id = m_orders->openOrder().result();
        // A bill with nothing on it closes on a payment of 0, since 0 paid covers a 0 total.
        m_orders->settle(id, QStringLiteral("cash"), 0, QStringLiteral("s1")).waitForFinished();
        QCOMPARE(order(id).status, QStringLiteral("closed"));
    }

    void settleFailures()
    {
        // Settling an unknown id throws StoreError.
        QVERIFY_THROWS_EXCEPTION(StoreError, m_orders->settle(QStringLiteral("missing"), QStringLiteral("cash"), 100, QStringLiteral("s")).waitForFinished());
        const auto payments = m_db->run([](Connection &c) { return c.count(AppDatabase::payments()); }).result();
        QCOMPARE(payments, 0); // rolled back with the failed check

        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        // A voided bill refuses settlement with TillError and stays void.
        m_orders->voidOrder(id, QStringLiteral("Mistake")).waitForFinished();
        QVERIFY_THROWS_EXCEPTION(TillError, m_orders->settle(id, QStringLiteral("cash"), 300, QStringLiteral("s")).waitForFinished());
        QCOMPARE(order(id).status, QStringLiteral("void"));
    }

    void voidWithAndWithoutValue()
    {
        const QString empty = m_orders->openOrder().result();
        // Voiding an empty bill queues no record.
        m_orders->voidOrder(empty, QStringLiteral("Empty")).waitForFinished();
        QCOMPARE(order(empty).status, QStringLiteral("void"));
        QCOMPARE(outbox().size(), size_t(0));

        const QString id = m_orders->openOrder().result();
        // Clerk PIN and table are written straight into the store, since the void record must show
        // them.
        m_db->run([id](Connection &c) {
                OrdersCompanion details;
                details.clerkPin = QStringLiteral("42");
                details.tableNumber = qint64(7);
                c.update(details, OrderRepository::byOrder(id));
            }).waitForFinished();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 2350, 20.0)).waitForFinished();
        // 100 in cash is taken before the void; the void still goes through, zeroes the totals,
        // deletes the lines, keeps the table and leaves the payment in place.
        m_orders->settle(id, QStringLiteral("cash"), 100, QStringLiteral("s1")).waitForFinished();
        m_orders->voidOrder(id, QStringLiteral("Customer \"left\"")).waitForFinished();
        const Order voided = order(id);
        QCOMPARE(voided.status, QStringLiteral("void"));
        QCOMPARE(voided.totalMinor, 0);
        QCOMPARE(voided.subtotalMinor, 0);
        QCOMPARE(voided.tableNumber, std::optional<qint64>(7));
        QCOMPARE(lines(id).size(), size_t(0));
        QCOMPARE(m_db->run([id](Connection &c) { return OrderRepository::paymentsIn(c, id); }).result().size(), size_t(1)); // payments stay
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].entity, QStringLiteral("void"));
        const Json record = Json::parse(entries[0].payload.toStdString());
        // The record's amount is the bill's 2350, not net of the 100 already paid.
        QCOMPARE(record["amount_minor"].get<qint64>(), 2350);
        // The record carries an id of its own, distinct from the outbox entry's id.
        QVERIFY(toQString(record["id"].get<std::string>()) != entries[0].id);
        // The tail pins the key order, the escaped quotes of the reason and the fixture clock's
        // time, here with milliseconds only.
        const QString expectedTail = QStringLiteral("\",\"order_id\":\"%1\",\"clerk_pin\":\"42\",\"reason\":\"Customer \\\"left\\\"\",\"amount_minor\":2350,\"voided_at\":\"2024-05-03T14:07:22.318\"}").arg(id);
        QVERIFY2(entries[0].payload.endsWith(expectedTail), qPrintable(entries[0].payload));
    }

    // A void clears every money column of the bill, its reductions and VAT too, and keeps every
    // other column as it was: the table, clerk, covers, notes, customer and times stay on record.
    void voidZeroesTheMoneyAndKeepsTheRest_data()
    {
        // The true row adds a line discount, a customer percentage, covers, notes and, written
        // straight into the store, clerk, table, session, parent bill and gratuity; the false row
        // has only the 150 manual discount.
        QTest::addColumn<bool>("everything");
        QTest::newRow("a bill on a table with every reduction") << true;
        QTest::newRow("a bill with only a discount keyed") << false;
    }
    void voidZeroesTheMoneyAndKeepsTheRest()
    {
        QFETCH(bool, everything);
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Steak"), 2200, 20.0)).waitForFinished();
        m_orders->addLine(id, product(2, QStringLiteral("Juice"), 300, 0.0)).waitForFinished();
        m_orders->applyDiscount(id, 150).waitForFinished();
        if (everything) {
            m_orders->setLineDiscount(id, lines(id).front().id, 200).waitForFinished();
            m_orders->attachCustomer(id, QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("percent"), 10)
                .waitForFinished();
            m_orders->setCovers(id, 3).waitForFinished();
            m_orders->setNotes(id, QStringLiteral("Window seat")).waitForFinished();
            m_db->run([id](Connection &c) {
                    OrdersCompanion details;
                    details.clerkPin = QStringLiteral("42");
                    details.tableNumber = qint64(7);
                    details.sessionId = QStringLiteral("s1");
                    details.splitFromOrderId = QStringLiteral("o-parent");
                    details.gratuityMinor = qint64(250);
                    c.update(details, OrderRepository::byOrder(id));
                }).waitForFinished();
        }
        // The five money columns the void must set to "0"; every other column must read the same
        // text before and after.
        const QStringList money{QStringLiteral("subtotal_minor"), QStringLiteral("manual_discount_minor"),
                                QStringLiteral("discount_minor"), QStringLiteral("tax_minor"),
                                QStringLiteral("total_minor")};
        const QMap<QString, QString> before = storedColumns(id);
        // Each money column must be nonzero beforehand, or the check after could pass without the
        // void doing anything; the 150 manual discount keeps both discount columns nonzero in
        // either row.
        for (const QString &column : money)
            QVERIFY2(before.value(column) != QStringLiteral("0"), qPrintable(column));

        m_orders->voidOrder(id, QStringLiteral("Mistake")).waitForFinished();

        QMap<QString, QString> expected = before;
        expected[QStringLiteral("status")] = QStringLiteral("void");
        for (const QString &column : money)
            expected[column] = QStringLiteral("0");
        const QMap<QString, QString> after = storedColumns(id);
        // The same key set shows that no column appeared or went missing between the reads.
        QCOMPARE(after.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ") + after.value(it.key()) + QStringLiteral(", not ")
                                + it.value()));
        QCOMPARE(lines(id).size(), size_t(0));
    }

    // A bill that holds kept tenders (taken, or a card payment not yet confirmed) is never voided:
    // its money would vanish from the books. Nothing of it changes and nothing is queued.
    void voidRefusesABillHoldingMoney_data()
    {
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("says");
        QTest::newRow("cash taken") << true << "cash" << false << "\u00a32.00 has been taken on this bill (Cash \u00a32.00)";
        QTest::newRow("card taken") << true << "card" << false << "\u00a32.00 has been taken on this bill (Card \u00a32.00)";
        QTest::newRow("card not confirmed")
            << true << "card" << true << "A card payment of \u00a32.00 on this bill has not been confirmed";
        QTest::newRow("no lines, cash taken") << false << "cash" << false << "(Cash \u00a32.00)";
    }
    void voidRefusesABillHoldingMoney()
    {
        QFETCH(bool, withLine);
        QFETCH(QString, kind);
        QFETCH(bool, pending);
        QFETCH(QString, says);
        const QString id = m_orders->openOrder().result();
        if (withLine)
            m_orders->addLine(id, product(1, QStringLiteral("A"), 360, 20.0)).waitForFinished();
        TenderRepository tenders(*m_db);
        // The 200 tender goes through TenderRepository with its kind looked up by name; pending
        // marks a card payment not yet confirmed.
        tenders.add(id, *tenderKindNamed(kind), 200, std::nullopt, pending).waitForFinished();

        // The refusal is caught as TakenMoneyError, and its message must contain the row's
        // wording, with amounts in pounds.
        bool refused = false;
        try {
            m_orders->voidOrder(id, withLine ? QStringLiteral("Mistake") : QStringLiteral("Empty")).waitForFinished();
        } catch (const TakenMoneyError &error) {
            refused = true;
            QVERIFY2(error.message().contains(says), qPrintable(error.message()));
        }
        // After the refusal the status, total, lines and tender are as before, and nothing is
        // queued.
        QVERIFY(refused);
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QCOMPARE(order(id).totalMinor, withLine ? 360 : 0);
        QCOMPARE(lines(id).size(), size_t(withLine ? 1 : 0));
        QCOMPARE(tenders.tendersOf(id).result().size(), size_t(1));
        QVERIFY(outbox().empty());

        // Once the tender is off the bill it goes as any other.
        tenders.remove(tenders.tendersOf(id).result().front().id).waitForFinished();
        // With the tender gone the void succeeds; a record is queued only for the bill with a
        // line, as an empty bill's void queues none.
        m_orders->voidOrder(id, QStringLiteral("Mistake")).waitForFinished();
        QCOMPARE(order(id).status, QStringLiteral("void"));
        QCOMPARE(outbox().size(), size_t(withLine ? 1 : 0));
    }

    // The void record carries the amount staff saw (the bill priced with its promotions), not the
    // stored total without them; without one given, the stored total.
    void voidRecordCarriesTheShownAmount_data()
    {
        // An invalid QVariant is the row without a shown amount, passed on as nullopt.
        QTest::addColumn<QVariant>("shown");
        QTest::addColumn<qint64>("recorded");
        QTest::newRow("as shown") << QVariant(qint64(15100)) << qint64(15100);
        QTest::newRow("none shown") << QVariant() << qint64(15150);
    }
    void voidRecordCarriesTheShownAmount()
    {
        QFETCH(QVariant, shown);
        QFETCH(qint64, recorded);
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Case of wine"), 15150, 20.0)).waitForFinished();
        // A shown 15100 is recorded as given; without one the record carries the stored 15150.
        m_orders->voidOrder(id, QStringLiteral("Mistake"),
                            shown.isValid() ? std::optional<qint64>(shown.toLongLong()) : std::nullopt)
            .waitForFinished();
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(Json::parse(entries[0].payload.toStdString())["amount_minor"].get<qint64>(), recorded);
    }

    // The void's time keeps the clock's microseconds; three more digits only when they are not zero.
    void voidedAtKeepsTheClocksMicroseconds_data()
    {
        // Nonzero microseconds give six fraction digits, zero-padded, so 7 becomes 318007; zero
        // gives just the three of the milliseconds.
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("voidedAt");
        QTest::newRow("441") << 441 << "2024-05-03T14:07:22.318441";
        QTest::newRow("7") << 7 << "2024-05-03T14:07:22.318007";
        QTest::newRow("999") << 999 << "2024-05-03T14:07:22.318999";
        QTest::newRow("none") << 0 << "2024-05-03T14:07:22.318";
    }
    void voidedAtKeepsTheClocksMicroseconds()
    {
        QFETCH(int, micros);
        QFETCH(QString, voidedAt);
        // Set before the bill is opened, so the void reads it.
        m_clock->setMicroseconds(micros);
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Ale"), 560, 20.0)).waitForFinished();
        m_orders->voidOrder(id, QStringLiteral("Mistake")).waitForFinished();
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(toQString(Json::parse(entries[0].payload.toStdString())["voided_at"].get<std::string>()), voidedAt);
    }

    // On the system clock: the void times carry their microseconds, near the time of the void.
    void voidedAtFromTheSystemClockKeepsMicroseconds()
    {
        // A repository of its own on the same store, built with a null clock, so the void times do
        // not come from m_clock.
        OrderRepository orders(*m_db, nullptr);
        // Three fraction digits, optionally followed by three more, which group 1 captures.
        const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"));
        int withMicros = 0;
        // Any single void may land on zero microseconds and print three digits, so the twenty only
        // need one with six.
        for (int i = 0; i < 20; ++i) {
            const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
            const QString id = orders.openOrder().result();
            orders.addLine(id, product(1, QStringLiteral("Ale"), 560, 20.0)).waitForFinished();
            orders.voidOrder(id, QStringLiteral("Mistake")).waitForFinished();
            const QDateTime after = QDateTime::currentDateTime().addSecs(1);
            // back() is the record this void just queued, as each pass adds one.
            const QString text = toQString(Json::parse(outbox().back().payload.toStdString())["voided_at"].get<std::string>());
            const QRegularExpressionMatch match = form.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            if (match.hasCaptured(1))
                ++withMicros;
            // Only the first 23 characters, up to the milliseconds, are parsed, and that time must
            // lie within a second either side of the void.
            const QDateTime read = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
            QVERIFY2(read >= before && read <= after, qPrintable(text));
        }
        QVERIFY(withMicros > 0);
    }

    void goldenOrderRecord()
    {
        // The record is built from values alone: unset optionals print as null, the close time
        // prints with ".000", whole quantities and rates print with ".0", and the name's quote,
        // backslash and newline are escaped while é stays as it is.
        Order order;
        order.id = QStringLiteral("o-1");
        order.subtotalMinor = 825;
        order.discountMinor = 100;
        order.taxMinor = 103;
        order.totalMinor = 725;
        order.closedAt = QDateTime(QDate(2024, 5, 3), QTime(14, 7, 22));
        OrderLine a;
        a.pluId = 1;
        a.name = QStringLiteral("Caf\u00e9 \"latte\" \\ big\nnew");
        a.quantity = 2;
        a.unitPriceMinor = 350;
        a.taxPercentage = 20;
        OrderLine b;
        b.pluId = 2;
        b.name = QStringLiteral("Half");
        b.quantity = 0.5;
        b.unitPriceMinor = 125;
        b.taxPercentage = 0;
        Payment cash;
        cash.method = QStringLiteral("cash");
        cash.amountMinor = 725;
        const QString expected = QStringLiteral(
            "{\"id\":\"o-1\",\"table_number\":null,\"clerk_pin\":null,\"subtotal_minor\":825,\"discount_minor\":100,"
            "\"tax_minor\":103,\"total_minor\":725,\"covers\":null,\"notes\":null,\"customer_name\":null,"
            "\"customer_id\":null,\"session_id\":null,\"closed_at\":\"2024-05-03T14:07:22.000\",\"lines\":["
            "{\"plu_id\":1,\"name\":\"Caf\u00e9 \\\"latte\\\" \\\\ big\\nnew\",\"quantity\":2.0,\"unit_price_minor\":350,\"tax_percentage\":20.0},"
            "{\"plu_id\":2,\"name\":\"Half\",\"quantity\":0.5,\"unit_price_minor\":125,\"tax_percentage\":0.0}],"
            "\"payments\":[{\"method\":\"cash\",\"amount_minor\":725}]}");
        const QString actual = order_records::orderRecord(order, {a, b}, {cash});
        // Both strings are printed in full on a mismatch, to show where they part.
        if (actual != expected)
            qInfo().noquote() << "actual:  " << actual << "\nexpected:" << expected;
        QCOMPARE(actual, expected);
    }

    void liveQueriesSeeEveryWrite()
    {
        const QString id = m_orders->openOrder().result();
        QObject context;
        QList<qint64> totals;
        QList<size_t> lineCounts;
        // watchOrder passes each delivered order's total into totals; the second watch reruns the
        // lines query whenever the order_lines table changes and records the count. Both are tied
        // to context.
        LiveSubscription o = m_orders->watchOrder(id, &context, [&](Order order) { totals << order.totalMinor; });
        LiveSubscription l = m_db->watch<std::vector<OrderLine>>(
            {AppDatabase::orderLines().name()}, [id](Connection &c) { return OrderRepository::linesIn(c, id); },
            &context, [&](std::vector<OrderLine> ls) { lineCounts << ls.size(); });
        // Deliveries come asynchronously, so QTRY spins the event loop until the first one
        // arrives, before any write.
        QTRY_COMPARE(totals.size(), 1);
        m_orders->addLine(id, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        QTRY_COMPARE(totals.last(), 300);
        QTRY_COMPARE(lineCounts.last(), size_t(1));
        QString error;
        // Watching an unknown id reports through the error callback, not the order one.
        LiveSubscription missing = m_orders->watchOrder(QStringLiteral("nope"), &context, [](Order) {}, [&](QString e) { error = e; });
        QTRY_VERIFY(!error.isEmpty());
    }

    // A tap reads the order row once: the check that the bill is still open and the totals work
    // from the same read. A new product and another unit of one on the bill.
    void aTapReadsItsOrderOnce_data()
    {
        QTest::addColumn<qint64>("plu");
        QTest::newRow("new line") << qint64(2);
        QTest::newRow("one more") << qint64(1);
    }
    void aTapReadsItsOrderOnce()
    {
        QFETCH(qint64, plu);
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("A"), 300, 20.0)).waitForFinished();
        QStringList reads;
        QMutex mutex;
        // The trace is called on the database worker, so the list is guarded by a mutex; only
        // SELECTs from the orders table are counted.
        m_db->setTrace([&](const QString &sql) {
            QMutexLocker lock(&mutex);
            if (sql.startsWith(QStringLiteral("SELECT")) && sql.contains(QStringLiteral(" FROM \"orders\"")))
                reads << sql;
        });
        // One tap: a new PLU, or a second unit of PLU 1.
        m_orders->addLine(id, product(plu, QStringLiteral("B"), 200, 20.0)).waitForFinished();
        m_db->setTrace({});
        // The no-op run is queued behind the trace change, so once it finishes no further SQL can
        // reach the trace.
        m_db->run([](Connection &) {}).waitForFinished(); // the worker has seen the trace go
        QMutexLocker lock(&mutex);
        // Exactly one read of the order row must serve both the open-bill check and the totals.
        QCOMPARE(reads.size(), 1);
        lock.unlock();
        // A new line adds 200 to 300 for 500; a second unit of PLU 1 keeps the first price of 300,
        // giving 600.
        QCOMPARE(order(id).totalMinor, plu == 1 ? 600 : 500);
    }
};

// Runs under a QCoreApplication, whose event loop the futures and the QTRY waits of the live
// queries need.
QTEST_GUILESS_MAIN(TestOrderRepository)
#include "tst_order_repository.moc"
