#include "data/tender/tender_entry.h"

TenderEntry::TenderEntry(TenderKind kind, qint64 amountMinor, std::optional<QString> reference)
    : m_kind(kind), m_amountMinor(amountMinor), m_reference(std::move(reference))
{
}
