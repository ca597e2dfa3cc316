/*
 * Keeps the sign-out dialog's rules; a ScreenTask holds the busy flag and the error, mapping
 * failures through signOutFailure. submitTask passes begin, then takes one of two paths. When the
 * sync service reports the sign-in rejected and a context is set, it renews the sign-in; otherwise
 * it asks the auth service's logout. A successful logout emits signOutAllowed, and a successful
 * renewal emits signedInAgain. A failed logout rereads the pending and parked counts behind
 * warningText. followScope keeps m_signInAgain in step with the current scope's sync status,
 * reconnecting whenever the context or its scope changes.
 */
#include "ui/account/sign_out_dialog_controller.h"

#include "data/account/auth_service.h"
#include "data/account/session_controller.h"
#include "data/account/sign_in_failed.h"
#include "data/sync/sync_service.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"

#include <QStringList>
#include <limits>

namespace {

// Negatives become 0 and values above the int maximum become that maximum, so the int counts never
// wrap.
int clampedCount(qint64 count)
{
    if (count < 0)
        return 0;
    return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(count);
}

// The gate's own refusals and a failed sign-in again read as they are; anything else, or a
// refusal without a text, reads as the dialog's general text.
QString signOutFailure(const std::exception_ptr &error)
{
    // A null exception_ptr throws nothing and ends with the general text.
    QString text;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const LogoutBlocked &refusal) {
        text = refusal.message();
    } catch (const SignInFailed &refusal) {
        text = refusal.message();
    } catch (...) {
        // Not one of the dialog's own refusals: the general text below.
    }
    return text.isEmpty() ? SignOutDialogController::failedText : text;
}

} // namespace

SignOutDialogController::SignOutDialogController(QObject *parent) : SignOutDialogController(nullptr, QString(), parent) {}

SignOutDialogController::SignOutDialogController(AuthService *authService, QString email, QObject *parent)
    : QObject(parent),
      m_authService(authService),
      m_email(std::move(email)),
      m_task(new ScreenTask(this, signOutFailure))
{
    // The dialog's busy flag and error are the task's, forwarded as they change.
    connect(m_task, &ScreenTask::busyChanged, this, &SignOutDialogController::busyChanged);
    connect(m_task, &ScreenTask::failed, this, &SignOutDialogController::setError);
}

bool SignOutDialogController::isBusy() const
{
    return m_task->busy();
}

void SignOutDialogController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (context) {
        connect(context, &AppContext::sessionChanged, this, &SignOutDialogController::emailChanged);
        // A new scope brings a different sync service, so status tracking is reattached.
        connect(context, &AppContext::scopeChanged, this, &SignOutDialogController::followScope);
    }
    Q_EMIT appContextChanged();
    Q_EMIT emailChanged();
    // Brings signInAgain in line with the new context at once; a null context makes it false.
    followScope();
}

void SignOutDialogController::followScope()
{
    // Only one status connection is live at a time, so the old scope's service stops updating the
    // flag.
    if (m_statusConnection)
        disconnect(m_statusConnection);
    SessionScope *scope = m_context ? m_context->scope() : nullptr;
    // Only a signed-in scope's sync service counts; without one, update sets the flag to false.
    SyncService *sync = scope && scope->isSignedIn() ? scope->syncService() : nullptr;
    const auto update = [this, sync] {
        const bool rejected = sync && sync->signInRejected();
        // signInAgainChanged fires only on an actual change.
        if (rejected == m_signInAgain)
            return;
        m_signInAgain = rejected;
        Q_EMIT signInAgainChanged();
    };
    if (sync)
        m_statusConnection = connect(sync, &SyncService::statusChanged, this, update);
    // Run once now, since the service's current status may not change again.
    update();
}

bool SignOutDialogController::signInAgain() const
{
    return m_signInAgain;
}

QString SignOutDialogController::email() const
{
    return m_context ? m_context->email() : m_email;
}

AuthService *SignOutDialogController::authService() const
{
    if (m_context)
        return m_context->scope() ? m_context->scope()->authService() : nullptr;
    return m_authService;
}

