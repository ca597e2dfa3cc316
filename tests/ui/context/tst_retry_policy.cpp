/*
 * Checks RetryPolicy's delay schedule and which errors it retries, and the loading lifecycle of
 * AsyncValue: the first build happens at watch, failures are retried, the last value stays
 * readable during a rebuild, reset drops it, and untilSettled waits with a time limit. failureOf
 * turns a kind name into a stored exception. FlakyBuild with runFlaky gives a build that fails a
 * set number of times before returning its value. promisedLoad and the reset test tie builds to
 * QPromise objects so the test decides when each build finishes.
 */
#include "core/errors.h"
#include "fakes/await_task.h"
#include "ui/context/async_load.h"
#include "ui/context/retry_policy.h"

#include <QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Throws and catches to get a real exception_ptr of the named kind; any unknown kind throws the
// int 42.
std::exception_ptr failureOf(const QString &kind)
{
    try {
        if (kind == QLatin1String("till"))
            throw PlainError(QStringLiteral("HTTP 503"));
        if (kind == QLatin1String("runtime"))
            throw std::runtime_error("no answer");
        if (kind == QLatin1String("logic"))
            throw std::logic_error("bad state");
        if (kind == QLatin1String("argument"))
            throw std::invalid_argument("bad argument");
        if (kind == QLatin1String("range"))
            throw std::out_of_range("index");
        // Made with make_exception_ptr rather than thrown; the result is a stored exception of the
        // same kind.
        if (kind == QLatin1String("optional"))
            return std::make_exception_ptr(std::bad_optional_access());
        if (kind == QLatin1String("alloc"))
            throw std::bad_alloc();
        throw 42;
    } catch (...) {
        return std::current_exception();
    }
}

// A build that fails a given number of times before it gives its value.
struct FlakyBuild
{
    // How many more builds fail before one returns value.
    int failuresLeft = 0;
    QString kind = QStringLiteral("till");
    // Counts every build, failed ones included.
    int calls = 0;
    int value = 7;
};

QCoro::Task<int> runFlaky(std::shared_ptr<FlakyBuild> build)
{
    // Counted before the failure check, so failing builds count too.
    ++build->calls;
    if (build->failuresLeft > 0) {
        --build->failuresLeft;
        // Rethrown inside the coroutine, so the error surfaces when the task is awaited rather
        // than when runFlaky is called.
        std::rethrow_exception(failureOf(build->kind));
    }
    co_return build->value;
}

QCoro::Task<int> valueOf(QFuture<int> future)
{
    co_return co_await future;
}

// A load whose every build waits for the promise.
std::unique_ptr<AsyncValue<int>> promisedLoad(QPromise<int> &promise)
{
    // The future is captured once, so every build awaits the same promise, and failures are never
    // retried.
    return std::make_unique<AsyncValue<int>>([future = promise.future()] { return valueOf(future); },
                                             RetryPolicy::never());
}

// 1 ms first delay capped at 4 ms, so retry tests finish quickly.
RetryPolicy quick()
{
    RetryPolicy policy;
    policy.first = 1ms;
    policy.cap = 4ms;
    return policy;
}

} // namespace

class TestRetryPolicy : public QObject
{
    Q_OBJECT

private slots:
    void delays_data()
    {
        // Default policy: 200 ms doubled for each retry made so far, capped at 6400 ms, and no
        // delay once ten retries have been made; for example, 3 retries gives 200 × 2³ = 1600 ms.
        QTest::addColumn<int>("retriesSoFar");
        QTest::addColumn<int>("expectedMs"); // -1: no retry
        QTest::newRow("first") << 0 << 200;
        QTest::newRow("second") << 1 << 400;
        QTest::newRow("third") << 2 << 800;
        QTest::newRow("fourth") << 3 << 1600;
        QTest::newRow("fifth") << 4 << 3200;
        QTest::newRow("sixth reaches the cap") << 5 << 6400;
        QTest::newRow("seventh stays at the cap") << 6 << 6400;
        QTest::newRow("tenth") << 9 << 6400;
        QTest::newRow("after ten retries none") << 10 << -1;
        QTest::newRow("long after") << 50 << -1;
    }

    void delays()
    {
        QFETCH(int, retriesSoFar);
        QFETCH(int, expectedMs);
        const auto delay = RetryPolicy{}.delayFor(retriesSoFar, failureOf(QStringLiteral("till")));
        if (expectedMs < 0) {
            QVERIFY(!delay);
        } else {
            QVERIFY(delay);
            QCOMPARE(delay->count(), expectedMs);
        }
    }

