#include <QRandomGenerator>
#include <QTest>

#include "data/pricing/mix_match_engine.h"

using DealPlus = QHash<qint64, QSet<qint64>>;

namespace {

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

OrderLine line(qint64 plu, double quantity, qint64 price)
{
    OrderLine l;
    l.pluId = plu;
    l.quantity = quantity;
    l.unitPriceMinor = price;
    return l;
}

// The plain reading of the rules, one object per unit: the reference for the counted engine.
qint64 referenceSaving(const std::vector<MixMatchDeal> &deals, const DealPlus &plus,
                       const std::vector<OrderLine> &lines)
{
    struct Unit { qint64 plu; qint64 price; bool used = false; };
    std::vector<Unit> units;
    for (const OrderLine &l : lines)
        for (qint64 i = 0; i < qint64(l.quantity); ++i)
            units.push_back({l.pluId, l.unitPriceMinor});
    std::vector<MixMatchDeal> ordered = deals;
    std::stable_sort(ordered.begin(), ordered.end(), [](auto &a, auto &b) { return a.dealPriceMinor > b.dealPriceMinor; });
    qint64 saving = 0;
    for (const MixMatchDeal &d : ordered) {
        if (!d.active || d.triggerQty <= 0 || plus.value(d.id).isEmpty())
            continue;
        std::vector<Unit *> eligible;
        for (Unit &u : units)
            if (!u.used && plus.value(d.id).contains(u.plu))
                eligible.push_back(&u);
        std::stable_sort(eligible.begin(), eligible.end(), [](auto *a, auto *b) { return a->price > b->price; });
        for (size_t at = 0; at + size_t(d.triggerQty) <= eligible.size(); at += size_t(d.triggerQty)) {
            qint64 sum = 0;
            for (qint64 k = 0; k < d.triggerQty; ++k)
                sum += eligible[at + size_t(k)]->price;
            if (d.dealPriceMinor >= sum)
                break;
            for (qint64 k = 0; k < d.triggerQty; ++k)
                eligible[at + size_t(k)]->used = true;
            saving += sum - d.dealPriceMinor;
        }
    }
    return saving;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<MixMatchDeal>)
Q_DECLARE_METATYPE(std::vector<OrderLine>)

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
        QTest::newRow("two full groups") << std::vector{deal(1, 3, 500)} << onOneAndTwo
                                         << std::vector{line(1, 3, 250), line(2, 3, 200)} << qint64(350);
        QTest::newRow("one group, one left over") << std::vector{deal(1, 3, 500)} << onOneAndTwo
                                                  << std::vector{line(1, 2, 250), line(2, 2, 200)} << qint64(200);
        QTest::newRow("dearer deal claims first") << std::vector{deal(1, 3, 500), deal(2, 2, 300)}
                                                  << DealPlus{{1, {1, 2}}, {2, {2}}}
                                                  << std::vector{line(1, 3, 250), line(2, 3, 200)} << qint64(350);
        QTest::newRow("no saving stops the deal") << std::vector{deal(1, 2, 450)} << DealPlus{{1, {1, 2, 3}}}
                                                  << std::vector{line(1, 1, 250), line(2, 2, 200), line(3, 1, 150)} << qint64(0);
        QTest::newRow("fractions count whole units") << std::vector{deal(1, 2, 300)} << DealPlus{{1, {1}}}
                                                     << std::vector{line(1, 1.5, 200), line(1, 0.5, 200), line(1, 1.0, 200)} << qint64(100);
        QTest::newRow("below one unit") << std::vector{deal(1, 1, 1)} << DealPlus{{1, {1}}}
                                        << std::vector{line(1, 0.9, 200)} << qint64(0);
        QTest::newRow("inactive, zero trigger, empty set")
            << std::vector{deal(1, 2, 100, false), deal(2, 0, 100), deal(3, 2, 100)}
            << DealPlus{{1, {1}}, {2, {1}}} << std::vector{line(1, 4, 200)} << qint64(0);
        QTest::newRow("too few units") << std::vector{deal(1, 3, 100)} << DealPlus{{1, {1}}}
                                       << std::vector{line(1, 2, 200)} << qint64(0);
        QTest::newRow("equal price saves nothing") << std::vector{deal(1, 2, 400)} << DealPlus{{1, {1}}}
                                                   << std::vector{line(1, 2, 200)} << qint64(0);
        QTest::newRow("equal deal prices: first read wins")
            << std::vector{deal(1, 2, 300), deal(2, 2, 300)} << DealPlus{{1, {1}}, {2, {1, 2}}}
            << std::vector{line(1, 2, 250), line(2, 1, 250)} << qint64(200);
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
        QRandomGenerator random(42);
        for (int round = 0; round < 400; ++round) {
            std::vector<MixMatchDeal> deals;
            DealPlus plus;
            const int dealCount = random.bounded(1, 4);
            for (int d = 1; d <= dealCount; ++d) {
                deals.push_back(deal(d, random.bounded(0, 5), random.bounded(1, 8) * 100, random.bounded(10) > 0));
                for (int p = 1; p <= 5; ++p)
                    if (random.bounded(2))
                        plus[d].insert(p);
            }
            std::vector<OrderLine> lines;
            const int lineCount = random.bounded(0, 7);
            for (int l = 0; l < lineCount; ++l)
                lines.push_back(line(random.bounded(1, 6), random.bounded(0, 12) / 2.0, random.bounded(1, 6) * 50));
            const qint64 expected = referenceSaving(deals, plus, lines);
            QCOMPARE(MixMatchEngine(deals, plus).apply(lines).savingMinor, expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestMixMatchEngine)
#include "tst_mix_match_engine.moc"
