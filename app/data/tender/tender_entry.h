#pragma once

#include "data/tender/tender_kind.h"

#include <QString>
#include <optional>

// One tender taken on the payment screen.
class TenderEntry
{
public:
    // The card kinds carry "terminal" or "manual" as reference; the others none.
    TenderEntry(TenderKind kind, qint64 amountMinor,
                std::optional<QString> reference = std::nullopt);

    TenderKind kind() const { return m_kind; }
    qint64 amountMinor() const { return m_amountMinor; }
    std::optional<QString> reference() const { return m_reference; }

private:
    TenderKind m_kind;
    qint64 m_amountMinor;
    std::optional<QString> m_reference;
};