    void programmingErrorsAreNotRetried_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("retried");
        // Only PlainError and std::runtime_error get a retry; logic errors and their subclasses,
        // bad_optional_access, bad_alloc and non-exceptions do not.
        QTest::newRow("till error") << "till" << true;
        QTest::newRow("runtime error") << "runtime" << true;
        QTest::newRow("logic error") << "logic" << false;
        QTest::newRow("invalid argument") << "argument" << false;
        QTest::newRow("out of range") << "range" << false;
        QTest::newRow("empty optional") << "optional" << false;
        QTest::newRow("out of memory") << "alloc" << false;
        QTest::newRow("not an exception") << "int" << false;
    }

    void programmingErrorsAreNotRetried()
    {
        QFETCH(QString, kind);
        QFETCH(bool, retried);
        QCOMPARE(RetryPolicy{}.delayFor(0, failureOf(kind)).has_value(), retried);
    }

    void aFailedLoadRetriesUntilItSucceeds()
    {
        auto flaky = std::make_shared<FlakyBuild>();
        flaky->failuresLeft = 2;
        AsyncValue<int> load([flaky] { return runFlaky(flaky); }, quick());
        QSignalSpy changes(&load, &AsyncLoad::changed);
        QCOMPARE(load.status(), AsyncLoad::Status::Loading);
        QCOMPARE(flaky->calls, 0); // built at the first watch, not before

        load.watch();
        QTRY_COMPARE(load.status(), AsyncLoad::Status::Data);
        QCOMPARE(*load.value(), 7);
        // Two failures, then success: 3 calls, 3 builds and 2 retries.
        QCOMPARE(flaky->calls, 3);
        QCOMPARE(load.builds(), 3);
        QCOMPARE(load.retries(), 2);
        QVERIFY(!load.isRetryPending());
        QVERIFY(changes.count() >= 2);
    }

    void errorIsShownWhileTheRetryWaits()
    {
        auto flaky = std::make_shared<FlakyBuild>();
        flaky->failuresLeft = 1;
        RetryPolicy slow;
        slow.first = 60s; // never reached in this test
        AsyncValue<int> load([flaky] { return runFlaky(flaky); }, slow);
        load.watch();
        // Error right after watch, because runFlaky fails without suspending.
        QCOMPARE(load.status(), AsyncLoad::Status::Error);
        // PlainError's text is shown with an "Exception: " prefix, unlike the logic_error text
        // below.
        QCOMPARE(load.errorText(), QStringLiteral("Exception: HTTP 503"));
        QVERIFY(load.isRetryPending());
        // A rebuild asked for meanwhile replaces the pending retry.
        load.invalidate();
        // failuresLeft is spent, so the rebuild succeeds at once and the retry count goes back to
        // 0.
        QCOMPARE(load.status(), AsyncLoad::Status::Data);
        QVERIFY(!load.isRetryPending());
        QCOMPARE(load.retries(), 0);
    }

    void givesUpAfterTenRetries()
    {
        auto flaky = std::make_shared<FlakyBuild>();
        flaky->failuresLeft = 1000;
        AsyncValue<int> load([flaky] { return runFlaky(flaky); }, quick());
        load.watch();
        // 1 first build plus 10 retries gives 11 builds, after which no retry is pending.
        QTRY_VERIFY(!load.isRetryPending() && load.builds() == 11);
        QCOMPARE(load.status(), AsyncLoad::Status::Error);
        QCOMPARE(load.retries(), 10);
        QCOMPARE(flaky->calls, 11);
    }

    void aProgrammingErrorIsNotRetried()
    {
        auto flaky = std::make_shared<FlakyBuild>();
        flaky->failuresLeft = 1;
        flaky->kind = QStringLiteral("logic");
        AsyncValue<int> load([flaky] { return runFlaky(flaky); }, quick());
        load.watch();
        QCOMPARE(load.status(), AsyncLoad::Status::Error);
        QCOMPARE(load.errorText(), QStringLiteral("bad state"));
        QVERIFY(!load.isRetryPending());
        // A logic error ends the load after one call, with no retry scheduled.
        QCOMPARE(flaky->calls, 1);
    }

    void aRebuildKeepsThePreviousValueReadable()
    {
        auto flaky = std::make_shared<FlakyBuild>();
        AsyncValue<int> load([flaky] { return runFlaky(flaky); }, quick());
        load.watch();
        QCOMPARE(*load.value(), 7);
        flaky->value = 8;
        flaky->failuresLeft = 1;
        load.invalidate();
        // The rebuild failed, yet the earlier value 7 is still readable.
        QCOMPARE(load.status(), AsyncLoad::Status::Error);
        QVERIFY(load.hasValue());
        QCOMPARE(*load.value(), 7);
        // The 1 ms retry then succeeds with the new value 8.
        QTRY_COMPARE(load.status(), AsyncLoad::Status::Data);
        QCOMPARE(*load.value(), 8);
    }

    // A new filter shows the spinner (no value) while a refresh keeps the old value on screen.
    void resetWhileARefreshRunsStillDropsTheValue()
    {
        // Each build waits on the next promise.
        auto promises = std::make_shared<std::vector<std::unique_ptr<QPromise<int>>>>();
        // Each build pushes and starts a new promise and waits on it, so build n finishes when
        // promise n is completed.
        AsyncValue<int> load(
            [promises]() -> QCoro::Task<int> {
                promises->push_back(std::make_unique<QPromise<int>>());
                promises->back()->start();
                return valueOf(promises->back()->future());
            },
            RetryPolicy::never());
        load.watch();
        promises->at(0)->addResult(5);
        promises->at(0)->finish();
        QTRY_COMPARE(load.status(), AsyncLoad::Status::Data);
        load.invalidate();
        QVERIFY(load.isLoading());
        QVERIFY(load.hasValue()); // a refresh keeps it
        QSignalSpy changes(&load, &AsyncLoad::changed);
        // Reset drops the value and starts another build while the refresh is still waiting.
        load.reset();
        QVERIFY(load.isLoading());
        QVERIFY(!load.hasValue());
        // Exactly one change signal, from the reset.
        QCOMPARE(changes.count(), 1);
        // Three builds so far: the first, the refresh from invalidate, and the one reset started.
        QCOMPARE(promises->size(), size_t(3));
        promises->at(2)->addResult(6);
        promises->at(2)->finish();
        QTRY_COMPARE(load.status(), AsyncLoad::Status::Data);
        QCOMPARE(*load.value(), 6);
        // The abandoned build ends too (its outcome is dropped).
        promises->at(1)->addResult(0);
        promises->at(1)->finish();
        // Gives the abandoned build time to deliver; the value stays 6.
        QTest::qWait(10);
        QCOMPARE(*load.value(), 6);
    }

    void untilSettledWaitsForTheBuild()
    {
        QPromise<int> promise;
        promise.start();
        const auto load = promisedLoad(promise);
        load->watch();
        // Parented to the load, so the timer cannot fire after the load is destroyed.
        QTimer::singleShot(20, load.get(), [&promise] {
            promise.addResult(3);
            promise.finish();
        });
        // true once the build settles; a second call on the already settled load returns true too.
        QVERIFY(awaitTask(AsyncLoad::untilSettled(load.get(), 5s)));
        QCOMPARE(*load->value(), 3);
        QVERIFY(awaitTask(AsyncLoad::untilSettled(load.get(), 5s)));
    }

    void untilSettledGivesUpAtTheWait()
    {
        QPromise<int> promise;
        promise.start();
        const auto load = promisedLoad(promise);
        load->watch();
        // 30 ms passes with the promise unfinished, so untilSettled gives false, while the load
        // keeps waiting and takes the value once it comes.
        QVERIFY(!awaitTask(AsyncLoad::untilSettled(load.get(), 30ms)));
        promise.addResult(1);
        promise.finish();
        QTRY_VERIFY(load->hasValue());
    }

    void invalidateBeforeTheFirstWatchBuildsNothing()
    {
        auto flaky = std::make_shared<FlakyBuild>();
        AsyncValue<int> load([flaky] { return runFlaky(flaky); }, quick());
        // Invalidating before any watch builds nothing, and two watches build only once.
        load.invalidate();
        QCOMPARE(flaky->calls, 0);
        load.watch();
        load.watch();
        QCOMPARE(flaky->calls, 1);
    }
};

// Runs with a non-GUI application object, whose event loop drives the retry timers and QTRY
// polling.
QTEST_GUILESS_MAIN(TestRetryPolicy)
#include "tst_retry_policy.moc"
