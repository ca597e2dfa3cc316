#pragma once

#include "data/local/records.h"

#include <QString>
#include <vector>

// The lines a split gives each of its new bills: one per VAT rate, named "Share i of N", under a
// PLU no product is meant to carry. They are a part of a bill already rung up, not goods: they
// never merge with a product, count towards a deal or a promotion, or reach the kitchen. A line
// is a share line by its PLU and its name together, so a product that happens to have the PLU
// stays a product.
namespace split_share {

inline constexpr qint64 pluId = 0;

// "Share 2 of 3".
QString lineName(int share, int ways);
bool isShareLine(qint64 pluId, const QString &name);
inline bool isShareLine(const OrderLine &line)
{
    return isShareLine(line.pluId, line.name);
}
// The lines that are goods, in their order: share lines left out.
std::vector<OrderLine> goodsOf(const std::vector<OrderLine> &lines);

} // namespace split_share
