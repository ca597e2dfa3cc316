#pragma once

#include "core/errors.h"
#include "data/local/app_database.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QNetworkAccessManager;
class SyncService;

// The refusal of sign-out; error() is the text the sign-out dialog shows unchanged.
class LogoutBlocked : public TillError
{
public:
    explicit LogoutBlocked(const QString &error) : TillError(error) {}
    QString error() const { return message(); }
};

// The sign-out gate: only the signed-in account's password lets a terminal sign out, and only
// when nothing waits in the outbox and no bill is left on a table, parked or open. It signs
// nothing out itself.
class AuthService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLoginTimeout{12000};

    static inline const QString wrongPasswordText = QStringLiteral("That password is not correct.");
    static inline const QString refusedText = QStringLiteral("Server refused the sign-in.");
    static inline const QString unreachableText = QStringLiteral(
        "Cannot reach the server to confirm your password. Connect to the network and try again \u2014 "
        "signing out now could leave unsynced sales on this terminal.");
    static inline const QString unsentSuffix = QStringLiteral(
        " sale(s) could not be sent to the server. Signing out now would risk losing them. Check the "
        "connection and try again.");
    static inline const QString parkedSuffix =
        QStringLiteral(" bill(s) are still open on tables. Settle or clear them before signing out.");

    // database must outlive the service; syncService is the office's (not owned, may be gone);
    // network: the HTTP client's manager (not owned), none gives the service its own.
    AuthService(QString apiBase, AppDatabase &database, SyncService *syncService,
                QNetworkAccessManager *network, QString token, QObject *parent = nullptr);
    ~AuthService() override;

    void setLoginTimeout(std::chrono::milliseconds timeout) { m_loginTimeout = timeout; }

    // Rows of the outbox (sales and voids the server has not accepted).
    QCoro::Task<qint64> pendingCount();
    // Bills left on tables: parked, or open at a table (recalled, split or moved there).
    QCoro::Task<qint64> parkedCount();
    // Completes when sign-out may go ahead; throws LogoutBlocked otherwise.
    QCoro::Task<> logout(QString email, QString password);

private:
    QCoro::Task<> confirmPassword(QString email, QString password);

    QString m_apiBase;
    AppDatabase &m_db;
    QPointer<SyncService> m_sync;
    QNetworkAccessManager *m_network;
    QString m_token;
    std::chrono::milliseconds m_loginTimeout = kLoginTimeout;
};
