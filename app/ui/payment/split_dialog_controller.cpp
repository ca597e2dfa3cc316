/*
 * Holds one opening of the split dialog. start() copies the bill's TenderState and resets to two
 * equal shares. Taps then change the mode, the share count and a map from line id to share. Every
 * property is worked out afresh from that state on each read, and each change emits changed() so
 * QML rereads them all. confirm() returns a choice only when canSplit() passes on the copied
 * state.
 */
#include "ui/payment/split_dialog_controller.h"

#include "core/money.h"

#include <QVariantMap>

QList<int> SplitDialogController::equalCounts()
{
    return {2, 3, 4, 5, 6, 8};
}

QList<int> SplitDialogController::byItemCounts()
{
    return {2, 3, 4};
}

SplitDialogController::SplitDialogController(QObject *parent) : QObject(parent) {}

void SplitDialogController::start(const TenderState &state)
{
    m_state = state;
    // Both modes begin at two shares, and clearing the map puts every line back in share 0.
    m_ways = 2;
    m_byItem = false;
    m_lineShares.clear();
    Q_EMIT changed();
}

void SplitDialogController::setByItem(bool byItem)
{
    // Only the mode changes: the count and the line placements carry over, so switching back and
    // forth loses no placement.
    if (byItem == m_byItem)
        return;
    m_byItem = byItem;
    Q_EMIT changed();
}

QString SplitDialogController::equalText() const
{
    return money(m_state.outstandingMinor()) + QStringLiteral(" between ") + QString::number(m_ways);
}

qint64 SplitDialogController::eachMinor() const
{
    // Integer division drops the remainder, so 1000 pence between 3 gives 333 each and the lost
    // penny is not shown.
    return m_ways > 0 ? m_state.outstandingMinor() / m_ways : 0;
}

QString SplitDialogController::eachText() const
{
    return money(eachMinor());
}

QList<SplitDialogController::CountChip> SplitDialogController::countChipList() const
{
    QList<CountChip> chips;
    for (const int count : m_byItem ? byItemCounts() : equalCounts())
        chips.append({QString::number(count), count, count == m_ways});
    return chips;
}

QVariantList SplitDialogController::countChips() const
{
    QVariantList list;
    for (const CountChip &chip : countChipList()) {
        list.append(QVariantMap{{QStringLiteral("label"), chip.label},
                                {QStringLiteral("count"), chip.count},
                                {QStringLiteral("selected"), chip.selected}});
    }
    return list;
}

QStringList SplitDialogController::shareLabels() const
{
    QStringList labels;
    for (int i = 1; i <= m_ways; ++i)
        labels.append(QString::number(i));
    return labels;
}

QList<SplitDialogController::Line> SplitDialogController::lineList() const
{
    QList<Line> lines;
    for (const PricedLine &line : m_state.totals().lines())
        lines.append({line.id(), line.name(), line.grossMinor() - line.discountMinor(), shareOf(line.id())});
    return lines;
}

QVariantList SplitDialogController::lines() const
{
    QVariantList list;
    const QList<Line> rows = lineList();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        list.append(QVariantMap{{QStringLiteral("id"), rows.at(i).id},
                                {QStringLiteral("name"), rows.at(i).name},
                                {QStringLiteral("amountText"), money(rows.at(i).amountMinor)},
                                {QStringLiteral("share"), rows.at(i).share},
                                {QStringLiteral("index"), int(i)}});
    }
    return list;
}

int SplitDialogController::shareOf(const QString &lineId) const
{
    // A missing id reads as share 0, and the range check sends a stored share at or above the
    // count to 0 as well.
    const int share = m_lineShares.value(lineId, 0);
    return share >= 0 && share < m_ways ? share : 0;
}

QList<QStringList> SplitDialogController::groups() const
{
    // Starts with one empty list per share. shareOf() keeps every index from 0 to count minus one,
    // so the indexing below stays in range.
    QList<QStringList> groups(m_ways);
    for (const PricedLine &line : m_state.totals().lines())
        groups[shareOf(line.id())].append(line.id());
    return groups;
}

QList<qint64> SplitDialogController::shareAmounts() const
{
    const TenderState split = m_byItem ? m_state.splitByItems(groups()) : m_state.splitEqually(m_ways);
    QList<qint64> amounts;
    for (const SplitShare &share : split.shares())
        amounts.append(share.amountMinor());
    return amounts;
}

bool SplitDialogController::canSplit() const
{
    // A share that owes nothing counts as settled at once, and the first share of a split by
    // item can even go below nothing when tenders were taken before: neither is a real split.
    const QList<qint64> amounts = shareAmounts();
    // A split that yields a different number of shares than chosen is refused.
    if (amounts.size() != m_ways)
        return false;
    for (const qint64 amount : amounts) {
        if (amount < 1)
            return false;
    }
    if (m_byItem) {
        // By item, a share with no lines is refused too: two lines over three shares leaves one
        // group empty.
        for (const QStringList &group : groups()) {
            if (group.isEmpty())
                return false;
        }
    }
    return true;
}

void SplitDialogController::chooseShares(int count)
{
    // Rejects a count the shown mode does not offer, and a tap on the count already chosen, so
    // changed() fires only on a real change.
    if (!(m_byItem ? byItemCounts() : equalCounts()).contains(count) || count == m_ways)
        return;
    m_ways = count;
    // Lines in a share no longer offered go back to the first, where the rows show them.
    for (auto it = m_lineShares.begin(); it != m_lineShares.end();) {
        if (it.value() >= m_ways)
            it = m_lineShares.erase(it);
        else
            ++it;
    }
    Q_EMIT changed();
}

void SplitDialogController::moveLine(const QString &lineId, int share)
{
    // Only non-zero shares are stored. Moving a line to 0 removes its entry, so the map holds just
    // the lines taken out of the first share.
    if (share < 0 || share >= m_ways || !hasLine(lineId) || shareOf(lineId) == share)
        return;
    if (share == 0)
        m_lineShares.remove(lineId);
    else
        m_lineShares.insert(lineId, share);
    Q_EMIT changed();
}

SplitChoice SplitDialogController::choice() const
{
    return m_byItem ? SplitChoice::byItems(groups()) : SplitChoice::equally(m_ways);
}

std::optional<SplitChoice> SplitDialogController::confirm() const
{
    if (!canSplit())
        return std::nullopt;
    return choice();
}

QVariant SplitDialogController::confirmValue() const
{
    const std::optional<SplitChoice> chosen = confirm();
    return chosen ? QVariant::fromValue(*chosen) : QVariant();
}

bool SplitDialogController::hasLine(const QString &lineId) const
{
    // A linear scan of the bill's lines, so moveLine() rejects ids that are not on the bill.
    for (const PricedLine &line : m_state.totals().lines()) {
        if (line.id() == lineId)
            return true;
    }
    return false;
}
