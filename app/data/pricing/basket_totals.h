#pragma once

#include "data/pricing/named_saving.h"
#include "data/pricing/priced_line.h"

#include <QHash>
#include <QList>

// A priced basket: its lines with their promotion discounts, the reductions applied and the total.
class BasketTotals
{
public:
    // No lines and every figure 0.
    BasketTotals() = default;
    BasketTotals(QList<PricedLine> lines, qint64 subtotalMinor, qint64 discountMinor,
                 qint64 manualDiscountMinor, qint64 voucherMinor, qint64 pointsMinor,
                 qint64 gratuityMinor, qint64 gratuityBp, qint64 totalMinor, qint64 orderDiscountMinor = 0);

    QList<PricedLine> lines() const { return m_lines; }
    qint64 subtotalMinor() const { return m_subtotalMinor; }
    // What the stored order takes off before any promotion (its manual, line, deal and customer
    // discounts); 0 for a basket priced without an order (BillPricing).
    qint64 orderDiscountMinor() const { return m_orderDiscountMinor; }
    // Every promotion discount, line and order, capped to the subtotal.
    qint64 discountMinor() const { return m_discountMinor; }
    qint64 manualDiscountMinor() const { return m_manualDiscountMinor; }
    qint64 voucherMinor() const { return m_voucherMinor; }
    qint64 pointsMinor() const { return m_pointsMinor; }
    qint64 gratuityMinor() const { return m_gratuityMinor; }
    // Tenths of a percent; 0 when no gratuity was asked for.
    qint64 gratuityBp() const { return m_gratuityBp; }
    // What the customer pays.
    qint64 totalMinor() const { return m_totalMinor; }
    // By line id: what the promotions took off that line itself (an order promotion lies on none).
    QHash<QString, qint64> lineOffersMinor() const;

    // Every reduction above under its own name, in the order the totals list them, adding up to
    // the promotions, the order's discount, the page's discount, voucher and points; without
    // names given (withSavings), one saving per figure: "Offers", "Discount", "Voucher",
    // "Points redeemed".
    QList<NamedSaving> savings() const;
    BasketTotals withSavings(QList<NamedSaving> savings) const;

private:
    QList<PricedLine> m_lines;
    qint64 m_subtotalMinor = 0;
    qint64 m_discountMinor = 0;
    qint64 m_manualDiscountMinor = 0;
    qint64 m_voucherMinor = 0;
    qint64 m_pointsMinor = 0;
    qint64 m_gratuityMinor = 0;
    qint64 m_gratuityBp = 0;
    qint64 m_totalMinor = 0;
    qint64 m_orderDiscountMinor = 0;
    QList<NamedSaving> m_savings;
};
