#pragma once

#include "data/local/records.h"

#include <QtGlobal>
#include <vector>

// The VAT held in what a bill charged for its goods (prices include VAT). A reduction that lies
// on a line (its own discount, its promotion, its part of a deal) comes off that line alone;
// the charged amount is then spread over the lines in proportion to what each has left, so a
// reduction of the whole bill is shared by every line, and each line's VAT is rounded to whole
// pence on its own. Recalculation, closing, splitting and the receipt's VAT analysis all take a
// bill's VAT from here.
class VatSpread
{
public:
    struct Line
    {
        qint64 grossMinor = 0;
        double taxPercentage = 0.0; // a plain percent, 20.0
        // What the bill takes off this line alone; held to 0..gross (none on a refund line).
        qint64 reductionMinor = 0;
    };

    // One VAT rate's part of the charged amount and the VAT in it.
    struct Rate
    {
        double taxPercentage = 0.0;
        qint64 amountMinor = 0;
        qint64 vatMinor = 0;
        qint64 netMinor() const { return amountMinor - vatMinor; }
    };

    // Fails with TillError when a figure cannot be held in pence.
    static VatSpread of(const std::vector<Line> &lines, qint64 chargedMinor);
    // reductionsMinor: each line's own reduction, by position; missing ones are none.
    static VatSpread of(const std::vector<OrderLine> &lines, qint64 chargedMinor,
                        const std::vector<qint64> &reductionsMinor = {});

    qint64 chargedMinor() const { return m_chargedMinor; }
    qint64 vatMinor() const;
    // The VAT before each line was rounded to whole pence.
    double exactVat() const;
    // Ascending by rate; the amounts add up to the charged amount.
    const std::vector<Rate> &rates() const { return m_rates; }

    // The same spread with its VAT moved by whole pence until it adds up to vatMinor, a figure
    // the bill already stores: the rates whose rounding moved them the other way move first.
    // Rates at 0 % or below hold no VAT and never move; with none above 0 % nothing moves.
    VatSpread fittedTo(qint64 vatMinor) const;

    // Whole pence that add up to total, starting from parts: what is missing or over goes a
    // penny at a time to the movable parts furthest from their exact values in that direction
    // (every part movable when movable is empty; none movable leaves parts as they are).
    static std::vector<qint64> fit(std::vector<qint64> parts, const std::vector<double> &exact, qint64 total,
                                   const std::vector<bool> &movable = {});

private:
    qint64 m_chargedMinor = 0;
    std::vector<Rate> m_rates;
    std::vector<double> m_exactVat; // per rate, before rounding
};
