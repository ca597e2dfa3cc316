// The promotions answer, read and then priced against a small basket at a few times of the week.
#include "core/json.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "data/pricing/pricing_engine.h"
#include "data/pricing/promotion.h"
#include "platform/fixed_clock.h"

#include <memory>

namespace {

// Four fixed lines with awkward figures: a fractional 12.5, a very large 99999999 and a negative
// -1 among them.
QList<PricedLine> basket()
{
    return {
        PricedLine(QStringLiteral("a"), 1, QStringLiteral("Latte"), 2, 325, 20, QStringLiteral("Drinks"),
                   QStringLiteral("Hot")),
        PricedLine(QStringLiteral("b"), 2, QStringLiteral("Cake"), 1, 600, 20, QStringLiteral("Food")),
        PricedLine(QStringLiteral("c"), 3, QStringLiteral("Case of wine"), 12.5, 99999999, 20),
        PricedLine(QStringLiteral("d"), 4, QStringLiteral("Refund"), -1, 450, 0),
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    QList<Promotion> promotions;
    try {
        // A promotions answer that cannot be read ends the run, so the engine is built only from a
        // list read whole.
        promotions = Promotion::listFromJson(*json);
    } catch (const TillError &) {
        return 0;
    }
    const QList<PricedLine> lines = basket();
    // Monday lunchtime, Saturday just before midnight.
    for (const QDateTime &when : {QDateTime(QDate(2025, 2, 3), QTime(12, 30)),
                                  QDateTime(QDate(2025, 2, 8), QTime(23, 59))}) {
        // A fixed clock pins the engine to each chosen moment, so any rule that depends on the
        // time sees that moment on every run with this input.
        const PricingEngine engine(promotions, std::make_shared<FixedClock>(when));
        PricingEngine::Options options;
        options.gratuityApplies = true;
        // 125 basis points is 1.25 %: on a 1,000p subtotal that is 12.5p before any rounding.
        options.gratuityBp = 125;
        options.manualDiscountMinor = 100;
        options.voucherMinor = 250;
        options.pointsMinor = 50;
        // Each moment is priced twice: with default options, and with gratuity, a manual discount,
        // a voucher and points all set at once.
        for (const PricingEngine::Options &o : {PricingEngine::Options(), options}) {
            const BasketTotals totals = engine.price(lines, o);
            // A promotion never takes off more than the basket holds, nor adds to it.
            FUZZ_CHECK(totals.discountMinor() >= 0);
            // Only a subtotal of zero or more caps the discount; a negative subtotal is let
            // through.
            FUZZ_CHECK(totals.subtotalMinor() < 0 || totals.discountMinor() <= totals.subtotalMinor());
            // The total may exceed the subtotal by no more than the gratuity, with every deduction
            // in the options applied.
            FUZZ_CHECK(totals.totalMinor() <= totals.subtotalMinor() + totals.gratuityMinor());
            for (const PricedLine &line : totals.lines())
                FUZZ_CHECK(line.discountMinor() >= 0);
        }
        // The badge lookup runs with no check on its answer.
        engine.badgeFor(QStringLiteral("Drinks"), QStringLiteral("Hot"), 1);
    }
    return 0;
}
