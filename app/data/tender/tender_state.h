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

    // Every tender's whole amount, the change handed back with them included.
    qint64 paidMinor() const;
    // Never negative.
    qint64 outstandingMinor() const;
    // Never negative: what went back to the payer of a share as it was paid, and what is paid
    // beyond the bill.
    qint64 changeMinor() const;
    // The change to hand back with the last tender: what it paid beyond its share, and what the
    // bill is paid beyond its amount. Earlier payers of a split had theirs as they paid.
    qint64 changeNowMinor() const;
    bool settled() const;
    bool isSplit() const;
    // Split, and every share has been paid (the bill may still be owed, e.g. a gratuity added
    // after the split).
    bool sharesSettled() const;
    // Owed by the active share, when that is less than the bill's outstanding amount (0 or less
    // for a settled share); the outstanding amount when the bill is not split or every share is
    // paid.
    qint64 dueNowMinor() const;
    // The amount due now is the active share's.
    bool dueIsShare() const;

    TenderState withTotals(BasketTotals totals) const;
    TenderState withTenders(QList<TenderEntry> tenders) const;
    TenderState withSplitMode(SplitMode splitMode) const;
    TenderState withShares(QList<SplitShare> shares) const;
    TenderState withActiveShare(int activeShare) const;

    // Credits the active share with what it owes at most; the rest of a tender above the amount
    // due now is that payer's change. Once the share is settled the next open share after it
    // becomes active. With every share paid, a tender goes to the bill. A tender whose change is
    // known already (kept in the store) is credited with what it kept.
    TenderState addTender(const TenderEntry &entry) const;
    // The change the payer of the active share is handed back with that tender were it taken now:
    // what it pays beyond the share (what the whole bill is overpaid by is not counted).
    qint64 shareChangeOf(const TenderEntry &entry) const;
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
    // What one tender did: the share it was credited to (or one of the markers), how much of it
    // went to that share, and the change handed back with it.
    struct Credit
    {
        static constexpr int beforeSplit = -1; // taken before the present split
        static constexpr int toBill = -2;      // every share was paid: the bill's, no share's
        int share = beforeSplit;
        qint64 creditedMinor = 0;
        qint64 changeMinor = 0;
    };

    // Tenders taken before any split: only a change known already was handed back with them.
    static QList<Credit> creditsOf(const QList<TenderEntry> &tenders);
    bool activeInRange() const;
    // The change handed back with tenders of shares.
    qint64 shareChangeMinor() const;
    TenderState unsplit() const;
    void forgetShares();

    BasketTotals m_totals;
    QList<TenderEntry> m_tenders;
    SplitMode m_splitMode = SplitMode::none;
    QList<SplitShare> m_shares;
    int m_activeShare = 0;
    // Beside each tender, what it did to the present split.
    QList<Credit> m_credits;
};
