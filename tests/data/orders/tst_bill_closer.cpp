/*
 * Drives TenderRepository and BillCloser against a real store opened by the fixture. Tenders are
 * added, given references, confirmed and removed one row at a time on an open bill. One closing
 * then turns them into the bill's payments, sets the closed figures, opens the till session it
 * closes in and queues one back-office record. Each slot starts from a fresh store in init and
 * ends it in cleanup. Helpers read back tender rows, payment rows and outbox entries as short
 * strings, so each check is one list compare; refused tenders and closings are shown to leave the
 * tables as they were.
 */
#include <QTest>

#include "core/json.h"
#include "data/orders/bill_closer.h"
#include "data/orders/order_records.h"
#include "data/orders/tender_repository.h"
#include "data/till/session_repository.h"
#include "fakes/await_task.h"
#include "support/order_store_fixture.h"

#include <functional>

namespace {

// One tender a data row asks to add; pending is passed as the add call's flag that stores the
// tender as pending instead of taken.
struct Taken
{
    TenderKind kind;
    qint64 amountMinor;
    std::optional<QString> reference;
    bool pending = false;
};

} // namespace

// Registered so QTest columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(QList<Taken>)
Q_DECLARE_METATYPE(QList<ClosingPayment>)
Q_DECLARE_METATYPE(TenderKind)

// A bill's tenders kept as they are taken, and the one closing that turns them into the bill's
// payments, over a real store file.
class TestBillCloser : public QObject, protected OrderStoreFixture
{
    Q_OBJECT

    std::unique_ptr<TenderRepository> m_tenders;
    std::unique_ptr<BillCloser> m_closer;

