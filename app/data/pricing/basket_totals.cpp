#include "data/pricing/basket_totals.h"

BasketTotals::BasketTotals(QList<PricedLine> lines, qint64 subtotalMinor, qint64 discountMinor,
                           qint64 manualDiscountMinor, qint64 voucherMinor, qint64 pointsMinor,
                           qint64 gratuityMinor, qint64 gratuityBp, qint64 totalMinor,
                           qint64 orderDiscountMinor)
    : m_lines(std::move(lines)),
      m_subtotalMinor(subtotalMinor),
      m_discountMinor(discountMinor),
      m_manualDiscountMinor(manualDiscountMinor),
      m_voucherMinor(voucherMinor),
      m_pointsMinor(pointsMinor),
      m_gratuityMinor(gratuityMinor),
      m_gratuityBp(gratuityBp),
      m_totalMinor(totalMinor),
      m_orderDiscountMinor(orderDiscountMinor)
{
}
