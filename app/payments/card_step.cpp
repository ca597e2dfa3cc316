/*
 * Maps each card step to the title, default prompt, progress dot and picture name the dialog uses,
 * and picks the step from the provider's stage and the polled terminal session. The session is
 * read first, in this order: capture, signature, its notification type, then authorisation. Only
 * when it says nothing known does the stage decide. The hosted checkout folds waiting and checking
 * into one step.
 */
#include "payments/card_step.h"

namespace card_step {

QString title(CardStep step)
{
    switch (step) {
    case CardStep::starting:
        return QStringLiteral("Starting");
    case CardStep::present:
        return QStringLiteral("Present card");
    case CardStep::checkout:
        return QStringLiteral("Checkout page open");
    case CardStep::pin:
        return QStringLiteral("Enter PIN");
    case CardStep::processing:
        return QStringLiteral("Processing");
    case CardStep::signature:
        return QStringLiteral("Signature");
    case CardStep::removeCard:
        return QStringLiteral("Remove card");
    case CardStep::done:
        return QStringLiteral("Complete");
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return {};
}

QString defaultPrompt(CardStep step)
{
    switch (step) {
    case CardStep::starting:
        return QStringLiteral("Setting up the payment");
    case CardStep::present:
        return QStringLiteral("Ask the customer to tap, insert or swipe");
    case CardStep::checkout:
        return QStringLiteral("Waiting for the customer to pay on the checkout page");
    case CardStep::pin:
        return QStringLiteral("The customer is entering their PIN");
    case CardStep::processing:
        return QStringLiteral("Authorising with the bank");
    case CardStep::signature:
        return QStringLiteral("Check the signature matches the card");
    case CardStep::removeCard:
        return QStringLiteral("Ask the customer to take their card");
    case CardStep::done:
        return QStringLiteral("Payment approved");
    }
    return {};
}

// Some steps share a dot. Present and checkout light 1, processing and signature light 3, and
// remove card and done light 4. So five dots cover eight steps.
int dot(CardStep step)
{
    switch (step) {
    case CardStep::starting:
        return 0;
    case CardStep::present:
    case CardStep::checkout:
        return 1;
    case CardStep::pin:
        return 2;
    case CardStep::processing:
    case CardStep::signature:
        return 3;
    case CardStep::removeCard:
    case CardStep::done:
        return 4;
    }
    return 0;
}

QString name(CardStep step)
{
    switch (step) {
    case CardStep::starting:
        return QStringLiteral("starting");
    case CardStep::present:
        return QStringLiteral("present");
    case CardStep::checkout:
        return QStringLiteral("checkout");
    case CardStep::pin:
        return QStringLiteral("pin");
    case CardStep::processing:
        return QStringLiteral("processing");
    case CardStep::signature:
        return QStringLiteral("signature");
    case CardStep::removeCard:
        return QStringLiteral("removeCard");
    case CardStep::done:
        return QStringLiteral("done");
    }
    return {};
}

} // namespace card_step

CardStep cardStepFor(std::optional<DojoStage> stage, const std::optional<DojoSession> &session, DesktopCardMode mode)
{
    if (session) {
        // Capture is checked first, so a finished payment shows done even when the last
        // notification still asks the customer to remove the card.
        if (session->captured())
            return CardStep::done;
        if (session->needsSignature())
            return CardStep::signature;
        const QString type = session->notificationType.value_or(QString());
        if (type == QLatin1StringView("PresentCard"))
            return CardStep::present;
        if (type == QLatin1StringView("EnterPin"))
            return CardStep::pin;
        if (type == QLatin1StringView("RemoveCard"))
            return CardStep::removeCard;
        if (type == QLatin1StringView("PleaseWait"))
            return CardStep::processing;
        // An authorised session with no known notification shows processing. A session with an
        // unknown notification and no authorisation falls through to the stage.
        if (session->authorized())
            return CardStep::processing;
    }
    if (!stage)
        return CardStep::starting;
    // This is checked before the switch so that both awaiting card and checking map to checkout.
    // As a result, the checking report sent on each poll leaves the dialog on the same step.
    if (mode == DesktopCardMode::hostedCheckout
        && (*stage == DojoStage::awaitingCard || *stage == DojoStage::checking))
        return CardStep::checkout;
    switch (*stage) {
    case DojoStage::creating:
    case DojoStage::sendingToTerminal:
        return CardStep::starting;
    case DojoStage::awaitingCard:
        return CardStep::present;
    case DojoStage::checking:
        return CardStep::processing;
    }
    // Reached only for a stage outside the enumerators.
    return CardStep::starting;
}
