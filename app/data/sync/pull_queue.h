#pragma once

#include "data/sync/catalogue_pull.h"

#include <QCoroTask>
#include <QFuture>
#include <functional>
#include <memory>

// Runs one kind of pull at a time. Pulls asked for while one runs merge into one more pull after
// it, which all of them share: a burst of announcements costs two pulls, not one each, and every
// caller still gets a pull that began after it asked.
class PullQueue
{
public:
    using Pull = std::function<QCoro::Task<PullOutcome>()>;

    explicit PullQueue(Pull pull);
    // Stops the queue (see stop()).
    ~PullQueue();
    PullQueue(const PullQueue &) = delete;
    PullQueue &operator=(const PullQueue &) = delete;

    // The outcome (or the failure) of the pull that serves this request.
    QFuture<PullOutcome> ask();
    // No pull starts any more: a request still waiting for its pull ends with nothing written,
    // and later ones end at once. The running pull is not touched.
    void stop();

private:
    struct State;
    static QCoro::Task<> drive(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
