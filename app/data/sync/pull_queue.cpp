#include "data/sync/pull_queue.h"

#include <QPromise>
#include <exception>

// Shared with the running pull, which may outlive the queue.
struct PullQueue::State
{
    Pull pull;
    bool running = false;
    bool stopped = false;
    // The pull the running one serves, and the one after it once asked for.
    std::shared_ptr<QPromise<PullOutcome>> current;
    std::shared_ptr<QPromise<PullOutcome>> next;
};

namespace {

std::shared_ptr<QPromise<PullOutcome>> startedPromise()
{
    auto promise = std::make_shared<QPromise<PullOutcome>>();
    promise->start();
    return promise;
}

void finish(QPromise<PullOutcome> &promise, const PullOutcome &outcome)
{
    promise.addResult(outcome);
    promise.finish();
}

} // namespace

PullQueue::PullQueue(Pull pull) : m_state(std::make_shared<State>())
{
    m_state->pull = std::move(pull);
}

PullQueue::~PullQueue()
{
    stop();
}

QFuture<PullOutcome> PullQueue::ask()
{
    if (m_state->stopped) {
        QPromise<PullOutcome> none;
        none.start();
        finish(none, PullOutcome{});
        return none.future();
    }
    if (m_state->running) {
        if (!m_state->next)
            m_state->next = startedPromise();
        return m_state->next->future();
    }
    m_state->running = true;
    m_state->current = startedPromise();
    QFuture<PullOutcome> future = m_state->current->future();
    // Runs detached: every caller waits on its future, and the state keeps what it needs.
    drive(m_state);
    return future;
}

void PullQueue::stop()
{
    m_state->stopped = true;
    if (std::shared_ptr<QPromise<PullOutcome>> waiting = std::move(m_state->next))
        finish(*waiting, PullOutcome{});
}

QCoro::Task<> PullQueue::drive(std::shared_ptr<State> state)
{
    while (state->current) {
        std::shared_ptr<QPromise<PullOutcome>> promise = state->current;
        try {
            QCoro::Task<PullOutcome> pull = state->pull();
            const PullOutcome outcome = co_await pull;
            promise->addResult(outcome);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
        // Whatever was asked for meanwhile is served by one more pull, unless the queue stopped
        // (which has ended those requests already).
        state->current = state->stopped ? nullptr : std::move(state->next);
        state->next = nullptr;
    }
    state->running = false;
}
