/*
 * Tracks a payment in progress as a value: every change copies the state and returns the copy.
 * Beside the tender list runs a Credit list, one entry per tender, recording the share it paid,
 * how much went to that share and the change handed back. addTender and removeLastTender push and
 * pop both lists together. Bill figures come from the totals, the tenders' whole amounts and the
 * summed change, while split figures come from each share's own paid amount. Re-splitting or
 * replacing the shares marks every credit beforeSplit, so taking off an older tender afterwards
 * charges the active share instead.
 */
#include "data/tender/tender_state.h"

#include <algorithm>

TenderState::TenderState(BasketTotals totals, QList<TenderEntry> tenders, SplitMode splitMode,
                         QList<SplitShare> shares, int activeShare)
    : m_totals(std::move(totals)),
      m_tenders(std::move(tenders)),
      m_splitMode(splitMode),
      m_shares(std::move(shares)),
      m_activeShare(activeShare),
      m_credits(creditsOf(m_tenders))
{
}

QList<TenderState::Credit> TenderState::creditsOf(const QList<TenderEntry> &tenders)
{
    QList<Credit> credits;
    credits.reserve(tenders.size());
    for (const TenderEntry &tender : tenders) {
        Credit credit;
        credit.changeMinor = tender.changeMinor().value_or(0);
        // A tender with no known change counts whole; a 2000 tender with 300 change known is
        // credited 1700.
        credit.creditedMinor = tender.amountMinor() - credit.changeMinor;
        credits.append(credit);
    }
    return credits;
}

qint64 TenderState::paidMinor() const
{
    qint64 paid = 0;
    for (const TenderEntry &tender : m_tenders)
        paid += tender.amountMinor();
    return paid;
}

qint64 TenderState::shareChangeMinor() const
{
    qint64 change = 0;
    for (const Credit &credit : m_credits)
        change += credit.changeMinor;
    return change;
}

qint64 TenderState::outstandingMinor() const
{
    // Change already handed back pays nothing towards the bill.
    const qint64 outstanding = m_totals.totalMinor() - (paidMinor() - shareChangeMinor());
    // An overpaid bill clamps to 0: a total of 1000 with 1200 paid gives -200, returned as 0.
    return outstanding < 1 ? 0 : outstanding;
}

qint64 TenderState::changeMinor() const
{
    const qint64 handedBack = shareChangeMinor();
    const qint64 over = paidMinor() - handedBack - m_totals.totalMinor();
    // Example: total 1000, tenders 600 (200 handed back at once) and 700. Paid is 1300, over is
    // 1300 - 200 - 1000 = 100, and the change is 200 + 100 = 300.
    return handedBack + (over > 0 ? over : 0);
}

qint64 TenderState::changeNowMinor() const
{
    const qint64 over = paidMinor() - shareChangeMinor() - m_totals.totalMinor();
    // Only the last credit's change counts, plus any overpayment of the whole bill; earlier payers
    // were handed theirs already. With no tenders this is 0 plus the overpayment, which is then
    // never positive.
    return (m_credits.isEmpty() ? 0 : m_credits.constLast().changeMinor) + (over > 0 ? over : 0);
}

bool TenderState::settled() const
{
    return outstandingMinor() < 1;
}

bool TenderState::isSplit() const
{
    // A split mode with no shares counts as not split.
    return m_splitMode != SplitMode::none && !m_shares.isEmpty();
}

bool TenderState::activeInRange() const
{
    return m_activeShare >= 0 && m_activeShare < m_shares.size();
}

bool TenderState::sharesSettled() const
{
    // When the bill is not split this gives false, so addTender's first test fails and the tender
    // stays unlinked.
    if (!isSplit())
        return false;
    return std::all_of(m_shares.cbegin(), m_shares.cend(), [](const SplitShare &share) { return share.settled(); });
}

bool TenderState::dueIsShare() const
{
    return isSplit() && activeInRange() && !sharesSettled();
}

qint64 TenderState::dueNowMinor() const
{
    const qint64 outstanding = outstandingMinor();
    if (dueIsShare()) {
        const qint64 shareDue = m_shares.at(m_activeShare).remainingMinor();
        // Takes the smaller of the two: a share owing 500 while the bill has 300 outstanding gives
        // 300.
        if (shareDue < outstanding)
            return shareDue;
    }
    return outstanding;
}

