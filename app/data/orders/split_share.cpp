/*
 * Builds the "Share i of N" names that split bills carry, tells those share lines apart from
 * goods, and returns a bill's lines with the share lines removed.
 */
#include "data/orders/split_share.h"

#include <QRegularExpression>

namespace split_share {

QString lineName(int share, int ways)
{
    return QStringLiteral("Share %1 of %2").arg(share).arg(ways);
}

bool isShareLine(qint64 plu, const QString &name)
{
    if (plu != pluId)
        return false;
    // Each count has one to four digits and no leading zero. A share number above the count, as in
    // "Share 4 of 3", is not a share line.
    static const QRegularExpression shareName(QStringLiteral("^Share ([1-9][0-9]{0,3}) of ([1-9][0-9]{0,3})$"));
    const QRegularExpressionMatch match = shareName.match(name);
    return match.hasMatch() && match.captured(1).toInt() <= match.captured(2).toInt();
}

std::vector<OrderLine> goodsOf(const std::vector<OrderLine> &lines)
{
    std::vector<OrderLine> goods;
    goods.reserve(lines.size());
    for (const OrderLine &line : lines) {
        if (!isShareLine(line))
            goods.push_back(line);
    }
    return goods;
}

} // namespace split_share
