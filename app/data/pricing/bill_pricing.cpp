/*
 * Prices a stored order in three layers: the order's stored discount, then PricingEngine
 * promotions on the lines that are not split-share lines, then the page's reductions through
 * PricingEngine::reduce. pricedLines turns order lines into PricedLines, looking up the product
 * scope by PLU and clamping the stored line discount to the line's gross. savingsOf reprices the
 * same goods to get each promotion's name, and it breaks the stored discount into parts with
 * StoredDiscount. Wherever the named parts do not add up to the figure price() kept, it falls back
 * to one general label. Deals appear by name only after setDeals has been given an engine.
 */
#include "data/pricing/bill_pricing.h"

#include "core/rounding.h"
#include "core/errors.h"
#include "data/orders/split_share.h"
#include "data/orders/stored_discount.h"

BillPricing::BillPricing(QList<Promotion> promotions, ProductScopes scopes, std::shared_ptr<const Clock> clock)
    : m_engine(std::move(promotions), std::move(clock)), m_scopes(std::move(scopes))
{
}

ProductScopes BillPricing::scopesOf(const std::vector<Product> &products)
{
    ProductScopes scopes;
    scopes.reserve(qsizetype(products.size()));
    for (const Product &product : products) {
        // A later product with the same PLU never overwrites the first one.
        if (!scopes.contains(product.pluId))
            scopes.insert(product.pluId, ProductScope{product.departmentName, product.groupName});
    }
    return scopes;
}

QList<PricedLine> BillPricing::pricedLines(const std::vector<OrderLine> &lines) const
{
    QList<PricedLine> priced;
    priced.reserve(qsizetype(lines.size()));
    for (const OrderLine &line : lines) {
        // A share line is no product, whatever product shares its PLU.
        const ProductScope scope = split_share::isShareLine(line) ? ProductScope{} : m_scopes.value(line.pluId);
        // A PLU missing from the scopes gives an empty ProductScope, so the line has no department
        // and no group, and department or group promotions cannot match it.
        const PricedLine plain(line.id, line.pluId, line.name, line.quantity, line.unitPriceMinor, line.taxPercentage,
                               scope.department, scope.group, line.notes);
        // The stored line discount is clamped into 0..gross. For example, gross 300 with a stored
        // 500 keeps 300, and a negative value becomes 0.
        priced.append(plain.withLineDiscount(rounding::clampRange(line.lineDiscountMinor, 0, plain.grossMinor())));
    }
    return priced;
}

BasketTotals BillPricing::price(const std::optional<Order> &order, const std::vector<OrderLine> &lines,
                                const Reductions &page) const
{
    // An order that is not loaded yet prices to the default totals, with every figure 0.
    if (!order)
        return BasketTotals();
    // A split's share lines already carry the promotions of the bill they came from: the
    // promotions price only the goods, and the share lines keep their places among them.
    const QList<PricedLine> all = pricedLines(lines);
    QList<PricedLine> goods;
    // pricedLines appends one entry per order line, so index i points to the same line in both
    // `lines` and `all`.
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!split_share::isShareLine(lines[size_t(i)]))
            goods.append(all.at(i));
    }
    // Only the promoted lines and discountMinor are used from this result. The subtotal and the
    // reductions are worked out again from the stored order below.
    const BasketTotals promoted = m_engine.price(goods);
    QList<PricedLine> shown;
    shown.reserve(all.size());
    // g steps through promoted.lines() in the same order goods were given, because the engine
    // appends one priced line per input line.
    for (qsizetype i = 0, g = 0; i < all.size(); ++i)
        shown.append(split_share::isShareLine(lines[size_t(i)]) ? all.at(i) : promoted.lines().at(g++));

    // The subtotal is the order's stored figure, not a sum of the lines.
    const qint64 subtotal = order->subtotalMinor;
    const qint64 stored = rounding::clampRange(order->discountMinor, 0, subtotal);
    // Promotions may take only what the stored discount left. For example, subtotal 1000, stored
    // 300 and promotions of 800 give offers 700 and a net of 0.
    const qint64 offers = rounding::clampRange(promoted.discountMinor(), 0, subtotal - stored);
    // The page's reductions and the gratuity then work on what remains after both discounts.
    const PricingEngine::Reduced r = PricingEngine::reduce(subtotal - stored - offers, page);
    return BasketTotals(shown, subtotal, offers, r.manualDiscountMinor, r.voucherMinor, r.pointsMinor,
                        r.gratuityMinor, r.gratuityBp, r.totalMinor, stored);
}

