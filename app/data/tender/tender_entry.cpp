/*
 * Builds one tender and derives a copy of it with its change known.
 */
#include "data/tender/tender_entry.h"

#include <algorithm>

TenderEntry::TenderEntry(TenderKind kind, qint64 amountMinor, std::optional<QString> reference)
    : m_kind(kind), m_amountMinor(amountMinor), m_reference(std::move(reference))
{
}

TenderEntry TenderEntry::withChange(qint64 changeMinor) const
{
    TenderEntry copy = *this;
    // The change is held to 0 up to the amount: -5 gives 0, and 700 on a 500 tender gives 500.
    copy.m_changeMinor = std::min(std::max<qint64>(changeMinor, 0), std::max<qint64>(m_amountMinor, 0));
    return copy;
}
