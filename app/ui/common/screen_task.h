#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The waiting work of one screen: one run at a time, the busy flag while it runs, and a failure
// turned into the text staff see (by the screen's own rule or failureText()). The task is a child of its controller, so a run whose screen
// went away meanwhile ends without touching either.
class ScreenTask : public QObject
{
    Q_OBJECT

public:
    // What the busy flag does after a run that succeeded; a failure always clears it.
    enum class OnSuccess { ClearBusy, KeepBusy };
    // A screen's own text for a failure; without one, failureText() of core/errors.h.
    using FailureRule = std::function<QString(const std::exception_ptr &)>;

    explicit ScreenTask(QObject *controller, FailureRule rule = {});

    bool busy() const { return m_busy; }
    // The text of the last run's failure; empty after a run that succeeded or while one runs.
    QString failure() const { return m_failure; }
    // The same failure as it was thrown, for a C++ caller that hands it on; null as above.
    std::exception_ptr error() const { return m_error; }
    // Sets the busy flag with no run under way (the screen waits for a dialog's answer); false
    // when it is set already.
    bool hold();
    // Clears a busy flag that a run kept on success, or that hold() set.
    void release() { abandon(); }
    // The run under way no longer belongs to the screen (a new showing, a newer search, a
    // dismissal): the busy flag clears at once and that run ends as if refused, changing nothing.
    void abandon();

    // Runs work() (a callable returning a QCoro::Task or a QFuture) unless the busy flag is set.
    // For work of T it resolves to the value, for work of void to true; to nullopt (or false)
    // when the run was refused, when work() failed (the text is in failure() and failed() is
    // emitted), when it was abandoned, or when the controller is gone. The caller may use its own
    // members only after a value came back.
    template<typename Work>
    auto run(Work work, OnSuccess onSuccess = OnSuccess::ClearBusy)
    {
        return start<ValueOf<Work>>(std::move(work), onSuccess, true);
    }

    // The same for work that may run beside any other (writes that queue up): never refused,
    // the busy flag, failure() and abandon() left alone; a failure only emits failed().
    template<typename Work>
    auto runBeside(Work work)
    {
        return start<ValueOf<Work>>(std::move(work), OnSuccess::ClearBusy, false);
    }

    // For a failure rule: the message of a failure of type Known (a screen's own refusal), or
    // fallback for any other failure.
    template<typename Known>
    static QString messageOr(const std::exception_ptr &error, const QString &fallback)
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const Known &refusal) {
            return refusal.message();
        } catch (...) {
            // Not the screen's own refusal: it reads as the screen's text for every other failure.
            return fallback;
        }
    }

Q_SIGNALS:
    void busyChanged();
    void failed(const QString &text);

private:
    template<typename Awaited>
    struct Awaits
    {
        using type = typename Awaited::value_type;
    };
    template<typename T>
    struct Awaits<QFuture<T>>
    {
        using type = T;
    };
    template<typename Work>
    using ValueOf = typename Awaits<std::remove_cvref_t<std::invoke_result_t<Work &>>>::type;
    template<typename T>
    using Outcome = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    bool begin();
    void end(bool succeeded, OnSuccess onSuccess, const std::exception_ptr &error);
    void endBeside(const std::exception_ptr &error);
    QString textOf(const std::exception_ptr &error) const;
    void setBusy(bool busy);

    // The work travels by value so its captures live as long as the run.
    template<typename T, typename Work>
    QCoro::Task<Outcome<T>> start(Work work, OnSuccess onSuccess, bool exclusive)
    {
        if (exclusive && !begin())
            co_return Outcome<T>{};
        const QPointer<ScreenTask> self(this);
        const quint64 run = m_run;
        Outcome<T> outcome{};
        std::exception_ptr error;
        try {
            auto task = work();
            if constexpr (std::is_void_v<T>) {
                co_await task;
                outcome = true;
            } else {
                T value = co_await task;
                outcome.emplace(std::move(value));
            }
        } catch (...) {
            // Not swallowed: it becomes the run's failure below.
            error = std::current_exception();
        }
        if (!self)
            co_return Outcome<T>{};
        if (!exclusive) {
            endBeside(error);
        } else {
            if (run != m_run)
                co_return Outcome<T>{};
            end(!error, onSuccess, error);
        }
        co_return error ? Outcome<T>{} : std::move(outcome);
    }

    FailureRule m_rule;
    bool m_busy = false;
    // Raised with every run and every abandon(), so an abandoned run knows it is no longer one.
    quint64 m_run = 0;
    QString m_failure;
    std::exception_ptr m_error;
};