TenderState TenderState::withTotals(BasketTotals totals) const
{
    TenderState copy = *this;
    copy.m_totals = std::move(totals);
    return copy;
}

TenderState TenderState::withTenders(QList<TenderEntry> tenders) const
{
    TenderState copy = *this;
    copy.m_tenders = std::move(tenders);
    // The credits are rebuilt with no share links, while the shares keep the amounts paid into
    // them.
    copy.m_credits = creditsOf(copy.m_tenders);
    return copy;
}

TenderState TenderState::withSplitMode(SplitMode splitMode) const
{
    TenderState copy = *this;
    copy.m_splitMode = splitMode;
    // The old shares stay in place with their paid amounts; only the credits lose their links to
    // them.
    copy.forgetShares();
    return copy;
}

TenderState TenderState::withShares(QList<SplitShare> shares) const
{
    TenderState copy = *this;
    copy.m_shares = std::move(shares);
    copy.forgetShares();
    return copy;
}

TenderState TenderState::withActiveShare(int activeShare) const
{
    TenderState copy = *this;
    // This does no range check; selectShare is the checked form.
    copy.m_activeShare = activeShare;
    return copy;
}

TenderState TenderState::addTender(const TenderEntry &entry) const
{
    TenderState next = *this;
    Credit credit;
    // A kept tender brings the change it was handed back with: a payer's change on a split bill
    // is not given again, nor paid towards the bill, once the split itself is gone (a restart).
    credit.changeMinor = entry.changeMinor().value_or(0);
    credit.creditedMinor = entry.amountMinor() - credit.changeMinor;
    // Tested first: once every share is paid, the tender belongs to the bill and no share is
    // credited. With no split, both tests fail and the credit stays beforeSplit.
    if (sharesSettled()) {
        credit.share = Credit::toBill;
    } else if (isSplit() && activeInRange()) {
        // What the share owes goes to it; a payer's money above that is their change, handed
        // back now, never taken off the other shares.
        const qint64 due = dueNowMinor();
        // Example: 400 due and a 1000 tender with no known change gives 400 credited and 600
        // change. A tender that brings its own change keeps that split as it is.
        if (!entry.changeMinor() && due > 0 && entry.amountMinor() > due) {
            credit.creditedMinor = due;
            credit.changeMinor = entry.amountMinor() - due;
        }
        credit.share = m_activeShare;
        // The share gains only the credited part; the change never reaches it.
        next.m_shares[m_activeShare] = m_shares.at(m_activeShare).withPayment(credit.creditedMinor);
    }
    next.m_tenders.append(entry);
    next.m_credits.append(credit);

    // Advances only once the active share is settled. If no later share still owes anything, the
    // active share stays where it is.
    if (next.isSplit() && next.activeInRange() && next.m_shares.at(next.m_activeShare).settled()) {
        // Onwards only: an earlier share still open is chosen by staff, never jumped back to.
        for (int i = next.m_activeShare + 1; i < next.m_shares.size(); ++i) {
            if (next.m_shares.at(i).remainingMinor() > 0) {
                next.m_activeShare = i;
                break;
            }
        }
    }
    return next;
}

TenderState TenderState::removeLastTender() const
{
    // With no tender to take off, the same state comes back.
    if (m_tenders.isEmpty())
        return *this;
    TenderState next = *this;
    const qint64 amount = next.m_tenders.takeLast().amountMinor();
    // The tender and its credit are popped together, which keeps the two lists index-aligned.
    const Credit credit = next.m_credits.takeLast();
    // With no split, or for a tender credited to the bill, no share is touched.
    if (!next.isSplit() || credit.share == Credit::toBill)
        return next;
    // The share it was credited to, which may no longer be the active one once that share was
    // settled and the next became active; it becomes active again, as it was before the tender.
    if (credit.share >= 0 && credit.share < next.m_shares.size()) {
        // A negative payment takes back exactly what was credited, not the tender's whole amount.
        next.m_shares[credit.share] = next.m_shares.at(credit.share).withPayment(-credit.creditedMinor);
        next.m_activeShare = credit.share;
    } else if (next.activeInRange()) {
        // Taken before this split: the active share carries what it paid, so the shares still
        // add up.
        next.m_shares[next.m_activeShare] =
            next.m_shares.at(next.m_activeShare).withPayment(-(amount - credit.changeMinor));
    }
    return next;
}

