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
    // The change handed back with it when that is known already (a tender kept in the store);
    // none: it is worked out from the share the tender pays.
    std::optional<qint64> changeMinor() const { return m_changeMinor; }
    // The same tender with its change known: 0 up to its amount.
    TenderEntry withChange(qint64 changeMinor) const;

private:
    TenderKind m_kind;
    qint64 m_amountMinor;
    std::optional<QString> m_reference;
    std::optional<qint64> m_changeMinor;
};
