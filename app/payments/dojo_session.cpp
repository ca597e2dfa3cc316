#include "payments/dojo_session.h"

#include "core/json.h"

namespace {

bool statusIs(const QString &status, QLatin1StringView word)
{
    return status.compare(word, Qt::CaseInsensitive) == 0;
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
    const QString type = notificationType.value_or(QString());
    if (type == QLatin1StringView("PresentCard"))
        return QStringLiteral("Ask the customer to present their card");
    if (type == QLatin1StringView("EnterPin"))
        return QStringLiteral("Customer is entering their PIN");
    if (type == QLatin1StringView("RemoveCard"))
        return QStringLiteral("Ask the customer to remove their card");
    if (type == QLatin1StringView("PleaseWait"))
        return QStringLiteral("Please wait…");
    if (needsSignature())
        return QStringLiteral("Check the signature");
    return QStringLiteral("Waiting for the card machine…");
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
    if (events != value.end() && events->is_array() && !events->empty()) {
        const Json &last = events->back();
        if (last.is_object()) {
            const auto type = last.find("notificationType");
            if (type != last.end() && type->is_string())
                session.notificationType = toQString(type->get<std::string>());
        }
    }
    return session;
}
