/*
 * Interprets the card provider's payment-intent answers. fromJson pulls out the id and the
 * optional checkout link, and statusOf gives the lower-cased status. outcomeOf and checkOf turn
 * that status into a finished payment result or a money check. The polling in confirm and take
 * relies on outcomeOf, while the after-the-fact check and abandon calls rely on checkOf.
 */
#include "payments/dojo_intent.h"

#include "core/json.h"

std::optional<DojoIntent> DojoIntent::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    // An empty id is refused like a missing one: {"id": ""} gives nullopt.
    if (id == value.end() || !id->is_string() || id->get_ref<const std::string &>().empty())
        return std::nullopt;
    DojoIntent intent;
    intent.id = toQString(id->get<std::string>());
    // A missing or non-text "paymentLink" leaves the link empty and does not reject the intent.
    const auto link = value.find("paymentLink");
    if (link != value.end() && link->is_string())
        intent.paymentLink = toQString(link->get<std::string>());
    return intent;
}

QString DojoIntent::statusOf(const Json &intent)
{
    const auto status = intent.find("status");
    if (status == intent.end() || !status->is_string())
        return {};
    // Lower-casing lets "Captured" and "captured" match the same literals in outcomeOf.
    return toQString(status->get<std::string>()).toLower();
}

std::optional<PaymentResult> DojoIntent::outcomeOf(const QString &status)
{
    if (status == QLatin1StringView("captured"))
        return PaymentResult{true, status};
    // Reversed gives the authorised money back, refunded the captured money: neither keeps any.
    if (status == QLatin1StringView("canceled") || status == QLatin1StringView("reversed")
        || status == QLatin1StringView("refunded"))
        return PaymentResult{false, QStringLiteral("Card payment ") + status};
    // Any other status, including an empty one or "authorized", counts as not ended yet.
    return std::nullopt;
}

CardCheck DojoIntent::checkOf(const QString &status)
{
    const std::optional<PaymentResult> outcome = outcomeOf(status);
    // A status that has not ended maps to open, with the status text kept; for example, "created"
    // gives {open, "created"}.
    if (!outcome)
        return CardCheck{CardCheck::Outcome::open, status};
    return CardCheck{outcome->ok ? CardCheck::Outcome::captured : CardCheck::Outcome::notTaken, status};
}
