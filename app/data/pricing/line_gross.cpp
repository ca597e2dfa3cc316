/*
 * Works out a line's gross through rounding::roundHalfAway and throws a TillError when the result
 * cannot be held, instead of falling back to 0 as PricedLine::grossMinor does.
 */
#include "data/pricing/line_gross.h"

#include "core/errors.h"
#include "core/rounding.h"

qint64 lineGrossMinor(const OrderLine &line)
{
    return lineGrossMinor(line.unitPriceMinor, line.quantity);
}

qint64 lineGrossMinor(qint64 unitPriceMinor, double quantity)
{
    const auto rounded = rounding::roundHalfAway(static_cast<double>(unitPriceMinor) * quantity);
    if (!rounded)
        throw TillError(QStringLiteral("The line amount is too large to work out."));
    return *rounded;
}
