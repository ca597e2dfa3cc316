/*
 * Builds the next dialog state by copying this one and changing the step; an earlier card machine
 * prompt or label persists until a new one is given.
 */
#include "payments/card_payment_state.h"

CardPaymentState CardPaymentState::copyWith(CardStep newStep, std::optional<QString> newReaderPrompt,
                                            std::optional<QString> newTerminalLabel) const
{
    CardPaymentState next = *this;
    next.step = newStep;
    if (newReaderPrompt)
        next.readerPrompt = std::move(newReaderPrompt);
    if (newTerminalLabel)
        next.terminalLabel = std::move(newTerminalLabel);
    return next;
}