QString SignOutDialogController::warningText() const
{
    QStringList lines;
    if (m_pending > 0)
        lines << QString::number(m_pending) + pendingSuffix;
    if (m_parked > 0)
        lines << QString::number(m_parked) + parkedSuffix;
    return lines.join(QLatin1Char('\n'));
}

void SignOutDialogController::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void SignOutDialogController::reset()
{
    // Does nothing while an attempt runs.
    if (m_task->busy())
        return;
    setError(QString());
}

void SignOutDialogController::refreshCounts()
{
    // Starts the read without awaiting it; results arrive through countsChanged.
    counts();
}

QCoro::Task<> SignOutDialogController::refreshCountsTask()
{
    auto read = counts();
    co_await read;
}

QCoro::Task<> SignOutDialogController::counts()
{
    const QPointer<SignOutDialogController> self(this);
    const QPointer<AuthService> auth(authService());
    if (!auth)
        co_return;
    try {
        auto pendingTask = auth->pendingCount();
        const qint64 pending = co_await pendingTask;
        // The controller and the service may be destroyed during each wait. Nothing is stored
        // unless both reads succeed, so the two counts change together.
        if (!self || !auth)
            co_return;
        auto parkedTask = auth->parkedCount();
        const qint64 parked = co_await parkedTask;
        if (!self)
            co_return;
        const int newPending = clampedCount(pending);
        const int newParked = clampedCount(parked);
        if (newPending != m_pending || newParked != m_parked) {
            m_pending = newPending;
            m_parked = newParked;
            Q_EMIT countsChanged();
        }
    } catch (...) {
        // The warning box keeps the last counts; counting has no failure message of its own.
    }
}

void SignOutDialogController::submit(const QString &password)
{
    // Starts the attempt without awaiting it.
    submitTask(password);
}

QCoro::Task<> SignOutDialogController::submitTask(QString password)
{
    if (!begin())
        co_return;
    // Renewal signs in through the context's session controller and API base. Without a context, a
    // rejected sign-in still goes down the logout path.
    if (m_signInAgain && m_context) {
        auto renewing = renewSignIn(std::move(password));
        co_await renewing;
        co_return;
    }
    auto attempt = run(std::move(password));
    co_await attempt;
}

QCoro::Task<> SignOutDialogController::renewSignIn(QString password)
{
    const QPointer<SignOutDialogController> self(this);
    // Intentionally copied: the new session replaces the shell and this dialog with it.
    const QPointer<AppContext> context = m_context;
    const QString account = email();
    // The task marks the dialog busy and maps any failure to the error through signOutFailure.
    auto signIn = m_task->run([context, account, password] {
        return context->sessionController()->signIn(context->apiBase(), account, password);
    });
    // A true result counts as success. signedInAgain is emitted only if the dialog still exists.
    if (co_await signIn) {
        if (self)
            Q_EMIT signedInAgain();
        co_return;
    }
    // The session controller's wrong-credentials text is replaced with this dialog's session-ended
    // wording; other errors stay as the task set them.
    if (self && m_error == SessionController::wrongCredentialsText)
        setError(sessionEndedWrongPasswordText);
}

bool SignOutDialogController::begin()
{
    // busy is not set here; the task's run sets it once the attempt starts.
    if (m_task->busy() || !authService())
        return false;
    setError(QString());
    return true;
}

QCoro::Task<> SignOutDialogController::run(QString password)
{
    const QPointer<SignOutDialogController> self(this);
    // Intentionally copied: the dialog may be gone before the gate answers.
    const QPointer<AuthService> auth(authService());
    const QString account = email();
    auto logout = m_task->run([auth, account, password] { return auth->logout(account, password); });
    if (co_await logout) {
        Q_EMIT signOutAllowed();
        co_return;
    }
    // Refused or failed (the task has set the error): the counts may have changed meanwhile.
    if (!self)
        co_return;
    // Refused or failed: the pending and parked counts are read again for the warning.
    auto recount = counts();
    co_await recount;
}