void TenderState::forgetShares()
{
    // The change handed back stays handed back.
    for (Credit &credit : m_credits)
        credit.share = Credit::beforeSplit;
}

TenderState TenderState::unsplit() const
{
    TenderState next = *this;
    next.m_splitMode = SplitMode::none;
    // The active index is kept; clearSplit is what resets it to 0.
    next.m_shares.clear();
    next.forgetShares();
    return next;
}

TenderState TenderState::splitEqually(int ways) const
{
    // Fewer than 2 ways, including 0 and negative counts, removes the split. This also keeps the
    // division below from using 0.
    if (ways < 2)
        return unsplit();
    const qint64 outstanding = outstandingMinor();
    const qint64 each = outstanding / ways;
    QList<SplitShare> shares;
    shares.reserve(ways);
    for (int i = 0; i < ways; ++i)
        shares.append(SplitShare(i, i == 0 ? outstanding - each * (ways - 1) : each));
    // unsplit runs first so the earlier credits are unlinked before the new shares go in.
    TenderState next = unsplit();
    next.m_splitMode = SplitMode::equally;
    next.m_shares = std::move(shares);
    next.m_activeShare = 0;
    return next;
}

TenderState TenderState::splitByItems(const QList<QStringList> &groups) const
{
    if (groups.size() < 2)
        return unsplit();
    const QList<PricedLine> lines = m_totals.lines();
    const auto netOf = [&lines](const QString &lineId) -> qint64 {
        for (const PricedLine &line : lines) {
            if (line.id() == lineId)
                return line.grossMinor() - line.discountMinor();
        }
        return 0;
    };

    QList<SplitShare> shares;
    shares.reserve(groups.size());
    qint64 sum = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        qint64 amount = 0;
        for (const QString &lineId : groups.at(i))
            amount += netOf(lineId);
        sum += amount;
        shares.append(SplitShare(static_cast<int>(i), amount, 0, groups.at(i)));
    }
    const qint64 outstanding = outstandingMinor();
    if (sum != outstanding)
        shares[0] = shares.at(0).withAmount(shares.at(0).amountMinor() + (outstanding - sum));

    TenderState next = unsplit();
    next.m_splitMode = SplitMode::byItem;
    next.m_shares = std::move(shares);
    next.m_activeShare = 0;
    return next;
}

TenderState TenderState::clearSplit() const
{
    TenderState next = unsplit();
    next.m_activeShare = 0;
    return next;
}

TenderState TenderState::selectShare(int index) const
{
    if (index < 0 || index >= m_shares.size())
        return *this;
    return withActiveShare(index);
}

qint64 TenderState::shareChangeOf(const TenderEntry &entry) const
{
    // Runs the tender through addTender on a copy and reads that credit's change; this state is
    // not changed.
    return addTender(entry).m_credits.constLast().changeMinor;
}

QList<qint64> TenderState::cashSuggestions(const QList<qint64> &cashPresetsMinor) const
{
    const qint64 due = dueNowMinor();
    // Nothing due, or an active share that is settled (0 or less due), gives no suggestions.
    if (due < 1)
        return {};
    QList<qint64> amounts{due};
    const auto add = [&amounts](qint64 amount) {
        // An amount already in the list is not added twice.
        if (!amounts.contains(amount))
            amounts.append(amount);
    };
    for (qint64 preset : cashPresetsMinor) {
        if (preset > due)
            add(preset);
    }
    // Rounds up to the next whole 100. Example: with 1234 due and the default presets, this gives
    // 1300, the five-pound step gives 1500, and the result is 1234, 1300, 1500, 2000, 5000.
    const qint64 wholePound = (due + 99) / 100 * 100;
    // A due that is already a whole multiple gives no extra amount.
    if (wholePound > due)
        add(wholePound);
    const qint64 fivePounds = (due + 499) / 500 * 500;
    if (fivePounds > due)
        add(fivePounds);
    std::sort(amounts.begin(), amounts.end());
    // Keeps the five smallest amounts after sorting.
    return amounts.mid(0, 5);
}
