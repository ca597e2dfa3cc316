/*
 * Runs the sign-out confirmation with its own busy flag. submit or submitTask passes begin, which
 * sets busy and clears the error; run then asks the auth service's logout with the account's email
 * and the typed password. Success emits signOutAllowed. A refusal or failure clears busy, sets the
 * error and rereads the pending and parked counts through counts; those counts feed warningText.
 * The email and auth service come from the app context when one is set, otherwise from the
 * constructor's values.
 */
#include "ui/account/sign_out_controller.h"

#include "data/account/auth_service.h"
#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"

#include <QStringList>
#include <limits>

namespace {

// Keeps the int counts from wrapping: -3 becomes 0, and anything above the int maximum becomes
// that maximum.
int clampedCount(qint64 count)
{
    if (count < 0)
        return 0;
    return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(count);
}

} // namespace

SignOutController::SignOutController(QObject *parent) : QObject(parent) {}

SignOutController::SignOutController(AuthService *authService, QString email, QObject *parent)
    : QObject(parent), m_authService(authService), m_email(std::move(email))
{
}

void SignOutController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    // Drops the old context's signals so that it no longer drives emailChanged.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (context)
        connect(context, &AppContext::sessionChanged, this, &SignOutController::emailChanged);
    Q_EMIT appContextChanged();
    // Emitted every time, because the email's source has changed even when its text has not.
    Q_EMIT emailChanged();
}

QString SignOutController::email() const
{
    return m_context ? m_context->email() : m_email;
}

AuthService *SignOutController::authService() const
{
    if (m_context)
        return m_context->scope() ? m_context->scope()->authService() : nullptr;
    return m_authService;
}

QString SignOutController::warningText() const
{
    QStringList lines;
    // For example, 2 pending and 0 parked give the single line "2" plus pendingSuffix; both zero
    // give an empty string.
    if (m_pending > 0)
        lines << QString::number(m_pending) + pendingSuffix;
    if (m_parked > 0)
        lines << QString::number(m_parked) + parkedSuffix;
    return lines.join(QLatin1Char('\n'));
}

void SignOutController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void SignOutController::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void SignOutController::reset()
{
    // Does nothing while an attempt runs.
    if (m_busy)
        return;
    setError(QString());
}

void SignOutController::refreshCounts()
{
    // Starts the read without awaiting it; the counts arrive later through countsChanged.
    counts();
}

QCoro::Task<> SignOutController::refreshCountsTask()
{
    auto read = counts();
    co_await read;
}

QCoro::Task<> SignOutController::counts()
{
    const QPointer<SignOutController> self(this);
    const QPointer<AuthService> auth(authService());
    if (!auth)
        co_return;
    try {
        auto pendingTask = auth->pendingCount();
        const qint64 pending = co_await pendingTask;
        // Both the controller and the service may be destroyed during each wait, so both are
        // checked. Nothing is stored unless both reads succeed.
        if (!self || !auth)
            co_return;
        auto parkedTask = auth->parkedCount();
        const qint64 parked = co_await parkedTask;
        if (!self)
            co_return;
        const int newPending = clampedCount(pending);
        const int newParked = clampedCount(parked);
        // countsChanged fires only when either value actually changed.
        if (newPending != m_pending || newParked != m_parked) {
            m_pending = newPending;
            m_parked = newParked;
            Q_EMIT countsChanged();
        }
    } catch (...) {
        // The warning box keeps the last counts; counting has no failure message of its own.
    }
}

void SignOutController::submit(const QString &password)
{
    if (!begin())
        return;
    run(password);
}

QCoro::Task<> SignOutController::submitTask(QString password)
{
    if (!begin())
        co_return;
    auto attempt = run(std::move(password));
    co_await attempt;
}

bool SignOutController::begin()
{
    // Refuses while busy or without a service. No field is checked, so an empty password still
    // goes to logout.
    if (m_busy || !authService())
        return false;
    setBusy(true);
    setError(QString());
    return true;
}

QCoro::Task<> SignOutController::run(QString password)
{
    const QPointer<SignOutController> self(this);
    // Intentionally copied: the dialog may be gone before the gate answers.
    const QPointer<AuthService> auth(authService());
    const QString account = email();
    QString refusal;
    bool allowed = false;
    try {
        auto logout = auth->logout(account, password);
        co_await logout;
        allowed = true;
    } catch (const LogoutBlocked &blocked) {
        refusal = blocked.error();
    } catch (const TillError &error) {
        refusal = error.message().isEmpty() ? failedText : error.message();
    } catch (...) {
        refusal = failedText;
    }
    // The controller may have been destroyed during the await, so no member is touched in that
    // case.
    if (!self)
        co_return;
    // Busy is cleared before either outcome is reported.
    setBusy(false);
    if (allowed) {
        Q_EMIT signOutAllowed();
        co_return;
    }
    setError(refusal);
    auto recount = counts();
    co_await recount;
}
