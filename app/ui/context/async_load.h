#pragma once

#include "ui/context/retry_policy.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// An application-wide value computed asynchronously: loading, then data or an error. It is built
// the first time it is watched and lives on; invalidate() builds it again (at once when watched).
// A build that fails with anything but a programming error is retried on its own (RetryPolicy).
// A rebuild keeps the previous value readable until the new one arrives.
class AsyncLoad : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application context")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    enum class Status { Loading, Data, Error };
    Q_ENUM(Status)

    explicit AsyncLoad(RetryPolicy policy, QObject *parent = nullptr);

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    virtual bool hasValue() const = 0;
    // The failure's text (failureText() of core/errors.h) while in the error state.
    QString errorText() const { return m_errorText; }
    std::exception_ptr error() const { return m_error; }

    // Starts the first build; later calls do nothing.
    Q_INVOKABLE void watch();
    bool isWatched() const { return m_watched; }
    // Discards the outcome and builds again: at once when watched, otherwise at the first watch.
    Q_INVOKABLE void invalidate();
    // As invalidate(), but the previous value goes too, so screens show their first-load state.
    Q_INVOKABLE void reset();

    // Builds started so far, retries included.
    int builds() const { return m_builds; }
    // Retries run since the last (re)build was asked for.
    int retries() const { return m_retries; }
    // A failed build is followed by another: its retry waits or runs.
    bool isRetryPending() const { return m_retryPending; }
    void setRetryPolicy(RetryPolicy policy) { m_policy = policy; }

    // Waits until the load has data, or an error that no retry follows (a build running now
    // included); false when it went away or the wait ran out first.
    static QCoro::Task<bool> untilSettled(QPointer<AsyncLoad> load, std::chrono::milliseconds wait);

Q_SIGNALS:
    // Status, value or error changed.
    void changed();

protected:
    // Runs one build for the given generation; it must end in succeeded() or failed().
    virtual void startBuild(quint64 generation) = 0;
    virtual void discardValue() = 0;
    // True when the outcome belongs to the current generation and was taken.
    bool acceptSuccess(quint64 generation);
    void failed(quint64 generation, const std::exception_ptr &error);

private:
    void begin();

    RetryPolicy m_policy;
    Status m_status = Status::Loading;
    QString m_errorText;
    std::exception_ptr m_error;
    bool m_watched = false;
    quint64 m_generation = 0;
    int m_retries = 0;
    int m_builds = 0;
    bool m_retryPending = false;
};

// An AsyncLoad whose value is a T. The build function's result may arrive after the object is
// gone; it is then dropped.
template<typename T>
class AsyncValue : public AsyncLoad
{
public:
    using Build = std::function<QCoro::Task<T>()>;
    // Called with each new value, after it is stored and before changed() is emitted.
    using OnValue = std::function<void(const T &)>;

    AsyncValue(Build build, RetryPolicy policy, QObject *parent = nullptr)
        : AsyncLoad(policy, parent), m_build(std::move(build))
    {
    }

    bool hasValue() const override { return m_value.has_value(); }
    const std::optional<T> &value() const { return m_value; }
    void setOnValue(OnValue onValue) { m_onValue = std::move(onValue); }

protected:
    void startBuild(quint64 generation) override { run(QPointer<AsyncValue<T>>(this), generation, m_build); }
    void discardValue() override { m_value.reset(); }

private:
    // The build function travels by value so its captures live as long as the build.
    static QCoro::Task<> run(QPointer<AsyncValue<T>> self, quint64 generation, Build build)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            auto task = build();
            value = co_await task;
        } catch (...) {
            // Not swallowed: it becomes the load's error below.
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error) {
            self->failed(generation, error);
            co_return;
        }
        self->succeeded(generation, std::move(*value));
    }

    void succeeded(quint64 generation, T value)
    {
        if (!acceptSuccess(generation))
            return;
        m_value = std::move(value);
        if (m_onValue)
            m_onValue(*m_value);
        Q_EMIT changed();
    }

    Build m_build;
    OnValue m_onValue;
    std::optional<T> m_value;
};
