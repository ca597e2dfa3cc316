/*
 * Implements PricedLine as an immutable value. Each with* method returns a changed copy, and
 * grossMinor works out the line total on demand from the unit price and quantity.
 */
#include "data/pricing/priced_line.h"

#include "core/rounding.h"

// The line's own discount is not a constructor parameter. It starts at 0 and is set only through
// withLineDiscount.
PricedLine::PricedLine(QString id, qint64 pluId, QString name, double quantity,
                       qint64 unitPriceMinor, double taxPercentage,
                       std::optional<QString> department, std::optional<QString> group,
                       std::optional<QString> note, qint64 discountMinor,
                       std::optional<QString> promotionName)
    : m_id(std::move(id)),
      m_pluId(pluId),
      m_name(std::move(name)),
      m_quantity(quantity),
      m_unitPriceMinor(unitPriceMinor),
      m_taxPercentage(taxPercentage),
      m_department(std::move(department)),
      m_group(std::move(group)),
      m_note(std::move(note)),
      m_discountMinor(discountMinor),
      m_promotionName(std::move(promotionName))
{
}

qint64 PricedLine::grossMinor() const
{
    // For example, 199 × 2.5 = 497.5, which rounds to 498. Unlike lineGrossMinor, a total too
    // large to hold gives 0 here instead of throwing.
    return rounding::roundHalfAway(static_cast<double>(m_unitPriceMinor) * m_quantity).value_or(0);
}

PricedLine PricedLine::withPromotion(qint64 discountMinor,
                                     std::optional<QString> promotionName) const
{
    // The discount and the name are replaced together, so a line carries at most one promotion.
    PricedLine copy = *this;
    copy.m_discountMinor = discountMinor;
    copy.m_promotionName = std::move(promotionName);
    return copy;
}

PricedLine PricedLine::withDepartment(std::optional<QString> department) const
{
    PricedLine copy = *this;
    copy.m_department = std::move(department);
    return copy;
}

PricedLine PricedLine::withGroup(std::optional<QString> group) const
{
    PricedLine copy = *this;
    copy.m_group = std::move(group);
    return copy;
}

PricedLine PricedLine::withLineDiscount(qint64 discountMinor) const
{
    // This figure is kept apart from m_discountMinor, so the order's line discount and the
    // promotion discount are never mixed.
    PricedLine copy = *this;
    copy.m_lineDiscountMinor = discountMinor;
    return copy;
}
