/*
 * Breaks a stored order's discount into its parts: the order's manual discount, each line's own
 * discount, the deals the mix-and-match engine finds among the goods, and the customer's discount.
 * It also records what lies on each line by position. of builds the parts, and takenMinor adds
 * them with overflow checks that throw TillError.
 */
#include "data/orders/stored_discount.h"

#include "core/checked_arithmetic.h"
#include "core/errors.h"
#include "core/rounding.h"
#include "data/orders/order_repository.h"
#include "data/orders/split_share.h"

StoredDiscount StoredDiscount::of(const Order &order, const std::vector<OrderLine> &lines, qint64 subtotalMinor,
                                  const MixMatchEngine &deals)
{
    StoredDiscount parts;
    parts.manualMinor = order.manualDiscountMinor;
    parts.byLineMinor.reserve(lines.size());
    for (const OrderLine &line : lines) {
        // A negative gross (a refund line) has no room for a discount.
        const qint64 own = rounding::clampRange(line.lineDiscountMinor, 0, lineGrossMinor(line));
        parts.linesMinor += own;
        parts.byLineMinor.push_back(own);
    }
    parts.deals = deals.apply(split_share::goodsOf(lines));
    // The deals saw the goods alone: their parts go back to the goods' places among the lines.
    for (size_t i = 0, g = 0; i < lines.size(); ++i) {
        if (split_share::isShareLine(lines[i]))
            continue;
        if (g < parts.deals.byLine.size())
            parts.byLineMinor[i] += parts.deals.byLine[g];
        ++g;
    }
    if (order.customerDiscountType == QLatin1String("percent")) {
        const std::optional<qint64> product = checked::multiply(order.customerDiscountValue, subtotalMinor);
        if (!product)
            throw TillError(QStringLiteral("The customer discount is too large to work out."));
        // Example: 15 percent of a subtotal of 2345 is 35175 / 100 = 351.75, which rounds half
        // away from zero to 352.
        const auto rounded = rounding::roundHalfAway(static_cast<double>(*product) / 100.0);
        if (!rounded)
            throw TillError(QStringLiteral("The customer discount is too large to work out."));
        parts.customerMinor = *rounded;
    } else if (order.customerDiscountType == QLatin1String("amount")) {
        parts.customerMinor = order.customerDiscountValue;
    }
    return parts;
}

qint64 StoredDiscount::takenMinor() const
{
    const auto tooLarge = [] { throw TillError(QStringLiteral("The discount is too large to work out.")); };
    const qint64 taken = checked::add(manualMinor, deals.savingMinor, tooLarge);
    return checked::add(checked::add(taken, linesMinor, tooLarge), customerMinor, tooLarge);
}
