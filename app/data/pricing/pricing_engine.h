#pragma once

#include "data/pricing/basket_totals.h"
#include "data/pricing/named_saving.h"
#include "data/pricing/priced_line.h"
#include "data/pricing/promotion.h"

#include <QList>
#include <memory>
#include <optional>

class Clock;

// Prices a basket with the loaded promotions and the payment screen's reductions and gratuity.
// A pure computation: it reads the clock and nothing else.
class PricingEngine
{
public:
    // What the payment screen takes off and adds; the sale screen passes none of it.
    struct Options
    {
        bool gratuityApplies = false;
        qint64 gratuityBp = 0; // tenths of a percent
        qint64 manualDiscountMinor = 0;
        qint64 pointsMinor = 0;
        qint64 voucherMinor = 0;
        // The voucher's code, for the saving's name only.
        std::optional<QString> voucherCode;
    };

    // The payment page's reductions applied to a net amount, each capped to what is left in
    // turn, and the gratuity on the rest.
    struct Reduced
    {
        qint64 manualDiscountMinor = 0;
        qint64 voucherMinor = 0;
        qint64 pointsMinor = 0;
        qint64 gratuityMinor = 0;
        qint64 gratuityBp = 0; // the rate used; 0 when no gratuity was asked for
        qint64 totalMinor = 0;
    };
    static Reduced reduce(qint64 netMinor, const Options &options);

    // A null clock reads the system's local time.
    explicit PricingEngine(QList<Promotion> promotions, std::shared_ptr<const Clock> clock = nullptr);

    BasketTotals price(const QList<PricedLine> &lines) const;
    BasketTotals price(const QList<PricedLine> &lines, const Options &options) const;
    // What each promotion takes off the lines, under its name (a line promotion without one reads
    // "Offer"), line promotions first in line order, then order promotions; uncapped.
    QList<NamedSaving> promotionSavings(const QList<PricedLine> &lines) const;

    // The promotion whose badge a product tile shows: active now, with a badge text, covering the
    // product (minimum spend plays no part), highest priority first.
    std::optional<Promotion> badgeFor(const QString &department, const QString &group,
                                      qint64 pluId) const;

    QList<Promotion> promotions() const { return m_promotions; }

private:
    QList<Promotion> activeNow() const;
    BasketTotals price(const QList<PricedLine> &lines, const Options &options, QList<NamedSaving> *named) const;

    QList<Promotion> m_promotions;
    std::shared_ptr<const Clock> m_clock;
};
