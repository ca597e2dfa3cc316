/*
 * Prices a basket against the loaded promotions in three steps. First, each line takes its single
 * best line promotion. Next, order promotions take from what is left, in priority order, until one
 * that is not stackable applies. Last, reduce applies the page's reductions and the gratuity.
 * activeNow filters promotions by the clock's time and sorts them by priority, and every pricing
 * call and badgeFor go through it. promotionSavings runs the same pricing pass with a list that
 * collects each promotion's takings by name, so the named savings and the priced discount come
 * from one computation.
 */
#include "data/pricing/pricing_engine.h"

#include "core/checked_arithmetic.h"
#include "core/rounding.h"
#include "data/tender/tender_settings.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace {

// Server values can be anything a 64-bit integer holds: products are checked, and an amount that
// cannot be held counts as no discount rather than overflowing.
std::optional<qint64> tenthsOfPercent(qint64 amount, qint64 rate)
{
    const std::optional<qint64> product = checked::multiply(amount, rate);
    if (!product)
        return std::nullopt;
    // The rate is in tenths of a percent. For example, 1999 at rate 125 gives 249875 / 1000 =
    // 249.875, which rounds to 250.
    return rounding::roundHalfAway(static_cast<double>(*product) / 1000.0);
}

// How many whole groups of `size` units a quantity holds.
std::optional<qint64> wholeGroups(double quantity, qint64 size)
{
    // Truncation keeps only whole groups. For example, 7 units in groups of 3 gives 2.333,
    // truncated to 2.
    return rounding::roundHalfAway(std::trunc(quantity / static_cast<double>(size)));
}

std::optional<qint64> multibuyDiscount(const Promotion &p, double q, qint64 u)
{
    // Fewer units than buyQty earn nothing.
    if (p.buyQty() < 1 || q < static_cast<double>(p.buyQty()))
        return 0;
    const std::optional<qint64> n = wholeGroups(q, p.buyQty());
    if (!n)
        return std::nullopt;
    const std::optional<qint64> groupPrice = checked::multiply(u, p.buyQty());
    const std::optional<qint64> full = groupPrice ? checked::multiply(*groupPrice, *n) : std::nullopt;
    const std::optional<qint64> deal = checked::multiply(*n, p.dealPriceMinor());
    if (!full || !deal)
        return std::nullopt;
    // For example, buy 3 for 500 at a unit price of 200 with a quantity of 7: 2 groups cost 1200
    // at full price and 1000 at the deal, so the discount is 200. A deal dearer than the full
    // price gives a negative figure, which lineDiscount clamps to 0.
    return checked::subtract(*full, *deal);
}

std::optional<qint64> bogofDiscount(const Promotion &p, double q, qint64 u)
{
    if (p.buyQty() <= 0 || p.freeQty() <= 0)
        return 0;
    // A group is the bought units plus the free ones. For example, buy 2 get 1 free with 7 units
    // at 150: groups of 3, 2 of them, so 300 off.
    const std::optional<qint64> groupSize = checked::add(p.buyQty(), p.freeQty());
    if (!groupSize || q < static_cast<double>(*groupSize))
        return 0;
    const std::optional<qint64> n = wholeGroups(q, *groupSize);
    const std::optional<qint64> freePrice = checked::multiply(u, p.freeQty());
    if (!n || !freePrice)
        return std::nullopt;
    return checked::multiply(*freePrice, *n);
}

