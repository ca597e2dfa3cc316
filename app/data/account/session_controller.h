#pragma once

#include "data/account/session.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>

class Preferences;
class SecretStore;
class QNetworkAccessManager;

// Signs a back-office account in, keeps the session across restarts and signs it out. The
// preference "session" holds email, name and office; the token lives only in the SecretStore.
class SessionController : public QObject
{
    Q_OBJECT

public:
    enum class State { Loading, Ready, Failed };
    Q_ENUM(State)

    static inline const QString sessionKey = QStringLiteral("session");
    static inline const QString tokenKey = QStringLiteral("session_token");
    // The back office's answer to an e-mail and password it does not know.
    static inline const QString wrongCredentialsText = QStringLiteral("That email or password is not correct.");

    // None owned; all must outlive the controller.
    SessionController(Preferences *preferences, SecretStore *secrets,
                      QNetworkAccessManager *network, QObject *parent = nullptr);

    State state() const { return m_state; }
    const Session &session() const { return m_session; }
    // Set when state() is Failed: the preference store itself could not be read.
    QString failure() const { return m_failure; }

    void setSignInTimeout(std::chrono::milliseconds timeout) { m_signInTimeout = timeout; }

    // Reads the body of a sign-in answered 200; throws SignInFailed when it is not the expected
    // shape. No input or output.
    static Session readSignInAnswer(const QByteArray &body);

    // Restores the stored session and publishes it. Never fails because of the entry's content.
    QCoro::Task<Session> build();
    // Throws SignInFailed; on failure the published session and stored entries stay as they were.
    QCoro::Task<> signIn(QString apiBase, QString email, QString password);
    // Removes the stored session and token, then publishes the empty session. Throws TillError
    // when the token cannot be removed; the session then stays, published and stored.
    QCoro::Task<> signOut();

signals:
    void sessionChanged();
    void stateChanged();

private:
    void publish(Session session);
    QCoro::Task<Session> restore();
    QCoro::Task<> store(const Session &session);

    Preferences *m_preferences;
    SecretStore *m_secrets;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_signInTimeout{15000};
    State m_state = State::Loading;
    Session m_session;
    QString m_failure;
    // Bumped by every sign-in and sign-out, so a slow restore cannot overwrite them.
    quint64 m_generation = 0;
};
