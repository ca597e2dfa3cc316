#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// An answer that a coroutine waits for until staff give it (a signature check, a dialog). Given
// once; later answers are ignored. Shared between the waiter and the giver, so either may go first.
template<typename T>
struct PendingAnswer
{
    std::optional<T> answer;
    std::coroutine_handle<> waiter;

    void give(T value)
    {
        if (answer)
            return;
        answer = std::move(value);
        if (const std::coroutine_handle<> resume = std::exchange(waiter, {}))
            resume.resume();
    }
    bool given() const { return answer.has_value(); }
};

// co_await AnswerAwaiter(pending) resumes with the answer once it is given.
template<typename T>
struct AnswerAwaiter
{
    std::shared_ptr<PendingAnswer<T>> pending;
    std::coroutine_handle<> mine{};

    explicit AnswerAwaiter(std::shared_ptr<PendingAnswer<T>> p) : pending(std::move(p)) {}
    // A copy (made before it waits) shares the answer but not the wait.
    AnswerAwaiter(const AnswerAwaiter &other) : pending(other.pending) {}
    AnswerAwaiter &operator=(const AnswerAwaiter &) = delete;
    // A frame torn down while it waits must not be resumed later.
    ~AnswerAwaiter()
    {
        if (mine && pending->waiter == mine)
            pending->waiter = {};
    }

    bool await_ready() const noexcept { return pending->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept
    {
        mine = handle;
        pending->waiter = handle;
    }
    T await_resume() const { return *pending->answer; }
};
