/*
 * Checks a mix-and-match deal engine by comparing its saving and its per-line split of that saving
 * with fixed examples and with a unit-by-unit reference run over seeded random baskets. The
 * helpers build deals and order lines. `referenceSaving` expands every line into single units and
 * lets deals claim them, dearest deal price first. The data functions feed deals, a deal-to-PLU
 * map, lines and expected results into the test slots, which run `MixMatchEngine::apply` and check
 * `savingMinor` and `byLine`.
 */
#include <QRandomGenerator>
#include <QTest>

#include "data/pricing/mix_match_engine.h"

using DealPlus = QHash<qint64, QSet<qint64>>;

namespace {

// Builds a deal named from its id; deals are active unless the caller passes false.
MixMatchDeal deal(qint64 id, qint64 trigger, qint64 price, bool active = true)
{
    MixMatchDeal d;
    d.id = id;
    d.name = QStringLiteral("deal %1").arg(id);
    d.triggerQty = trigger;
    d.dealPriceMinor = price;
    d.active = active;
    return d;
}

// Quantity is a double so rows can pass part units and refunds.
OrderLine line(qint64 plu, double quantity, qint64 price)
{
    OrderLine l;
    l.pluId = plu;
    l.quantity = quantity;
    l.unitPriceMinor = price;
    return l;
}

// The plain reading of the rules, one object per unit: the reference for the counted engine.
// onLine, when given, gets each line's exact part of the saving: a group's saving by its units' prices.
qint64 referenceSaving(const std::vector<MixMatchDeal> &deals, const DealPlus &plus,
                       const std::vector<OrderLine> &lines, std::vector<double> *onLine = nullptr)
{
    // There is one Unit per whole unit bought. `line` lets a unit's share of a saving go back to
    // its order line, and `used` marks units an earlier deal has already claimed.
    struct Unit { qint64 plu; qint64 price; size_t line; bool used = false; };
    std::vector<Unit> units;
    if (onLine)
        onLine->assign(lines.size(), 0.0);
    // Each line's quantity is cut toward zero on its own, so 1.5, 0.5 and 1.0 give 1 + 0 + 1 = 2
    // units. Memory grows with quantity, so only small random baskets use this reference.
    for (size_t n = 0; n < lines.size(); ++n)
        for (qint64 i = 0; i < qint64(lines[n].quantity); ++i)
            units.push_back({lines[n].pluId, lines[n].unitPriceMinor, n});
    std::vector<MixMatchDeal> ordered = deals;
    // A stable sort puts the dearest deal price first and keeps the given order among equal
    // prices.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto &a, auto &b) { return a.dealPriceMinor > b.dealPriceMinor; });
    qint64 saving = 0;
    for (const MixMatchDeal &d : ordered) {
        // `value()` gives an empty set for an id with no entry, so a deal missing from the map is
        // skipped like one with an empty set.
        if (!d.active || d.triggerQty <= 0 || plus.value(d.id).isEmpty())
            continue;
        std::vector<Unit *> eligible;
        for (Unit &u : units)
            if (!u.used && plus.value(d.id).contains(u.plu))
                eligible.push_back(&u);
        // Dearest units come first, so each next group of `triggerQty` units has a sum no larger
        // than the last.
        std::stable_sort(eligible.begin(), eligible.end(), [](auto *a, auto *b) { return a->price > b->price; });
        for (size_t at = 0; at + size_t(d.triggerQty) <= eligible.size(); at += size_t(d.triggerQty)) {
            qint64 sum = 0;
            for (qint64 k = 0; k < d.triggerQty; ++k)
                sum += eligible[at + size_t(k)]->price;
            // Sums never rise from group to group, so once one group saves nothing no later group
            // can. For example, units 250, 200, 200, 150 with trigger 2 and price 450: the first
            // sum is 450 and nothing is saved.
            if (d.dealPriceMinor >= sum)
                break;
            for (qint64 k = 0; k < d.triggerQty; ++k) {
                Unit *unit = eligible[at + size_t(k)];
                unit->used = true;
                if (onLine)
                    (*onLine)[unit->line] += double(sum - d.dealPriceMinor) * double(unit->price) / double(sum);
            }
            saving += sum - d.dealPriceMinor;
        }
    }
    return saving;
}

} // namespace

// These types must be registered with Qt's metatype system before they can be test data columns.
Q_DECLARE_METATYPE(std::vector<MixMatchDeal>)
Q_DECLARE_METATYPE(std::vector<OrderLine>)
Q_DECLARE_METATYPE(std::vector<qint64>)

