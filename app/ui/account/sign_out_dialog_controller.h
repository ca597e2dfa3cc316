#pragma once

#include "ui/context/app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthService;
class ScreenTask;

// The rules of the sign-out dialog: the counts of unsent sales and bills on tables, the password
// check through the sign-out gate and its refusals. It signs nothing out: signOutAllowed() tells
// the dialog to close with "sign out", and the shell does the rest. When the back office no longer
// accepts the session's sign-in, the same dialog signs the account in again instead, so the
// unsent sales stay and go out with the new sign-in.
class SignOutDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // The signed-in account's e-mail, or "" when the session has none.
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // Empty while there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY countsChanged)
    Q_PROPERTY(int parkedCount READ parkedCount NOTIFY countsChanged)
    Q_PROPERTY(bool showWarning READ showWarning NOTIFY countsChanged)
    // One line per non-zero count.
    Q_PROPERTY(QString warningText READ warningText NOTIFY countsChanged)
    // The back office refused the session's token: the dialog signs in again rather than out.
    Q_PROPERTY(bool signInAgain READ signInAgain NOTIFY signInAgainChanged)
    Q_PROPERTY(QString signInAgainIntro READ signInAgainIntro CONSTANT)

public:
    static inline const QString pendingSuffix = QStringLiteral(" sale(s) not yet sent to the server");
    static inline const QString parkedSuffix = QStringLiteral(" bill(s) open on tables");
    // For a failure that is not one of the gate's own refusals.
    static inline const QString failedText =
        QStringLiteral("Could not sign out. Check the connection and try again.");
    static inline const QString signInAgainText = QStringLiteral(
        "The back office no longer accepts this sign-in. Enter your password to sign in again: sales not yet "
        "sent stay on this till and are sent once you are signed in.");
    static inline const QString sessionEndedTitle = QStringLiteral("Session ended");
    // A refused password while signing in again: the e-mail is the session's, not typed.
    static inline const QString sessionEndedWrongPasswordText = QStringLiteral(
        "This session has ended, and that password is not correct. Enter this account's password to sign in "
        "again.");

    explicit SignOutDialogController(QObject *parent = nullptr);
    // Without an application context; the service must outlive this.
    SignOutDialogController(AuthService *authService, QString email, QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    QString email() const;
    bool isBusy() const;
    QString error() const { return m_error; }
    int pendingCount() const { return m_pending; }
    int parkedCount() const { return m_parked; }
    bool showWarning() const { return m_pending > 0 || m_parked > 0; }
    QString warningText() const;
    bool signInAgain() const;
    static QString signInAgainIntro() { return signInAgainText; }

    // Back to a freshly opened dialog: not busy, no error (the counts stay until read again).
    Q_INVOKABLE void reset();
    // Reads both counts again (when the dialog opens, and after every refusal).
    Q_INVOKABLE void refreshCounts();
    // "Sign out" (or "Sign in again"): ignored while busy. The password goes exactly as typed.
    Q_INVOKABLE void submit(const QString &password);

    // The same two as tasks that end when they have (for tests and C++ callers).
    QCoro::Task<> refreshCountsTask();
    QCoro::Task<> submitTask(QString password);

Q_SIGNALS:
    void appContextChanged();
    void emailChanged();
    void busyChanged();
    void errorChanged();
    void countsChanged();
    // The gate let sign-out go ahead: the dialog closes and the shell signs out.
    void signOutAllowed();
    void signInAgainChanged();
    // The account is signed in again: the dialog closes (a new shell follows the new session).
    void signedInAgain();

private:
    AuthService *authService() const;
    void setError(const QString &error);
    bool begin();
    QCoro::Task<> counts();
    QCoro::Task<> run(QString password);
    QCoro::Task<> renewSignIn(QString password);
    void followScope();

    QPointer<AppContext> m_context;
    QPointer<AuthService> m_authService;
    QMetaObject::Connection m_statusConnection;
    bool m_signInAgain = false;
    QString m_email;
    ScreenTask *m_task;
    QString m_error;
    int m_pending = 0;
    int m_parked = 0;
};
