#pragma once

#include "data/tender/split_mode.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What the split dialog hands the payment screen: an equal split in `ways` shares, or one list of
// order-line ids per share, in share order.
class SplitChoice
{
    Q_GADGET
    QML_VALUE_TYPE(splitChoice)
    Q_PROPERTY(bool byItem READ byItem CONSTANT)
    Q_PROPERTY(int ways READ ways CONSTANT)
    Q_PROPERTY(QVariantList groups READ groupList CONSTANT)

public:
    // An equal split in two.
    SplitChoice() = default;
    SplitChoice(SplitMode mode, int ways, std::optional<QList<QStringList>> groups);

    static SplitChoice equally(int ways);
    static SplitChoice byItems(QList<QStringList> groups);

    SplitMode mode() const { return m_mode; }
    bool byItem() const { return m_mode == SplitMode::byItem; }
    // Number of equal shares; 0 for a split by item.
    int ways() const { return m_ways; }
    // By item only.
    std::optional<QList<QStringList>> groups() const { return m_groups; }
    // For QML: the groups as lists of ids; empty for an equal split.
    QVariantList groupList() const;

    bool operator==(const SplitChoice &other) const = default;

private:
    SplitMode m_mode = SplitMode::equally;
    int m_ways = 2;
    std::optional<QList<QStringList>> m_groups;
};
