#pragma once

#include "data/local/records.h"
#include "data/tender/tender_kind.h"
#include "payments/card_check.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>

class AppContext;
class PaymentProvider;

// Asks the card provider what became of a card payment the till keeps as pending, whose outcome
// it never heard (a crash, a lost answer), and ends one that is still open. The payment screen
// asks before the bill takes more money, the sale screen's Void before the bill is voided; the
// payment screen ends an open one before a new payment or its Undo.
class PendingCardCheck
{
public:
    // Waits a while for the run's card settings to be read, then asks the provider of the
    // tender's kind about its card machine session, or its intent where no session is kept. A
    // payment the provider was never asked for (no intent id kept, or no card kind) was not taken;
    // without a provider set up the answer is unknown, with the text that says so. Never throws.
    static QCoro::Task<CardCheck> ask(QPointer<AppContext> context, Tender card);
    // Ends a pending card payment that has not ended, so that it can no longer take the money:
    // its card machine session (a signature check waiting is rejected, anything else cancelled),
    // or where no session is kept its intent (cancelled, so its checkout page can no longer be
    // paid). captured when the money was taken all the same, notTaken once it ended without (or
    // the provider was never asked for it), unknown with the reason otherwise. Never throws.
    static QCoro::Task<CardCheck> end(QPointer<AppContext> context, Tender card);
    // Waits (a while) for the card settings of this run to be read: a stored key still being
    // read is not "not set up".
    static QCoro::Task<> settingsRead(QPointer<AppContext> context);
    // The provider that takes card payments of that kind; none without card settings.
    static std::shared_ptr<PaymentProvider> providerFor(AppContext *context, TenderKind kind);

private:
    // The provider of a pending card, once the card settings are read; none when the card is not
    // pending or nothing takes its kind, with what to answer instead in *instead.
    static QCoro::Task<std::shared_ptr<PaymentProvider>> readyProvider(QPointer<AppContext> context, Tender card,
                                                                       CardCheck *instead);
};
