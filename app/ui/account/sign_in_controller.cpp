#include "ui/account/sign_in_controller.h"

#include "data/account/session_controller.h"
#include "data/account/sign_in_failed.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"

namespace {

// Sign-in's own refusals read as they are; anything else, or a refusal without a text, reads
// as the screen's general text.
QString signInFailure(const std::exception_ptr &error)
{
    const QString text = ScreenTask::messageOr<SignInFailed>(error, SignInController::failedText);
    return text.isEmpty() ? SignInController::failedText : text;
}

} // namespace

SignInController::SignInController(QObject *parent) : SignInController(nullptr, QString(), parent) {}

SignInController::SignInController(SessionController *sessionController, QString apiBase, QObject *parent)
    : QObject(parent),
      m_sessionController(sessionController),
      m_apiBase(std::move(apiBase)),
      m_task(new ScreenTask(this, signInFailure))
{
    connect(m_task, &ScreenTask::busyChanged, this, &SignInController::busyChanged);
    connect(m_task, &ScreenTask::failed, this, &SignInController::setError);
}

bool SignInController::isBusy() const
{
    return m_task->busy();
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
    if (m_task->busy() || !sessionController())
        return false;
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        setError(emptyFieldsText);
        return false;
    }
    setError(QString());
    return true;
}

QCoro::Task<> SignInController::run(QString email, QString password)
{
    // Intentionally copied: the screen may be gone before the answer arrives.
    const QPointer<SessionController> session(sessionController());
    const QString base = apiBase();
    // On success the new session swaps this screen out; a session without a token keeps it, so
    // the form is usable again either way. A failure sets the error through the task.
    auto signIn = m_task->run([session, base, email, password] { return session->signIn(base, email, password); });
    co_await signIn;
}
