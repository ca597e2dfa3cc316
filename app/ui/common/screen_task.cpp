/*
 * Holds the state that ScreenTask::start() works around: the busy flag, the run counter and the
 * last failure. begin() and hold() refuse while busy. begin() and abandon() raise the counter, so
 * an older run sees a stale number and ends without touching the screen.
 */
#include "ui/common/screen_task.h"

#include "core/errors.h"

ScreenTask::ScreenTask(QObject *controller, FailureRule rule) : QObject(controller), m_rule(std::move(rule)) {}

bool ScreenTask::begin()
{
    if (m_busy)
        return false;
    ++m_run;
    m_failure.clear();
    m_error = nullptr;
    setBusy(true);
    return true;
}

bool ScreenTask::hold()
{
    if (m_busy)
        return false;
    setBusy(true);
    return true;
}

void ScreenTask::abandon()
{
    ++m_run;
    setBusy(false);
}

QString ScreenTask::textOf(const std::exception_ptr &error) const
{
    return m_rule ? m_rule(error) : failureText(error);
}

void ScreenTask::end(bool succeeded, OnSuccess onSuccess, const std::exception_ptr &error)
{
    if (succeeded) {
        if (onSuccess == OnSuccess::ClearBusy)
            setBusy(false);
        return;
    }
    m_failure = textOf(error);
    m_error = error;
    setBusy(false);
    Q_EMIT failed(m_failure);
}

void ScreenTask::endBeside(const std::exception_ptr &error)
{
    if (error)
        Q_EMIT failed(textOf(error));
}

void ScreenTask::setBusy(bool busy)
{
    // Emits only on a real change, so release() on an idle task stays silent.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}
