/*
 * Runs the life of an asynchronous load. watch() starts the first build, and invalidate() or
 * reset() start another. Each build gets a new generation number, so acceptSuccess() and failed()
 * drop outcomes from older builds. Subclasses run the work in startBuild() and report back through
 * those two methods. failed() asks the retry policy for a delay and schedules a retry under the
 * same generation.
 */
#include "ui/context/async_load.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QTimer>

AsyncLoad::AsyncLoad(RetryPolicy policy, QObject *parent) : QObject(parent), m_policy(policy) {}

void AsyncLoad::watch()
{
    if (m_watched)
        return;
    m_watched = true;
    begin();
}

void AsyncLoad::invalidate()
{
    if (!m_watched)
        return; // nothing was built yet: the first watch builds anyway
    begin();
}

void AsyncLoad::reset()
{
    // Read before discardValue(), which makes hasValue() false. A watched load that is already
    // loading keeps status Loading, so begin() stays silent; the emit below is then the only
    // notice that the value went.
    const bool hadValue = hasValue();
    discardValue();
    if (m_watched) {
        const bool wasLoading = m_status == Status::Loading;
        begin();
        if (wasLoading && hadValue)
            Q_EMIT changed(); // begin() only tells of a change of status
    } else if (hadValue) {
        Q_EMIT changed();
    }
}

QCoro::Task<bool> AsyncLoad::untilSettled(QPointer<AsyncLoad> load, std::chrono::milliseconds wait)
{
    QElapsedTimer waited;
    waited.start();
    // A pending retry counts as unsettled even though the status is Error, so the waiter sees the
    // retry's outcome instead of the failure in between. The pointer is checked on every pass
    // because the load may be destroyed while the coroutine is suspended.
    while (load && (load->isLoading() || load->isRetryPending())) {
        // The budget shrinks with each changed() that does not settle the load. With a wait of
        // 1000 ms and 700 ms elapsed, the next wait is 300 ms.
        const auto left = wait - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0)
            co_return false;
        // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
        auto waiting = qCoro(load.data(), &AsyncLoad::changed, left);
        const auto changed = co_await waiting;
        // An empty result means no changed() arrived within the remaining time.
        if (!changed)
            co_return false;
    }
    // The loop also ends when the load was destroyed, which counts as not settled.
    co_return !load.isNull();
}

void AsyncLoad::begin()
{
    // The new generation makes any running build or scheduled retry of the previous one stale, and
    // the retry count starts again from zero.
    ++m_generation;
    m_retries = 0;
    m_retryPending = false;
    const bool wasLoading = m_status == Status::Loading;
    m_status = Status::Loading;
    m_errorText.clear();
    m_error = nullptr;
    ++m_builds;
    const quint64 generation = m_generation;
    // Only a change into Loading is signalled here, so a rebuild during a running build stays
    // quiet.
    if (!wasLoading)
        Q_EMIT changed();
    // Called last, so the state is already set to Loading before the build can report back.
    startBuild(generation);
}

bool AsyncLoad::acceptSuccess(quint64 generation)
{
    if (generation != m_generation)
        return false;
    m_status = Status::Data;
    m_errorText.clear();
    m_error = nullptr;
    m_retryPending = false;
    return true;
}

void AsyncLoad::failed(quint64 generation, const std::exception_ptr &error)
{
    if (generation != m_generation)
        return;
    m_status = Status::Error;
    m_error = error;
    m_errorText = failureText(error);
    // With the default policy, the first failure (zero retries so far) gives a 200 ms delay.
    const auto delay = m_policy.delayFor(m_retries, error);
    m_retryPending = delay.has_value();
    if (delay) {
        // The timer is tied to this object and keeps the generation, so the retry's outcome is
        // still accepted. The status stays Error while the retry runs. A begin() in the meantime
        // makes the check below drop the retry.
        QTimer::singleShot(*delay, this, [this, generation] {
            if (generation != m_generation)
                return; // rebuilt meanwhile
            ++m_retries;
            ++m_builds;
            startBuild(generation);
        });
    }
    Q_EMIT changed();
}
