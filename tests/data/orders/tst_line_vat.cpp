#include "fakes/await_task.h"
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "data/orders/bill_closer.h"
#include "data/orders/table_repository.h"
#include "data/till/session_repository.h"
#include "printing/receipt_document.h"
#include "support/order_store_fixture.h"

// The VAT of bills with 20 % and 0 % goods whose reductions lie on some lines and not others,
// against figures worked by hand: as the recalculation stores it, as the closing records it for
// the back office and the X report, as a split shares it and as the receipt's analysis prints it.
namespace {

// One product put on the bill: its line's own discount and what a promotion takes off it.
struct Item
{
    QString name;
    qint64 plu = 0;
    qint64 priceMinor = 0;
    int quantity = 1;
    double taxPercentage = 0;
    qint64 lineDiscountMinor = 0;
    qint64 offerMinor = 0;
};
using Items = QList<Item>;

Item paleAle(qint64 lineDiscount = 0, qint64 offer = 0)
{
    return Item{QStringLiteral("Pale Ale"), 1, 560, 1, 20.0, lineDiscount, offer};
}

Item flatWhites()
{
    return Item{QStringLiteral("Flat White"), 2, 330, 2, 20.0, 0, 0};
}

Item croissant()
{
    return Item{QStringLiteral("Croissant"), 3, 250, 1, 0.0, 0, 0};
}

} // namespace

Q_DECLARE_METATYPE(Items)

class TestLineVat : public QObject, protected OrderStoreFixture
{
    Q_OBJECT

    QTemporaryDir m_pdfDir;

    struct Bill
    {
        QString id;
        QHash<QString, qint64> offers; // by line id
        qint64 offersMinor = 0;
    };

    // The bill of the row: its items, "Any 2 coffees" for 6.00 when asked, the order's and the
    // customer's discounts.
    Bill billOfRow()
    {
        QFETCH(Items, items);
        QFETCH(bool, coffeeDeal);
        QFETCH(qint64, orderDiscount);
        QFETCH(qint64, customerPercent);
        if (coffeeDeal)
            addDeal(1, 2, 600, {2});
        Bill bill;
        bill.id = m_orders->openOrder().result();
        for (const Item &item : items) {
            for (int n = 0; n < item.quantity; ++n)
                m_orders->addLine(bill.id, product(item.plu, item.name, item.priceMinor, item.taxPercentage))
                    .waitForFinished();
            const std::vector<OrderLine> now = lines(bill.id);
            const auto line = std::find_if(now.begin(), now.end(), [&](const OrderLine &l) { return l.pluId == item.plu; });
            if (item.lineDiscountMinor > 0)
                m_orders->setLineDiscount(bill.id, line->id, item.lineDiscountMinor).waitForFinished();
            if (item.offerMinor > 0) {
                bill.offers.insert(line->id, item.offerMinor);
                bill.offersMinor += item.offerMinor;
            }
        }
        if (orderDiscount > 0)
            m_orders->applyDiscount(bill.id, orderDiscount).waitForFinished();
        if (customerPercent > 0)
            m_orders
                ->attachCustomer(bill.id, QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("percent"),
                                 customerPercent)
                .waitForFinished();
        return bill;
    }

