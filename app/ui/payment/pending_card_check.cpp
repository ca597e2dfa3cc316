/*
 * Finds out what became of a pending card payment and ends one still open, on the card provider
 * that takes the tender's kind. Both ask and end go through readyProvider first. It rejects a
 * tender with no kept reference or no entry, waits up to ten seconds for card settings still
 * loading, and picks the manual-card or the other provider. When it returns no provider it writes
 * the answer to give instead. Otherwise the session is used when one is kept, else the intent
 * named by the reference.
 */
#include "ui/payment/pending_card_check.h"

#include "data/orders/tender_repository.h"
#include "payments/dojo_config_controller.h"
#include "payments/payment_provider.h"
#include "ui/context/app_context.h"
#include "ui/payment/card_payment_controller.h"

#include <QCoroSignal>
#include <chrono>

QCoro::Task<CardCheck> PendingCardCheck::ask(QPointer<AppContext> context, Tender card)
{
    // Left as it is when a provider is found; filled by readyProvider only when it returns none.
    CardCheck instead;
    auto finding = readyProvider(context, card, &instead);
    const std::shared_ptr<PaymentProvider> provider = co_await finding;
    if (!provider)
        co_return instead;
    // A card machine's session knows what its intent does not: a signature check waiting.
    const QString intentId = *card.reference;
    auto asking = card.sessionId ? provider->checkSession(*card.sessionId) : provider->check(intentId);
    co_return co_await asking;
}

QCoro::Task<CardCheck> PendingCardCheck::end(QPointer<AppContext> context, Tender card)
{
    CardCheck instead;
    auto finding = readyProvider(context, card, &instead);
    const std::shared_ptr<PaymentProvider> provider = co_await finding;
    if (!provider)
        co_return instead;
    // Without a kept session the intent is cancelled: that also stops a session the till never
    // heard of (a crash right after starting it) from taking it.
    const QString intentId = *card.reference;
    auto ending = card.sessionId ? provider->abandonSession(*card.sessionId) : provider->abandon(intentId);
    co_return co_await ending;
}

QCoro::Task<std::shared_ptr<PaymentProvider>> PendingCardCheck::readyProvider(QPointer<AppContext> context,
                                                                              Tender card, CardCheck *instead)
{
    const std::optional<TenderEntry> entry = TenderRepository::entryOf(card);
    // Either gap means the provider was never asked for this payment, so the answer is notTaken
    // with no text.
    if (!card.reference || !entry) {
        *instead = CardCheck{CardCheck::Outcome::notTaken, QString()};
        co_return std::shared_ptr<PaymentProvider>();
    }
    auto reading = settingsRead(context);
    co_await reading;
    // The context may have gone during the wait; providerFor then returns null and the answer
    // becomes unknown.
    std::shared_ptr<PaymentProvider> provider = providerFor(context.data(), entry->kind());
    if (!provider)
        *instead = CardCheck{CardCheck::Outcome::unknown, CardPaymentController::notSetUpText};
    co_return provider;
}

QCoro::Task<> PendingCardCheck::settingsRead(QPointer<AppContext> context)
{
    // No context, no config or a status other than loading returns at once; only a read still
    // under way is waited for.
    const QPointer<DojoConfigController> config = context ? context->dojoConfigController() : nullptr;
    if (!config || config->status() != DojoConfigController::Status::loading)
        co_return;
    // Resumes on the first changed emission or after ten seconds, whichever comes first. The
    // result is dropped: the provider is looked up either way.
    auto settled = qCoro(config.data(), &DojoConfigController::changed, std::chrono::seconds(10));
    co_await settled;
}

std::shared_ptr<PaymentProvider> PendingCardCheck::providerFor(AppContext *context, TenderKind kind)
{
    if (!context)
        return nullptr;
    // Only manualCard maps to the manual provider; every other kind goes to the Dojo provider.
    return kind == TenderKind::manualCard ? context->manualCardProvider() : context->dojoProvider();
}
