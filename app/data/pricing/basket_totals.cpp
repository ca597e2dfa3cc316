/*
 * Holds a priced basket's figures exactly as they were passed in and derives two views from them:
 * the savings under their names, and each line's promotion discount keyed by line id. savings()
 * returns the names set through withSavings when there are any; otherwise it builds one entry for
 * each figure above 0.
 */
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

QList<NamedSaving> BasketTotals::savings() const
{
    // The test is emptiness, so handing withSavings an empty list falls back to the default names
    // below.
    if (!m_savings.isEmpty())
        return m_savings;
    QList<NamedSaving> figures;
    // A figure of 0 or below adds no entry, so a basket with no reductions gives an empty list.
    // For example, offers 150 with every other figure 0 gives just "Offers" 150.
    const auto add = [&figures](const char *label, qint64 amountMinor, bool voucher = false) {
        if (amountMinor > 0)
            figures.append(NamedSaving{QString::fromLatin1(label), amountMinor, voucher});
    };
    add("Offers", m_discountMinor);
    // The bill's own discount and a payment page's discount read as one.
    add("Discount", m_orderDiscountMinor + m_manualDiscountMinor);
    // Only the voucher entry is flagged, so the receipt can print it on a row of its own.
    add("Voucher", m_voucherMinor, true);
    add("Points redeemed", m_pointsMinor);
    return figures;
}

BasketTotals BasketTotals::withSavings(QList<NamedSaving> savings) const
{
    // The copy keeps every figure; only the names change.
    BasketTotals named = *this;
    named.m_savings = std::move(savings);
    return named;
}

QHash<QString, qint64> BasketTotals::lineOffersMinor() const
{
    QHash<QString, qint64> offers;
    for (const PricedLine &line : m_lines) {
        // Lines with no promotion discount get no key. Lines that share an id add together into
        // one entry.
        if (line.discountMinor() > 0)
            offers[line.id()] += line.discountMinor();
    }
    return offers;
}
