/*
 * Tests the sale screen's controller and the bill pricing it uses. Rule slots build orders, lines,
 * promotions and deals by hand and check how BillPricing layers the stored discount, promotions,
 * deals and the payment page's reductions, each capped by what is left. They also check how
 * savings are named and how chips, basket rows and typed entries read. Live slots run a
 * SaleController on a signed-in till harness, write through the grid, actions and repositories,
 * and wait for its live query. They check that refused writes surface as messages and that updates
 * reuse earlier rows and chip amounts for unchanged lines and bills. Each slot starts from a fresh
 * harness built in init.
 */
#include "sale_test_support.h"
#include "support/sqlite_write_lock.h"

#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/pricing/bill_pricing.h"
#include "data/pricing/mix_match_engine.h"
#include "ui/context/session_scope.h"
#include "ui/sale/sale_controller.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace sale_test;

namespace {

// The line id comes from the PLU alone, so two lines of one PLU built here share an id. Names read
// "Item <plu>", which basketTexts expects as the row title.
OrderLine lineOf(qint64 plu, double quantity, qint64 unitMinor, qint64 discountMinor = 0,
                 std::optional<QString> notes = std::nullopt)
{
    OrderLine line;
    line.id = QStringLiteral("line-%1").arg(plu);
    line.pluId = plu;
    line.name = QStringLiteral("Item %1").arg(plu);
    line.quantity = quantity;
    line.unitPriceMinor = unitMinor;
    line.lineDiscountMinor = discountMinor;
    line.notes = std::move(notes);
    return line;
}

// The total is subtotal less discount with no floor, so a discount larger than the subtotal stores
// a negative total. billPricing's last row relies on the pricing to cap it.
Order orderOf(const QString &id, qint64 subtotal, qint64 discount, std::optional<qint64> table = std::nullopt)
{
    Order order;
    order.id = id;
    order.status = QStringLiteral("open");
    order.subtotalMinor = subtotal;
    order.discountMinor = discount;
    order.totalMinor = subtotal - discount;
    order.tableNumber = table;
    return order;
}

// Only the discount type and value vary. The id and name are fixed, so messages about the customer
// read the same in every call.
TillCustomer customer(const char *type, qint64 value)
{
    TillCustomer c;
    c.id = QStringLiteral("cus_alex");
    c.name = QStringLiteral("Alex Green");
    c.discountType = QString::fromLatin1(type);
    c.discountValue = value;
    return c;
}

} // namespace

