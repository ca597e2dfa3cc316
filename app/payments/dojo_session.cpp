/*
 * Reads one poll of a terminal session from the provider's JSON and turns its status into what
 * staff are told and what became of the payment. fromJson keeps the status text and the
 * notification type of the newest event. The status tests compare words case-insensitively.
 * outcome maps the ended statuses to a PaymentResult, and check wraps that into a CardCheck,
 * keeping a running session apart as open.
 */
#include "payments/dojo_session.h"

#include "core/json.h"
#include "payments/card_step.h"

#include <QDateTime>

namespace {

// The provider's casing need not match, so "Captured" and "CAPTURED" both count as "captured".
bool statusIs(const QString &status, QLatin1StringView word)
{
    return status.compare(word, Qt::CaseInsensitive) == 0;
}

// An event's time; invalid when it has none, which counts as older than any time.
QDateTime createdAt(const Json &event)
{
    const auto at = event.find("createdAt");
    if (at == event.end() || !at->is_string())
        return {};
    // A text that is not an ISO date with optional milliseconds also gives an invalid time, so
    // such an event ranks as having none.
    return QDateTime::fromString(toQString(at->get<std::string>()), Qt::ISODateWithMs);
}

} // namespace

bool DojoSession::authorized() const
{
    return statusIs(status, QLatin1StringView("authorized"));
}

bool DojoSession::needsSignature() const
{
    return statusIs(status, QLatin1StringView("signatureverificationrequired"));
}

bool DojoSession::captured() const
{
    return statusIs(status, QLatin1StringView("captured"));
}

QString DojoSession::prompt() const
{
    // The machine's last notice ("Please wait…") is stale while staff are to check the signature.
    if (needsSignature())
        return card_step::defaultPrompt(CardStep::signature);
    const QString type = notificationType.value_or(QString());
    if (type == QLatin1StringView("PresentCard"))
        return QStringLiteral("Ask the customer to present their card");
    if (type == QLatin1StringView("EnterPin"))
        return QStringLiteral("Customer is entering their PIN");
    if (type == QLatin1StringView("RemoveCard"))
        return QStringLiteral("Ask the customer to remove their card");
    if (type == QLatin1StringView("PleaseWait"))
        return QStringLiteral("Please wait…");
    return QStringLiteral("Waiting for the card machine…");
}

// Captured is tested first. Any status not named here, an empty one included, means the session
// still runs.
std::optional<PaymentResult> DojoSession::outcome() const
{
    if (captured())
        return PaymentResult{true, status};
    if (statusIs(status, QLatin1StringView("signatureverificationrejected")))
        return PaymentResult{false, QStringLiteral("Signature rejected")};
    for (const char *end : {"canceled", "declined", "expired"}) {
        if (statusIs(status, QLatin1StringView(end)))
            return PaymentResult{false, QStringLiteral("Card payment ") + status.toLower()};
    }
    return std::nullopt;
}

CardCheck DojoSession::check() const
{
    const std::optional<PaymentResult> ended = outcome();
    // While the session runs, the third value tells whether it is waiting for staff to check the
    // signature.
    if (!ended)
        return CardCheck{CardCheck::Outcome::open, status.toLower(), needsSignature()};
    return CardCheck{ended->ok ? CardCheck::Outcome::captured : CardCheck::Outcome::notTaken, status.toLower()};
}

std::optional<DojoSession> DojoSession::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string() || id->get_ref<const std::string &>().empty())
        return std::nullopt;
    DojoSession session;
    const auto status = value.find("status");
    if (status != value.end() && status->is_string())
        session.status = toQString(status->get<std::string>());
    const auto events = value.find("notificationEvents");
    if (events == value.end() || !events->is_array())
        return session;
    // Of events at the same time (or none), the later in the list counts.
    const Json *newest = nullptr;
    QDateTime newestAt;
    for (const Json &event : *events) {
        if (!event.is_object())
            continue;
        const QDateTime at = createdAt(event);
        // Skip this event when it is older than the newest so far, or when it has no time and the
        // newest has one; otherwise it replaces the newest. Example: PresentCard at 10:00,
        // EnterPin at 10:01 and then a timeless PleaseWait leave EnterPin. With two timeless
        // events, or two at 10:01, the later in the list wins.
        if (newest && (!at.isValid() ? newestAt.isValid() : newestAt.isValid() && at < newestAt))
            continue;
        newest = &event;
        newestAt = at;
    }
    if (newest) {
        const auto type = newest->find("notificationType");
        if (type != newest->end() && type->is_string())
            session.notificationType = toQString(type->get<std::string>());
    }
    return session;
}