class TestMixMatchEngine : public QObject
{
    Q_OBJECT
private slots:
    void examples_data()
    {
        QTest::addColumn<std::vector<MixMatchDeal>>("deals");
        QTest::addColumn<DealPlus>("plus");
        QTest::addColumn<std::vector<OrderLine>>("lines");
        QTest::addColumn<qint64>("saving");
        const DealPlus onOneAndTwo{{1, {1, 2}}};
        // The 250s form one group, 750 for 500, saving 250. The 200s form another, 600 for 500,
        // saving 100. Together that is 350.
        QTest::newRow("two full groups") << std::vector{deal(1, 3, 500)} << onOneAndTwo
                                         << std::vector{line(1, 3, 250), line(2, 3, 200)} << qint64(350);
        // The four units give 250+250+200 = 700 for 500, saving 200. One 200 is left over.
        QTest::newRow("one group, one left over") << std::vector{deal(1, 3, 500)} << onOneAndTwo
                                                  << std::vector{line(1, 2, 250), line(2, 2, 200)} << qint64(200);
        // Deal 1 has the dearer price, so it goes first, claims all six units and saves 350. Deal
        // 2 finds none left.
        QTest::newRow("dearer deal claims first") << std::vector{deal(1, 3, 500), deal(2, 2, 300)}
                                                  << DealPlus{{1, {1, 2}}, {2, {2}}}
                                                  << std::vector{line(1, 3, 250), line(2, 3, 200)} << qint64(350);
        // The best pair is 250 + 200 = 450, which equals the deal price, so nothing is saved.
        QTest::newRow("no saving stops the deal") << std::vector{deal(1, 2, 450)} << DealPlus{{1, {1, 2, 3}}}
                                                  << std::vector{line(1, 1, 250), line(2, 2, 200), line(3, 1, 150)} << qint64(0);
        // The lines give 1 + 0 + 1 = 2 units at 200. One group of 400 for 300 saves 100.
        QTest::newRow("fractions count whole units") << std::vector{deal(1, 2, 300)} << DealPlus{{1, {1}}}
                                                     << std::vector{line(1, 1.5, 200), line(1, 0.5, 200), line(1, 1.0, 200)} << qint64(100);
        // A quantity of 0.9 makes no whole unit.
        QTest::newRow("below one unit") << std::vector{deal(1, 1, 1)} << DealPlus{{1, {1}}}
                                        << std::vector{line(1, 0.9, 200)} << qint64(0);
        // Deal 1 is inactive, deal 2 has trigger 0 and deal 3 has no PLU set. Each is skipped.
        QTest::newRow("inactive, zero trigger, empty set")
            << std::vector{deal(1, 2, 100, false), deal(2, 0, 100), deal(3, 2, 100)}
            << DealPlus{{1, {1}}, {2, {1}}} << std::vector{line(1, 4, 200)} << qint64(0);
        QTest::newRow("too few units") << std::vector{deal(1, 3, 100)} << DealPlus{{1, {1}}}
                                       << std::vector{line(1, 2, 200)} << qint64(0);
        QTest::newRow("equal price saves nothing") << std::vector{deal(1, 2, 400)} << DealPlus{{1, {1}}}
                                                   << std::vector{line(1, 2, 200)} << qint64(0);
        // Deal 1 keeps its place at the equal price and takes both PLU-1 units, 500 for 300,
        // saving 200. Deal 2 is left with one PLU-2 unit, too few for a group.
        QTest::newRow("equal deal prices: first read wins")
            << std::vector{deal(1, 2, 300), deal(2, 2, 300)} << DealPlus{{1, {1}}, {2, {1, 2}}}
            << std::vector{line(1, 2, 250), line(2, 1, 250)} << qint64(200);
        // Three billion units make a billion groups of 750 for 500, so the saving is 250 × 10^9,
        // which still fits in qint64. A unit-by-unit expansion like the reference would need three
        // billion entries.
        QTest::newRow("huge quantity") << std::vector{deal(1, 3, 500)} << DealPlus{{1, {1}}}
                                       << std::vector{line(1, 3e9, 250)} << qint64(250) * 1000000000;
    }
    void examples()
    {
        QFETCH(std::vector<MixMatchDeal>, deals);
        QFETCH(DealPlus, plus);
        QFETCH(std::vector<OrderLine>, lines);
        QFETCH(qint64, saving);
        QCOMPARE(MixMatchEngine(deals, plus).apply(lines).savingMinor, saving);
    }

