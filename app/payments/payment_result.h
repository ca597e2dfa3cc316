#pragma once

#include <QString>

// The outcome of one card payment: ok with the provider's status word, or the text staff see.
struct PaymentResult
{
    bool ok = false;
    QString status;
    // A failure after the card machine or the checkout page may have taken the card: whether the
    // payment went through is not known, and the provider must be asked before charging again.
    bool uncertain = false;

    bool operator==(const PaymentResult &) const = default;
};
