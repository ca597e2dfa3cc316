#pragma once

#include "data/local/records.h"
#include "data/pricing/named_saving.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <vector>

class Connection;

struct MixMatchResult
{
    qint64 savingMinor = 0;
    // What each deal saved, under its name, in the order the deals claimed their units.
    QList<NamedSaving> byDeal;
    // What the deals took off each line given, by position, adding up to savingMinor: a group's
    // saving lies on the units that make it up, in proportion to their price.
    std::vector<qint64> byLine;
};

// Works out what an order saves under "any N of these for a fixed price" deals. Deals with the
// higher deal price claim units first, and each deal gives its price to the most expensive
// qualifying units first. Only whole units count.
class MixMatchEngine
{
public:
    MixMatchEngine() = default;
    MixMatchEngine(std::vector<MixMatchDeal> deals, QHash<qint64, QSet<qint64>> plusByDeal);

    MixMatchResult apply(const std::vector<OrderLine> &lines) const;

    // Reads the active deals and their PLUs (inside the caller's transaction).
    static MixMatchEngine fromStore(Connection &connection);

private:
    std::vector<MixMatchDeal> m_deals;
    QHash<qint64, QSet<qint64>> m_plusByDeal;
};
