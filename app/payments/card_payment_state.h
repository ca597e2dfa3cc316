#pragma once

#include "payments/card_step.h"

#include <QString>
#include <optional>

// What the card payment dialog shows: the step, the card machine's own prompt when it gave one,
// and the card machine's name.
struct CardPaymentState
{
    CardStep step = CardStep::starting;
    // Replaces the step's default prompt.
    std::optional<QString> readerPrompt;
    std::optional<QString> terminalLabel;

    // A new step; a prompt or label given replaces the old one, one not given keeps it.
    CardPaymentState copyWith(CardStep newStep, std::optional<QString> newReaderPrompt = std::nullopt,
                              std::optional<QString> newTerminalLabel = std::nullopt) const;

    QString title() const { return card_step::title(step); }
    QString prompt() const { return readerPrompt.value_or(card_step::defaultPrompt(step)); }
    int dot() const { return card_step::dot(step); }

    bool operator==(const CardPaymentState &) const = default;
};
