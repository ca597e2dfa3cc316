// The pricer on a large basket: 200 lines under 100 promotions of every kind and scope, all
// running at the clock's time and covering the lines, beside the same basket with no
// promotions. Goal: a few milliseconds.

#include "core/json.h"
#include "bench_support.h"

#include "data/pricing/pricing_engine.h"
#include "platform/fixed_clock.h"

#include <memory>

namespace {

// Each line becomes one PricedLine, and pricePromotions skips the run unless at least kLines / 2 =
// 100 of them come back with a promotion name.
constexpr int kLines = 200;
// Line i falls in department i % kDepartments and group i % kGroups, so the scope values built
// below always name a department and a group that lines carry.
constexpr int kDepartments = 10;
constexpr int kGroups = 20;

// A Wednesday lunchtime: every window below is open then.
QDateTime benchNow()
{
    return QDateTime(QDate(2025, 2, 5), QTime(12, 30));
}

QList<PricedLine> basket()
{
    QList<PricedLine> lines;
    for (int i = 0; i < kLines; ++i) {
        // PLUs run 1..200. The fourth argument cycles 1 to 4, and the fifth spans 150 to 910 in
        // steps of 40; for i = 3 that is 1 + 3 % 4 = 4 and 150 + (111 % 20) * 40 = 590.
        lines.append(PricedLine(QStringLiteral("line-%1").arg(i), i + 1, QStringLiteral("Product %1").arg(i + 1),
                                double(1 + i % 4), 150 + (i * 37 % 20) * 40, 20.0,
                                QStringLiteral("Dept %1").arg(i % kDepartments),
                                QStringLiteral("Group %1").arg(i % kGroups)));
    }
    return lines;
}

// Five kinds by four scopes by five variants: each scope value or product list lands on lines of
// the basket, and the day masks and windows all hold at benchNow().
QList<Promotion> promotions()
{
    // Five kinds, four scopes and five variants give 100 promotions, with ids running 1..100 in
    // kind, then scope, then variant order.
    const char *kinds[] = {"percent", "amount", "fixed_price", "multibuy", "bogof"};
    const char *scopes[] = {"product", "department", "group", "order"};
    struct Window
    {
        const char *days;
        const char *start;
        const char *end;
    };
    // Indexed by variant. pricePromotions skips the whole benchmark if any promotion is not active
    // at benchNow(), so a changed window or bench time must keep all five open.
    const Window windows[] = {
        {"1111111", nullptr, nullptr},
        {"1111111", "11:00", "14:00"},
        {"0011100", "00:00", "23:59"},
        {"1111111", "22:00", "13:00"}, // overnight, still running at lunchtime
        {"0010000", "12:00", "12:59"},
    };
    Json list = Json::array();
    qint64 id = 0;
    for (const char *kind : kinds) {
        for (const char *scope : scopes) {
            for (int variant = 0; variant < 5; ++variant) {
                ++id;
                Json p = Json::object();
                p["id"] = id;
                p["name"] = "Promotion " + std::to_string(id);
                p["kind"] = kind;
                const std::string k = kind;
                // For example, variant 4 of percent gives 250 tenths, 25%; amount runs 20..100 and
                // fixed_price 100..200.
                if (k == "percent")
                    p["value"] = 50 + variant * 50; // tenths of a percent
                else if (k == "amount")
                    p["value"] = 20 + variant * 20;
                else if (k == "fixed_price")
                    p["value"] = 100 + variant * 25;
                else if (k == "multibuy") {
                    // buy_qty alternates 2 and 3 by variant, and the deal price runs 200..400.
                    p["buy_qty"] = 2 + variant % 2;
                    p["deal_price_minor"] = 200 + variant * 50;
                } else {
                    p["buy_qty"] = 1 + variant % 2;
                    p["free_qty"] = 1;
                }
                p["scope"] = scope;
                const std::string s = scope;
                // For example, the amount kind's department promotions are ids 26..30, so variant
                // 0 gives (26 + 0) % 10 = 6, "Dept 6".
                if (s == "department")
                    p["scope_value"] = "Dept " + std::to_string((id + variant) % kDepartments);
                else if (s == "group")
                    p["scope_value"] = "Group " + std::to_string((id + variant) % kGroups);
                else if (s == "product") {
                    // Twenty PLUs in 1..200, all distinct because j * 9 stays below 200; for id 1
                    // they start 8, 17, 26.
                    Json plus = Json::array();
                    for (int j = 0; j < 20; ++j)
                        plus.push_back((id * 7 + j * 9) % kLines + 1);
                    p["products"] = plus;
                }
                // Odd variants only apply once the basket reaches 1000 minor units.
                p["min_spend_minor"] = variant % 2 == 0 ? 0 : 1000;
                const Window &w = windows[variant];
                p["days_of_week"] = w.days;
                if (w.start) {
                    p["start_time"] = w.start;
                    p["end_time"] = w.end;
                }
                if (variant == 0)
                    p["badge_text"] = "Deal";
                // Only the even order-scope variants stack: three per kind, fifteen in all.
                p["stackable"] = s == "order" && variant % 2 == 0;
                p["priority"] = id % 7;
                list.push_back(p);
            }
        }
    }
    return Promotion::listFromJson(list);
}

struct Setup
{
    // One fixed clock is shared by the activeAt check and the engine, so both see the same instant
    // on every iteration.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(benchNow());
    QList<PricedLine> lines = basket();
    QList<Promotion> all = promotions();
};

const Setup &setup()
{
    // Built on first use and kept, so the basket and the JSON parsing stay outside every timed
    // loop.
    static const Setup instance;
    return instance;
}

void pricePromotions(benchmark::State &state)
{
    const Setup &s = setup();
    for (const Promotion &p : s.all) {
        if (!p.activeAt(s.clock->now())) {
            state.SkipWithError("a promotion is not running at the bench time");
            return;
        }
    }
    const PricingEngine engine(s.all, s.clock);
    // One untimed pricing proves that the promotions really discount the basket before any time is
    // recorded.
    const BasketTotals check = engine.price(s.lines);
    int promoted = 0;
    for (const PricedLine &line : check.lines())
        promoted += line.promotionName() ? 1 : 0;
    if (check.discountMinor() <= 0 || promoted < kLines / 2) {
        state.SkipWithError("the promotions do not reach the basket");
        return;
    }
    // Only engine.price is timed; DoNotOptimize keeps the result from being dropped.
    for (auto _ : state) {
        BasketTotals totals = engine.price(s.lines);
        benchmark::DoNotOptimize(totals);
    }
    state.counters["promoted_lines"] = promoted;
    // Items are counted as lines, so the rate reads as lines priced per second.
    state.SetItemsProcessed(state.iterations() * kLines);
}

void priceNone(benchmark::State &state)
{
    const Setup &s = setup();
    // The same engine with no promotions is the baseline that the promoted run is set against.
    const PricingEngine engine({}, s.clock);
    for (auto _ : state) {
        BasketTotals totals = engine.price(s.lines);
        benchmark::DoNotOptimize(totals);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("Price200/promotions100", pricePromotions)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("Price200/none", priceNone)->Unit(benchmark::kMicrosecond)->UseRealTime();

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::printSummaryHeader("Pricing a 200-line basket");
    // Pairs the promoted run with the no-promotion baseline, against a 5 ms goal.
    bench::printPair(reporter, "Price200/promotions100", "Price200/none", "a few ms (<= 5 ms)", std::nullopt, 5.0);
    benchmark::Shutdown();
    return 0;
}
