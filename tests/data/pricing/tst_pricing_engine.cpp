/*
 * Checks a basket pricing engine that applies promotions parsed from JSON to priced lines and then
 * takes manual discount, voucher and points off before adding gratuity. Each test builds
 * promotions with `Promotion::listFromJson` or `fromJson`, and builds an engine on a `ManualClock`
 * so that time windows are judged at a fixed noon. It then reads the `BasketTotals` from `price()`
 * or the promotion from `badgeFor()`. The rows cover rounding of line gross, each discount kind,
 * the choice of the best promotion per line, the chaining of order-scope promotions, the cap order
 * of reductions, gratuity, named scopes, refunds and clock use.
 */
#include <QTest>

#include "core/json.h"
#include "data/pricing/pricing_engine.h"
#include "support/manual_clock.h"

#include <cmath>
#include <limits>

namespace {

// A Wednesday.
const QDateTime kNoon(QDate(2024, 6, 5), QTime(12, 0));

// Parses a JSON array text into the list of promotions.
QList<Promotion> promotions(const QString &json)
{
    return Promotion::listFromJson(Json::parse(json.toStdString()));
}

// Every test line has tax 20.0 and the name "Item " plus its id. Department and group are absent
// unless given.
PricedLine line(const QString &id, qint64 plu, double quantity, qint64 unitPriceMinor,
                std::optional<QString> department = std::nullopt,
                std::optional<QString> group = std::nullopt)
{
    return PricedLine(id, plu, QStringLiteral("Item ") + id, quantity, unitPriceMinor, 20.0,
                      std::move(department), std::move(group));
}

// One line of quantity 1 per price, PLUs 1, 2, 3...
QList<PricedLine> lines(const QList<qint64> &prices)
{
    // Lines get quantity 1 and PLU equal to position plus 1, so the first price is PLU 1, which
    // the rows' `"products":[1]` target.
    QList<PricedLine> result;
    for (qsizetype i = 0; i < prices.size(); ++i)
        result.append(line(QString::number(i + 1), i + 1, 1, prices.at(i)));
    return result;
}

PricingEngine engineAt(const QList<Promotion> &list, const QDateTime &now = kNoon)
{
    // The clock stays at the given time, so start and end times and day masks give the same answer
    // on every run.
    return PricingEngine(list, std::make_shared<ManualClock>(now));
}

} // namespace

