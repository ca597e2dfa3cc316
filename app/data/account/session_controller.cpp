#include "data/account/session_controller.h"

#include "core/json.h"
#include "core/strict_json.h"

#include "data/sync/back_office_client.h"
#include "data/account/sign_in_failed.h"
#include "core/strict_json.h"
#include "core/server_text.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QPointer>

SessionController::SessionController(Preferences *preferences, SecretStore *secrets,
                                     QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_secrets(secrets), m_network(network)
{
}

void SessionController::publish(Session session)
{
    const bool stateChange = m_state != State::Ready;
    m_state = State::Ready;
    m_failure.clear();
    m_session = std::move(session);
    if (stateChange)
        emit stateChanged();
    emit sessionChanged();
}

QCoro::Task<Session> SessionController::build()
{
    const quint64 generation = m_generation;
    QPointer<SessionController> self(this);
    Session restored;
    try {
        restored = co_await restore();
    } catch (const TillError &error) {
        if (self && generation == m_generation) {
            m_state = State::Failed;
            m_failure = error.message();
            emit stateChanged();
        }
        throw;
    }
    if (self && generation == m_generation)
        publish(restored);
    co_return restored;
}

QCoro::Task<Session> SessionController::restore()
{
    const std::optional<QString> text = m_preferences->getString(sessionKey);
    if (!text)
        co_return Session();
    const std::optional<Json> json = parseJson(text->toUtf8());
    if (!json)
        co_return Session();
    const std::optional<Session> stored = Session::fromJson(*json);
    if (!stored)
        co_return Session();

    if (json->contains("token")) {
        // An entry from before tokens moved to the protected store: move it there, then drop it
        // from the preference. If the move fails the entry stays as it is for the next start.
        if (stored->token()) {
            try {
                co_await m_secrets->write(tokenKey, *stored->token());
            } catch (const TillError &) {
                co_return *stored;
            }
        }
        m_preferences->setString(sessionKey, dumpCompact(stored->toJson()));
        if (stored->token())
            co_return *stored;
    }

    std::optional<QString> token;
    try {
        token = co_await m_secrets->read(tokenKey);
    } catch (const TillError &) {
        // Without the protected store nobody counts as signed in; the entries stay untouched.
        token = std::nullopt;
    }
    co_return stored->withToken(token);
}

namespace {

const QString noOffice = QStringLiteral("This account is not attached to an office.");
const QString failed = QStringLiteral("Sign-in failed.");

QString cannotReach(const QString &apiBase)
{
    return QStringLiteral("Cannot reach the server at ") + apiBase
        + QStringLiteral(".\nCheck the address and the network, then try again.");
}

// The text under key, nullopt when absent or null; throws SignInFailed for any other type.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    return strict_json::optionalText(object, key, [](const char *) { throw SignInFailed(failed); });
}

Session sessionFromAnswer(const std::optional<Json> &body)
{
    if (!body || !body->is_object())
        throw SignInFailed(failed);
    const auto user = body->find("user");
    if (user == body->end() || !user->is_object())
        throw SignInFailed(failed);
    const std::optional<QString> email = optionalText(*user, "email");
    const std::optional<QString> name = server_text::line(optionalText(*user, "name"));
    std::optional<QString> office = optionalText(*user, "officeEmail");
    if (!office)
        office = email;
    if (!office)
        throw SignInFailed(noOffice);
    return Session(email, name, office, optionalText(*body, "token"));
}

} // namespace

Session SessionController::readSignInAnswer(const QByteArray &body)
{
    return sessionFromAnswer(parseJson(body));
}

QCoro::Task<> SessionController::signIn(QString apiBase, QString email, QString password)
{
    QPointer<SessionController> self(this);
    // The sign-in request carries no bearer credential.
    const BackOfficeClient client(m_network, apiBase);
    Json body = Json::object();
    body["email"] = toStdString(email);
    body["password"] = toStdString(password);
    const HttpResponse response =
        co_await client.postJson(QStringLiteral("/api/login"), std::move(body), m_signInTimeout);
    if (!self)
        co_return;

    if (response.status == 0)
        throw SignInFailed(cannotReach(apiBase));
    const std::optional<Json> answer = parseJson(response.body);
    if (response.status == 401)
        throw SignInFailed(wrongCredentialsText);
    if (response.status != 200) {
        if (answer && answer->is_object()) {
            const auto error = answer->find("error");
            if (error != answer->end() && error->is_string())
                throw SignInFailed(server_text::lines(toQString(error->get<std::string>())));
        }
        throw SignInFailed(failed);
    }

    const Session session = sessionFromAnswer(answer);
    co_await store(session);
    if (!self)
        co_return;
    ++m_generation;
    publish(session);
}

QCoro::Task<> SessionController::store(const Session &session)
{
    // The token goes in first: a session entry must never point at a stale token. If the
    // entry cannot be written, the previous token is put back.
    std::optional<QString> previousToken;
    try {
        previousToken = co_await m_secrets->read(tokenKey);
        if (session.token())
            co_await m_secrets->write(tokenKey, *session.token());
        else
            co_await m_secrets->remove(tokenKey);
    } catch (const TillError &error) {
        throw SignInFailed(error.message());
    }
    std::optional<QString> entryFailure;
    try {
        m_preferences->setString(sessionKey, dumpCompact(session.toJson()));
    } catch (const TillError &error) {
        entryFailure = error.message();
    }
    if (!entryFailure)
        co_return;
    try {
        if (previousToken)
            co_await m_secrets->write(tokenKey, *previousToken);
        else
            co_await m_secrets->remove(tokenKey);
    } catch (const TillError &) {
        // The sign-in fails either way; the stale token has no session entry pointing at it.
    }
    throw SignInFailed(*entryFailure);
}

QCoro::Task<> SessionController::signOut()
{
    QPointer<SessionController> self(this);
    Preferences *preferences = m_preferences;
    ++m_generation;
    // The entry goes first, so that none points at a forgotten token. A token that cannot be
    // forgotten (a locked store) puts the entry back: the session stays, stored as published.
    const std::optional<QString> entry = preferences->getString(sessionKey);
    preferences->remove(sessionKey);
    try {
        auto forget = m_secrets->remove(tokenKey);
        co_await forget;
    } catch (...) {
        if (entry)
            preferences->setString(sessionKey, *entry);
        throw;
    }
    if (self)
        publish(Session());
}