namespace {

// Figures of 0 or below add no entry.
void addNamed(QList<NamedSaving> &savings, const QString &label, qint64 amountMinor)
{
    if (amountMinor > 0)
        savings.append(NamedSaving{label, amountMinor});
}

qint64 sumOf(const QList<NamedSaving> &savings)
{
    qint64 sum = 0;
    for (const NamedSaving &saving : savings)
        sum += saving.amountMinor;
    return sum;
}

} // namespace

QList<NamedSaving> BillPricing::savingsOf(const std::optional<Order> &order, const std::vector<OrderLine> &lines,
                                          const BasketTotals &priced, const Reductions &page) const
{
    QList<NamedSaving> savings;
    if (!order)
        return savings;

    // The promotions, as they price the goods (a split's share lines are none).
    const QList<PricedLine> all = pricedLines(lines);
    QList<PricedLine> goods;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!split_share::isShareLine(lines[size_t(i)]))
            goods.append(all.at(i));
    }
    const QList<NamedSaving> promotions = m_engine.promotionSavings(goods);
    if (sumOf(promotions) == priced.discountMinor())
        savings << promotions;
    else
        addNamed(savings, QStringLiteral("Offers"), priced.discountMinor());

    // What the order stored, part by part while the parts still add up to it; else as one.
    const qint64 stored = priced.orderDiscountMinor();
    QList<NamedSaving> parts;
    // orderDiscount starts as the whole stored figure, so any failure below shows it as one
    // "Discount".
    qint64 orderDiscount = stored;
    try {
        // Without deals set, an empty engine is passed. The deals share is then taken as the
        // remainder of the stored discount after the manual, line and customer parts.
        const StoredDiscount found =
            StoredDiscount::of(*order, lines, order->subtotalMinor, m_deals ? *m_deals : MixMatchEngine());
        if (m_deals)
            parts << found.deals.byDeal;
        else
            addNamed(parts, QStringLiteral("Deals"), stored - found.manualMinor - found.linesMinor - found.customerMinor);
        addNamed(parts, QStringLiteral("Line discounts"), found.linesMinor);
        addNamed(parts, QStringLiteral("Customer discount"), found.customerMinor);
        if (sumOf(parts) + std::max<qint64>(found.manualMinor, 0) == stored)
            orderDiscount = std::max<qint64>(found.manualMinor, 0);
        else
            parts.clear();
    } catch (const TillError &) {
        // A TillError from StoredDiscount drops the parts, so the stored figure stays whole under
        // "Discount".
        parts.clear();
    }
    savings << parts;
    // The bill's own discount and a payment page's discount read as one.
    addNamed(savings, QStringLiteral("Discount"), orderDiscount + priced.manualDiscountMinor());

    if (priced.voucherMinor() > 0) {
        // A voucher code that is present but empty is labelled just "Voucher".
        const bool coded = page.voucherCode && !page.voucherCode->isEmpty();
        savings.append(NamedSaving{coded ? QStringLiteral("Voucher ") + *page.voucherCode : QStringLiteral("Voucher"),
                                   priced.voucherMinor(), true});
    }
    addNamed(savings, QStringLiteral("Points redeemed"), priced.pointsMinor());
    return savings;
}