qint64 lineDiscount(const Promotion &p, const PricedLine &line)
{
    const qint64 gross = line.grossMinor();
    // A refund line has no range to cap a discount to: it gets none.
    if (gross < 0)
        return 0;
    const double q = line.quantity();
    const qint64 u = line.unitPriceMinor();
    const QString kind = p.kind();

    // A kind not listed below keeps this 0.
    std::optional<qint64> discount = 0;
    if (kind == QLatin1String("percent")) {
        discount = tenthsOfPercent(gross, p.value());
    } else if (kind == QLatin1String("amount")) {
        // The value is taken off each unit and scaled by the quantity.
        discount = rounding::roundHalfAway(static_cast<double>(p.value()) * q);
    } else if (kind == QLatin1String("fixed_price")) {
        // The value is the promotion's price per unit. The discount is the gross above that price,
        // and a negative result is clamped to 0 below.
        const std::optional<qint64> dealPrice =
            rounding::roundHalfAway(static_cast<double>(p.value()) * q);
        // Both sides lie within 2^53, so the difference cannot overflow.
        discount = dealPrice ? std::optional<qint64>(gross - *dealPrice) : std::nullopt;
    } else if (kind == QLatin1String("multibuy")) {
        discount = multibuyDiscount(p, q, u);
    } else if (kind == QLatin1String("bogof")) {
        discount = bogofDiscount(p, q, u);
    }
    // Every kind, percent included, is capped to the line's gross.
    return rounding::clampRange(discount.value_or(0), 0, gross);
}

qint64 orderAmount(const Promotion &p, qint64 base)
{
    // Order promotions support only percent of the base and a fixed amount. Any other kind gives
    // nothing.
    if (p.kind() == QLatin1String("percent"))
        return tenthsOfPercent(base, p.value()).value_or(0);
    if (p.kind() == QLatin1String("amount"))
        return p.value();
    return 0;
}

QString departmentOf(const PricedLine &line)
{
    // A missing department or group reaches covers as an empty string.
    return line.department().value_or(QString());
}

QString groupOf(const PricedLine &line)
{
    return line.group().value_or(QString());
}

} // namespace

// A null clock is replaced with SystemClock, so m_clock is never null.
PricingEngine::PricingEngine(QList<Promotion> promotions, std::shared_ptr<const Clock> clock)
    : m_promotions(std::move(promotions)),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

QList<Promotion> PricingEngine::activeNow() const
{
    // The clock is read once per call, so every promotion is judged at the same instant.
    const QDateTime now = m_clock->now();
    QList<Promotion> active;
    for (const Promotion &p : m_promotions) {
        if (p.activeAt(now))
            active.append(p);
    }
    // Highest priority comes first. Promotions with equal priority keep their loaded order.
    std::stable_sort(active.begin(), active.end(), [](const Promotion &a, const Promotion &b) {
        return a.priority() > b.priority();
    });
    return active;
}

BasketTotals PricingEngine::price(const QList<PricedLine> &lines) const
{
    return price(lines, Options());
}

BasketTotals PricingEngine::price(const QList<PricedLine> &lines, const Options &options) const
{
    return price(lines, options, nullptr);
}

QList<NamedSaving> PricingEngine::promotionSavings(const QList<PricedLine> &lines) const
{
    QList<NamedSaving> named;
    // The options are the defaults, because only the collected names are wanted; the totals
    // returned are thrown away.
    price(lines, Options(), &named);
    return named;
}

namespace {

// Adds to the saving of that name, or appends one.
void addSaving(QList<NamedSaving> &named, const QString &label, qint64 amountMinor)
{
    // Savings below 1 are dropped. A name already in the list gains the amount, so lines under the
    // same promotion read as one saving.
    if (amountMinor < 1)
        return;
    for (NamedSaving &saving : named) {
        if (saving.label == label) {
            saving.amountMinor += amountMinor;
            return;
        }
    }
    named.append(NamedSaving{label, amountMinor});
}

} // namespace

