#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The waiting work of one screen: one run at a time, the busy flag while it runs, and a failure
// turned into the text staff see. The task is a child of its controller, so a run whose screen
// went away meanwhile ends without touching either.
class ScreenTask : public QObject
{
    Q_OBJECT

public:
    // What the busy flag does after a run that succeeded; a failure always clears it.
    enum class OnSuccess { ClearBusy, KeepBusy };

    explicit ScreenTask(QObject *controller);

    bool busy() const { return m_busy; }
    // The text of the last run's failure; empty after a run that succeeded or while one runs.
    QString failure() const { return m_failure; }
    // Clears the busy flag that a run kept on success (the screen is shown again).
    void release() { setBusy(false); }

    // Runs work() (a callable returning a QCoro::Task) unless a run is under way. For a task of
    // T it resolves to the value, for a task of void to true; to nullopt (or false) when the run
    // was refused, when work() failed (the text is in failure() and failed() is emitted), or when
    // the controller is gone. The caller may use its own members only after a value came back.
    template<typename Work>
    auto run(Work work, OnSuccess onSuccess = OnSuccess::ClearBusy)
    {
        using Inner = decltype(work());
        using T = typename std::remove_cvref_t<decltype(std::declval<Inner>())>::value_type;
        if constexpr (std::is_void_v<T>)
            return runVoid(std::move(work), onSuccess);
        else
            return runValue<T>(std::move(work), onSuccess);
    }

Q_SIGNALS:
    void busyChanged();
    void failed(const QString &text);

private:
    bool begin();
    void end(bool succeeded, OnSuccess onSuccess, const std::exception_ptr &error);
    void setBusy(bool busy);

    // The work travels by value so its captures live as long as the run.
    template<typename Work>
    QCoro::Task<bool> runVoid(Work work, OnSuccess onSuccess)
    {
        if (!begin())
            co_return false;
        const QPointer<ScreenTask> self(this);
        std::exception_ptr error;
        try {
            auto task = work();
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return false;
        end(!error, onSuccess, error);
        co_return !error;
    }

    template<typename T, typename Work>
    QCoro::Task<std::optional<T>> runValue(Work work, OnSuccess onSuccess)
    {
        if (!begin())
            co_return std::nullopt;
        const QPointer<ScreenTask> self(this);
        std::optional<T> value;
        std::exception_ptr error;
        try {
            auto task = work();
            value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        end(!error, onSuccess, error);
        co_return value;
    }

    bool m_busy = false;
    QString m_failure;
};
