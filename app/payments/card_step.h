#pragma once

#include "payments/desktop_card_mode.h"
#include "payments/dojo_session.h"
#include "payments/dojo_stage.h"

#include <QString>
#include <optional>

// The steps the card payment dialog shows, in the order a payment normally passes them.
enum class CardStep {
    starting,
    present,
    checkout, // the hosted checkout page is open: no card machine is used
    pin,
    processing,
    signature,
    removeCard,
    done,
};

namespace card_step {

QString title(CardStep step);
// Shown while the card machine gives no prompt of its own.
QString defaultPrompt(CardStep step);
// The dot the step lights on the five-dot progress line (0 to 4).
int dot(CardStep step);
// The step's name as the view picks its picture by it ("removeCard").
QString name(CardStep step);

constexpr int kDotCount = 5;

} // namespace card_step

// The step for the provider's last reported stage and, when one was polled, the terminal
// session: the session decides when it says anything the dialog knows, the stage otherwise. On
// the hosted checkout the wait is one step, however often the provider is asked meanwhile.
CardStep cardStepFor(std::optional<DojoStage> stage, const std::optional<DojoSession> &session = std::nullopt,
                     DesktopCardMode mode = DesktopCardMode::terminal);
