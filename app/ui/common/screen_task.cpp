#include "ui/common/screen_task.h"

#include "core/errors.h"

ScreenTask::ScreenTask(QObject *controller) : QObject(controller) {}

bool ScreenTask::begin()
{
    if (m_busy)
        return false;
    m_failure.clear();
    setBusy(true);
    return true;
}

void ScreenTask::end(bool succeeded, OnSuccess onSuccess, const std::exception_ptr &error)
{
    if (succeeded) {
        if (onSuccess == OnSuccess::ClearBusy)
            setBusy(false);
        return;
    }
    m_failure = failureText(error);
    setBusy(false);
    Q_EMIT failed(m_failure);
}

void ScreenTask::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}