BasketTotals PricingEngine::price(const QList<PricedLine> &lines, const Options &options,
                                  QList<NamedSaving> *named) const
{
    const QList<Promotion> active = activeNow();

    // The subtotal is the gross before any discount. Line promotions test their minimum spend
    // against it.
    qint64 subtotal = 0;
    for (const PricedLine &line : lines)
        subtotal += line.grossMinor();

    QList<PricedLine> priced;
    priced.reserve(lines.size());
    qint64 lineDiscounts = 0;
    for (const PricedLine &line : lines) {
        const Promotion *best = nullptr;
        qint64 bestDiscount = 0;
        for (const Promotion &p : active) {
            // Order-scoped promotions are handled after every line has been priced.
            if (p.scope() == QLatin1String("order"))
                continue;
            if (!p.covers(departmentOf(line), groupOf(line), line.pluId()))
                continue;
            // A minimum spend below 1 means there is no minimum.
            if (p.minSpendMinor() >= 1 && subtotal < p.minSpendMinor())
                continue;
            const qint64 discount = lineDiscount(p, line);
            // Strictly larger: on a tie the higher-priority promotion, met first, keeps the line.
            if (discount > bestDiscount) {
                best = &p;
                bestDiscount = discount;
            }
        }
        // A line that no promotion beats 0 on passes through unchanged, and any discountMinor it
        // already carries still counts in lineDiscounts.
        const PricedLine result = best ? line.withPromotion(bestDiscount, best->name()) : line;
        lineDiscounts += result.discountMinor();
        if (named && best)
            addSaving(*named, best->name().isEmpty() ? QStringLiteral("Offer") : best->name(), result.discountMinor());
        priced.append(result);
    }

    // Order promotions start from the line discounts, so each one is capped against what is left
    // of the subtotal.
    qint64 running = lineDiscounts;
    const qint64 base = subtotal - lineDiscounts;
    for (const Promotion &p : active) {
        if (p.scope() != QLatin1String("order"))
            continue;
        // Unlike line promotions, order promotions measure their minimum spend after the line
        // discounts. For example, a subtotal of 1000 with 300 off the lines fails a minimum of
        // 800.
        if (p.minSpendMinor() > 0 && base < p.minSpendMinor())
            continue;
        const qint64 amount = orderAmount(p, base);
        if (amount < 1)
            continue;
        // For example, subtotal 1000, line discounts 300 and an order amount of 800 give taken
        // 700.
        const qint64 taken = rounding::clampRange(amount, 0, subtotal - running);
        running += taken;
        if (named)
            addSaving(*named, p.name().isEmpty() ? QStringLiteral("Offer") : p.name(), taken);
        // A promotion that is not stackable ends the pass only once it has applied. One skipped
        // above for its minimum spend or an amount below 1 does not stop the loop.
        if (!p.stackable())
            break;
    }

    const qint64 discount = rounding::clampRange(running, 0, subtotal);
    const Reduced r = reduce(subtotal - discount, options);
    // orderDiscountMinor takes its default of 0, because the engine knows no stored order.
    return BasketTotals(priced, subtotal, discount, r.manualDiscountMinor, r.voucherMinor, r.pointsMinor,
                        r.gratuityMinor, r.gratuityBp, r.totalMinor);
}

PricingEngine::Reduced PricingEngine::reduce(qint64 netMinor, const Options &options)
{
    Reduced r;
    // Each reduction is capped to what the ones before it left. For example, a net of 1000 with
    // manual 200 and voucher 900 keeps a voucher of 800 and no points at all.
    r.manualDiscountMinor = rounding::clampRange(options.manualDiscountMinor, 0, netMinor);
    r.voucherMinor = rounding::clampRange(options.voucherMinor, 0, netMinor - r.manualDiscountMinor);
    r.pointsMinor =
        rounding::clampRange(options.pointsMinor, 0, netMinor - r.manualDiscountMinor - r.voucherMinor);
    const qint64 rest = netMinor - r.manualDiscountMinor - r.voucherMinor - r.pointsMinor;
    // The gratuity is charged on the amount after every reduction, and only when it applies with a
    // positive rate.
    r.gratuityMinor = options.gratuityApplies && options.gratuityBp > 0
        ? TenderSettings::gratuityOn(rest, options.gratuityBp)
        : 0;
    // The rate is reported whenever the gratuity applies, even when the amount works out to 0.
    r.gratuityBp = options.gratuityApplies ? options.gratuityBp : 0;
    r.totalMinor = rest + r.gratuityMinor;
    return r;
}

std::optional<Promotion> PricingEngine::badgeFor(const QString &department, const QString &group,
                                                 qint64 pluId) const
{
    // activeNow's order means the highest-priority covering promotion with a non-empty badge wins.
    for (const Promotion &p : activeNow()) {
        if (p.badgeText() && !p.badgeText()->isEmpty() && p.covers(department, group, pluId))
            return p;
    }
    return std::nullopt;
}
