/*
 * Applies "any N for a fixed price" deals to order lines. fromStore loads the active deals,
 * ordered by id, together with their PLU links. apply turns each line into a run of whole units,
 * then takes the deals in falling deal-price order; each deal groups the dearest eligible units,
 * triggerQty at a time, and records what each group saves in total, per deal and per line. The
 * runs are shared across deals, so units one deal groups are no longer available to later deals.
 * The per-line shares are kept as doubles, rounded to pence, and then fitted by VatSpread against
 * the total.
 */
#include "data/pricing/mix_match_engine.h"

#include "data/local/app_database.h"
#include "data/pricing/vat_spread.h"
#include "core/rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Identical units of one line, counted rather than listed, so a huge quantity stays one entry.
struct UnitRun
{
    size_t line = 0; // position in the lines given
    qint64 pluId = 0;
    qint64 priceMinor = 0;
    qint64 remaining = 0; // units not yet used by a deal
};

// Whole units of a quantity; quantities that are not finite or not positive give none.
qint64 wholeUnits(double quantity)
{
    // The fraction is dropped: 2.7 gives 2 units, while 0.5, a negative number or NaN gives none.
    if (!std::isfinite(quantity) || quantity < 1.0)
        return 0;
    // Very large quantities are held at the cap, so the conversion stays within qint64.
    return quantity >= 9.0e15 ? qint64(9.0e15) : static_cast<qint64>(std::floor(quantity));
}

} // namespace

MixMatchEngine::MixMatchEngine(std::vector<MixMatchDeal> deals, QHash<qint64, QSet<qint64>> plusByDeal)
    : m_deals(std::move(deals)), m_plusByDeal(std::move(plusByDeal))
{
}

MixMatchEngine MixMatchEngine::fromStore(Connection &connection)
{
    const TableDesc &deals = AppDatabase::mixMatchDeals();
    // Only rows with active = 1 are read, ordered by id. The stable sort in apply keeps this id
    // order among deals with equal prices.
    std::vector<MixMatchDeal> active = connection.select<MixMatchDeal>(
        {&deals, Filter::equals(deals.column(QStringLiteral("active")), qint64(1)), {OrderTerm::asc(deals.column(QStringLiteral("id")))}, {}});
    // With no active deals, the PLU links are not read at all.
    if (active.empty())
        return {};
    QHash<qint64, QSet<qint64>> plus;
    // Every link is read, but only the active deals' ids are ever looked up.
    for (const MixMatchProduct &link : connection.select<MixMatchProduct>({&AppDatabase::mixMatchProducts(), {}, {}, {}}))
        plus[link.dealId].insert(link.pluId);
    return MixMatchEngine(std::move(active), std::move(plus));
}

