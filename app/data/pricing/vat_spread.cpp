/*
 * Spreads a bill's charged amount over its lines and totals it by VAT rate. of() takes each line's
 * own reduction off its gross, shares the charged amount out by what each line has left, works out
 * and rounds each line's VAT from its share, and sums lines of equal rate in a map, so rates come
 * out ascending. The rate amounts are then passed through fit() so they add up to the charged
 * amount exactly. fittedTo() uses the same fit() on the VAT figures, moving only rates above 0 %.
 * Pence are summed with checked addition, and an overflow or unroundable value throws TillError.
 */
#include "data/pricing/vat_spread.h"

#include "core/checked_arithmetic.h"
#include "core/errors.h"
#include "core/rounding.h"
#include "data/pricing/line_gross.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace {

[[noreturn]] void tooLarge()
{
    throw TillError(QStringLiteral("The VAT is too large to work out."));
}

qint64 add(qint64 a, qint64 b)
{
    return checked::add(a, b, tooLarge);
}

qint64 whole(double value)
{
    // A rounding that yields no value, such as for a NaN or a figure beyond 64-bit pence, ends in
    // the same TillError.
    const std::optional<qint64> rounded = rounding::roundHalfAway(value);
    if (!rounded)
        tooLarge();
    return *rounded;
}

// Per-rate running totals: the VAT rounded line by line, plus the unrounded VAT and amount that
// fit() later measures its gaps against.
struct RateSums
{
    qint64 vatMinor = 0;
    double exactVat = 0.0;
    double exactAmount = 0.0;
};

} // namespace

VatSpread VatSpread::of(const std::vector<OrderLine> &lines, qint64 chargedMinor,
                        const std::vector<qint64> &reductionsMinor)
{
    std::vector<Line> spread;
    spread.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        spread.push_back({lineGrossMinor(lines[i]), lines[i].taxPercentage,
                          i < reductionsMinor.size() ? reductionsMinor[i] : 0});
    return of(spread, chargedMinor);
}

VatSpread VatSpread::of(const std::vector<Line> &lines, qint64 chargedMinor)
{
    // What each line has left once its own reductions are off: the value the rest is shared by.
    std::vector<qint64> values;
    values.reserve(lines.size());
    qint64 subtotal = 0;
    for (const Line &line : lines) {
        // A zero or negative gross takes no reduction, and the reduction is held to the gross:
        // gross 500 with reduction 700 leaves 0.
        const qint64 own = line.grossMinor > 0 ? std::clamp<qint64>(line.reductionMinor, 0, line.grossMinor) : 0;
        values.push_back(line.grossMinor - own);
        subtotal = add(subtotal, values.back());
    }
    // Nothing left on any line but an amount still charged: the gross is all there is to go by.
    if (subtotal == 0 && chargedMinor != 0) {
        // With every line fully reduced, the plain gross decides the shares instead, so the charge
        // is still spread rather than lost.
        for (size_t i = 0; i < lines.size(); ++i) {
            values[i] = lines[i].grossMinor;
            subtotal = add(subtotal, values[i]);
        }
    }

    std::map<double, RateSums> byRate;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        const double share =
            subtotal == 0 ? 0.0 : static_cast<double>(values[i]) / static_cast<double>(subtotal);
        // With shares 0.5 of a charge of 1000 at 20 %, x is 500 and the VAT is 500 - 500/1.2 =
        // 83.33, rounded to 83.
        const double x = share * static_cast<double>(chargedMinor);
        const double vat = x - x / (1.0 + line.taxPercentage / 100.0);
        const qint64 rounded = whole(vat); // refuses a rate that is not a number before it is a key
        // Equal rates from different lines share one map entry, and the map's double keys keep the
        // rates ascending.
        RateSums &sums = byRate[line.taxPercentage];
        sums.vatMinor = add(sums.vatMinor, rounded);
        sums.exactVat += vat;
        sums.exactAmount += x;
    }

    VatSpread spread;
    spread.m_chargedMinor = chargedMinor;
    std::vector<qint64> amounts;
    std::vector<double> exactAmounts;
    for (const auto &[rate, sums] : byRate) {
        spread.m_rates.push_back({rate, 0, sums.vatMinor});
        spread.m_exactVat.push_back(sums.exactVat);
        // Three rates each exactly 333.33 of 1000 round to 999 in total; fit() then hands the
        // missing penny to the rate whose rounding fell furthest short.
        amounts.push_back(whole(sums.exactAmount));
        exactAmounts.push_back(sums.exactAmount);
    }
    // Without any gross there is nothing to share the amount by.
    if (subtotal != 0)
        amounts = fit(std::move(amounts), exactAmounts, chargedMinor);
    for (size_t r = 0; r < spread.m_rates.size(); ++r)
        spread.m_rates[r].amountMinor = amounts[r];
    return spread;
}

qint64 VatSpread::vatMinor() const
{
    qint64 vat = 0;
    // The sum of the per-line rounded VAT, which can differ from rounding exactVat() once.
    for (const Rate &rate : m_rates)
        vat = add(vat, rate.vatMinor);
    return vat;
}

double VatSpread::exactVat() const
{
    return std::accumulate(m_exactVat.begin(), m_exactVat.end(), 0.0);
}

VatSpread VatSpread::fittedTo(qint64 vatMinor) const
{
    std::vector<qint64> parts;
    std::vector<bool> movable;
    for (const Rate &rate : m_rates) {
        parts.push_back(rate.vatMinor);
        // Only rates above 0 % may take pennies, since a 0 % rate holds no VAT.
        movable.push_back(rate.taxPercentage > 0);
    }
    VatSpread fitted = *this;
    if (std::none_of(movable.begin(), movable.end(), [](bool m) { return m; }))
        return fitted;
    parts = fit(std::move(parts), m_exactVat, vatMinor, movable);
    for (size_t r = 0; r < parts.size(); ++r)
        fitted.m_rates[r].vatMinor = parts[r];
    return fitted;
}

std::vector<qint64> VatSpread::fit(std::vector<qint64> parts, const std::vector<double> &exact, qint64 total,
                                   const std::vector<bool> &movable)
{
    std::vector<size_t> open;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (movable.empty() || (i < movable.size() && movable[i]))
            open.push_back(i);
    }
    if (open.empty())
        return parts;
    qint64 sum = 0;
    for (const qint64 part : parts)
        sum = add(sum, part);
    const qint64 missing = checked::subtract(total, sum, tooLarge);
    if (missing == 0)
        return parts;

    // Whole rounds first, so a figure far from the parts takes no more than one pass.
    const auto count = static_cast<qint64>(open.size());
    // Integer division truncates toward zero: missing 7 over 3 open parts gives 2 each and a rest
    // of 1, while missing -7 gives -2 each and a rest of -1.
    const qint64 each = missing / count;
    for (const size_t i : open)
        parts[i] = add(parts[i], each);
    const qint64 rest = missing - each * count;

    const auto gap = [&](size_t i) { return (i < exact.size() ? exact[i] : 0.0) - static_cast<double>(parts[i]); };
    // When short, parts with the largest exact-minus-part gap go first, and when over, those with
    // the most negative gap go first; the stable sort breaks ties by index order.
    std::stable_sort(open.begin(), open.end(),
                     [&](size_t a, size_t b) { return rest > 0 ? gap(a) > gap(b) : gap(a) < gap(b); });
    const qint64 step = rest > 0 ? 1 : -1;
    // The rest is always smaller than the open count, so no part moves more than one penny here.
    for (qint64 n = 0; n < (rest > 0 ? rest : -rest); ++n)
        parts[open[size_t(n)]] += step;
    return parts;
}
