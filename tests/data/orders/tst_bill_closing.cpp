#include <QTest>

#include "data/orders/table_repository.h"
#include "data/till/session_repository.h"
#include "support/order_store_fixture.h"

Q_DECLARE_METATYPE(QList<ClosingPayment>)

namespace {

ClosingPayment pay(const char *method, qint64 amountMinor)
{
    return ClosingPayment{QString::fromLatin1(method), amountMinor};
}

} // namespace

// Closing a paid bill through the one closing: what it writes, what it refuses, that a refusal
// or a failure leaves nothing behind, and the X report's figures after closings.
class TestBillClosing : public QObject, protected OrderStoreFixture
{
    Q_OBJECT

    qint64 paymentRows()
    {
        return m_db->run([](Connection &c) { return c.count(AppDatabase::payments()); }).result();
    }
    QStringList payments(const QString &id)
    {
        QStringList out;
        for (const Payment &p : m_db->run([id](Connection &c) { return OrderRepository::paymentsIn(c, id); }).result())
            out << p.method + QLatin1Char(' ') + QString::number(p.amountMinor);
        return out;
    }
    // An open bill of one line at this price and 20 % VAT.
    QString billOf(qint64 priceMinor)
    {
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Meal"), priceMinor, 20.0)).waitForFinished();
        return id;
    }
    BillClosing closingOf(const QString &id, qint64 discountMinor, qint64 gratuityMinor, QList<ClosingPayment> paid,
                          const QString &session = QStringLiteral("s1"))
    {
        return BillClosing{id, session, order(id).subtotalMinor, discountMinor, gratuityMinor, std::move(paid)};
    }

private slots:
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // Stored line, deal, order and customer discounts, then the payment screen's promotions,
    // discount, voucher and points, and a gratuity: one record with the charged figures.
    void everyReductionAndAGratuityInOneRecord()
    {
        const QString id = m_orders->openOrder().result();
        m_db->run([id](Connection &c) {
                OrdersCompanion details;
                details.clerkPin = QStringLiteral("42");
                details.tableNumber = qint64(7);
                c.update(details, OrderRepository::byOrder(id));
            })
            .waitForFinished();
        addDeal(1, 2, 500, {4, 5});
        m_orders->addLine(id, product(1, QStringLiteral("Beer"), 350, 20.0)).waitForFinished();
        m_orders->addLine(id, product(1, QStringLiteral("Beer"), 350, 20.0)).waitForFinished();
        m_orders->addLine(id, product(2, QStringLiteral("Crisps"), 125, 0.0)).waitForFinished();
        m_orders->addLine(id, product(4, QStringLiteral("Burger"), 300, 20.0)).waitForFinished();
        m_orders->addLine(id, product(5, QStringLiteral("Chips"), 300, 20.0)).waitForFinished();
        const QString beer = lines(id)[0].id;
        m_orders->setLineDiscount(id, beer, 50).waitForFinished();
        m_orders->applyDiscount(id, 100).waitForFinished();
        m_orders->attachCustomer(id, QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("percent"), 10)
            .waitForFinished();
        m_orders->setCovers(id, 2).waitForFinished();
        m_orders->setNotes(id, QStringLiteral("Birthday")).waitForFinished();
        const Order stored = order(id);
        // Deal 100, line 50, order 100, customer 10 % of 1,425 = 143.
        QCOMPARE(stored.subtotalMinor, 1425);
        QCOMPARE(stored.discountMinor, 393);

        // Promotions 60, page discount 100, voucher 200, points 50; gratuity 12.5 % of 622 = 78.
        const qint64 discount = 393 + 60 + 100 + 200 + 50;
        const BillClosing closing =
            closingOf(id, discount, 78, {pay("giftcard", 200), pay("card", 300), pay("cash", 200)});
        QCOMPARE(closing.totalMinor(), 622);
        QCOMPARE(closing.dueMinor(), 700);
        const Order closed = m_orders->close(closing).result();

        QCOMPARE(closed.status, QStringLiteral("closed"));
        QCOMPARE(closed.sessionId, std::optional<QString>(QStringLiteral("s1")));
        QCOMPARE(closed.subtotalMinor, 1425);
        QCOMPARE(closed.discountMinor, 803);
        QCOMPARE(closed.totalMinor, 622);
        // The beer's 0.50 and the deal's 0.50 on the burger and on the chips stay on those lines;
        // 622 is shared by what is left (650, 125, 250, 250 of 1,275): 317.10 holds 52.85,
        // 121.96 holds 20.33 twice; 0 % none.
        QCOMPARE(closed.taxMinor, 93);
        QCOMPARE(closed.manualDiscountMinor, 100); // an input, left as staff set it
        // Kept on the till for the drawer; the record below carries no key of its own for it.
        QCOMPARE(closed.gratuityMinor, 78);
        QCOMPARE(closed.closedAt, std::optional<QDateTime>(QDateTime(QDate(2024, 5, 3), QTime(14, 7, 22))));
        QCOMPARE(payments(id), (QStringList{"giftcard 200", "card 300", "cash 200"}));

        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].entity, QStringLiteral("order"));
        QCOMPARE(entries[0].entityId, id);
        const QString expected =
            QStringLiteral(
                "{\"id\":\"%1\",\"table_number\":7,\"clerk_pin\":\"42\",\"subtotal_minor\":1425,\"discount_minor\":803,"
                "\"tax_minor\":93,\"total_minor\":622,\"covers\":2,\"notes\":\"Birthday\",\"customer_name\":\"Ann\","
                "\"customer_id\":\"c1\",\"session_id\":\"s1\",\"closed_at\":\"2024-05-03T14:07:22.000\",\"lines\":["
                "{\"plu_id\":1,\"name\":\"Beer\",\"quantity\":2.0,\"unit_price_minor\":350,\"tax_percentage\":20.0},"
                "{\"plu_id\":2,\"name\":\"Crisps\",\"quantity\":1.0,\"unit_price_minor\":125,\"tax_percentage\":0.0},"
                "{\"plu_id\":4,\"name\":\"Burger\",\"quantity\":1.0,\"unit_price_minor\":300,\"tax_percentage\":20.0},"
                "{\"plu_id\":5,\"name\":\"Chips\",\"quantity\":1.0,\"unit_price_minor\":300,\"tax_percentage\":20.0}],"
                "\"payments\":[{\"method\":\"giftcard\",\"amount_minor\":200},{\"method\":\"card\",\"amount_minor\":"
                "300},"
                "{\"method\":\"cash\",\"amount_minor\":200}]}")
                .arg(id);
        if (entries[0].payload != expected)
            qInfo().noquote() << "actual:  " << entries[0].payload << "\nexpected:" << expected;
        QCOMPARE(entries[0].payload, expected);
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<qint64>("subtotalShift");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("gratuity");
        QTest::addColumn<QList<ClosingPayment>>("paid");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("message");
        const QString s1 = QStringLiteral("s1");
        const QString stale = QStringLiteral("The bill has changed since it was priced. Open the payment again.");
        const QString figures = QStringLiteral("The bill's figures cannot be closed.");
        const QString short_ = QStringLiteral("The payments do not cover the bill.");
        const QString bad = QStringLiteral("A payment without a method or an amount cannot be recorded.");
        const QList<ClosingPayment> whole{pay("cash", 1000)};
        QTest::newRow("priced on other lines") << qint64(1) << qint64(0) << qint64(0) << whole << s1 << stale;
        QTest::newRow("discount above the subtotal")
            << qint64(0) << qint64(1001) << qint64(0) << whole << s1 << figures;
        QTest::newRow("negative discount") << qint64(0) << qint64(-1) << qint64(0) << whole << s1 << figures;
        QTest::newRow("negative gratuity") << qint64(0) << qint64(0) << qint64(-1) << whole << s1 << figures;
        QTest::newRow("a penny short") << qint64(0) << qint64(0) << qint64(0) << QList<ClosingPayment>{pay("cash", 999)}
                                       << s1 << short_;
        QTest::newRow("gratuity not covered") << qint64(0) << qint64(0) << qint64(100) << whole << s1 << short_;
        QTest::newRow("a payment of nothing") << qint64(0) << qint64(0) << qint64(0)
                                              << QList<ClosingPayment>{pay("cash", 0), pay("card", 1000)} << s1 << bad;
        QTest::newRow("a negative payment") << qint64(0) << qint64(0) << qint64(0)
                                            << QList<ClosingPayment>{pay("card", 1100), pay("cash", -100)} << s1 << bad;
        QTest::newRow("a payment without method")
            << qint64(0) << qint64(0) << qint64(0) << QList<ClosingPayment>{pay("", 1000)} << s1 << bad;
        QTest::newRow("no till session") << qint64(0) << qint64(0) << qint64(0) << whole << QString()
                                         << QStringLiteral("There is no open till session to close the bill in.");
    }
    void refusalsWriteNothing()
    {
        QFETCH(qint64, subtotalShift);
        QFETCH(qint64, discount);
        QFETCH(qint64, gratuity);
        QFETCH(QList<ClosingPayment>, paid);
        QFETCH(QString, session);
        QFETCH(QString, message);
        const QString id = billOf(1000);
        BillClosing closing = closingOf(id, discount, gratuity, paid, session);
        closing.subtotalMinor += subtotalShift;
        try {
            m_orders->close(closing).waitForFinished();
            QFAIL("the closing was not refused");
        } catch (const BillAlreadyClosed &) {
            QFAIL("refused as closed");
        } catch (const TillError &error) {
            QCOMPARE(error.message(), message);
        }
        const Order after = order(id);
        QCOMPARE(after.status, QStringLiteral("open"));
        QCOMPARE(after.totalMinor, 1000);
        QVERIFY(!after.closedAt && !after.sessionId);
        QCOMPARE(paymentRows(), 0);
        QCOMPARE(outbox().size(), size_t(0));
    }

    void missingAndVoidBillsAreRefused()
    {
        QVERIFY_THROWS_EXCEPTION(
            StoreError, m_orders->close(BillClosing{QStringLiteral("missing"), QStringLiteral("s1"), 0, 0, 0, {}})
                            .waitForFinished());
        const QString id = billOf(500);
        m_orders->voidOrder(id, QStringLiteral("Mistake")).waitForFinished();
        const size_t queued = outbox().size();
        QVERIFY_THROWS_EXCEPTION(TillError, m_orders->close(closingOf(id, 0, 0, {pay("cash", 500)})).waitForFinished());
        QCOMPARE(order(id).status, QStringLiteral("void"));
        QCOMPARE(paymentRows(), 0);
        QCOMPARE(outbox().size(), queued);
    }

    // A second tap, a late card answer or a closing replayed after the record was sent: the bill
    // keeps its one closing and its one record.
    void aSecondClosingIsRefusedAndWritesNothing()
    {
        const QString id = billOf(1200);
        // Two taps in flight at once: the store takes them one after the other.
        QFuture<Order> tap = m_orders->close(closingOf(id, 0, 0, {pay("cash", 1200)}));
        QFuture<Order> again = m_orders->close(closingOf(id, 0, 0, {pay("cash", 1200)}));
        const Order first = tap.result();
        QVERIFY_THROWS_EXCEPTION(BillAlreadyClosed, again.waitForFinished());
        const QString record = outbox().at(0).payload;
        m_clock->advanceMs(60000);

        QVERIFY_THROWS_EXCEPTION(BillAlreadyClosed,
                                 m_orders->close(closingOf(id, 0, 150, {pay("card", 1350)})).waitForFinished());
        QCOMPARE(outbox().size(), size_t(1));
        QCOMPARE(outbox().at(0).payload, record);
        QCOMPARE(payments(id), QStringList{"cash 1200"});
        QCOMPARE(order(id).closedAt, first.closedAt);

        // Once the record has been sent, nothing queues another one with other content.
        m_db->run([](Connection &c) { c.deleteAll(AppDatabase::outboxEntries()); }).waitForFinished();
        QVERIFY_THROWS_EXCEPTION(BillAlreadyClosed,
                                 m_orders->close(closingOf(id, 0, 0, {pay("cash", 1200)})).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(
            TillError, m_orders->settle(id, QStringLiteral("cash"), 300, QStringLiteral("s1")).waitForFinished());
        QCOMPARE(outbox().size(), size_t(0));
        QCOMPARE(payments(id), QStringList{"cash 1200"});
    }

    // Promotions, voucher or points may take the whole bill: it closes without a tender.
    void aBillOfNothingClosesWithoutATender()
    {
        const QString id = billOf(500);
        const Order closed = m_orders->close(closingOf(id, 500, 0, {})).result();
        QCOMPARE(closed.status, QStringLiteral("closed"));
        QCOMPARE(closed.totalMinor, 0);
        QCOMPARE(closed.taxMinor, 0);
        QCOMPARE(paymentRows(), 0);
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QVERIFY2(entries[0].payload.contains(QStringLiteral("\"total_minor\":0,")) &&
                     entries[0].payload.endsWith(QStringLiteral("\"payments\":[]}")),
                 qPrintable(entries[0].payload));
        // A gratuity on nothing still wants paying.
        const QString tipped = billOf(500);
        QVERIFY_THROWS_EXCEPTION(TillError, m_orders->close(closingOf(tipped, 500, 50, {})).waitForFinished());
    }

    void aParkedBillCanStillBePaid()
    {
        TableRepository tables(*m_db);
        const QString settled = billOf(800);
        tables.park(settled, 3).waitForFinished();
        m_orders->settle(settled, QStringLiteral("cash"), 800, QStringLiteral("s1")).waitForFinished();
        QCOMPARE(order(settled).status, QStringLiteral("closed"));

        const QString closed = billOf(900);
        tables.park(closed, 4).waitForFinished();
        QCOMPARE(order(closed).status, QStringLiteral("parked"));
        QCOMPARE(m_orders->close(closingOf(closed, 0, 0, {pay("card", 900)})).result().status,
                 QStringLiteral("closed"));
    }

    // Payments a bill already holds count towards it and travel in its one record.
    void earlierPaymentsCountAndTravel()
    {
        const QString id = billOf(1000);
        m_orders->settle(id, QStringLiteral("cash"), 400, QStringLiteral("s1")).waitForFinished();
        QVERIFY_THROWS_EXCEPTION(TillError, m_orders->close(closingOf(id, 0, 0, {pay("card", 500)})).waitForFinished());
        m_orders->close(closingOf(id, 0, 0, {pay("card", 600)})).waitForFinished();
        QCOMPARE(payments(id), (QStringList{"cash 400", "card 600"}));
        QVERIFY(outbox().at(0).payload.endsWith(QStringLiteral(
            "\"payments\":[{\"method\":\"cash\",\"amount_minor\":400},{\"method\":\"card\",\"amount_minor\":600}]}")));
    }

    // The outbox insert fails after the payments and the order row were written: all of it goes.
    void aFailedClosingLeavesNothingHalfWritten()
    {
        const QString id = billOf(1000);
        m_db->run([](Connection &c) {
                c.execute(QStringLiteral("CREATE TRIGGER refuse_outbox BEFORE INSERT ON outbox_entries "
                                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
            })
            .waitForFinished();
        QVERIFY_THROWS_EXCEPTION(
            StoreError,
            m_orders->close(closingOf(id, 100, 90, {pay("cash", 500), pay("card", 490)})).waitForFinished());
        const Order after = order(id);
        QCOMPARE(after.status, QStringLiteral("open"));
        QCOMPARE(after.discountMinor, 0);
        QCOMPARE(after.totalMinor, 1000);
        QVERIFY(!after.sessionId);
        QCOMPARE(paymentRows(), 0);

        // The same closing goes through once the store takes it.
        m_db->run([](Connection &c) { c.execute(QStringLiteral("DROP TRIGGER refuse_outbox")); }).waitForFinished();
        m_orders->close(closingOf(id, 100, 90, {pay("cash", 500), pay("card", 490)})).waitForFinished();
        QCOMPARE(payments(id), (QStringList{"cash 500", "card 490"}));
        QCOMPARE(outbox().size(), size_t(1));
    }

    // The X report counts closed bills at their charged figures. What was paid above a bill's
    // total and its gratuity counts as handed back; the gratuity stays in the drawer.
    void xReportAfterClosings()
    {
        SessionRepository sessions(*m_db);
        const QString session = sessions.current().result().id;

        // 1,000 less 100, gratuity 90: cash 2,000 handed over.
        const QString cashBill = billOf(1000);
        m_orders->close(closingOf(cashBill, 100, 90, {pay("cash", 2000)}, session)).waitForFinished();
        // 600 less a 150 voucher, gratuity 45, card for the lot.
        const QString cardBill = billOf(600);
        m_orders->close(closingOf(cardBill, 150, 45, {pay("card", 495)}, session)).waitForFinished();
        // Taken by points: no tender.
        const QString freeBill = billOf(300);
        m_orders->close(closingOf(freeBill, 300, 0, {}, session)).waitForFinished();
        // Split over cash and a gift card, no gratuity, 50 change.
        const QString split = billOf(700);
        m_orders->close(closingOf(split, 0, 0, {pay("giftcard", 400), pay("cash", 350)}, session)).waitForFinished();
        // Neither an open nor a voided bill counts.
        billOf(5000);
        const QString voided = billOf(4000);
        m_orders->voidOrder(voided, QStringLiteral("Mistake")).waitForFinished();

        const TillReport x = sessions.xReport().result();
        QCOMPARE(x.orderCount, 4);
        QCOMPARE(x.totalMinor, 900 + 450 + 0 + 700);
        QCOMPARE(x.discountMinor, 100 + 150 + 300 + 0);
        QCOMPARE(x.taxMinor, 150 + 75 + 0 + 117);
        QCOMPARE(x.byMethod.value(QStringLiteral("cash")), 2350);
        QCOMPARE(x.byMethod.value(QStringLiteral("card")), 495);
        QCOMPARE(x.byMethod.value(QStringLiteral("giftcard")), 400);
        QCOMPARE(x.gratuityMinor, 90 + 45);
        QCOMPARE(x.changeGivenMinor, 1010 + 50);
        // The cash bill and its gratuity, and the split's cash less its change.
        QCOMPARE(x.expectedCashMinor(), 900 + 90 + 300);
    }
};

QTEST_GUILESS_MAIN(TestBillClosing)
#include "tst_bill_closing.moc"
