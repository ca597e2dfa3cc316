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
    const std::optional<TenderEntry> entry = TenderRepository::entryOf(card);
    if (!card.reference || !entry)
        co_return CardCheck{CardCheck::Outcome::notTaken, QString()};
    // The card settings of this run may still be being read: a stored key is not "not set up".
    QPointer<DojoConfigController> config = context ? context->dojoConfigController() : nullptr;
    if (config && config->status() == DojoConfigController::Status::loading) {
        auto settled = qCoro(config.data(), &DojoConfigController::changed, std::chrono::seconds(10));
        co_await settled;
    }
    std::shared_ptr<PaymentProvider> provider;
    if (context)
        provider = entry->kind() == TenderKind::manualCard ? context->manualCardProvider() : context->dojoProvider();
    if (!provider)
        co_return CardCheck{CardCheck::Outcome::unknown, CardPaymentController::notSetUpText};
    const QString intentId = *card.reference;
    auto asking = provider->check(intentId);
    co_return co_await asking;
}
