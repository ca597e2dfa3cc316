#pragma once

#include "data/local/records.h"
#include "data/pricing/mix_match_engine.h"

#include <vector>

// What a stored order takes off its subtotal, part by part, as its recalculation adds it up: the
// order's own discount, its lines' discounts, the deals its goods make and the customer's
// discount. The store keeps only the sum; the screens name the parts.
struct StoredDiscount
{
    qint64 manualMinor = 0;
    // Each line's own discount, up to its gross.
    qint64 linesMinor = 0;
    MixMatchResult deals;
    qint64 customerMinor = 0;
    // What lies on each line, by position: its own discount and its part of the deals. The
    // order's and the customer's discounts belong to the whole bill and are in none.
    std::vector<qint64> byLineMinor;

    // Throws TillError when a part cannot be worked out in pence.
    static StoredDiscount of(const Order &order, const std::vector<OrderLine> &lines, qint64 subtotalMinor,
                             const MixMatchEngine &deals);

    // The parts added up; throws TillError when pence cannot hold the sum.
    qint64 takenMinor() const;
};