    // An open bill of one line at this price and 20 % VAT.
    QString billOf(qint64 priceMinor)
    {
        // result() and waitForFinished block, so the line and its subtotal are in the store before
        // any tender or closing reads them.
        const QString id = m_orders->openOrder().result();
        m_orders->addLine(id, product(1, QStringLiteral("Meal"), priceMinor, 20.0)).waitForFinished();
        return id;
    }
    QStringList stored(const QString &id)
    {
        QStringList out;
        // Each row becomes "kind amount reference state", with a dash for no reference, so row
        // order and state changes show in one compare.
        for (const Tender &t : m_tenders->tendersOf(id).result())
            out << QStringLiteral("%1 %2 %3 %4").arg(t.kind).arg(t.amountMinor).arg(t.reference.value_or("-"), t.state);
        return out;
    }
    QStringList payments(const QString &id)
    {
        QStringList out;
        for (const Payment &p : m_db->run([id](Connection &c) { return OrderRepository::paymentsIn(c, id); }).result())
            out << p.method + QLatin1Char(' ') + QString::number(p.amountMinor);
        return out;
    }
    // The session id is left empty and the subtotal is read back from the store; unstored are
    // payments that never became tender rows, and the data rows show them listed after the stored
    // ones.
    BillSale saleOf(const QString &id, qint64 discountMinor = 0, qint64 gratuityMinor = 0,
                    QList<ClosingPayment> unstored = {})
    {
        BillSale sale;
        sale.closing = BillClosing{id, QString(), order(id).subtotalMinor, discountMinor, gratuityMinor,
                                   std::move(unstored)};
        return sale;
    }
    qint64 rows(const TableDesc &table)
    {
        return m_db->run([&table](Connection &c) { return c.count(table); }).result();
    }
    // Runs the closing and gives the failure's text, or empty.
    QString refusalOf(const BillSale &sale)
    {
        // Returns any std::exception's what(), so a data row can compare the exact wording of each
        // refusal; empty means the closing went through.
        try {
            m_closer->closeInStore(sale).waitForFinished();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

private slots:
    // The closer is given the fixture's clock; the receipt test expects a fixed closing time from
    // it.
    void init()
    {
        openStore();
        m_tenders = std::make_unique<TenderRepository>(*m_db);
        m_closer = std::make_unique<BillCloser>(*m_db, m_clock.get());
    }
    void cleanup()
    {
        // The closer and tender repository were built over *m_db, so they are released before the
        // store is closed.
        m_closer.reset();
        m_tenders.reset();
        closeStore();
    }

    // Each tender is its own row, in the order taken, until the closing.
    void tendersAreKeptAsTaken()
    {
        const QString id = billOf(1250);
        m_tenders->add(id, TenderKind::cash, 500).waitForFinished();
        const Tender gift = m_tenders->add(id, TenderKind::giftCard, 300, QStringLiteral("GIFT-2500")).result();
        // The fifth argument true stores the card as pending, the state it keeps until confirmed.
        const Tender card = m_tenders->add(id, TenderKind::card, 450, std::nullopt, true).result();
        QCOMPARE(gift.state, TenderRepository::takenState);
        QVERIFY(TenderRepository::isPending(card));
        QCOMPARE(stored(id), (QStringList{"cash 500 - taken", "giftCard 300 GIFT-2500 taken", "card 450 - pending"}));

        // Confirming the pending card turns its state to taken; removing the gift card leaves cash
        // and card in the order they were taken.
        m_tenders->setReference(card.id, QStringLiteral("pi_1")).waitForFinished();
        m_tenders->confirm(card.id).waitForFinished();
        m_tenders->remove(gift.id).waitForFinished();
        // A second remove of the same id throws nothing and changes nothing.
        m_tenders->remove(gift.id).waitForFinished(); // gone already: nothing to do
        QCOMPARE(stored(id), (QStringList{"cash 500 - taken", "card 450 pi_1 taken"}));
        // The bill itself is untouched: no payment, still open.
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QCOMPARE(payments(id), QStringList{});

        // What the payment screen shows of them.
        const auto entries = m_tenders->tendersOf(id).result();
        // entries[1] is now the card, since the gift card is gone: the screen's entry shows
        // terminal as its reference, not the stored pi_1.
        QCOMPARE(TenderRepository::entryOf(entries[1])->reference(), std::optional<QString>(QStringLiteral("terminal")));
        QCOMPARE(TenderRepository::entryOf(entries[0])->kind(), TenderKind::cash);
        QVERIFY(!TenderRepository::entryOf(entries[0])->reference());
    }

    // The change a split bill's payer was handed back is kept with their tender: what the bill
    // has taken counts what they kept, while the payment and the record for the back office keep
    // what was tendered, as for a bill closed on the page that took them.
    void aPayersChangeIsKeptWithTheTender()
    {
        const QString id = billOf(1100);
        // Cash 1000 with 450 handed back: the row keeps 1000 and the change, and the bill has
        // taken 1000 - 450 = 550, as takenMinor and takenByOrderIn both report.
        const Tender first = m_tenders->add(id, TenderKind::cash, 1000, std::nullopt, false, 450).result();
        QCOMPARE(first.changeMinor, std::optional<qint64>(450));
        QCOMPARE(TenderRepository::entryOf(first)->changeMinor(), std::optional<qint64>(450));
        QCOMPARE(TenderRepository::takenMinor(m_tenders->tendersOf(id).result()), 550);
        QCOMPARE(m_db->run([](Connection &c) { return TenderRepository::takenByOrderIn(c); }).result().value(id), 550);
        // A change below 0, or one that keeps nothing of the tender, is refused.
        for (const qint64 change : {qint64(-1), qint64(1000), qint64(1200)})
            QVERIFY_THROWS_EXCEPTION(
                TillError, m_tenders->add(id, TenderKind::cash, 1000, std::nullopt, false, change).waitForFinished());

        // The refused changes added no rows: -1 is below 0, 1000 keeps nothing of 1000 and 1200
        // keeps less. So this 550 brings the taken amount to 550 + 550 = 1100, the whole bill.
        const Tender second = m_tenders->add(id, TenderKind::cash, 550).result();
        QCOMPARE(second.changeMinor, std::optional<qint64>());
        QCOMPARE(TenderRepository::entryOf(second)->changeMinor(), std::optional<qint64>());
        QCOMPARE(TenderRepository::takenMinor(m_tenders->tendersOf(id).result()), 1100);

        // Due is 1100, covered by what was taken, while the payments and the record carry the
        // tendered 1000 and 550.
        const ClosedBill closed = m_closer->closeInStore(saleOf(id)).result();
        QCOMPARE(payments(id), (QStringList{"cash 1000", "cash 550"}));
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        const std::optional<Json> record = parseJson(entries[0].payload.toUtf8());
        QVERIFY(record);
        QStringList sent;
        for (const Json &p : (*record)["payments"])
            sent << QString::fromStdString(p["method"].get<std::string>()) + QLatin1Char(' ')
                    + QString::number(p["amount_minor"].get<qint64>());
        QCOMPARE(sent, (QStringList{"cash 1000", "cash 550"}));
        // The receipt still shows the 450 handed back, though the payment holds 1000.
        QCOMPARE(BillCloser::receiptFor(closed, saleOf(id)).changeMinor(), std::optional<qint64>(450));
    }

    void refusedTenders_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<TenderKind>("kind");
        QTest::addColumn<qint64>("amount");
        QTest::newRow("closed bill") << "closed" << TenderKind::cash << qint64(500);
        QTest::newRow("void bill") << "void" << TenderKind::cash << qint64(500);
        QTest::newRow("missing bill") << "missing" << TenderKind::cash << qint64(500);
        QTest::newRow("no amount") << "open" << TenderKind::cash << qint64(0);
        QTest::newRow("negative amount") << "open" << TenderKind::giftCard << qint64(-5);
        QTest::newRow("a voucher is no money") << "open" << TenderKind::voucher << qint64(500);
        QTest::newRow("points are no money") << "open" << TenderKind::points << qint64(500);
    }
    void refusedTenders()
    {
        QFETCH(QString, bill);
        QFETCH(TenderKind, kind);
        QFETCH(qint64, amount);
        QString id = billOf(1250);
        // Each row puts the bill in the state it names before the add: closed through the closer
        // with a whole 1250 cash payment given as unstored, voided, or replaced by an id with no
        // order.
        if (bill == QLatin1String("closed"))
            m_closer->closeInStore(saleOf(id, 0, 0, {{QStringLiteral("cash"), 1250}})).waitForFinished();
        else if (bill == QLatin1String("void"))
            m_orders->voidOrder(id, QStringLiteral("Other")).waitForFinished();
        else if (bill == QLatin1String("missing"))
            id = QStringLiteral("no-such-bill");
        QVERIFY_THROWS_EXCEPTION(std::exception, m_tenders->add(id, kind, amount).waitForFinished());
        // Whatever the refusal, no tender row was written; in the closed case this also shows the
        // unstored payment left no tender behind.
        QCOMPARE(rows(AppDatabase::tenders()), 0);
        // A tender no longer kept cannot be confirmed or given an intent.
        QVERIFY_THROWS_EXCEPTION(TillError, m_tenders->confirm(QStringLiteral("gone")).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(TillError,
                                 m_tenders->setReference(QStringLiteral("gone"), QStringLiteral("pi_9")).waitForFinished());
    }

    // The tenders and reductions of a bill of 12.50 at 20 % VAT, against what the store and the
    // record for the back office hold once it is closed.
    void storedTendersBecomeThePayments_data()
    {
        QTest::addColumn<QList<Taken>>("taken");
        QTest::addColumn<QList<ClosingPayment>>("unstored");
        QTest::addColumn<QStringList>("captured"); // pending ones the screen saw captured
        QTest::addColumn<qint64>("discount");      // every reduction off the goods
        QTest::addColumn<qint64>("gratuity");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("tax");
        // The 1250 includes 20 % VAT, so tax is 1250 × 20 / 120 = 208.33, kept as 208; a giftCard
        // tender is recorded with the method giftcard.
        QTest::newRow("cash then gift card")
            << QList<Taken>{{TenderKind::cash, 500, {}}, {TenderKind::giftCard, 750, QStringLiteral("GIFT-2500")}}
            << QList<ClosingPayment>{} << QStringList{} << qint64(0) << qint64(0)
            << QStringList{"cash 500", "giftcard 750"} << qint64(1250) << qint64(208);
        // manualCard is recorded as card; the three tenders sum to exactly 1250.
        QTest::newRow("card, manual card and deposit")
            << QList<Taken>{{TenderKind::card, 400, QStringLiteral("pi_1")},
                            {TenderKind::manualCard, 350, QStringLiteral("pi_2")},
                            {TenderKind::deposit, 500, QStringLiteral("DEP-1001")}}
            << QList<ClosingPayment>{} << QStringList{} << qint64(0) << qint64(0)
            << QStringList{"card 400", "card 350", "deposit 500"} << qint64(1250) << qint64(208);
        // 2000 against 1250 is accepted and recorded as tendered, with the 750 change not taken
        // off the payment.
        QTest::newRow("cash above due, change kept")
            << QList<Taken>{{TenderKind::cash, 2000, {}}} << QList<ClosingPayment>{} << QStringList{} << qint64(0)
            << qint64(0) << QStringList{"cash 2000"} << qint64(1250) << qint64(208);
        // The unstored cash 750 is listed after the stored cash 500.
        QTest::newRow("a tender the screen could not keep comes last")
            << QList<Taken>{{TenderKind::cash, 500, {}}} << QList<ClosingPayment>{{"cash", 750}} << QStringList{}
            << qint64(0) << qint64(0) << QStringList{"cash 500", "cash 750"} << qint64(1250) << qint64(208);
        // The card stays pending in the store; listing card under captured puts its id in
        // capturedTenderIds, which lets the closing through where refusedClosingKeepsTheTenders
        // refuses an unconfirmed card.
        QTest::newRow("a capture the store still holds as pending")
            << QList<Taken>{{TenderKind::cash, 250, {}}, {TenderKind::card, 1000, QStringLiteral("pi_3"), true}}
            << QList<ClosingPayment>{} << QStringList{"card"} << qint64(0) << qint64(0)
            << QStringList{"cash 250", "card 1000"} << qint64(1250) << qint64(208);
        // Total 1250 - 300 = 950, tax 950 / 6 = 158.33, kept as 158.
        QTest::newRow("discount and voucher off the goods")
            << QList<Taken>{{TenderKind::cash, 950, {}}} << QList<ClosingPayment>{} << QStringList{} << qint64(300)
            << qint64(0) << QStringList{"cash 950"} << qint64(950) << qint64(158);
        // The gratuity stays out of the total and its tax, yet the payment covers it: 1250 + 125 =
        // 1375.
        QTest::newRow("gratuity above the total")
            << QList<Taken>{{TenderKind::card, 1375, QStringLiteral("pi_4")}} << QList<ClosingPayment>{}
            << QStringList{} << qint64(0) << qint64(125) << QStringList{"card 1375"} << qint64(1250) << qint64(208);
        // Total 1250 - 250 = 1000, tax 166.67, kept as 167; with the 100 gratuity, due is 1100 =
        // 600 + 500.
        QTest::newRow("reductions, gratuity and two tenders")
            << QList<Taken>{{TenderKind::giftCard, 600, QStringLiteral("GIFT-2500")}, {TenderKind::cash, 500, {}}}
            << QList<ClosingPayment>{} << QStringList{} << qint64(250) << qint64(100)
            << QStringList{"giftcard 600", "cash 500"} << qint64(1000) << qint64(167);
        // A discount of the whole subtotal leaves total and tax at 0, and the bill closes with no
        // payment.
        QTest::newRow("the whole bill taken off")
            << QList<Taken>{} << QList<ClosingPayment>{} << QStringList{} << qint64(1250) << qint64(0)
            << QStringList{} << qint64(0) << qint64(0);
    }
    void storedTendersBecomeThePayments()
    {
        QFETCH(QList<Taken>, taken);
        QFETCH(QList<ClosingPayment>, unstored);
        QFETCH(QStringList, captured);
        QFETCH(qint64, discount);
        QFETCH(qint64, gratuity);
        QFETCH(QStringList, expected);
        QFETCH(qint64, total);
        QFETCH(qint64, tax);
        const QString id = billOf(1250);
        BillSale sale = saleOf(id, discount, gratuity);
        for (const Taken &t : taken) {
            const Tender row = m_tenders->add(id, t.kind, t.amountMinor, t.reference, t.pending).result();
            // captured holds kinds, not ids: each added tender whose kind is listed is passed to
            // the closing as captured.
            if (captured.contains(row.kind))
                sale.capturedTenderIds << row.id;
        }
        sale.closing.payments = unstored;

        const ClosedBill closed = m_closer->closeInStore(sale).result();
        QCOMPARE(closed.order.status, QStringLiteral("closed"));
        QCOMPARE(payments(id), expected);
        // Closing empties the bill's tender rows once their payments are written.
        QCOMPARE(stored(id), QStringList{}); // the payments hold them now
        const Order kept = order(id);
        QCOMPARE(kept.subtotalMinor, qint64(1250));
        QCOMPARE(kept.discountMinor, discount);
        QCOMPARE(kept.totalMinor, total);
        QCOMPARE(kept.taxMinor, tax);
        QCOMPARE(kept.gratuityMinor, gratuity);
        // Closed in the open till session, which the closing opened.
        const auto sessions = m_db->run([](Connection &c) {
                                      return c.select<TillSession>({&AppDatabase::tillSessions(), {}, {}, {}});
                                  }).result();
        // saleOf left the session empty, yet exactly one till session exists afterwards, and the
        // closed order points to it.
        QCOMPARE(sessions.size(), size_t(1));
        QCOMPARE(closed.order.sessionId, std::optional<QString>(sessions[0].id));
        // One record, carrying the stored figures and every payment.
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        // The payload equals orderRecord built from the closed order, lines and payments, so the
        // record is made from what the closing wrote.
        QCOMPARE(entries[0].payload,
                 order_records::orderRecord(closed.order, closed.lines, closed.payments));
        const std::optional<Json> record = parseJson(entries[0].payload.toUtf8());
        QVERIFY(record);
        QCOMPARE((*record)["subtotal_minor"].get<qint64>(), qint64(1250));
        QCOMPARE((*record)["discount_minor"].get<qint64>(), discount);
        QCOMPARE((*record)["total_minor"].get<qint64>(), total);
        QCOMPARE((*record)["tax_minor"].get<qint64>(), tax);
        QCOMPARE((*record)["session_id"].get<std::string>(), sessions[0].id.toStdString());
        QStringList sent;
        for (const Json &p : (*record)["payments"])
            sent << QString::fromStdString(p["method"].get<std::string>()) + QLatin1Char(' ')
                    + QString::number(p["amount_minor"].get<qint64>());
        QCOMPARE(sent, expected);
    }

    // The closing is refused, and nothing of it written, while a card payment's outcome is
    // unknown, when the tenders fall short, and for a bill closed already.
    void refusedClosingKeepsTheTenders_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("unconfirmed card") << "pending" << UnconfirmedCardError().message();
        QTest::newRow("short") << "short" << QStringLiteral("The payments do not cover the bill.");
        QTest::newRow("closed already") << "closed" << BillAlreadyClosed().message();
    }
    void refusedClosingKeepsTheTenders()
    {
        QFETCH(QString, what);
        QFETCH(QString, refusal);
        const QString id = billOf(1250);
        // The short case pays cash 1000 of 1250, and the pending case pays cash 250 plus a pending
        // card 1000 that would cover the bill. The closed case's cash 250 would fall short, yet
        // its refusal is BillAlreadyClosed, so the closed check comes before the cover check.
        m_tenders->add(id, TenderKind::cash, what == QLatin1String("short") ? 1000 : 250).waitForFinished();
        if (what == QLatin1String("pending"))
            m_tenders->add(id, TenderKind::card, 1000, QStringLiteral("pi_1"), true).waitForFinished();
        if (what == QLatin1String("closed")) {
            // The status is set to closed straight in the store, without a closing, so no payment,
            // record or session exists for it.
            m_db->run([id](Connection &c) {
                    OrdersCompanion closed;
                    closed.status = QStringLiteral("closed");
                    c.update(closed, OrderRepository::byOrder(id));
                })
                .waitForFinished();
        }
        const QStringList before = stored(id);
        QCOMPARE(refusalOf(saleOf(id)), refusal);
        QCOMPARE(stored(id), before);
        QCOMPARE(payments(id), QStringList{});
        // A refusal queues no record and opens no till session.
        QCOMPARE(outbox().size(), size_t(0));
        QCOMPARE(rows(AppDatabase::tillSessions()), 0);
        if (what != QLatin1String("closed"))
            QCOMPARE(order(id).status, QStringLiteral("open"));
    }

    // The receipt is built from what the store holds after the closing: every payment of the
    // order (one stored before the page's tenders included), the closed figures, the sale's
    // voucher, gratuity, customer and clerk.
    void receiptIsTheStoredSale()
    {
        // Bill 1070 gets a cash 200 payment written straight into the payments table and a 677
        // gift card tender. With a 300 reduction and a 107 gratuity, due is 770 + 107 = 877 = 200
        // + 677.
        const QString id = billOf(1070);
        m_db->run([id](Connection &c) {
                c.insert(PaymentsCompanion::insert(QStringLiteral("p0"), id, QStringLiteral("cash"), 200));
            })
            .waitForFinished();
        m_tenders->add(id, TenderKind::giftCard, 677, QStringLiteral("GIFT-2500")).waitForFinished();
        BillSale sale = saleOf(id, 300, 107);
        sale.voucherCode = QStringLiteral("WELCOME3");
        sale.voucherMinor = 300;
        sale.clerkName = QStringLiteral("Demo Manager");
        sale.customer = LoyaltyCustomer::fromJson(Json{{"id", "loy_sam"}, {"name", "Sam Taylor"}});
        const ClosedBill closed = awaitClose(sale);

        const ReceiptSummary &s = closed.receipt.order;
        QCOMPARE(s.id, id);
        // The receipt total includes the gratuity; the 300 reduction equals the sale's voucher, so
        // it shows as voucher, with 0 as discount.
        QCOMPARE(s.totalMinor, 770 + 107);
        QCOMPARE(s.discountMinor, 0);
        QCOMPARE(s.voucherMinor, 300);
        QCOMPARE(s.voucherCode, std::optional<QString>(QStringLiteral("WELCOME3")));
        QCOMPARE(s.serviceMinor, 107);
        QCOMPARE(s.taxMinor, std::optional<qint64>(closed.order.taxMinor));
        QCOMPARE(s.customerName, std::optional<QString>(QStringLiteral("Sam Taylor")));
        QCOMPARE(s.clerkName, std::optional<QString>(QStringLiteral("Demo Manager")));
        QCOMPARE(s.closedAt, QDateTime(QDate(2024, 5, 3), QTime(14, 7, 22)));
        // No back office: no points moved.
        QCOMPARE(s.pointsEarned, 0);
        QVERIFY(!s.pointsBalance);
        QCOMPARE(closed.receipt.lines.size(), 1);
        QStringList tenders;
        for (const ReceiptTender &t : closed.receipt.payments)
            tenders << t.method + QLatin1Char(' ') + QString::number(t.amountMinor);
        // The earlier stored payment comes first, then the gift card tender under the method
        // giftcard.
        QCOMPARE(tenders, (QStringList{"cash 200", "giftcard 677"}));
    }

private:
    ClosedBill awaitClose(const BillSale &sale)
    {
        // Goes through close, not closeInStore as the other slots do, and waits on it with
        // awaitTask.
        return awaitTask(m_closer->close(sale, nullptr));
    }
};

QTEST_GUILESS_MAIN(TestBillCloser)
#include "tst_bill_closer.moc"