    QString pdfText(const QByteArray &pdf)
    {
        const QString path = m_pdfDir.filePath(QStringLiteral("receipt.pdf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return QString();
        file.close();
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!process.waitForFinished(20000))
            return QStringLiteral("<timed out>");
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The analysis rows as "rate net VAT".
    static QStringList analysisRows(const QString &text)
    {
        QStringList rows;
        const QRegularExpression row(QStringLiteral("^\\s*(\\d+%)\\s+(£\\S+)\\s+(£\\S+)\\s*$"),
                                     QRegularExpression::MultilineOption);
        for (auto it = row.globalMatch(text.mid(text.indexOf(QStringLiteral("VAT ANALYSIS")))); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            rows << match.captured(1) + QLatin1Char(' ') + match.captured(2) + QLatin1Char(' ') + match.captured(3);
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pdfDir.isValid());
        const QString fonts = QFileInfo(QFINDTESTDATA("../../../assets/fonts/OpenSans-Regular.ttf")).absolutePath();
        QVERIFY(!fonts.isEmpty());
        ReceiptFonts::setAssetRoot(fonts);
        ReceiptFonts::resetCache();
    }
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // Pale Ale 5.60 at 20 %, Croissant 2.50 at 0 %, two Flat Whites at 3.30 at 20 %.
    // stored: the VAT the recalculation keeps (no promotions, no till reductions);
    // closed: with the promotions and the till's own reductions (voucher, points, an order
    // promotion: till) taken off; split: the VAT two shares of the bill hold together (the
    // promotions off, the till's reductions not yet there) and the 0 % part of their share lines.
    void bills_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<bool>("coffeeDeal");
        QTest::addColumn<qint64>("orderDiscount");
        QTest::addColumn<qint64>("customerPercent");
        QTest::addColumn<qint64>("till");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("closed");
        QTest::addColumn<QStringList>("analysis");
        QTest::addColumn<qint64>("split");
        QTest::addColumn<qint64>("splitZeroRated");

        // 20 % off the ale: 4.48 holds 0.7467 (shared by value it would be 0.80). Stored without
        // the promotion: 5.60 holds 0.9333. Split 3.49 each: 0 % part 3.49 x 250 / 698 = 1.25.
        QTest::newRow("promotion on a line")
            << Items{paleAle(0, 112), croissant()} << false << qint64(0) << qint64(0) << qint64(0) << qint64(93)
            << qint64(75) << QStringList{"20% £3.73 £0.75"} << qint64(75) << qint64(250);
        // The coffees' 6.00 holds 1.00 (shared by value it would be 1.03). Split 4.25 each: 1.25 at 0 %.
        QTest::newRow("deal on its lines")
            << Items{flatWhites(), croissant()} << true << qint64(0) << qint64(0) << qint64(0) << qint64(100)
            << qint64(100) << QStringList{"20% £5.00 £1.00"} << qint64(100) << qint64(250);
        QTest::newRow("line discount on its line")
            << Items{paleAle(112), croissant()} << false << qint64(0) << qint64(0) << qint64(0) << qint64(75)
            << qint64(75) << QStringList{"20% £3.73 £0.75"} << qint64(75) << qint64(250);
        // 7.10 shared by gross: the ale's 4.9086 holds 0.8181. Split 3.55 each: 0 % part 1.09 twice.
        QTest::newRow("order discount over the whole bill")
            << Items{paleAle(), croissant()} << false << qint64(100) << qint64(0) << qint64(0) << qint64(82)
            << qint64(82) << QStringList{"20% £4.09 £0.82"} << qint64(82) << qint64(218);
        // 10 % of 8.10 is 0.81: the ale's 5.04 holds 0.84. Split 3.65 and 3.64: 1.12 twice at 0 %.
        QTest::newRow("customer discount over the whole bill")
            << Items{paleAle(), croissant()} << false << qint64(0) << qint64(10) << qint64(0) << qint64(84)
            << qint64(84) << QStringList{"20% £4.20 £0.84"} << qint64(84) << qint64(224);
        // A voucher, points or an order promotion of 1.00 at the till: as the order discount.
        QTest::newRow("till reductions over the whole bill")
            << Items{paleAle(), croissant()} << false << qint64(0) << qint64(0) << qint64(100) << qint64(93)
            << qint64(82) << QStringList{"20% £4.09 £0.82"} << qint64(93) << qint64(250);
        // Subtotal 14.70. Stored: deal 0.60 and line 0.50 on their lines, order 1.00 and customer
        // 1.47 shared by what is left (5.10, 6.00, 2.50 of 13.60): 11.13 charged, the ale's
        // 4.17375 holds 0.6956 and the coffees' 4.9103 hold 0.8184. Closed: the ale's promotion
        // 0.56 off it too and 0.60 at the till: 9.97 by 4.54, 6.00, 2.50 of 13.04: 3.4711 holds
        // 0.5785, 4.5874 holds 0.7646; 8.06 at 20 %. Split: 10.57 of it, 3.6800 holds 0.6133 and
        // 4.8635 holds 0.8106; shares 5.29 and 5.28, 0 % part 1.01 each.
        QTest::newRow("every kind together")
            << Items{paleAle(50, 56), flatWhites(), croissant()} << true << qint64(100) << qint64(10) << qint64(60)
            << qint64(152) << qint64(134) << QStringList{"20% £6.72 £1.34"} << qint64(142) << qint64(202);
    }

    void bills()
    {
        QFETCH(qint64, till);
        const Bill bill = billOfRow();
        const Order stored = order(bill.id);
        QTEST(stored.taxMinor, "stored");

        // The closing: the record and the outbox entry carry it, the receipt prints it by rate.
        BillSale sale;
        sale.closing.orderId = bill.id;
        SessionRepository sessions(*m_db);
        sale.closing.sessionId = sessions.current().result().id;
        sale.closing.subtotalMinor = stored.subtotalMinor;
        sale.closing.discountMinor = stored.discountMinor + bill.offersMinor + till;
        sale.lineOffersMinor = bill.offers;
        sale.closing.payments = {ClosingPayment{QStringLiteral("card"), sale.closing.totalMinor()}};
        BillCloser closer(*m_db, m_clock.get());
        ClosedBill closed = closer.closeInStore(sale).result();
        QTEST(closed.order.taxMinor, "closed");
        const auto entries = outbox();
        QCOMPARE(entries.size(), size_t(1));
        QVERIFY2(entries[0].payload.contains(QStringLiteral("\"tax_minor\":%1,").arg(closed.order.taxMinor)),
                 qPrintable(entries[0].payload));

        // The X report adds up what the records carry.
        QCOMPARE(sessions.xReport().result().taxMinor, closed.order.taxMinor);

        closed.receipt = BillCloser::receiptFor(closed, sale);
        const QString text =
            pdfText(awaitTask(buildReceiptPdf(closed.receipt, QStringLiteral("Tiloma"), Branding::defaults())));
        QVERIFY2(text.contains(QStringLiteral("VAT ANALYSIS")), qPrintable(text));
        QTEST(analysisRows(text), "analysis");
    }

    void splits_data() { bills_data(); }
    void splits()
    {
        const Bill bill = billOfRow();
        const Order parent = order(bill.id);
        const QStringList shares = m_db
                                       ->transaction([&](Connection &c) {
                                           return TableRepository::splitEvenlyIn(c, bill.id, 2, bill.offersMinor,
                                                                                 bill.offers);
                                       })
                                       .result();
        QCOMPARE(shares.size(), 2);
        qint64 vat = 0;
        qint64 charged = 0;
        qint64 zeroRated = 0;
        for (const QString &id : shares) {
            const Order share = order(id);
            vat += share.taxMinor;
            charged += share.totalMinor;
            for (const OrderLine &line : lines(id)) {
                if (line.taxPercentage == 0.0)
                    zeroRated += lineGrossMinor(line);
            }
        }
        QCOMPARE(charged, parent.totalMinor - bill.offersMinor);
        QTEST(vat, "split");
        QTEST(zeroRated, "splitZeroRated");
    }
};

QTEST_MAIN(TestLineVat)
#include "tst_line_vat.moc"
