#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Pence summed under names, keeping each name where it was first met.
class OrderedTotals
{
public:
    using Entry = QPair<QString, qint64>;

    void add(const QString &name, qint64 amountMinor);
    // 0 when the name was never met.
    qint64 value(const QString &name) const;
    bool contains(const QString &name) const { return m_index.contains(name); }
    QStringList keys() const;
    const QList<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool operator==(const OrderedTotals &other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

// The figures of one till session for the X and Z reports.
struct TillReport
{
    static constexpr const char *kCashMethod = "cash";
    static constexpr const char *kOtherDepartment = "Other";

    std::optional<qint64> zNumber; // none on an X report
    QDateTime openedAt;
    // When the figures were read: an X report's reading, a Z report's closing.
    QDateTime readAt;
    qint64 orderCount = 0;
    qint64 totalMinor = 0;
    qint64 discountMinor = 0;
    qint64 taxMinor = 0;
    // The gratuity of those orders, paid on top of their totals.
    qint64 gratuityMinor = 0;
    OrderedTotals byMethod;     // payment method text -> pence, as recorded (cash whole, change included)
    OrderedTotals byDepartment; // department name -> gross line value in pence
    qint64 openingFloatMinor = 0;
    // Cash handed back as change: per order, what was paid beyond its total and gratuity, up to
    // the cash taken.
    qint64 changeGivenMinor = 0;

    // What the drawer should hold: the float plus the cash taken less the change handed back.
    qint64 expectedCashMinor() const;
    qint64 cashTakenMinor() const;

    TillReport withZNumber(qint64 number) const;

    bool operator==(const TillReport &other) const = default;
};
