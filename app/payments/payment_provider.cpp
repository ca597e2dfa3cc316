#include "payments/payment_provider.h"

namespace {

QCoro::Task<CardCheck> noCardMachines()
{
    co_return CardCheck{CardCheck::Outcome::unknown, QStringLiteral("This card provider has no card machines.")};
}

} // namespace

QCoro::Task<CardCheck> PaymentProvider::checkSession(QString /*sessionId*/)
{
    return noCardMachines();
}

QCoro::Task<CardCheck> PaymentProvider::abandonSession(QString /*sessionId*/)
{
    return noCardMachines();
}
