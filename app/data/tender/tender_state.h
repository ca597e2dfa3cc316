#pragma once

#include "data/pricing/basket_totals.h"
#include "data/tender/split_mode.h"
#include "data/tender/split_share.h"
#include "data/tender/tender_entry.h"

#include <QList>
#include <QStringList>

// One payment in progress: the priced totals, the tenders taken and the optional split of the
// bill. Immutable: every operation returns a new state.
class TenderState
{
public:
    // Empty totals, no tenders, no split, share 0 active.
    TenderState() = default;
    explicit TenderState(BasketTotals totals, QList<TenderEntry> tenders = {},
                         SplitMode splitMode = SplitMode::none, QList<SplitShare> shares = {},
                         int activeShare = 0);

    BasketTotals totals() const { return m_totals; }
    QList<TenderEntry> tenders() const { return m_tenders; }
    SplitMode splitMode() const { return m_splitMode; }
    QList<SplitShare> shares() const { return m_shares; }
    int activeShare() const { return m_activeShare; }

    qint64 paidMinor() const;
    // Never negative.
    qint64 outstandingMinor() const;
    // Never negative.
    qint64 changeMinor() const;
    bool settled() const;
    bool isSplit() const;
    // What the active share still owes, when that is less than the bill's outstanding amount;
    // 0 or negative for an overpaid share.
    qint64 dueNowMinor() const;

    TenderState withTotals(BasketTotals totals) const;
    TenderState withTenders(QList<TenderEntry> tenders) const;
    TenderState withSplitMode(SplitMode splitMode) const;
    TenderState withShares(QList<SplitShare> shares) const;
    TenderState withActiveShare(int activeShare) const;

    // Credits the active share; once it is settled the next open share after it becomes active.
    TenderState addTender(const TenderEntry &entry) const;
    // Takes the last tender off, and off the share it was credited to.
    TenderState removeLastTender() const;
    // The outstanding amount in `ways` shares, the remainder on the first; below 2 un-splits.
    TenderState splitEqually(int ways) const;
    // One share per group of order line ids; the first share absorbs what the lines do not sum
    // to (order promotions, reductions, gratuity, tenders already taken). Below 2 groups un-splits.
    TenderState splitByItems(const QList<QStringList> &groups) const;
    TenderState clearSplit() const;
    // Ignored when out of range.
    TenderState selectShare(int index) const;

    // Up to five cash amounts, ascending: the amount due now, the presets above it, and the next
    // whole pound and five pounds above it.
    QList<qint64> cashSuggestions(const QList<qint64> &cashPresetsMinor) const;

private:
    bool activeInRange() const;
    TenderState unsplit() const;

    BasketTotals m_totals;
    QList<TenderEntry> m_tenders;
    SplitMode m_splitMode = SplitMode::none;
    QList<SplitShare> m_shares;
    int m_activeShare = 0;
    // Beside each tender, the share of the current split it was credited to, or -1.
    QList<int> m_creditedShares;
};