    void countedUnitsMatchThePlainRules()
    {
        // The fixed seed makes all 400 rounds the same on every run, so a failing round can be
        // repeated.
        QRandomGenerator random(42);
        for (int round = 0; round < 400; ++round) {
            std::vector<MixMatchDeal> deals;
            DealPlus plus;
            // `bounded(low, high)` excludes `high`, so there are 1 to 3 deals. Each deal has
            // trigger 0 to 4, where 0 tests the skip, and price 100 to 700. About one deal in ten
            // is inactive.
            const int dealCount = random.bounded(1, 4);
            for (int d = 1; d <= dealCount; ++d) {
                deals.push_back(deal(d, random.bounded(0, 5), random.bounded(1, 8) * 100, random.bounded(10) > 0));
                // Each of PLUs 1 to 5 joins the deal with even chance. A deal that draws none gets
                // no map entry.
                for (int p = 1; p <= 5; ++p)
                    if (random.bounded(2))
                        plus[d].insert(p);
            }
            std::vector<OrderLine> lines;
            const int lineCount = random.bounded(0, 7);
            for (int l = 0; l < lineCount; ++l)
                lines.push_back(line(random.bounded(1, 6), random.bounded(0, 12) / 2.0, random.bounded(1, 6) * 50));
            std::vector<double> onLine;
            const qint64 expected = referenceSaving(deals, plus, lines, &onLine);
            const MixMatchResult result = MixMatchEngine(deals, plus).apply(lines);
            QCOMPARE(result.savingMinor, expected);
            // Each line holds its own part to within a penny, and the parts add up to the saving.
            QCOMPARE(result.byLine.size(), lines.size());
            qint64 sum = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                // A gap under 1 minor unit allows each exact share to be rounded to a whole value.
                QVERIFY2(std::abs(double(result.byLine[i]) - onLine[i]) < 1.0,
                         qPrintable(QStringLiteral("round %1 line %2: %3 for %4").arg(round).arg(i)
                                        .arg(result.byLine[i]).arg(onLine[i])));
                sum += result.byLine[i];
            }
            // After rounding, the parts must still add up exactly to the total saving.
            QCOMPARE(sum, expected);
        }
    }

    // A deal's saving lies on the units that make its groups, in proportion to their prices.
    void savingLiesOnItsLines_data()
    {
        QTest::addColumn<std::vector<MixMatchDeal>>("deals");
        QTest::addColumn<DealPlus>("plus");
        QTest::addColumn<std::vector<OrderLine>>("lines");
        QTest::addColumn<std::vector<qint64>>("byLine");
        // "Any 2 coffees" for 6.00: two at 3.30 save 0.60, all of it on the coffee line.
        QTest::newRow("one line, one beside it") << std::vector{deal(1, 2, 600)} << DealPlus{{1, {2}}}
                                                 << std::vector{line(2, 2, 330), line(3, 1, 250)}
                                                 << std::vector<qint64>{60, 0};
        // 3.50 and 2.50 for 5.00: 1.00 off, 58.33 and 41.67.
        QTest::newRow("a group over two lines") << std::vector{deal(1, 2, 500)} << DealPlus{{1, {1, 2}}}
                                                << std::vector{line(1, 1, 350), line(2, 1, 250)}
                                                << std::vector<qint64>{58, 42};
        // 3.00, 2.00 and 1.00 for 5.00: 50, 33.33 and 16.67.
        QTest::newRow("a group over three lines") << std::vector{deal(1, 3, 500)} << DealPlus{{1, {1, 2, 3}}}
                                                  << std::vector{line(1, 1, 300), line(3, 1, 100), line(2, 1, 200)}
                                                  << std::vector<qint64>{50, 17, 33};
        QTest::newRow("groups inside each line") << std::vector{deal(1, 3, 500)} << DealPlus{{1, {1, 2}}}
                                                 << std::vector{line(1, 3, 250), line(2, 3, 200)}
                                                 << std::vector<qint64>{250, 100};
        // With no deals, `byLine` still holds one zero per line.
        QTest::newRow("no deal") << std::vector<MixMatchDeal>{} << DealPlus{}
                                 << std::vector{line(1, 3, 250)} << std::vector<qint64>{0};
    }
    void savingLiesOnItsLines()
    {
        QFETCH(std::vector<MixMatchDeal>, deals);
        QFETCH(DealPlus, plus);
        QFETCH(std::vector<OrderLine>, lines);
        // `QTEST` compares the result with the `byLine` column of the current row.
        QTEST(MixMatchEngine(deals, plus).apply(lines).byLine, "byLine");
    }
};

// The test runs without a GUI. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestMixMatchEngine)
#include "tst_mix_match_engine.moc"
