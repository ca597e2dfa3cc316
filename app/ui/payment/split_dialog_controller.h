#pragma once

#include "data/tender/tender_state.h"
#include "ui/payment/split_choice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The rules of the split dialog: an equal split between a number of people, or the bill's lines
// spread over a few shares, ending in a SplitChoice for the payment screen.
class SplitDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool byItem READ byItem WRITE setByItem NOTIFY changed)
    Q_PROPERTY(int ways READ ways NOTIFY changed)
    Q_PROPERTY(QString equalText READ equalText NOTIFY changed)
    Q_PROPERTY(QString eachText READ eachText NOTIFY changed)
    Q_PROPERTY(QVariantList countChips READ countChips NOTIFY changed)
    Q_PROPERTY(QStringList shareLabels READ shareLabels NOTIFY changed)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(bool canSplit READ canSplit NOTIFY changed)

public:
    struct CountChip
    {
        QString label;
        int count = 0;
        bool selected = false;

        bool operator==(const CountChip &other) const = default;
    };
    struct Line
    {
        QString id;
        QString name;
        qint64 amountMinor = 0;
        int share = 0;

        bool operator==(const Line &other) const = default;
    };

    // The numbers of shares offered: between people, and between shares of items.
    static QList<int> equalCounts();
    static QList<int> byItemCounts();

    explicit SplitDialogController(QObject *parent = nullptr);

    // Starts afresh for one opening: two shares, "Equally", every line in the first share.
    void start(const TenderState &state);

    bool byItem() const { return m_byItem; }
    // Keeps the number of shares and the lines' shares.
    void setByItem(bool byItem);
    int ways() const { return m_ways; }

    QString equalText() const;
    // Each share of an equal split, the remainder dropped.
    qint64 eachMinor() const;
    QString eachText() const;
    // The chips of the mode shown.
    QList<CountChip> countChipList() const;
    QVariantList countChips() const;
    // "1" up to the number of shares.
    QStringList shareLabels() const;
    QList<Line> lineList() const;
    QVariantList lines() const;
    // The share a line is in; a line never moved, or moved to a share no longer offered, is in 0.
    int shareOf(const QString &lineId) const;

    // One list of line ids per share, each in line order.
    QList<QStringList> groups() const;
    // What each share would owe once split as chosen.
    QList<qint64> shareAmounts() const;
    // Every share owes at least a penny and, by item, holds at least one line.
    bool canSplit() const;

    // Ignores a number the shown mode does not offer.
    Q_INVOKABLE void chooseShares(int count);
    // Ignores an unknown line or a share out of range.
    Q_INVOKABLE void moveLine(const QString &lineId, int share);

    SplitChoice choice() const;
    // The dialog's result; none while the split cannot be made.
    std::optional<SplitChoice> confirm() const;
    Q_INVOKABLE QVariant confirmValue() const;

Q_SIGNALS:
    void changed();

private:
    bool hasLine(const QString &lineId) const;

    TenderState m_state;
    int m_ways = 2;
    bool m_byItem = false;
    QHash<QString, int> m_lineShares;
};
