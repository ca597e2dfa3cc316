#include "ui/account/sign_in_controller.h"

#include "data/account/session_controller.h"
#include "data/account/sign_in_failed.h"
#include "ui/context/app_context.h"


SignInController::SignInController(QObject *parent) : QObject(parent) {}

SignInController::SignInController(SessionController *sessionController, QString apiBase, QObject *parent)
    : QObject(parent), m_sessionController(sessionController), m_apiBase(std::move(apiBase))
{
}

void SignInController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

QString SignInController::apiBase() const
{
    return m_context ? m_context->apiBase() : m_apiBase;
}

SessionController *SignInController::sessionController() const
{
    return m_context ? m_context->sessionController() : m_sessionController.data();
}

void SignInController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void SignInController::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void SignInController::submit(const QString &email, const QString &password)
{
    if (!begin(email, password))
        return;
    run(email.trimmed(), password);
}

QCoro::Task<> SignInController::submitTask(QString email, QString password)
{
    if (!begin(email, password))
        co_return;
    auto attempt = run(email.trimmed(), std::move(password));
    co_await attempt;
}

bool SignInController::begin(const QString &email, const QString &password)
{
    if (m_busy || !sessionController())
        return false;
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        setError(emptyFieldsText);
        return false;
    }
    setError(QString());
    setBusy(true);
    return true;
}

QCoro::Task<> SignInController::run(QString email, QString password)
{
    const QPointer<SignInController> self(this);
    // Intentionally copied: the screen may be gone before the answer arrives.
    const QPointer<SessionController> session(sessionController());
    const QString base = apiBase();
    QString failure;
    try {
        auto signIn = session->signIn(base, email, password);
        co_await signIn;
    } catch (const SignInFailed &failed) {
        failure = failed.error();
    } catch (const TillError &error) {
        failure = error.message().isEmpty() ? failedText : error.message();
    } catch (...) {
        failure = failedText;
    }
    if (!self)
        co_return;
    // On success the new session swaps this screen out; a session without a token keeps it, so
    // the form must be usable again either way.
    setError(failure);
    setBusy(false);
}
