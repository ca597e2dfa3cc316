#pragma once

#include <QString>

// What became of an earlier card payment, asked of the provider afterwards.
struct CardCheck
{
    enum class Outcome {
        captured, // the money was taken
        notTaken, // it ended without keeping any (declined, cancelled, expired, reversed, refunded)
        open,     // it has not ended: the customer may still pay it
        unknown,  // the provider could not be asked
    };
    Outcome outcome = Outcome::unknown;
    // The provider's status word, or for unknown the failure's text.
    QString status;
    // Open on a card machine that waits for staff to check the customer's signature: left
    // unanswered, the provider accepts it when its time runs out.
    bool awaitingSignature = false;

    bool operator==(const CardCheck &) const = default;
};