namespace QTest {
// QCOMPARE on lists of NamedSaving prints each element through this when they differ. QTest frees
// the text with delete[], hence qstrdup.
template<> char *toString(const NamedSaving &saving)
{
    return qstrdup(QStringLiteral("%1 %2%3").arg(saving.label).arg(saving.amountMinor).arg(saving.voucher ? " (voucher)" : "")
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Registers the error kind so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(StoreError::Kind)

class TestSaleController : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;

    AppContext &context() { return *m_till->context; }
    OrderRepository &orders() { return context().orderRepository(); }

    // Reads the stored order straight from the database, bypassing the controller, so assertions
    // see what was written rather than what the screen shows.
    Order order(const QString &id)
    {
        return result(context().database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
    }
    std::vector<OrderLine> lines(const QString &id)
    {
        return result(context().database().run([id](Connection &c) { return OrderRepository::linesIn(c, id); }));
    }
    void putProducts(const std::vector<Product> &products) { sale_test::putProducts(context(), products); }
    // Loads the office's promotions into the session scope.
    void loadPromotions(const Json &promotions) { QVERIFY(sale_test::loadPromotions(*m_till, promotions)); }
    // A controller on a fresh order over the given catalogue, once it shows that order.
    std::unique_ptr<SaleController> saleOn(const QString &orderId)
    {
        auto sale = std::make_unique<SaleController>();
        sale->setAppContext(&context());
        sale->setOrderId(orderId);
        // Waits up to 15 seconds for both the order's first load and the catalogue. On a timeout
        // it returns null, so the caller's QVERIFY fails.
        if (!QTest::qWaitFor([&] { return sale->isLoaded() && context().catalogueStore().productsLoaded(); }, 15000))
            return nullptr;
        return sale;
    }
    QString newOrder() { return result(orders().openOrder()); }
    static Product coffee(qint64 priceMinor) { return productOf({1001, "Flat White", QStringLiteral("Hot Drinks"), 1}, priceMinor); }
    // A catalogue of one coffee and a screen on a fresh order.
    std::unique_ptr<SaleController> coffeeSale(qint64 priceMinor, QString *orderId)
    {
        putProducts({coffee(priceMinor)});
        *orderId = newOrder();
        return saleOn(*orderId);
    }

private slots:
    void init()
    {
        m_till = std::make_unique<TillHarness>();
        // The harness starts, writes a signed-in session, and then restores it, so every slot is
        // signed in through the restore path.
        QVERIFY(m_till->start());
        m_till->storeSignedInSession();
        QVERIFY(m_till->restore());
        QVERIFY(context().isSignedIn());
    }
    void cleanup() { m_till.reset(); }

    // ---- Bills ----

    // The stored figures first, then the promotions on the lines, found by the products'
    // department and group.
    void billPricing_data()
    {
        QTest::addColumn<QList<Promotion>>("promotions");
        QTest::addColumn<qint64>("storedDiscount");
        QTest::addColumn<qint64>("offers");
        QTest::addColumn<qint64>("total");
        // Lines: 2 × £3.00 of PLU 1 (department "Beer", group "Draught") and 1 × £4.00 of PLU 2.
        QTest::newRow("no promotions") << QList<Promotion>{} << qint64(100) << qint64(0) << qint64(900);
        // A percent value of 100 is 10%. Ten percent of the Beer line's 600 is 60, so the total is
        // 1000 − 60 = 940.
        QTest::newRow("department promotion on its line")
            << QList<Promotion>{promotion(1, "percent", 100, "department", "Beer")} << qint64(0) << qint64(60)
            << qint64(940);
        // 50 off each of the two Draught units gives 100. With the stored 100 as well, the total
        // is 800.
        QTest::newRow("group promotion on its line")
            << QList<Promotion>{promotion(1, "amount", 50, "group", "Draught")} << qint64(100) << qint64(100)
            << qint64(800);
        // The stored 800 leaves 200, so the order-wide 500 is capped to 200 and the total is 0.
        QTest::newRow("promotions capped to what the stored discount left")
            << QList<Promotion>{promotion(1, "amount", 500, "order", nullptr)} << qint64(800) << qint64(200)
            << qint64(0);
        // The stored 5000 counts as 1000, the subtotal (see the min below). That leaves nothing
        // for the 10%, so offers are 0.
        QTest::newRow("stored discount beyond the subtotal")
            << QList<Promotion>{promotion(1, "percent", 100, "department", "Beer")} << qint64(5000) << qint64(0)
            << qint64(0);
    }
    void billPricing()
    {
        QFETCH(QList<Promotion>, promotions);
        QFETCH(qint64, storedDiscount);
        QFETCH(qint64, offers);
        QFETCH(qint64, total);
        Product beer = productOf({1, "Lager", QStringLiteral("Beer"), 1});
        beer.groupName = QStringLiteral("Draught");
        const Product crisps = productOf({2, "Crisps", QStringLiteral("Snacks"), 2});
        // scopesOf gives each product's department and group, keyed by PLU, so promotions can find
        // the lines they cover.
        const BillPricing pricing(promotions, BillPricing::scopesOf({beer, crisps}));
        const BasketTotals bill = pricing.price(orderOf(QStringLiteral("o"), 1000, storedDiscount),
                                                {lineOf(1, 2, 300), lineOf(2, 1, 400)});
        QCOMPARE(bill.subtotalMinor(), 1000);
        QCOMPARE(bill.orderDiscountMinor(), std::min<qint64>(storedDiscount, 1000));
        QCOMPARE(bill.discountMinor(), offers);
        QCOMPARE(bill.totalMinor(), total);
        QCOMPARE(bill.lines().size(), 2);
        QCOMPARE(bill.lines().front().department(), std::optional<QString>(QStringLiteral("Beer")));
        // With no order, the bill totals 0 whatever lines are passed.
        QCOMPARE(pricing.price(std::nullopt, {lineOf(1, 2, 300)}).totalMinor(), 0);
    }

    // The payment page's reductions come after the bill's own figures, capped in turn.
    void billReductions()
    {
        const BillPricing pricing({promotion(1, "amount", 100, "order", nullptr)});
        BillPricing::Reductions page;
        page.manualDiscountMinor = 300;
        page.voucherMinor = 1000;
        page.gratuityApplies = true;
        page.gratuityBp = 100;
        // Trace: 1000 less the stored 200 leaves 800. The order promotion takes 100, leaving 700.
        // The page's manual 300 leaves 400. The voucher's 1000 is capped to that 400, leaving 0.
        // The gratuity rate of 100 basis points is kept, but its amount is 0 because nothing is
        // left.
        const BasketTotals bill = pricing.price(orderOf(QStringLiteral("o"), 1000, 200), {lineOf(1, 1, 1000)}, page);
        QCOMPARE(bill.orderDiscountMinor(), 200);
        QCOMPARE(bill.discountMinor(), 100);
        QCOMPARE(bill.manualDiscountMinor(), 300);
        QCOMPARE(bill.voucherMinor(), 400);
        QCOMPARE(bill.gratuityMinor(), 0);
        QCOMPARE(bill.gratuityBp(), 100);
        QCOMPARE(bill.totalMinor(), 0);
    }

    // Every saving of a bill under its own name, in the totals' order: the promotions (a line's
    // and the order's), the deals, the lines' own discounts, the customer's discount, the bill's
    // and the page's discount as one, the voucher with its code, the points.
    void billSavingsAreNamed()
    {
        Product beer = productOf({1, "Lager", QStringLiteral("Beer"), 1});
        const Product crisps = productOf({2, "Crisps", QStringLiteral("Snacks"), 2});
        // Promotion 1 takes 10% of Beer lines. Promotion 2 takes 50 off the order.
        BillPricing pricing({promotion(1, "percent", 100, "department", "Beer"), promotion(2, "amount", 50, "order", nullptr)},
                            BillPricing::scopesOf({beer, crisps}));
        MixMatchDeal deal;
        deal.id = 9;
        deal.name = QStringLiteral("Any 2 crisps for £1.50");
        deal.triggerQty = 2;
        deal.dealPriceMinor = 150;
        deal.active = true;
        // Deal 9 covers PLU 2. Two crisps at 100 each come to 200 against a deal price of 150,
        // saving 50.
        pricing.setDeals(std::make_shared<const MixMatchEngine>(std::vector<MixMatchDeal>{deal},
                                                                 QHash<qint64, QSet<qint64>>{{9, {2}}}));
        // Lager 2 × £3.00 with £0.40 off its line; crisps 2 × £1.00 (the deal saves £0.50); an
        // order discount of £1.00 and a customer's 10 % (£0.80).
        Order order = orderOf(QStringLiteral("o"), 800, 100 + 40 + 50 + 80);
        order.manualDiscountMinor = qint64(100);
        order.customerDiscountType = QStringLiteral("percent");
        order.customerDiscountValue = qint64(10);
        const std::vector<OrderLine> lines{lineOf(1, 2, 300, 40), lineOf(2, 2, 100)};
        BillPricing::Reductions page;
        page.manualDiscountMinor = 25;
        page.voucherMinor = 100;
        page.voucherCode = QStringLiteral("SPRING10");
        page.pointsMinor = 30;
        const BasketTotals bill = pricing.price(order, lines, page);
        const QList<NamedSaving> savings = pricing.savingsOf(order, lines, bill, page);
        // Promotion 1 is 10% of the Lager's 600, so 60, taken before the line's own 40. "Discount"
        // is the order's 100 plus the page's 25. Only the voucher has its third field set.
        const QList<NamedSaving> expected{{QStringLiteral("Promotion 1"), 60},
                                          {QStringLiteral("Promotion 2"), 50},
                                          {QStringLiteral("Any 2 crisps for £1.50"), 50},
                                          {QStringLiteral("Line discounts"), 40},
                                          {QStringLiteral("Customer discount"), 80},
                                          {QStringLiteral("Discount"), 125},
                                          {QStringLiteral("Voucher SPRING10"), 100, true},
                                          {QStringLiteral("Points redeemed"), 30}};
        QCOMPARE(savings, expected);
        qint64 sum = 0;
        for (const NamedSaving &saving : savings)
            sum += saving.amountMinor;
        // 60 + 50 + 50 + 40 + 80 + 125 + 100 + 30 = 535 = 270 stored + 110 promotions + 25 page +
        // 100 voucher + 30 points. The named savings split the bill's reductions exactly.
        QCOMPARE(sum, bill.orderDiscountMinor() + bill.discountMinor() + bill.manualDiscountMinor()
                          + bill.voucherMinor() + bill.pointsMinor());
        // The line's own discount shows on its line.
        QCOMPARE(bill.lines().front().lineDiscountMinor(), 40);
    }

    // A part that no longer adds up (deals changed since the order was worked out, a capped
    // promotion) shows as its figure under the general name.
    void billSavingsThatNoLongerAddUp()
    {
        const BillPricing pricing({promotion(1, "amount", 500, "order", nullptr)});
        // The order stored £2.00 of deals none of which is loaded now; the promotion is capped.
        const Order order = orderOf(QStringLiteral("o"), 1000, 800);
        const std::vector<OrderLine> lines{lineOf(1, 1, 1000)};
        const BasketTotals bill = pricing.price(order, lines);
        const QList<NamedSaving> savings = pricing.savingsOf(order, lines, bill);
        // The promotion, capped to 200, reads under "Offers". With no deals engine set, the
        // unexplained stored 800 reads under "Deals".
        const QList<NamedSaving> expected{{QStringLiteral("Offers"), 200}, {QStringLiteral("Deals"), 800}};
        QCOMPARE(savings, expected);
        BillPricing loaded({});
        // Once a deals engine is set, even one holding no deals, the same 800 reads under
        // "Discount" instead.
        loaded.setDeals(std::make_shared<const MixMatchEngine>());
        const BasketTotals plain = loaded.price(order, lines);
        QCOMPARE(loaded.savingsOf(order, lines, plain), (QList<NamedSaving>{{QStringLiteral("Discount"), 800}}));
        // Unnamed totals read one saving per figure.
        QCOMPARE(plain.savings(), (QList<NamedSaving>{{QStringLiteral("Discount"), 800}}));
    }

    // A split's share lines already carry their bill's promotions: none reaches them again, not
    // even through a product that has their PLU, while that product still gets its own.
    void shareLinesTakeNoPromotion()
    {
        // The wine has PLU 0, the same PLU the share line is built with.
        const Product wine = productOf({0, "House wine", QStringLiteral("Wine"), 1});
        const BillPricing pricing({promotion(1, "percent", 100, "department", "Wine"),
                                   promotion(2, "amount", 50, "order", nullptr)},
                                  BillPricing::scopesOf({wine}));
        OrderLine share = lineOf(0, 1, 574);
        share.id = QStringLiteral("share");
        share.name = QStringLiteral("Share 1 of 3");
        // The share line gets no discount and no department, even though a Wine product has its
        // PLU.
        const BasketTotals alone = pricing.price(orderOf(QStringLiteral("s"), 574, 0), {share});
        QCOMPARE(alone.discountMinor(), 0);
        QCOMPARE(alone.totalMinor(), 574);
        QCOMPARE(alone.lines().size(), 1);
        QCOMPARE(alone.lines().front().department(), std::nullopt);

        // The bottle keeps the id "line-0" and takes the wine's name. Unlike the share line, it is
        // a line for the product itself.
        OrderLine bottle = lineOf(0, 1, 600);
        bottle.name = QStringLiteral("House wine");
        // 574 + 600 = 1174. The wine takes 10% of 600 = 60, then the order promotion takes 50, so
        // 110 off and a total of 1064.
        const BasketTotals withWine = pricing.price(orderOf(QStringLiteral("s"), 1174, 0), {share, bottle});
        // 10 % of the wine, then 50p off the goods.
        QCOMPARE(withWine.discountMinor(), 110);
        QCOMPARE(withWine.totalMinor(), 1064);
        QCOMPARE(withWine.lines().size(), 2);
        QCOMPARE(withWine.lines().at(0).id(), QStringLiteral("share"));
        // The order-wide 50 is not charged to either line: the bottle's 60 is its 10% alone, and
        // the share line stays at 0.
        QCOMPARE(withWine.lines().at(0).discountMinor(), 0);
        QCOMPARE(withWine.lines().at(1).discountMinor(), 60);
    }

    void chips_data()
    {
        QTest::addColumn<QVariant>("currentTable");
        QTest::addColumn<bool>("currentParked");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<bool>>("selected");
        // The current order has no table and no lines, so it reads "Current". It comes first and
        // is the selected chip.
        QTest::newRow("current first") << QVariant() << false << QStringList{"Current", "Table 2", "Table 5"}
                                       << QList<bool>{true, false, false};
        // A table number on the current order labels its chip by that table, even with no lines.
        QTest::newRow("current with a table but no lines")
            << QVariant(7) << false << QStringList{"Table 7", "Table 2", "Table 5"} << QList<bool>{true, false, false};
        // The current order has lines and is also parked on table 5, so it gets one chip, not two.
        // That chip is selected, and "two" comes first.
        QTest::newRow("current on a table, once") << QVariant(5) << true << QStringList{"Table 2", "Table 5"}
                                                  << QList<bool>{false, true};
    }
    void chips()
    {
        QFETCH(QVariant, currentTable);
        QFETCH(bool, currentParked);
        QFETCH(QStringList, labels);
        QFETCH(QList<bool>, selected);
        SaleController::Snapshot snapshot;
        snapshot.order = orderOf(QStringLiteral("current"), 500, 0,
                                 currentTable.isNull() ? std::nullopt : std::optional<qint64>(currentTable.toInt()));
        if (currentParked)
            snapshot.lines = {lineOf(1, 1, 500)};
        snapshot.parked.emplace_back(orderOf(QStringLiteral("two"), 1200, 200, 2),
                                     std::vector<OrderLine>{lineOf(2, 4, 300)});
        if (currentParked)
            snapshot.parked.emplace_back(*snapshot.order, snapshot.lines);
        else
            snapshot.parked.emplace_back(orderOf(QStringLiteral("five"), 250, 0, 5),
                                         std::vector<OrderLine>{lineOf(3, 1, 250)});
        // A percent promotion on PLU 2 shows in its bill's chip.
        const BillPricing pricing({promotion(1, "percent", 100, "product", nullptr, nullptr, "#000000",
                                             Json::array({2}))});
        const QList<SaleController::Chip> chips = SaleController::chipsFor(snapshot, QStringLiteral("current"), pricing);
        QStringList foundLabels;
        QList<bool> foundSelected;
        for (const auto &chip : chips) {
            foundLabels << chip.label;
            foundSelected << chip.selected;
        }
        QCOMPARE(foundLabels, labels);
        QCOMPARE(foundSelected, selected);
        const auto two = std::find_if(chips.begin(), chips.end(), [](const auto &c) { return c.orderId == "two"; });
        // The "two" chip reads 1200 − 200 stored − 120 from the promotion = 880.
        QCOMPARE(two->amountMinor, 1200 - 200 - 120);
        QCOMPARE(chips.constFirst().orderId, currentParked ? QStringLiteral("two") : QStringLiteral("current"));
    }

    // The basket lists a line as the live receipt does: its amount less its promotion, with the
    // promotion's row; a line discount is named on it and taken off in the bill's "Discount" row.
    void basketTexts_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("unit");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<QVariant>("notes");
        QTest::addColumn<qint64>("promotion"); // the priced line's promotion discount
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("offer"); // "name amount", empty for none
        // A whole quantity prints with no decimals. The amount is 2 × 350 = 700.
        QTest::newRow("whole") << 2.0 << qint64(350) << qint64(0) << QVariant() << qint64(0) << "2 × £3.50" << ""
                               << "£7.00" << "";
        // A fractional quantity prints with two decimals. 0.5 × 99 = 49.5 pence, shown as £0.50.
        QTest::newRow("fraction") << 0.5 << qint64(99) << qint64(0) << QVariant() << qint64(0) << "0.50 × £0.99" << ""
                                  << "£0.50" << "";
        // A line discount is named in the detail, joined to the note by a bullet, but the row
        // amount stays at the full 1 × 500.
        QTest::newRow("discount and note") << 1.0 << qint64(500) << qint64(150) << QVariant("no ice") << qint64(0)
                                           << "1 × £5.00" << "Line discount -£1.50  •  no ice" << "£5.00" << "";
        QTest::newRow("note only") << 1.0 << qint64(500) << qint64(0) << QVariant("well done") << qint64(0)
                                   << "1 × £5.00" << "well done" << "£5.00" << "";
        // A 250 discount on a 200 line is still named in full in the detail.
        QTest::newRow("discount beyond the line") << 2.0 << qint64(100) << qint64(250) << QVariant() << qint64(0)
                                                  << "2 × £1.00" << "Line discount -£2.50" << "£2.00" << "";
        // A promotion is taken off the amount: 2 × 500 − 200 = £8.00. It also gets its own offer
        // row with the name and a negative amount.
        QTest::newRow("promotion") << 2.0 << qint64(500) << qint64(0) << QVariant() << qint64(200) << "2 × £5.00" << ""
                                   << "£8.00" << "Happy hour -£2.00";
        QTest::newRow("promotion and line discount") << 2.0 << qint64(500) << qint64(100) << QVariant() << qint64(200)
                                                     << "2 × £5.00" << "Line discount -£1.00" << "£8.00"
                                                     << "Happy hour -£2.00";
    }
    void basketTexts()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, unit);
        QFETCH(qint64, discount);
        QFETCH(QVariant, notes);
        QFETCH(qint64, promotion);
        QFETCH(QString, subtitle);
        QFETCH(QString, detail);
        QFETCH(QString, amount);
        QFETCH(QString, offer);
        const OrderLine line =
            lineOf(1, quantity, unit, discount, notes.isNull() ? std::nullopt : std::optional(notes.toString()));
        std::optional<PricedLine> priced;
        // A priced line is built only when there is a promotion. Otherwise the row is made from
        // the order line alone.
        if (promotion > 0)
            priced = PricedLine(line.id, line.pluId, line.name, quantity, unit).withPromotion(promotion, QStringLiteral("Happy hour"));
        const auto row = SaleController::basketRowFor(line, priced);
        QCOMPARE(row.title, QStringLiteral("Item 1"));
        QCOMPARE(row.subtitle, subtitle);
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.amountText, amount);
        QCOMPARE(row.hasOffer, !offer.isEmpty());
        QCOMPARE(row.hasOffer ? row.offerName + QLatin1Char(' ') + row.offerAmountText : QString(), offer);
        // Only a count of 1 reads in the singular. Zero is plural.
        QCOMPARE(SaleController::basketTextFor(0), QStringLiteral("0 items"));
        QCOMPARE(SaleController::basketTextFor(1), QStringLiteral("1 item"));
        QCOMPARE(SaleController::basketTextFor(3), QStringLiteral("3 items"));
    }

    void typedEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("covers");
        QTest::addColumn<QVariant>("discount");
        // Covers take a whole number after trimming. A discount is read as pounds and returned in
        // pence.
        QTest::newRow("whole") << "3" << QVariant(3) << QVariant(300);
        QTest::newRow("padded") << " 12 " << QVariant(12) << QVariant(1200);
        // "2.5" is not a whole count of covers, but as a discount it is 250 pence.
        QTest::newRow("fraction") << "2.5" << QVariant() << QVariant(250);
        // 0.125 pounds is 12.5 pence, which comes out as 13.
        QTest::newRow("half penny") << "0.125" << QVariant() << QVariant(13);
        // "1.005" comes out at 100 pence, not 101.
        QTest::newRow("double product") << "1.005" << QVariant() << QVariant(100);
        QTest::newRow("zero") << "0" << QVariant(0) << QVariant(0);
        // "-2" is accepted as covers but refused as a discount.
        QTest::newRow("negative") << "-2" << QVariant(-2) << QVariant();
        QTest::newRow("letters") << "two" << QVariant() << QVariant();
        QTest::newRow("empty") << "" << QVariant() << QVariant();
        // A figure beyond the range of pence is refused by both.
        QTest::newRow("beyond pence") << "1e300" << QVariant() << QVariant();
    }
    void typedEntries()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, covers);
        QFETCH(QVariant, discount);
        const auto c = SaleController::coversFrom(text);
        // The parse must succeed exactly when the row expects a value, and then give that value.
        QCOMPARE(c.has_value(), !covers.isNull());
        if (c)
            QCOMPARE(*c, covers.toLongLong());
        const auto d = SaleController::discountFrom(text);
        QCOMPARE(d.has_value(), !discount.isNull());
        if (d)
            QCOMPARE(*d, discount.toLongLong());
    }

    void actionBar()
    {
        QStringList labels;
        for (const auto &action : SaleController::saleActions())
            labels << action.label;
        // The nine sale actions appear in this order.
        QCOMPARE(labels, (QStringList{"Void", "Save Table", "Covers", "Customer", "Discount", "Notes", "No Sale",
                                      "Print", "Last Bill"}));
        QCOMPARE(SaleController::saleActions().front().colour, QRgb(0xFFE8412C));
        // A controller with no context reports two actions for the phone layout.
        QCOMPARE(SaleController().phoneActionCount(), 2);
    }

    // ---- On the store ----

    // Taps go to the store; the screen shows what the store holds, in one line per product.
    void tapsAddUnits()
    {
        putProducts({coffee(320),
                     productOf({2001, "Cola", QStringLiteral("Soft Drinks"), 1}, 180)});
        const QString id = newOrder();
        auto sale = saleOn(id);
        QVERIFY(sale);
        // Only the first category, Hot Drinks, is on the grid, so Cola does not count here.
        QCOMPARE(sale->grid()->productModel()->count(), 1);
        QCOMPARE(sale->basketText(), QStringLiteral("0 items"));
        QVERIFY(!sale->canPay());
        // Three taps on one product give one line with quantity 3: 3 × 320 = 960.
        for (int i = 0; i < 3; ++i)
            sale->grid()->tapProduct(1001);
        QTRY_COMPARE(sale->totalText(), QStringLiteral("£9.60"));
        QCOMPARE(lines(id).size(), size_t(1));
        QCOMPARE(lines(id).front().quantity, 3.0);
        // The basket counts lines, not units, so three coffees read "1 item".
        QCOMPARE(sale->basketText(), QStringLiteral("1 item"));
        QVERIFY(sale->canPay());
        QCOMPARE(sale->basketModel()->count(), 1);
        QCOMPARE(sale->receipt()->lineRows().size(), 1);

        // A product of another category is not on the grid until its category is shown.
        sale->grid()->tapProduct(2001);
        // The tap on Cola is ignored because its category is not shown. The 100 ms wait gives any
        // write time to land before the line count is checked.
        QTest::qWait(100);
        QCOMPARE(lines(id).size(), size_t(1));
        sale->grid()->selectCategory(QStringLiteral("Soft Drinks"));
        // The chosen category is kept on the app context, not on this controller.
        QCOMPARE(context().selectedCategory(), std::optional<QString>(QStringLiteral("Soft Drinks")));
        QCOMPARE(sale->grid()->productModel()->rows().at(0).name, QStringLiteral("Cola"));
        sale->grid()->tapProduct(2001);
        QTRY_COMPARE(sale->basketText(), QStringLiteral("2 items"));

        // The chosen category outlives the screen.
        auto again = saleOn(newOrder());
        QVERIFY(again);
        // A second controller on another order picks up the same selection from the context.
        QCOMPARE(again->grid()->shownCategoryName(), std::optional<QString>(QStringLiteral("Soft Drinks")));

        // A long press removes the line at once.
        sale->removeLine(lines(id).front().id);
        QTRY_COMPARE(sale->basketText(), QStringLiteral("1 item"));
    }

    // A tap or a long press the store cannot keep changes nothing and says why, in plain words.
    void tapsTheStoreCannotKeepSayWhy_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<StoreError::Kind>("kind");
        QTest::newRow("another writer holds the file") << "locked" << StoreError::Kind::Busy;
        QTest::newRow("the file can no longer be written") << "read-only" << StoreError::Kind::NotWritable;
    }
    void tapsTheStoreCannotKeepSayWhy()
    {
        QFETCH(QString, block);
        QFETCH(StoreError::Kind, kind);
        QString id;
        auto sale = coffeeSale(320, &id);
        QVERIFY(sale);
        sale->grid()->tapProduct(1001);
        QTRY_COMPARE(sale->basketText(), QStringLiteral("1 item"));
        // The line id is kept so the blocked removal below targets a line that exists.
        const QString lineId = lines(id).front().id;

        // In the "locked" row, a separate writer takes the database file, and writes fail as Busy.
        SqliteWriteLock lock;
        if (block == QStringLiteral("locked"))
            QVERIFY(lock.take(QDir(m_till->folder.path()).filePath(QString::fromLatin1(AppDatabase::kFileName))));
        else
            result(context().database().run([](Connection &c) { c.execute(QStringLiteral("PRAGMA query_only = 1")); }));
        QSignalSpy messages(sale.get(), &SaleController::message);
        sale->grid()->tapProduct(1001);
        // Each refused write gives exactly one message, worded by StoreError::textOf for its kind.
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.front().at(0).toString(), StoreError::textOf(kind));
        sale->removeLine(lineId);
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1).at(0).toString(), StoreError::textOf(kind));
        // Neither the add nor the removal took effect: one line at £3.20 as before.
        QCOMPARE(sale->basketText(), QStringLiteral("1 item"));
        QCOMPARE(sale->totalText(), QStringLiteral("£3.20"));
        // The bill's other writes say so too, rather than closing their dialog as if kept.
        sale->submitCovers(QStringLiteral("4"));
        QTRY_COMPARE(messages.size(), 3);
        QCOMPARE(messages.at(2).at(0).toString(), StoreError::textOf(kind));
        sale->submitNotes(QStringLiteral("No ice"));
        QTRY_COMPARE(messages.size(), 4);
        QCOMPARE(messages.at(3).at(0).toString(), StoreError::textOf(kind));

        // Once the store can write again, the next tap goes in.
        lock.release();
        // query_only is reset in both rows, so the store can write again however it was blocked.
        result(context().database().run([](Connection &c) { c.execute(QStringLiteral("PRAGMA query_only = 0")); }));
        sale->grid()->tapProduct(1001);
        QTRY_COMPARE(sale->totalText(), QStringLiteral("£6.40"));
        QCOMPARE(lines(id).front().quantity, 2.0);
        // The successful tap adds no message.
        QCOMPARE(messages.size(), 4);
    }

    // The live query runs again after every write to orders and lines; a write to another bill
    // leaves this one as it was, so it is not priced and shown again.
    void aWriteElsewhereRedrawsNothing()
    {
        QString id;
        auto sale = coffeeSale(320, &id);
        QVERIFY(sale);
        const QString other = newOrder();
        QSignalSpy bills(sale.get(), &SaleController::billsChanged);
        QSignalSpy totals(sale->receipt(), &LiveReceiptModel::totalsChanged);
        // The other order is written first. Once this order's line shows, exactly one bills signal
        // and one receipt totals signal have fired, both for this order's write.
        result(orders().addLine(other, coffee(320)));
        result(orders().addLine(id, coffee(320)));
        QTRY_COMPARE(sale->totalText(), QStringLiteral("£3.20"));
        QCOMPARE(bills.count(), 1);
        QCOMPARE(totals.count(), 1);
    }

    // A tap on a long bill works out its own line only: the other lines reach the screen as the
    // objects it holds already (their texts shared, nothing to tell apart or let go), the receipt
    // and the basket insert one row and change none, and a line that changed names the roles
    // that read differently.
    void aTapTouchesOnlyItsLine()
    {
        std::vector<Product> products;
        // PLUs 1 to 31 with prices 100 + PLU and positions equal to their PLU, all in one
        // category.
        for (qint64 plu = 1; plu <= 31; ++plu) {
            Product p = productOf({plu, "Item", QStringLiteral("Bar"), plu}, 100 + plu);
            p.name = QStringLiteral("Item %1").arg(plu);
            products.push_back(p);
        }
        putProducts(products);
        const QString parked = newOrder();
        result(orders().addLine(parked, products[0]));
        // A parked bill on table 4 is also in the snapshot, so its strings are checked for reuse
        // too.
        result(context().tableRepository().park(parked, 4));
        const QString id = newOrder();
        for (size_t i = 0; i < 30; ++i)
            result(orders().addLine(id, products[i]));
        auto sale = saleOn(id);
        QVERIFY(sale);
        QTRY_COMPARE(sale->receipt()->lineRows().size(), 30);
        // Copied by value, so the comparisons below see the state before the tap.
        const SaleController::Snapshot before = sale->snapshot();
        QCOMPARE(before.parked.size(), size_t(1));
        // Texts the rows work out for themselves: kept rows keep them.
        const QString firstReceiptAmount = sale->receipt()->lineRows().at(0).amountText;
        const QString firstBasketSubtitle = sale->basketModel()->rows().at(0).subtitle;

        QSignalSpy receiptInserted(sale->receipt()->linesModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy receiptChanged(sale->receipt()->linesModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy basketInserted(sale->basketModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy basketChanged(sale->basketModel(), &QAbstractItemModel::dataChanged);
        sale->addProduct(products[30]);
        QTRY_COMPARE(sale->receipt()->lineRows().size(), 31);

        const SaleController::Snapshot &after = sale->snapshot();
        for (size_t i = 0; i < 30; ++i) {
            QCOMPARE(after.lines[i], before.lines[i]);
            // Equal data pointers show the snapshot holds the same shared string data, not copies
            // that merely compare equal.
            QVERIFY2(after.lines[i].name.constData() == before.lines[i].name.constData(), qPrintable(after.lines[i].name));
            QVERIFY(after.lines[i].id.constData() == before.lines[i].id.constData());
        }
        QVERIFY(after.parked.front().second.front().name.constData()
                == before.parked.front().second.front().name.constData());
        QCOMPARE(receiptInserted.count(), 1);
        // The second argument of rowsInserted is the first new row: 30, right after the existing
        // lines.
        QCOMPARE(receiptInserted.front().at(1).toInt(), 30);
        QCOMPARE(receiptChanged.count(), 0);
        QCOMPARE(basketInserted.count(), 1);
        QCOMPARE(basketChanged.count(), 0);
        QVERIFY(sale->receipt()->lineRows().at(0).amountText.constData() == firstReceiptAmount.constData());
        QVERIFY(sale->basketModel()->rows().at(0).subtitle.constData() == firstBasketSubtitle.constData());

        // One more unit of a line in the middle: that row alone, and only what reads differently.
        sale->addProduct(products[9]);
        QTRY_COMPARE(sale->receipt()->lineRows().at(9).quantityText, QStringLiteral("2"));
        QCOMPARE(receiptInserted.count(), 1);
        QCOMPARE(receiptChanged.count(), 1);
        QCOMPARE(receiptChanged.front().at(0).value<QModelIndex>().row(), 9);
        // The third argument of dataChanged lists the roles that changed.
        const QList<int> roles = receiptChanged.front().at(2).value<QList<int>>();
        const QHash<int, QByteArray> names = sale->receipt()->linesModel()->roleNames();
        QStringList changed;
        for (int role : roles)
            changed << QString::fromUtf8(names.value(role));
        changed.sort();
        // Only these three roles are reported, not every role of the row.
        QCOMPARE(changed, (QStringList{"amountText", "quantityText", "unitText"}));
        QTRY_COMPARE(basketChanged.count(), 1);
        QCOMPARE(basketChanged.front().at(0).value<QModelIndex>().row(), 9);
        QCOMPARE(sale->basketModel()->rows().at(9).subtitle, QStringLiteral("2 \u00d7 \u00a31.10"));
        QCOMPARE(sale->basketModel()->rows().at(9).amountText, QStringLiteral("\u00a32.20"));
    }

    // The basket works out the row of a line added or changed only; the others are the rows made
    // before, texts and all.
    void basketKeepsTheRowsOfUnchangedLines()
    {
        // Builds receipt rows from plain priced lines without promotions, standing in for what the
        // receipt would show.
        const auto shownOf = [](const std::vector<OrderLine> &lines) {
            QList<LiveReceiptModel::LineRow> rows;
            for (const OrderLine &line : lines)
                rows << LiveReceiptModel::lineRowFor(
                    PricedLine(line.id, line.pluId, line.name, line.quantity, line.unitPriceMinor, line.taxPercentage));
            return rows;
        };
        const std::vector<OrderLine> first{lineOf(1, 1, 300), lineOf(2, 2, 250), lineOf(3, 1, 180)};
        // The first build has no earlier lines or rows, so every row is made fresh.
        const QList<SaleController::BasketRow> made = SaleController::basketRowsFor(first, shownOf(first));

        std::vector<OrderLine> added = first;
        added.push_back(lineOf(4, 1, 90));
        const QList<SaleController::BasketRow> afterAdding =
            SaleController::basketRowsFor(added, shownOf(added), first, made);
        std::vector<OrderLine> changed = added;
        changed[1].quantity = 3;
        const QList<SaleController::BasketRow> afterChanging =
            SaleController::basketRowsFor(changed, shownOf(changed), added, afterAdding);

        // Whatever was reused, every row must equal the row basketRowFor makes from scratch.
        for (const auto &[lines, rows] : {std::pair{added, afterAdding}, std::pair{changed, afterChanging}}) {
            QCOMPARE(rows.size(), qsizetype(lines.size()));
            for (qsizetype i = 0; i < rows.size(); ++i)
                QCOMPARE(rows.at(i), SaleController::basketRowFor(lines[size_t(i)], shownOf(lines).at(i)));
        }
        // After an add, the three earlier rows share their text data with the first build.
        for (qsizetype i = 0; i < made.size(); ++i)
            QVERIFY(afterAdding.at(i).subtitle.constData() == made.at(i).subtitle.constData());
        // Only row 1 changed quantity. Rows 0, 2 and 3 share their text data with the previous
        // build.
        for (const qsizetype i : {0, 2, 3})
            QVERIFY(afterChanging.at(i).subtitle.constData() == afterAdding.at(i).subtitle.constData());
        // 3 × 250 = 750.
        QCOMPARE(afterChanging.at(1).subtitle, QStringLiteral("3 \u00d7 \u00a32.50"));
        QCOMPARE(afterChanging.at(1).amountText, QStringLiteral("\u00a37.50"));
    }

    // Department and group promotions discount the lines they badge: the products' department
    // and group are looked up by PLU for every figure of the bill.
    void promotionsReachTheBill()
    {
        // A percent value of 200 is 20%, on Beer lines, set for every day.
        loadPromotions(Json::array({Json{{"id", 1}, {"name", "Happy hour"}, {"kind", "percent"}, {"value", 200},
                                         {"scope", "department"}, {"scope_value", "Beer"}, {"days_of_week", "1111111"},
                                         {"badge_text", "Happy hour"}, {"badge_colour", "#f57f17"}, {"priority", 10}}}));
        putProducts({productOf({3001, "Lager", QStringLiteral("Beer"), 1}, 500)});
        const QString id = newOrder();
        auto sale = saleOn(id);
        QVERIFY(sale);
        QCOMPARE(sale->grid()->tiles().front().badgeText, QStringLiteral("Happy hour"));
        sale->grid()->tapProduct(3001);
        sale->grid()->tapProduct(3001);
        // 2 × 500 = 1000, less 20% (200) = 800.
        QTRY_COMPARE(sale->totalText(), QStringLiteral("£8.00"));
        // The stored order total stays at 1000. The promotion is applied when pricing the bill and
        // is not written to the order.
        QCOMPARE(order(id).totalMinor, 1000);
        QCOMPARE(sale->bill().discountMinor(), 200);
        QCOMPARE(sale->receipt()->totalText(), QStringLiteral("£8.00"));
        // The current bill's chip shows the priced 800, not the stored 1000.
        QCOMPARE(sale->chips().front().amountMinor, 800);
        // The basket shows the line and its discount rows as the receipt does.
        QCOMPARE(sale->basketModel()->rows().at(0).amountText, QStringLiteral("£8.00"));
        QCOMPARE(sale->basketModel()->rows().at(0).offerName, QStringLiteral("Happy hour"));
        QCOMPARE(sale->basketModel()->rows().at(0).offerAmountText, QStringLiteral("-£2.00"));
        QVERIFY(sale->receipt()->showBreakdown());
    }

    // Void decides on the store: an empty bill goes as "Empty", one with lines asks for a reason,
    // even when this screen has not seen its lines.
    void voidDecidesOnTheStore()
    {
        QString empty;
        auto sale = coffeeSale(320, &empty);
        QVERIFY(sale);
        QSignalSpy asked(sale.get(), &SaleController::voidReasonWanted);
        QSignalSpy fresh(sale.get(), &SaleController::newOrder);
        // The order has no lines, so it is voided without asking for a reason.
        sale->runAction(QStringLiteral("void"));
        QTRY_COMPARE(order(empty).status, QStringLiteral("void"));
        QTRY_VERIFY(!sale->voidAction()->isBusy());
        QCOMPARE(asked.count(), 0);
        // The shell opens the fresh order when it sees the void.
        QCOMPARE(fresh.count(), 0);

        const QString withLines = newOrder();
        // The line is written straight to the store right after switching orders, so the
        // controller may not have seen it yet.
        sale->setOrderId(withLines);
        // Written behind the screen's back, before its query has delivered.
        result(orders().addLine(withLines, coffee(320)));
        sale->runAction(QStringLiteral("void"));
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(order(withLines).status, QStringLiteral("open"));
        // A null reason means the reason dialog was dismissed, and the order stays open.
        sale->voidReasonChosen(QVariant());
        QTRY_VERIFY(!sale->voidAction()->isBusy());
        QCOMPARE(order(withLines).status, QStringLiteral("open"));
        sale->runAction(QStringLiteral("void"));
        QTRY_COMPARE(asked.count(), 2);
        sale->voidReasonChosen(QStringLiteral("Wrong item rung up"));
        QTRY_COMPARE(order(withLines).status, QStringLiteral("void"));
        // The void with its reason is posted to the server exactly once.
        QTRY_COMPARE(m_till->server.postedVoids().size(), 1);
        QCOMPARE(toQString(m_till->server.postedVoids().front().value("reason", std::string())),
                 QStringLiteral("Wrong item rung up"));
    }

    // Save Table decides on the store: a bill without lines is refused with the reason.
    void saveTable()
    {
        QString id;
        auto sale = coffeeSale(320, &id);
        QVERIFY(sale);
        QSignalSpy picker(sale.get(), &SaleController::tablePickerWanted);
        QSignalSpy messages(sale.get(), &SaleController::message);
        QSignalSpy fresh(sale.get(), &SaleController::newOrder);
        sale->runAction(QStringLiteral("saveTable"));
        // The table picker is asked for at once.
        QCOMPARE(picker.count(), 1);
        // Parking a bill with no lines fails and gives one message with the reason.
        QVERIFY(!awaitTask(sale->parkOnTask(4)));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.front().front().toString(), QStringLiteral("Ring up some items first."));
        QCOMPARE(fresh.count(), 0);
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QVERIFY(!order(id).tableNumber);

        // A dismissed picker does nothing.
        sale->parkOn(QVariant());
        // A dismissed picker, either as a null variant or as no table, parks nothing.
        QVERIFY(!awaitTask(sale->parkOnTask(std::nullopt)));

        result(orders().addLine(id, coffee(320)));
        // With a line on the bill, parking on table 4 succeeds and the controller asks for a fresh
        // order once.
        QVERIFY(awaitTask(sale->parkOnTask(4)));
        QCOMPARE(fresh.count(), 1);
        QCOMPARE(order(id).status, QStringLiteral("parked"));
        QCOMPARE(order(id).tableNumber, std::optional<qint64>(4));
        QTRY_COMPARE(sale->chips().front().label, QStringLiteral("Table 4"));
        // The parked bill is also the current one, so it appears as a single selected chip.
        QCOMPARE(sale->chips().size(), 1);
        QVERIFY(sale->chips().front().selected);
    }

    void chipsSwitchOrders()
    {
        putProducts({coffee(320)});
        const QString parked = newOrder();
        result(orders().addLine(parked, coffee(320)));
        result(context().tableRepository().park(parked, 6));
        const QString current = newOrder();
        auto sale = saleOn(current);
        QVERIFY(sale);
        // The current bill reads £0.00 and the bill parked on table 6 reads £3.20.
        QCOMPARE(sale->chipRows().size(), 2);
        const QVariantMap first = sale->chipRows().at(0).toMap();
        const QVariantMap second = sale->chipRows().at(1).toMap();
        QCOMPARE(first.value("label").toString(), QStringLiteral("Current"));
        QCOMPARE(first.value("amountText").toString(), QStringLiteral("£0.00"));
        QCOMPARE(second.value("label").toString(), QStringLiteral("Table 6"));
        QCOMPARE(second.value("amountText").toString(), QStringLiteral("£3.20"));
        QSignalSpy switched(sale.get(), &SaleController::switchOrder);
        // Tapping the current bill's chip does not switch orders.
        sale->tapChip(current);
        QCOMPARE(switched.count(), 0);
        sale->tapChip(parked);
        QCOMPARE(switched.count(), 1);
        QCOMPARE(switched.front().front().toString(), parked);

        // A table's chip follows its bill, and the promotions when they change, while taps on
        // the current bill leave it as it was.
        result(orders().addLine(current, coffee(320)));
        // Writing to the current bill updates its own chip, while the table's chip keeps 320.
        QTRY_COMPARE(sale->chips().at(0).amountMinor, 320);
        QCOMPARE(sale->chips().at(1).amountMinor, 320);
        result(orders().addLine(parked, coffee(320)));
        QTRY_COMPARE(sale->chips().at(1).amountMinor, 640);
        loadPromotions(Json::array({Json{{"id", 1}, {"name", "Coffee club"}, {"kind", "percent"}, {"value", 500},
                                         {"scope", "department"}, {"scope_value", "Hot Drinks"},
                                         {"days_of_week", "1111111"}, {"priority", 10}}}));
        // A percent value of 500 is 50%: the parked 640 becomes 320 and the current 320 becomes
        // 160.
        QTRY_COMPARE(sale->chips().at(1).amountMinor, 320);
        QCOMPARE(sale->chips().at(0).amountMinor, 160);
    }

    // The chips priced before keep the amounts of the bills on tables that are as they were
    // then; a bill that changed, and every bill without chips before, is priced.
    void chipsKeepTheAmountsOfUnchangedBills()
    {
        SaleController::Snapshot before;
        before.order = orderOf(QStringLiteral("current"), 500, 0);
        before.lines = {lineOf(1, 1, 500)};
        before.parked.emplace_back(orderOf(QStringLiteral("two"), 1200, 200, 2),
                                   std::vector<OrderLine>{lineOf(2, 4, 300)});
        before.parked.emplace_back(orderOf(QStringLiteral("five"), 250, 0, 5), std::vector<OrderLine>{lineOf(3, 1, 250)});
        const BillPricing pricing({});
        // Amounts no pricing gives, to tell kept ones from priced ones.
        QList<SaleController::Chip> shown = SaleController::chipsFor(before, QStringLiteral("current"), pricing);
        QCOMPARE(shown.size(), 3);
        // Amounts that no pricing would give, so a kept amount can be told apart from a repriced
        // one.
        shown[1].amountMinor = 1;
        shown[2].amountMinor = 2;

        SaleController::Snapshot now = before;
        // The current bill gains a line, "five" doubles to 2 × 250 = 500, and "two" is left as it
        // was.
        now.lines.push_back(lineOf(4, 1, 100));
        now.order->subtotalMinor = 600;
        now.parked[1].second.front().quantity = 2;
        now.parked[1].first.subtotalMinor = 500;
        const QList<SaleController::Chip> chips =
            SaleController::chipsFor(now, QStringLiteral("current"), pricing, 600, &before, shown);
        QCOMPARE(chips.at(0).amountMinor, 600);
        // "two" is unchanged since the earlier snapshot, so it keeps the amount shown before (1).
        QCOMPARE(chips.at(1).amountMinor, 1);
        // "five" changed, so it is priced again: 500.
        QCOMPARE(chips.at(2).amountMinor, 500);
        // Without an earlier snapshot, "two" is priced: 1200 − 200 stored = 1000.
        QCOMPARE(SaleController::chipsFor(now, QStringLiteral("current"), pricing, 600).at(1).amountMinor, 1000);
    }

    void orderActions()
    {
        QString id;
        auto sale = coffeeSale(500, &id);
        QVERIFY(sale);
        sale->grid()->tapProduct(1001);
        QTRY_VERIFY(sale->canPay());
        QSignalSpy entries(sale.get(), &SaleController::entryWanted);
        QSignalSpy messages(sale.get(), &SaleController::message);

        sale->runAction(QStringLiteral("covers"));
        // entryWanted carries an entry key, a title and a flag that is true for covers.
        QCOMPARE(entries.last().at(0).toString(), QStringLiteral("covers"));
        QCOMPARE(entries.last().at(1).toString(), QStringLiteral("Covers"));
        QVERIFY(entries.last().at(2).toBool());
        QVERIFY(awaitTask(sale->submitCoversTask(QStringLiteral("3"))));
        QCOMPARE(order(id).covers, std::optional<qint64>(3));
        // "2.5" is not a whole count, so it is refused and the stored covers stay at 3.
        QVERIFY(!awaitTask(sale->submitCoversTask(QStringLiteral("2.5"))));
        QCOMPARE(order(id).covers, std::optional<qint64>(3));

        sale->runAction(QStringLiteral("discount"));
        QCOMPARE(entries.last().at(1).toString(), QStringLiteral("Discount (£)"));
        // 2.5 pounds becomes 250 pence, and the 500 bill totals 250.
        QVERIFY(awaitTask(sale->submitDiscountTask(QStringLiteral("2.5"))));
        QCOMPARE(order(id).manualDiscountMinor, 250);
        QTRY_COMPARE(sale->totalText(), QStringLiteral("£2.50"));
        // A negative amount and letters are both refused, leaving the stored 250 in place.
        QVERIFY(!awaitTask(sale->submitDiscountTask(QStringLiteral("-1"))));
        QVERIFY(!awaitTask(sale->submitDiscountTask(QStringLiteral("ten"))));
        QCOMPARE(order(id).manualDiscountMinor, 250);

        sale->runAction(QStringLiteral("notes"));
        QCOMPARE(entries.last().at(1).toString(), QStringLiteral("Order notes"));
        // The note is stored with its surrounding spaces trimmed.
        QVERIFY(awaitTask(sale->submitNotesTask(QStringLiteral("  birthday  "))));
        QCOMPARE(order(id).notes, std::optional<QString>(QStringLiteral("birthday")));
        // Cleared, the note is the empty text.
        QVERIFY(awaitTask(sale->submitNotesTask(QString())));
        QCOMPARE(order(id).notes, std::optional<QString>(QString()));

        // A customer with no discount is attached without a message.
        QVERIFY(awaitTask(sale->attachCustomerTask(customer("none", 0))));
        QCOMPARE(order(id).customerName, std::optional<QString>(QStringLiteral("Alex Green")));
        QCOMPARE(messages.count(), 0);
        // A customer with a percent discount produces one message naming it, and the value 10 is
        // stored on the order.
        QVERIFY(awaitTask(sale->attachCustomerTask(customer("percent", 10))));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Alex Green attached — 10% off applied."));
        QCOMPARE(order(id).customerDiscountValue, 10);

        const QStringList keys{QStringLiteral("noSale"), QStringLiteral("print"), QStringLiteral("lastBill")};
        const QStringList notices{QStringLiteral("Opening the cash drawer is not wired up yet."),
                                  QStringLiteral("Receipt printing is not wired up yet."),
                                  QStringLiteral("Reprinting the last bill is not wired up yet.")};
        // Each of these three actions answers with its own message.
        for (int i = 0; i < keys.size(); ++i) {
            sale->runAction(keys.at(i));
            QCOMPARE(messages.last().at(0).toString(), notices.at(i));
        }

        QSignalSpy pages(sale.get(), &SaleController::openPage);
        // pay emits openPage with the payment page's URL and the order id as a property.
        sale->pay();
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.front().at(0).toUrl(), SaleController::paymentPage());
        QVERIFY(pages.front().at(0).toUrl().toString().endsWith(QLatin1String("/PaymentPage.qml")));
        QCOMPARE(pages.front().at(1).toMap().value(QStringLiteral("orderId")).toString(), id);
    }

    // PAY needs a bill: nothing to pay on an empty one, while one discounted to 0 (a comp) opens
    // the payment page, which closes it.
    void payNeedsABill()
    {
        QString id;
        auto sale = coffeeSale(500, &id);
        QVERIFY(sale);
        QSignalSpy pages(sale.get(), &SaleController::openPage);
        // An empty bill opens no page.
        sale->pay();
        QCOMPARE(pages.count(), 0);
        result(orders().addLine(id, coffee(500)));
        QTRY_VERIFY(sale->canPay());
        // A discount equal to the 500 subtotal brings the total to 0, and the bill stays payable.
        result(orders().applyDiscount(id, 500));
        QTRY_COMPARE(order(id).totalMinor, 0);
        QTRY_COMPARE(sale->billTotalMinor(), 0);
        QVERIFY(sale->canPay());
        sale->pay();
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.front().at(1).toMap().value(QStringLiteral("orderId")).toString(), id);
        // The lines gone, nothing is left to pay.
        for (const OrderLine &line : lines(id))
            result(orders().removeLine(id, line.id));
        QTRY_VERIFY(!sale->canPay());
    }

    // A closed bill is never edited: taps and actions change nothing and the store's refusal is
    // what staff read.
    void aClosedBillStaysAsItWas()
    {
        QString id;
        auto sale = coffeeSale(500, &id);
        QVERIFY(sale);
        sale->grid()->tapProduct(1001);
        QTRY_VERIFY(sale->canPay());
        // Settling in cash closes the bill in the store.
        result(orders().settle(id, QStringLiteral("cash"), 500, QStringLiteral("s1")));
        QTRY_VERIFY(!sale->canPay());
        const Order closed = order(id);
        QCOMPARE(closed.status, QStringLiteral("closed"));
        QSignalSpy messages(sale.get(), &SaleController::message);
        QSignalSpy editor(sale.get(), &SaleController::lineEditorWanted);
        // A tap, a removal, a line edit and a covers entry are all tried on the closed bill.
        sale->grid()->tapProduct(1001);
        sale->removeLine(lines(id).front().id);
        sale->openLine(lines(id).front().id);
        QCOMPARE(editor.count(), 0);
        QVERIFY(!awaitTask(sale->submitCoversTask(QStringLiteral("2"))));
        // Across all four attempts, exactly one message shows, and it is the closed-bill text.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.front().front().toString(), QStringLiteral("This bill is closed and can no longer be changed."));
        // Gives any queued write time to land before the stored order is compared with its closed
        // state.
        QTest::qWait(100);
        QCOMPARE(order(id), closed);
        QCOMPARE(lines(id).size(), size_t(1));
    }

    // The products' live list follows the store: a pull, an edit, the sign-out wipe.
    void theProductsListIsLive()
    {
        CatalogueStore &store = context().catalogueStore();
        // Starts the store's live product list, which later writes and the wipe must update.
        store.watchProducts();
        QTRY_VERIFY(store.productsLoaded());
        QSignalSpy changed(&store, &CatalogueStore::productsChanged);
        putProducts({productOf({1, "A", QStringLiteral("D"), 1}), productOf({2, "B", QStringLiteral("D"), 2})});
        QTRY_COMPARE(store.products().size(), size_t(2));
        result(store.wipe());
        QTRY_VERIFY(store.products().empty());
        // At least one change signal each for the write and the wipe. More can arrive, so the
        // count is not exact.
        QVERIFY(changed.count() >= 2);
    }
};

// Runs the slots under a non-GUI application, so nothing here needs a window.
QTEST_GUILESS_MAIN(TestSaleController)
#include "tst_sale_controller.moc"
