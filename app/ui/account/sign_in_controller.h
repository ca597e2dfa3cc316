#pragma once

#include "ui/context/app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ScreenTask;
class SessionController;

// The rules of the sign-in screen: checks the typed fields, signs in through the session
// controller and keeps the busy flag and the error text. A success needs nothing more here: the
// new session replaces this screen.
class SignInController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(QString apiBase READ apiBase NOTIFY appContextChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // Empty while there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static inline const QString emptyFieldsText = QStringLiteral("Enter your email and password.");
    // For a failure that is not one of the sign-in's own.
    static inline const QString failedText = QStringLiteral("Sign-in failed.");

    explicit SignInController(QObject *parent = nullptr);
    // Without an application context; the session controller must outlive this.
    SignInController(SessionController *sessionController, QString apiBase, QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);

    QString apiBase() const;
    bool isBusy() const;
    QString error() const { return m_error; }

    // The button and the password field's submit. Ignored while busy. Blank fields set the
    // error and send nothing; otherwise the e-mail goes trimmed and the password as typed.
    Q_INVOKABLE void submit(const QString &email, const QString &password);
    // The same, as a task that ends when the attempt has (for tests and C++ callers).
    QCoro::Task<> submitTask(QString email, QString password);

Q_SIGNALS:
    void appContextChanged();
    void busyChanged();
    void errorChanged();

private:
    SessionController *sessionController() const;
    void setError(const QString &error);
    // False (and nothing sent) for blank fields or while busy.
    bool begin(const QString &email, const QString &password);
    QCoro::Task<> run(QString email, QString password);

    QPointer<AppContext> m_context;
    QPointer<SessionController> m_sessionController;
    QString m_apiBase;
    ScreenTask *m_task;
    QString m_error;
};
