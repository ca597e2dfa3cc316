#pragma once

#include "data/local/records.h"
#include "data/pricing/basket_totals.h"
#include "data/pricing/mix_match_engine.h"
#include "data/pricing/named_saving.h"
#include "data/pricing/pricing_engine.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

class Clock;

// A catalogue product's department and group, which department and group promotions look for.
struct ProductScope
{
    std::optional<QString> department;
    std::optional<QString> group;
};
// By PLU.
using ProductScopes = QHash<qint64, ProductScope>;

// The one amount of a bill, for every figure that shows or takes it (the sale screen's receipt,
// basket and open-orders chips; the payment screen). Worked out in this order:
//  1. the stored order's figures: its subtotal and the discount its last recalculation stored
//     (the order's own discount, line discounts, deals and the customer's discount);
//  2. the promotions on its lines, each line carrying its product's department and group looked
//     up by PLU; together they take off at most what step 1 left of the subtotal (a split's share
//     lines are not goods and count towards none);
//  3. the reductions of the page that takes the payment (its own discount, voucher, points, each
//     capped to what is left in turn) and the gratuity on the rest, as PricingEngine::Options.
// The sale screen gives no reductions; a payment page extends the bill through step 3 only.
class BillPricing
{
public:
    using Reductions = PricingEngine::Options;

    // promotions: the loaded ones; scopes: the catalogue's products (scopesOf); a null clock
    // reads the system's local time.
    explicit BillPricing(QList<Promotion> promotions, ProductScopes scopes = {},
                         std::shared_ptr<const Clock> clock = nullptr);

    // The department and group of every product by PLU; the first product of a PLU counts.
    static ProductScopes scopesOf(const std::vector<Product> &products);

    // The bill of a stored order. In the result the subtotal and orderDiscountMinor are the
    // order's, discountMinor is what the promotions took off, the reductions are those applied,
    // and totalMinor is what the customer pays. No order (not loaded yet): every figure 0.
    BasketTotals price(const std::optional<Order> &order, const std::vector<OrderLine> &lines,
                       const Reductions &page = {}) const;

    // The order's lines as the pricer sees them, without any promotion yet.
    QList<PricedLine> pricedLines(const std::vector<OrderLine> &lines) const;

    // The deals the stored discounts were worked out with, to name them (savingsOf); none
    // names what deals saved as a whole.
    void setDeals(std::shared_ptr<const MixMatchEngine> deals) { m_deals = std::move(deals); }
    // The savings of a bill price() gave, each under its name, in the totals' order: the
    // promotions, the deals, the lines' discounts, the customer's discount, the order's and the
    // page's discount, the voucher with its code, the points. A part that no longer adds up to
    // the figure stored or priced (a deal changed since the order was worked out, a cap) is shown
    // as the figure under its general name instead.
    QList<NamedSaving> savingsOf(const std::optional<Order> &order, const std::vector<OrderLine> &lines,
                                 const BasketTotals &priced, const Reductions &page = {}) const;

    const PricingEngine &engine() const { return m_engine; }

private:
    PricingEngine m_engine;
    ProductScopes m_scopes;
    std::shared_ptr<const MixMatchEngine> m_deals;
};
