#pragma once

#include <QString>

// One saving of a bill under the words the screens and the receipt give it: a deal's or a
// promotion's name, "Discount", "Voucher CODE", "Points redeemed".
struct NamedSaving
{
    QString label;
    qint64 amountMinor = 0;
    // The voucher's: the receipt prints it in a row of its own.
    bool voucher = false;

    bool operator==(const NamedSaving &) const = default;
};
