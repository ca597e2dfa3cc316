#include "data/pricing/bill_pricing.h"

#include "core/rounding.h"
#include "data/orders/split_share.h"

BillPricing::BillPricing(QList<Promotion> promotions, ProductScopes scopes, std::shared_ptr<const Clock> clock)
    : m_engine(std::move(promotions), std::move(clock)), m_scopes(std::move(scopes))
{
}

ProductScopes BillPricing::scopesOf(const std::vector<Product> &products)
{
    ProductScopes scopes;
    scopes.reserve(qsizetype(products.size()));
    for (const Product &product : products) {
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
        priced.append(PricedLine(line.id, line.pluId, line.name, line.quantity, line.unitPriceMinor,
                                 line.taxPercentage, scope.department, scope.group, line.notes));
    }
    return priced;
}

BasketTotals BillPricing::price(const std::optional<Order> &order, const std::vector<OrderLine> &lines,
                                const Reductions &page) const
{
    if (!order)
        return BasketTotals();
    // A split's share lines already carry the promotions of the bill they came from: the
    // promotions price only the goods, and the share lines keep their places among them.
    const QList<PricedLine> all = pricedLines(lines);
    QList<PricedLine> goods;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!split_share::isShareLine(lines[size_t(i)]))
            goods.append(all.at(i));
    }
    const BasketTotals promoted = m_engine.price(goods);
    QList<PricedLine> shown;
    shown.reserve(all.size());
    for (qsizetype i = 0, g = 0; i < all.size(); ++i)
        shown.append(split_share::isShareLine(lines[size_t(i)]) ? all.at(i) : promoted.lines().at(g++));

    const qint64 subtotal = order->subtotalMinor;
    const qint64 stored = rounding::clampRange(order->discountMinor, 0, subtotal);
    const qint64 offers = rounding::clampRange(promoted.discountMinor(), 0, subtotal - stored);
    const PricingEngine::Reduced r = PricingEngine::reduce(subtotal - stored - offers, page);
    return BasketTotals(shown, subtotal, offers, r.manualDiscountMinor, r.voucherMinor, r.pointsMinor,
                        r.gratuityMinor, r.gratuityBp, r.totalMinor, stored);
}
