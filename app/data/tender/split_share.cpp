/*
 * Builds one payer's share of a split bill and derives changed copies of it. Each with-method
 * copies the whole share, changes one field and leaves the original untouched.
 */
#include "data/tender/split_share.h"

SplitShare::SplitShare(int index, qint64 amountMinor, qint64 paidMinor, QStringList lineIds)
    : m_index(index), m_amountMinor(amountMinor), m_paidMinor(paidMinor),
      m_lineIds(std::move(lineIds))
{
}

SplitShare SplitShare::withPayment(qint64 amountMinor) const
{
    SplitShare copy = *this;
    copy.m_paidMinor += amountMinor;
    return copy;
}

SplitShare SplitShare::withAmount(qint64 amountMinor) const
{
    SplitShare copy = *this;
    copy.m_amountMinor = amountMinor;
    return copy;
}
