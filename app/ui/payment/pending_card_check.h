#pragma once

#include "data/local/records.h"
#include "payments/card_check.h"

#include <QCoroTask>
#include <QPointer>

class AppContext;

// Asks the card provider what became of a card payment the till keeps as pending, whose outcome
// it never heard (a crash, a lost answer). The payment screen asks before the bill takes more
// money, the sale screen's Void before the bill is voided.
class PendingCardCheck
{
public:
    // Waits a while for the run's card settings to be read, then asks the provider of the
    // tender's kind about its intent. A payment the provider was never asked for (no intent id
    // kept, or no card kind) was not taken; without a provider set up the answer is unknown, with
    // the text that says so. Never throws.
    static QCoro::Task<CardCheck> ask(QPointer<AppContext> context, Tender card);
};
