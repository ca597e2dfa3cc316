#pragma once

#include <QString>

// The outcome of one card payment: ok with the provider's status word, or the text staff see.
struct PaymentResult
{
    bool ok = false;
    QString status;

    bool operator==(const PaymentResult &) const = default;
};
