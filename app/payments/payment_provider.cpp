/*
 * Gives the default answers for a provider without card machines or without cancelling. Each
 * answer is unknown with a reason for staff, asks nothing remote and never throws.
 */
#include "payments/payment_provider.h"

namespace {

CardCheck noCardMachines()
{
    return CardCheck{CardCheck::Outcome::unknown, QStringLiteral("This card provider has no card machines.")};
}

} // namespace

QCoro::Task<CardCheck> PaymentProvider::checkSession(QString /*sessionId*/)
{
    co_return noCardMachines();
}

QCoro::Task<CardCheck> PaymentProvider::abandonSession(QString /*sessionId*/)
{
    co_return noCardMachines();
}

QCoro::Task<CardCheck> PaymentProvider::abandon(QString /*intentId*/)
{
    co_return CardCheck{CardCheck::Outcome::unknown, QStringLiteral("This card provider cannot cancel a payment.")};
}
