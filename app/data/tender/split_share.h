#pragma once

#include <QStringList>

// One payer's share of a split bill.
class SplitShare
{
public:
    SplitShare(int index, qint64 amountMinor, qint64 paidMinor = 0, QStringList lineIds = {});

    // Position in the split, from 0.
    int index() const { return m_index; }
    qint64 amountMinor() const { return m_amountMinor; }
    // What has been credited to it.
    qint64 paidMinor() const { return m_paidMinor; }
    // The order lines of the share when split by item; empty for an equal split.
    QStringList lineIds() const { return m_lineIds; }

    // Less than a penny left to pay (an overpaid share is settled too).
    bool settled() const { return m_amountMinor - m_paidMinor < 1; }
    qint64 remainingMinor() const { return m_amountMinor - m_paidMinor; }

    // A copy with the amount credited; a negative amount takes a credit back.
    SplitShare withPayment(qint64 amountMinor) const;
    SplitShare withAmount(qint64 amountMinor) const;

private:
    int m_index;
    qint64 m_amountMinor;
    qint64 m_paidMinor;
    QStringList m_lineIds;
};
