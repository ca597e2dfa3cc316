/*
 * Sums pence under names in first-seen order: a hash maps each name to its list position, so
 * lookups need no scan while keys keep insertion order. The report's cash figures are derived from
 * these totals.
 */
#include "data/till/till_report.h"

void OrderedTotals::add(const QString &name, qint64 amountMinor)
{
    const auto found = m_index.constFind(name);
    if (found != m_index.cend()) {
        m_entries[*found].second += amountMinor;
        return;
    }
    // The index is taken before the append, so it equals the new entry's position: with two
    // entries, the third name maps to 2.
    m_index.insert(name, m_entries.size());
    m_entries.append({name, amountMinor});
}

qint64 OrderedTotals::value(const QString &name) const
{
    const auto found = m_index.constFind(name);
    return found == m_index.cend() ? 0 : m_entries.at(*found).second;
}

QStringList OrderedTotals::keys() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        names << entry.first;
    return names;
}

qint64 TillReport::cashTakenMinor() const
{
    return byMethod.value(QString::fromLatin1(kCashMethod));
}

qint64 TillReport::expectedCashMinor() const
{
    // For example, a float of 5000 plus cash of 3000 less change of 500 gives 7500.
    return openingFloatMinor + cashTakenMinor() - changeGivenMinor;
}

TillReport TillReport::withZNumber(qint64 number) const
{
    TillReport report = *this;
    report.zNumber = number;
    return report;
}
