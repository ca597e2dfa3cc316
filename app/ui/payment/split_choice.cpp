/*
 * Builds the split dialog's result values and hands a by-item split's groups to QML as a list of
 * id lists.
 */
#include "ui/payment/split_choice.h"

SplitChoice::SplitChoice(SplitMode mode, int ways, std::optional<QList<QStringList>> groups)
    : m_mode(mode), m_ways(ways), m_groups(std::move(groups))
{
}

SplitChoice SplitChoice::equally(int ways)
{
    return SplitChoice(SplitMode::equally, ways, std::nullopt);
}

SplitChoice SplitChoice::byItems(QList<QStringList> groups)
{
    return SplitChoice(SplitMode::byItem, 0, std::move(groups));
}

QVariantList SplitChoice::groupList() const
{
    QVariantList list;
    // An equal split holds no groups, so QML gets an empty list.
    if (!m_groups)
        return list;
    for (const QStringList &group : *m_groups)
        list.append(QVariant(group));
    return list;
}