class TestPricingEngine : public QObject
{
    Q_OBJECT
private slots:
    void grossMinor_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("unitPrice");
        QTest::addColumn<qint64>("gross");
        QTest::newRow("whole") << 2.0 << qint64(300) << qint64(600);
        // 1.5 × 333 = 499.5, which rounds up to 500. The negative quantity mirrors this to -500.
        QTest::newRow("half up") << 1.5 << qint64(333) << qint64(500);
        QTest::newRow("half away from zero") << -1.5 << qint64(333) << qint64(-500);
        QTest::newRow("below half") << 0.333 << qint64(100) << qint64(33);
        QTest::newRow("zero quantity") << 0.0 << qint64(450) << qint64(0);
        // NaN, infinity and quantities past 2^53 all give a gross of 0.
        QTest::newRow("not a number") << std::nan("") << qint64(450) << qint64(0);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(450) << qint64(0);
        QTest::newRow("beyond 2^53") << 1e300 << qint64(450) << qint64(0);
    }
    void grossMinor()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, unitPrice);
        QFETCH(qint64, gross);
        QCOMPARE(line(QStringLiteral("a"), 1, quantity, unitPrice).grossMinor(), gross);
    }

    void lineDiscountByKind_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<qint64>("unitPrice");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("discount");

        // Percent values count tenths of a percent, so 125 means 12.5%, and 12.5% of 999 =
        // 124.875, which rounds to 125.
        QTest::newRow("percent 12.5 on 999") << R"("kind":"percent","value":125)" << qint64(999) << 1.0 << qint64(125);
        QTest::newRow("percent 100") << R"("kind":"percent","value":1000)" << qint64(999) << 1.0 << qint64(999);
        QTest::newRow("percent above 100 capped") << R"("kind":"percent","value":1500)" << qint64(999) << 1.0 << qint64(999);
        // A negative percent gives nothing, and a product too large for qint64 gives 0 rather than
        // a capped value.
        QTest::newRow("percent negative") << R"("kind":"percent","value":-100)" << qint64(999) << 1.0 << qint64(0);
        QTest::newRow("percent overflowing product") << R"("kind":"percent","value":9000000000000000000)" << qint64(200) << 1.0 << qint64(0);
        // Amount is taken per unit times quantity: 50 × 3 = 150 and 50 × 1.5 = 75. The 300 row
        // would be 900 but is capped at the gross of 600.
        QTest::newRow("amount per unit") << R"("kind":"amount","value":50)" << qint64(200) << 3.0 << qint64(150);
        QTest::newRow("amount part units") << R"("kind":"amount","value":50)" << qint64(200) << 1.5 << qint64(75);
        QTest::newRow("amount capped to gross") << R"("kind":"amount","value":300)" << qint64(200) << 3.0 << qint64(600);
        QTest::newRow("amount beyond 2^53") << R"("kind":"amount","value":9000000000000000)" << qint64(200) << 3.0 << qint64(0);
        // Fixed price saves the unit price minus the value, per unit: (200 − 150) × 3 = 150. A
        // value above the unit price saves 0. A value of -100 would save 300 × 3 = 900, capped at
        // 600.
        QTest::newRow("fixed price") << R"("kind":"fixed_price","value":150)" << qint64(200) << 3.0 << qint64(150);
        QTest::newRow("fixed price above unit") << R"("kind":"fixed_price","value":250)" << qint64(200) << 3.0 << qint64(0);
        QTest::newRow("fixed price negative capped") << R"("kind":"fixed_price","value":-100)" << qint64(200) << 3.0 << qint64(600);
        // Seven units make two groups of three, each 600 for 500, saving 100 per group, so 200 in
        // all. A quantity of 2.9 forms no group.
        QTest::newRow("multibuy two groups") << R"("kind":"multibuy","buy_qty":3,"deal_price_minor":500)" << qint64(200) << 7.0 << qint64(200);
        QTest::newRow("multibuy exact group") << R"("kind":"multibuy","buy_qty":3,"deal_price_minor":500)" << qint64(200) << 3.0 << qint64(100);
        QTest::newRow("multibuy too few") << R"("kind":"multibuy","buy_qty":3,"deal_price_minor":500)" << qint64(200) << 2.9 << qint64(0);
        QTest::newRow("multibuy no group size") << R"("kind":"multibuy","buy_qty":0,"deal_price_minor":500)" << qint64(200) << 7.0 << qint64(0);
        QTest::newRow("multibuy dearer deal") << R"("kind":"multibuy","buy_qty":3,"deal_price_minor":700)" << qint64(200) << 3.0 << qint64(0);
        QTest::newRow("multibuy overflowing deal") << R"("kind":"multibuy","buy_qty":3,"deal_price_minor":-9000000000000000000)" << qint64(200) << 7.0 << qint64(0);
        // Buy 1 get 1 makes groups of 2, so 5 units make two groups and two free units at 300 give
        // 600. Buy 2 get 1 on 6 units gives two free units at 100, so 200.
        QTest::newRow("bogof two free") << R"("kind":"bogof","buy_qty":1,"free_qty":1)" << qint64(300) << 5.0 << qint64(600);
        QTest::newRow("bogof buy two get one") << R"("kind":"bogof","buy_qty":2,"free_qty":1)" << qint64(100) << 6.0 << qint64(200);
        QTest::newRow("bogof too few") << R"("kind":"bogof","buy_qty":1,"free_qty":1)" << qint64(300) << 1.0 << qint64(0);
        QTest::newRow("bogof nothing free") << R"("kind":"bogof","buy_qty":1,"free_qty":0)" << qint64(300) << 5.0 << qint64(0);
        QTest::newRow("bogof nothing bought") << R"("kind":"bogof","buy_qty":0,"free_qty":1)" << qint64(300) << 5.0 << qint64(0);
        // When buy plus free would overflow qint64, the discount is 0.
        QTest::newRow("bogof overflowing group") << R"("kind":"bogof","buy_qty":9223372036854775807,"free_qty":1)" << qint64(300) << 5.0 << qint64(0);
        QTest::newRow("unknown kind") << R"("kind":"mystery","value":100)" << qint64(300) << 5.0 << qint64(0);
        // Lines with negative quantity get no discount, whatever the kind.
        QTest::newRow("refund line percent") << R"("kind":"percent","value":100)" << qint64(300) << -2.0 << qint64(0);
        QTest::newRow("refund line amount") << R"("kind":"amount","value":-50)" << qint64(300) << -2.0 << qint64(0);
        QTest::newRow("refund line fixed price") << R"("kind":"fixed_price","value":100)" << qint64(300) << -2.0 << qint64(0);
    }
    void lineDiscountByKind()
    {
        QFETCH(QString, fields);
        QFETCH(qint64, unitPrice);
        QFETCH(double, quantity);
        QFETCH(qint64, discount);
        // The row's fields are spliced into one promotion on PLU 7, matching the line's PLU.
        const auto list = promotions(QStringLiteral(R"([{"id":1,"name":"Deal","products":[7],%1}])").arg(fields));
        const PricedLine input = line(QStringLiteral("a"), 7, quantity, unitPrice);
        const BasketTotals totals = engineAt(list).price({input});
        QCOMPARE(totals.lines().size(), 1);
        const PricedLine priced = totals.lines().at(0);
        QCOMPARE(priced.discountMinor(), discount);
        // A promotion name is shown only when the discount is positive.
        QCOMPARE(priced.promotionName(),
                 discount > 0 ? std::optional<QString>(QStringLiteral("Deal")) : std::nullopt);
        // The subtotal is the line gross before discount, and the total subtracts the line
        // discount.
        QCOMPARE(totals.subtotalMinor(), input.grossMinor());
        QCOMPARE(totals.discountMinor(), discount);
        QCOMPARE(totals.totalMinor(), input.grossMinor() - discount);
    }

    void workedExample()
    {
        // Line a is 2 × 300 = 600, and 10% of it is 60. Line b is 500 with no line promotion. The
        // order-scope amount adds 200, so the discount is 260.
        const auto list = promotions(R"([
            {"id":1,"name":"Ten off","kind":"percent","value":100,"products":[1]},
            {"id":2,"name":"Two pounds off","kind":"amount","value":200,"scope":"order"}])");
        const QList<PricedLine> basket{line(QStringLiteral("a"), 1, 2, 300),
                                       line(QStringLiteral("b"), 2, 1, 500)};
        // Designated initialisers must follow the member order of the options struct. Here a
        // `gratuityBp` of 125 gives 12.5%: (1100 − 260) = 840 × 0.125 = 105, so the total is 840 +
        // 105 = 945.
        const BasketTotals t = engineAt(list).price(basket, {.gratuityApplies = true, .gratuityBp = 125});
        QCOMPARE(t.subtotalMinor(), 1100);
        QCOMPARE(t.lines().at(0).discountMinor(), 60);
        QCOMPARE(t.lines().at(0).promotionName(), QStringLiteral("Ten off"));
        QCOMPARE(t.lines().at(1).discountMinor(), 0);
        QCOMPARE(t.lines().at(1).promotionName(), std::nullopt);
        QCOMPARE(t.discountMinor(), 260);
        QCOMPARE(t.manualDiscountMinor(), 0);
        QCOMPARE(t.voucherMinor(), 0);
        QCOMPARE(t.pointsMinor(), 0);
        QCOMPARE(t.gratuityMinor(), 105);
        QCOMPARE(t.gratuityBp(), 125);
        QCOMPARE(t.totalMinor(), 945);
        // The rest of each line is kept as given.
        QCOMPARE(t.lines().at(0).id(), QStringLiteral("a"));
        QCOMPARE(t.lines().at(0).quantity(), 2.0);
        QCOMPARE(t.lines().at(0).taxPercentage(), 20.0);
    }

    void bestPromotionPerLine_data()
    {
        QTest::addColumn<QString>("promotions");
        QTest::addColumn<QList<qint64>>("prices");
        QTest::addColumn<qint64>("discount");  // of line 1
        QTest::addColumn<QString>("name");     // of line 1, empty for none

        // Promotions without a kind act as percent, so value 100 gives 100 on 1000, and gives 200
        // on 2000 in the min spend row.
        QTest::newRow("equal discounts: higher priority names")
            << R"([{"id":1,"name":"low","value":100,"priority":1,"products":[1]},
                   {"id":2,"name":"high","value":100,"priority":5,"products":[1]}])"
            << QList<qint64>{1000} << qint64(100) << "high";
        QTest::newRow("equal priority: loaded order")
            << R"([{"id":1,"name":"first","value":100,"products":[1]},
                   {"id":2,"name":"second","kind":"amount","value":100,"products":[1]}])"
            << QList<qint64>{1000} << qint64(100) << "first";
        QTest::newRow("larger discount beats priority")
            << R"([{"id":1,"name":"high","value":100,"priority":9,"products":[1]},
                   {"id":2,"name":"big","value":200,"priority":1,"products":[1]}])"
            << QList<qint64>{1000} << qint64(200) << "big";
        // Only one promotion applies per line, even when both are stackable: a gives 100 and b is
        // dropped.
        QTest::newRow("no stacking on a line")
            << R"([{"id":1,"name":"a","value":100,"stackable":true,"products":[1]},
                   {"id":2,"name":"b","kind":"amount","value":50,"stackable":true,"products":[1]}])"
            << QList<qint64>{1000} << qint64(100) << "a";
        // A basket of 1999 is one short of the minimum spend.
        QTest::newRow("min spend not reached")
            << R"([{"id":1,"name":"spend","value":100,"min_spend_minor":2000,"products":[1]}])"
            << QList<qint64>{1999} << qint64(0) << "";
        QTest::newRow("min spend reached exactly")
            << R"([{"id":1,"name":"spend","value":100,"min_spend_minor":2000,"products":[1]}])"
            << QList<qint64>{2000} << qint64(200) << "spend";
        QTest::newRow("min spend counts the whole basket")
            << R"([{"id":1,"name":"spend","value":100,"min_spend_minor":2000,"products":[1]}])"
            << QList<qint64>{1000, 1000} << qint64(100) << "spend";
        // An order-scope promotion never shows as a line discount or line name.
        QTest::newRow("order scope is no line promotion")
            << R"([{"id":1,"name":"order","value":100,"scope":"order"}])"
            << QList<qint64>{1000} << qint64(0) << "";
        QTest::newRow("not covered")
            << R"([{"id":1,"name":"other","value":100,"products":[2]}])"
            << QList<qint64>{1000} << qint64(0) << "";
        QTest::newRow("zero discount names nothing")
            << R"([{"id":1,"name":"nil","value":0,"products":[1]}])"
            << QList<qint64>{1000} << qint64(0) << "";
        // Noon falls outside the 18:00 to 20:00 window.
        QTest::newRow("inactive now")
            << R"([{"id":1,"name":"evening","value":100,"start_time":"18:00","end_time":"20:00","products":[1]}])"
            << QList<qint64>{1000} << qint64(0) << "";
        // The row expects the day mask to leave the promotion inactive at the fixed time, so the
        // smaller active promotion wins despite its lower priority.
        QTest::newRow("inactive higher priority loses to active")
            << R"([{"id":1,"name":"closed","value":500,"priority":9,"days_of_week":"1101111","products":[1]},
                   {"id":2,"name":"open","value":100,"products":[1]}])"
            << QList<qint64>{1000} << qint64(100) << "open";
    }
    void bestPromotionPerLine()
    {
        QFETCH(QString, promotions);
        QFETCH(QList<qint64>, prices);
        QFETCH(qint64, discount);
        QFETCH(QString, name);
        // `::promotions` reaches the helper, which the fetched QString named promotions would
        // otherwise hide.
        const BasketTotals t = engineAt(::promotions(promotions)).price(lines(prices));
        const PricedLine first = t.lines().at(0);
        QCOMPARE(first.discountMinor(), discount);
        QCOMPARE(first.promotionName().value_or(QString()), name);
        // An empty expected name means no promotion name at all, not an empty one.
        QCOMPARE(first.promotionName().has_value(), !name.isEmpty());
    }

    void orderPromotions_data()
    {
        QTest::addColumn<QString>("promotions");
        QTest::addColumn<QList<qint64>>("prices");
        QTest::addColumn<qint64>("discount");

        // The line promotion takes 10% of 1000, leaving 1900 of the 2000. The minimum spend is
        // checked against that 1900, so 1901 skips the order promotion and 1900 adds 300, for 400.
        QTest::newRow("min spend after line discounts: skipped")
            << R"([{"id":1,"value":100,"products":[1]},
                   {"id":2,"kind":"amount","value":300,"scope":"order","min_spend_minor":1901}])"
            << QList<qint64>{1000, 1000} << qint64(100);
        QTest::newRow("min spend after line discounts: met")
            << R"([{"id":1,"value":100,"products":[1]},
                   {"id":2,"kind":"amount","value":300,"scope":"order","min_spend_minor":1900}])"
            << QList<qint64>{1000, 1000} << qint64(400);
        // The higher priority runs first. Once its 100 is applied and it is not stackable, the
        // chain ends and the 500 is never taken.
        QTest::newRow("applied non-stackable stops a larger one")
            << R"([{"id":1,"kind":"amount","value":100,"scope":"order","priority":5},
                   {"id":2,"kind":"amount","value":500,"scope":"order","priority":1}])"
            << QList<qint64>{1000} << qint64(100);
        // A promotion skipped for minimum spend does not end the chain, so the 500 applies.
        QTest::newRow("skipped for min spend does not stop")
            << R"([{"id":1,"kind":"amount","value":100,"scope":"order","priority":5,"min_spend_minor":5000},
                   {"id":2,"kind":"amount","value":500,"scope":"order","priority":1}])"
            << QList<qint64>{1000} << qint64(500);
        // A 0% promotion gives 0 and counts as not applied, so the chain goes on.
        QTest::newRow("amount below 1 does not stop")
            << R"([{"id":1,"kind":"percent","value":0,"scope":"order","priority":5},
                   {"id":2,"kind":"amount","value":500,"scope":"order","priority":1}])"
            << QList<qint64>{1000} << qint64(500);
        QTest::newRow("other kinds give nothing and do not stop")
            << R"([{"id":1,"kind":"fixed_price","value":100,"scope":"order","priority":5},
                   {"id":2,"kind":"amount","value":500,"scope":"order","priority":1}])"
            << QList<qint64>{1000} << qint64(500);
        // The stackable 300 applies, then the non-stackable 200 applies and ends the chain, so the
        // 100 is never reached and the total is 500.
        QTest::newRow("stackable ones chain until a non-stackable")
            << R"([{"id":1,"kind":"amount","value":300,"scope":"order","priority":5,"stackable":1},
                   {"id":2,"kind":"amount","value":200,"scope":"order","priority":3},
                   {"id":3,"kind":"amount","value":100,"scope":"order","priority":1}])"
            << QList<qint64>{1000} << qint64(500);
        // Both 10% promotions work on the same 1000 base: 100 + 100 = 200, not 100 + 90.
        QTest::newRow("percents share one base")
            << R"([{"id":1,"kind":"percent","value":100,"scope":"order","priority":5,"stackable":true},
                   {"id":2,"kind":"percent","value":100,"scope":"order","priority":3}])"
            << QList<qint64>{1000} << qint64(200);
        // The line amount of 200 leaves 800, and 50% of 800 is 400, so the discount is 200 + 400 =
        // 600.
        QTest::newRow("percent base is after line discounts")
            << R"([{"id":1,"kind":"amount","value":200,"products":[1]},
                   {"id":2,"kind":"percent","value":500,"scope":"order"}])"
            << QList<qint64>{1000} << qint64(600);
        // The second 800 is cut to the 200 that is left, so the discount is 800 + 200 = 1000.
        QTest::newRow("capped to what is left")
            << R"([{"id":1,"kind":"amount","value":800,"scope":"order","stackable":true},
                   {"id":2,"kind":"amount","value":800,"scope":"order"}])"
            << QList<qint64>{1000} << qint64(1000);
        QTest::newRow("order percent above 100 capped")
            << R"([{"id":1,"kind":"percent","value":2000,"scope":"order"}])"
            << QList<qint64>{1000} << qint64(1000);
        // A percent too large for the arithmetic gives 0, not a capped 100%.
        QTest::newRow("overflowing order percent gives none")
            << R"([{"id":1,"kind":"percent","value":9223372036854775807,"scope":"order"}])"
            << QList<qint64>{1000} << qint64(0);
        // The 100% line promotion takes all 1000, so the order amount can add nothing.
        QTest::newRow("nothing left after line discounts")
            << R"([{"id":1,"value":1000,"products":[1]},
                   {"id":2,"kind":"amount","value":500,"scope":"order"}])"
            << QList<qint64>{1000} << qint64(1000);
        QTest::newRow("empty basket")
            << R"([{"id":1,"kind":"amount","value":500,"scope":"order"}])"
            << QList<qint64>{} << qint64(0);
    }
    void orderPromotions()
    {
        QFETCH(QString, promotions);
        QFETCH(QList<qint64>, prices);
        QFETCH(qint64, discount);
        const BasketTotals t = engineAt(::promotions(promotions)).price(lines(prices));
        QCOMPARE(t.discountMinor(), discount);
        // With no other reductions, the total is the subtotal minus all promotion discount.
        QCOMPARE(t.totalMinor(), t.subtotalMinor() - discount);
    }

    void reductions_data()
    {
        QTest::addColumn<qint64>("manual");
        QTest::addColumn<qint64>("voucher");
        QTest::addColumn<qint64>("points");
        QTest::addColumn<qint64>("appliedManual");
        QTest::addColumn<qint64>("appliedVoucher");
        QTest::addColumn<qint64>("appliedPoints");
        QTest::addColumn<qint64>("total");
        // A 1,000 basket with 200 off by promotion leaves 800.
        QTest::newRow("none") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(800);
        // 800 − 100 − 200 − 300 = 200.
        QTest::newRow("all fit") << qint64(100) << qint64(200) << qint64(300) << qint64(100) << qint64(200) << qint64(300) << qint64(200);
        // Manual is applied first and cut from 900 to 800, so the voucher and points get 0.
        QTest::newRow("manual above what is left") << qint64(900) << qint64(100) << qint64(100) << qint64(800) << qint64(0) << qint64(0) << qint64(0);
        // Manual 500 leaves 300, the voucher is cut from 500 to 300 and points get 0.
        QTest::newRow("voucher cut to what manual leaves") << qint64(500) << qint64(500) << qint64(100) << qint64(500) << qint64(300) << qint64(0) << qint64(0);
        // The voucher of 700 leaves 100, so points are cut from 300 to 100.
        QTest::newRow("points cut last") << qint64(0) << qint64(700) << qint64(300) << qint64(0) << qint64(700) << qint64(100) << qint64(0);
        // Negative amounts are taken as 0 and never raise the total.
        QTest::newRow("negative amounts take nothing") << qint64(-100) << qint64(-5) << qint64(-1) << qint64(0) << qint64(0) << qint64(0) << qint64(800);
    }
    void reductions()
    {
        QFETCH(qint64, manual);
        QFETCH(qint64, voucher);
        QFETCH(qint64, points);
        QFETCH(qint64, appliedManual);
        QFETCH(qint64, appliedVoucher);
        QFETCH(qint64, appliedPoints);
        QFETCH(qint64, total);
        // A 200 order discount on a 1000 basket leaves 800 for the reductions to share.
        const auto list = promotions(R"([{"id":1,"kind":"amount","value":200,"scope":"order"}])");
        const BasketTotals t = engineAt(list).price(
            lines({1000}),
            {.manualDiscountMinor = manual, .pointsMinor = points, .voucherMinor = voucher});
        QCOMPARE(t.discountMinor(), 200);
        QCOMPARE(t.manualDiscountMinor(), appliedManual);
        QCOMPARE(t.voucherMinor(), appliedVoucher);
        QCOMPARE(t.pointsMinor(), appliedPoints);
        QCOMPARE(t.totalMinor(), total);
    }

    void gratuity_data()
    {
        QTest::addColumn<bool>("applies");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("manual");
        QTest::addColumn<qint64>("gratuity");
        QTest::addColumn<qint64>("reportedRate");
        QTest::addColumn<qint64>("total");
        // 12.5% of 840 is 105, so the total is 945. A manual 40 leaves 800, so gratuity is 100 and
        // the total 900. Gratuity is worked out on what the reductions leave.
        QTest::newRow("12.5% of 840") << true << qint64(125) << qint64(0) << qint64(105) << qint64(125) << qint64(945);
        QTest::newRow("on what reductions leave") << true << qint64(125) << qint64(40) << qint64(100) << qint64(125) << qint64(900);
        // Rate 0 and an unapplied gratuity both report rate 0. A fully reduced basket still
        // reports its rate but gives 0.
        QTest::newRow("rate 0") << true << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(840);
        QTest::newRow("not asked for") << false << qint64(125) << qint64(0) << qint64(0) << qint64(0) << qint64(840);
        QTest::newRow("nothing left to tip on") << true << qint64(100) << qint64(840) << qint64(0) << qint64(100) << qint64(0);
    }
    void gratuity()
    {
        QFETCH(bool, applies);
        QFETCH(qint64, rate);
        QFETCH(qint64, manual);
        QFETCH(qint64, gratuity);
        QFETCH(qint64, reportedRate);
        QFETCH(qint64, total);
        const BasketTotals t = engineAt({}).price(
            lines({840}), {.gratuityApplies = applies, .gratuityBp = rate, .manualDiscountMinor = manual});
        QCOMPARE(t.gratuityMinor(), gratuity);
        QCOMPARE(t.gratuityBp(), reportedRate);
        QCOMPARE(t.totalMinor(), total);
    }

    void noPromotions()
    {
        const QList<PricedLine> basket{line(QStringLiteral("a"), 1, 3, 250),
                                       line(QStringLiteral("b"), 2, 0.5, 999)};
        const BasketTotals t = engineAt({}).price(
            basket, {.gratuityApplies = true, .gratuityBp = 100, .manualDiscountMinor = 50,
                     .pointsMinor = 25, .voucherMinor = 100});
        for (const PricedLine &l : t.lines()) {
            QCOMPARE(l.discountMinor(), 0);
            QCOMPARE(l.promotionName(), std::nullopt);
        }
        // Line b is 0.5 × 999 = 499.5, which rounds to 500.
        QCOMPARE(t.subtotalMinor(), 750 + 500);
        QCOMPARE(t.discountMinor(), 0);
        // 1,250 - 50 - 100 - 25 = 1,075, plus 10% rounded: 108.
        QCOMPARE(t.gratuityMinor(), 108);
        QCOMPARE(t.totalMinor(), 1075 + 108);

        // An empty basket with default options gives zero subtotal and zero total.
        const BasketTotals empty = engineAt({}).price({});
        QVERIFY(empty.lines().isEmpty());
        QCOMPARE(empty.subtotalMinor(), 0);
        QCOMPARE(empty.totalMinor(), 0);
    }

    // A scope value that names nothing must not match the lines that carry no name.
    void namedScopes_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("scopeValue"); // "-" for absent
        QTest::addColumn<QString>("department"); // "-" for absent
        QTest::addColumn<QString>("group");
        QTest::addColumn<qint64>("discount");
        QTest::newRow("group matches") << "group" << "Beer" << "-" << "Beer" << qint64(100);
        QTest::newRow("group other") << "group" << "Beer" << "-" << "Wine" << qint64(0);
        QTest::newRow("group empty value, line without group") << "group" << "" << "-" << "-" << qint64(0);
        QTest::newRow("group empty value, empty group") << "group" << "" << "-" << "" << qint64(0);
        QTest::newRow("group absent value") << "group" << "-" << "-" << "-" << qint64(0);
        QTest::newRow("department matches") << "department" << "Bar" << "Bar" << "-" << qint64(100);
        QTest::newRow("department empty value, line without one") << "department" << "" << "-" << "-" << qint64(0);
        QTest::newRow("department empty value, empty department") << "department" << "" << "" << "-" << qint64(0);
    }
    void namedScopes()
    {
        QFETCH(QString, scope);
        QFETCH(QString, scopeValue);
        QFETCH(QString, department);
        QFETCH(QString, group);
        QFETCH(qint64, discount);
        // No kind is given, so value 100 takes 10% of 1000 = 100 on a match. `scope_value` is left
        // out when the row says "-".
        Json json = {{"id", 1}, {"value", 100}, {"scope", scope.toStdString()}};
        if (scopeValue != QLatin1String("-"))
            json["scope_value"] = scopeValue.toStdString();
        // Maps "-" to an absent department or group, and keeps "" as a present empty name.
        const auto opt = [](const QString &v) {
            return v == QLatin1String("-") ? std::nullopt : std::optional<QString>(v);
        };
        const PricedLine input = line(QStringLiteral("a"), 1, 1, 1000, opt(department), opt(group));
        const BasketTotals t = engineAt({Promotion::fromJson(json)}).price({input});
        QCOMPARE(t.lines().at(0).discountMinor(), discount);
        QCOMPARE(t.discountMinor(), discount);
    }

    // Refund lines make the subtotal negative: every cap has an empty range and must give 0.
    void negativeBasket()
    {
        // The line promotion gives 10% on PLUs 1 and 2. The order-scope percent is stackable, so
        // the 300 amount would also be tried.
        const auto list = promotions(R"([
            {"id":1,"value":100,"products":[1,2]},
            {"id":2,"kind":"percent","value":100,"scope":"order","stackable":true},
            {"id":3,"kind":"amount","value":300,"scope":"order"}])");
        const QList<PricedLine> basket{line(QStringLiteral("a"), 1, 1, 500),
                                       line(QStringLiteral("b"), 2, -2, 1000)};
        const BasketTotals t = engineAt(list).price(
            basket, {.gratuityApplies = true, .gratuityBp = 0, .manualDiscountMinor = 100,
                     .pointsMinor = 100, .voucherMinor = 100});
        // 500 + (−2 × 1000) = −1500.
        QCOMPARE(t.subtotalMinor(), -1500);
        // Line a gets 10% of 500 = 50. Refund line b gets nothing and no name.
        QCOMPARE(t.lines().at(0).discountMinor(), 50);
        QCOMPARE(t.lines().at(1).discountMinor(), 0);
        QCOMPARE(t.lines().at(1).promotionName(), std::nullopt);
        // The totals still show 0 promotion discount and 0 for each reduction, though line a
        // carries 50, and the total stays −1500.
        QCOMPARE(t.discountMinor(), 0);
        QCOMPARE(t.manualDiscountMinor(), 0);
        QCOMPARE(t.voucherMinor(), 0);
        QCOMPARE(t.pointsMinor(), 0);
        QCOMPARE(t.totalMinor(), -1500);
    }

    void readsTheInjectedClock()
    {
        // The engine shares this clock, so moving it after construction changes what later calls
        // see.
        const auto clock = std::make_shared<ManualClock>(kNoon);
        const PricingEngine engine(
            promotions(R"([{"id":1,"name":"Late","value":500,"start_time":"22:00","end_time":"02:00",
                            "products":[1],"badge_text":"Late deal"}])"),
            clock);
        // At noon the 22:00 to 02:00 window is closed, so there is no discount and no badge.
        QCOMPARE(engine.price(lines({1000})).discountMinor(), 0);
        QVERIFY(!engine.badgeFor(QString(), QString(), 1));
        clock->set(QDateTime(QDate(2024, 6, 5), QTime(23, 30)));
        // At 23:30 the window is open, and value 500 is 50% of 1000.
        QCOMPARE(engine.price(lines({1000})).discountMinor(), 500);
        QCOMPARE(engine.badgeFor(QString(), QString(), 1)->name(), QStringLiteral("Late"));
        // At 01:15 the next day the promotion still applies, because the window runs past
        // midnight.
        clock->set(QDateTime(QDate(2024, 6, 6), QTime(1, 15)));
        QCOMPARE(engine.price(lines({1000})).discountMinor(), 500);
    }

    void badgeFor_data()
    {
        QTest::addColumn<QString>("promotions");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("group");
        QTest::addColumn<qint64>("plu");
        QTest::addColumn<int>("badgeId"); // 0 for none

        // A `badgeId` of 0 stands for no badge, and every promotion id here is at least 1.
        QTest::newRow("none loaded") << "[]" << "" << "" << qint64(1) << 0;
        QTest::newRow("highest priority first")
            << R"([{"id":1,"badge_text":"A","priority":1,"products":[1]},
                   {"id":2,"badge_text":"B","priority":3,"products":[1]}])"
            << "" << "" << qint64(1) << 2;
        QTest::newRow("equal priority keeps loaded order")
            << R"([{"id":1,"badge_text":"A","products":[1]},{"id":2,"badge_text":"B","products":[1]}])"
            << "" << "" << qint64(1) << 1;
        QTest::newRow("no badge text skipped")
            << R"([{"id":1,"priority":9,"products":[1]},{"id":2,"badge_text":"B","products":[1]}])"
            << "" << "" << qint64(1) << 2;
        QTest::newRow("empty badge text skipped")
            << R"([{"id":1,"badge_text":"","priority":9,"products":[1]},{"id":2,"badge_text":"B","products":[1]}])"
            << "" << "" << qint64(1) << 2;
        // An order-scope promotion badges PLU 42 with no products list, and its minimum spend is
        // not checked.
        QTest::newRow("order scope badges every product, min spend aside")
            << R"([{"id":1,"badge_text":"All","scope":"order","min_spend_minor":99999}])"
            << "" << "" << qint64(42) << 1;
        QTest::newRow("product not covered")
            << R"([{"id":1,"badge_text":"A","products":[2]}])" << "" << "" << qint64(1) << 0;
        QTest::newRow("group badge")
            << R"([{"id":1,"badge_text":"Beer","scope":"group","scope_value":"Beer"}])"
            << "Bar" << "Beer" << qint64(1) << 1;
        QTest::newRow("department badge")
            << R"([{"id":1,"badge_text":"Bar","scope":"department","scope_value":"Bar"}])"
            << "Bar" << "Beer" << qint64(1) << 1;
        // An empty scope value badges nothing, even for a line whose group is also empty.
        QTest::newRow("empty group value badges nothing")
            << R"([{"id":1,"badge_text":"X","scope":"group","scope_value":""}])"
            << "" << "" << qint64(1) << 0;
        // Noon is outside 06:00 to 07:00, so the priority-9 promotion is passed over for B.
        QTest::newRow("inactive skipped")
            << R"([{"id":1,"badge_text":"A","priority":9,"start_time":"06:00","end_time":"07:00","products":[1]},
                   {"id":2,"badge_text":"B","products":[1]}])"
            << "" << "" << qint64(1) << 2;
    }
    void badgeFor()
    {
        QFETCH(QString, promotions);
        QFETCH(QString, department);
        QFETCH(QString, group);
        QFETCH(qint64, plu);
        QFETCH(int, badgeId);
        const std::optional<Promotion> badge = engineAt(::promotions(promotions)).badgeFor(department, group, plu);
        // The optional's id is compared as an int, with 0 when no badge comes back.
        QCOMPARE(badge ? int(badge->id()) : 0, badgeId);
    }

    void systemClockByDefault()
    {
        // No clock is passed, and the promotion has no time window, so the result holds at
        // whatever time the test runs.
        const PricingEngine engine(promotions(R"([{"id":1,"badge_text":"Always","products":[1]}])"));
        QCOMPARE(engine.badgeFor(QString(), QString(), 1)->id(), 1);
    }
};

// The test runs without a GUI. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestPricingEngine)
#include "tst_pricing_engine.moc"