MixMatchResult MixMatchEngine::apply(const std::vector<OrderLine> &lines) const
{
    MixMatchResult result;
    // byLine is sized to the lines even on the early return, so callers can always index it by
    // line position.
    result.byLine.assign(lines.size(), 0);
    if (m_deals.empty() || lines.empty())
        return result;

    std::vector<UnitRun> runs;
    runs.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const qint64 units = wholeUnits(lines[i].quantity);
        // A line with no whole units gets no run, so it never joins a group.
        if (units > 0)
            runs.push_back({i, lines[i].pluId, lines[i].unitPriceMinor, units});
    }
    std::vector<double> onLine(lines.size(), 0.0); // each line's part of the saving, before pence

    std::vector<const MixMatchDeal *> deals;
    for (const MixMatchDeal &deal : m_deals)
        deals.push_back(&deal);
    // Higher deal prices claim units first. Deals with equal prices keep their id order.
    std::stable_sort(deals.begin(), deals.end(),
                     [](const MixMatchDeal *a, const MixMatchDeal *b) { return a->dealPriceMinor > b->dealPriceMinor; });

    for (const MixMatchDeal *deal : deals) {
        const auto plus = m_plusByDeal.constFind(deal->id);
        // A trigger of 0 or below would keep `available >= trigger` true forever, so such deals
        // are skipped, as are deals with no PLUs.
        if (!deal->active || deal->triggerQty <= 0 || plus == m_plusByDeal.constEnd() || plus->isEmpty())
            continue;
        std::vector<UnitRun *> eligible;
        for (UnitRun &run : runs) {
            if (run.remaining > 0 && plus->contains(run.pluId))
                eligible.push_back(&run);
        }
        // Dearest units are grouped first. Runs with equal prices keep their line order.
        std::stable_sort(eligible.begin(), eligible.end(),
                         [](const UnitRun *a, const UnitRun *b) { return a->priceMinor > b->priceMinor; });

        const qint64 savedBefore = result.savingMinor;
        const qint64 trigger = deal->triggerQty;
        size_t at = 0;      // run holding the next ungrouped unit
        qint64 taken = 0;   // units of eligible[at] already grouped by this deal
        qint64 available = 0;
        for (const UnitRun *run : eligible)
            available += run->remaining;

        // Groups are formed only while enough ungrouped eligible units remain to fill a whole
        // group.
        while (available >= trigger) {
            UnitRun *run = eligible[at];
            const qint64 left = run->remaining - taken;
            if (left >= trigger) {
                // Whole groups inside one run all cost the same: settle them in one step.
                const qint64 groupSum = trigger * run->priceMinor;
                // The runs are sorted by falling price, so every later group costs no more than
                // this one. Once the deal price stops saving here, it would save on none of them.
                if (deal->dealPriceMinor >= groupSum)
                    break;
                // For example, trigger 3, 7 units left at 200 and a deal price of 500: each group
                // costs 600, so 2 groups save 200 in all, and 1 unit is left to join a group that
                // spans runs.
                const qint64 groups = left / trigger;
                result.savingMinor += groups * (groupSum - deal->dealPriceMinor);
                onLine[run->line] += static_cast<double>(groups) * static_cast<double>(groupSum - deal->dealPriceMinor);
                taken += groups * trigger;
                available -= groups * trigger;
                // If the run still has units left, they are fewer than trigger, so the next pass
                // takes the spanning branch.
                continue;
            }
            // A group that spans runs.
            qint64 need = trigger;
            // available counts every ungrouped unit from `at` onward and is at least trigger, so
            // this scan always finds enough units without running past the end of eligible.
            qint64 sum = 0;
            size_t scanAt = at;
            qint64 scanTaken = taken;
            std::vector<std::pair<const UnitRun *, qint64>> members; // each run's units in the group
            while (need > 0) {
                UnitRun *r = eligible[scanAt];
                const qint64 n = std::min(need, r->remaining - scanTaken);
                if (n > 0) {
                    sum += n * r->priceMinor;
                    need -= n;
                    scanTaken += n;
                    members.emplace_back(r, n);
                }
                // When a run is used up, the scan moves on to the start of the next run.
                if (scanTaken >= r->remaining) {
                    ++scanAt;
                    scanTaken = 0;
                }
            }
            // The same reasoning as above applies: this group holds the dearest units that remain.
            if (deal->dealPriceMinor >= sum)
                break;
            result.savingMinor += sum - deal->dealPriceMinor;
            // The group's saving is spread by each member's share of the group price. For example,
            // 2 units at 300 from line A and 1 at 200 from line B cost 800; with a deal price of
            // 500 the saving is 300, so A gets 225 and B gets 75.
            for (const auto &[member, n] : members)
                onLine[member->line] += static_cast<double>(sum - deal->dealPriceMinor)
                    * static_cast<double>(n * member->priceMinor) / static_cast<double>(sum);
            // The scan position is committed only after the group counts, so a group that saves
            // nothing leaves `at` and `taken` as they were.
            at = scanAt;
            taken = scanTaken;
            available -= trigger;
        }
        // Deals that saved nothing get no entry, so byDeal follows the order in which the deals
        // claimed units.
        if (result.savingMinor > savedBefore)
            result.byDeal.append(NamedSaving{deal->name, result.savingMinor - savedBefore});
        // Mark what this deal grouped as used: everything before `at`, and `taken` of eligible[at].
        for (size_t i = 0; i < eligible.size(); ++i) {
            // Runs before `at` were grouped completely. The run at `at` loses only the units taken
            // from it, and later runs are untouched.
            if (i < at)
                eligible[i]->remaining = 0;
            else if (i == at)
                eligible[i]->remaining -= taken;
        }
    }
    std::vector<qint64> pence;
    pence.reserve(onLine.size());
    for (const double part : onLine)
        pence.push_back(rounding::roundHalfAway(part).value_or(0));
    // Rounding each share can leave the sum a penny or so away from savingMinor. The fit is given
    // the unrounded shares and the total, so that byLine adds up to savingMinor.
    result.byLine = VatSpread::fit(std::move(pence), onLine, result.savingMinor);
    return result;
}
