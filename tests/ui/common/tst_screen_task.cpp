/*
 * Tests ScreenTask, which runs a screen's coroutine work, tracks a busy flag and turns thrown
 * errors into text for the screen. Each test starts a run from a lambda that returns a QCoro task,
 * settles the awaited QPromise by hand and reads the outcome through awaitTask. That outcome is a
 * value for Task<int> work, a bool for Task<> work, or nullopt when the run was refused, abandoned
 * or cut off. The cases cover refusal while busy, KeepBusy with release, hold, abandon, runBeside,
 * a custom error-text rule and a controller destroyed mid-run.
 */
#include "core/errors.h"
#include "fakes/await_task.h"
#include "ui/common/screen_task.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Work that waits on a promise the test settles.
QCoro::Task<int> waitFor(QFuture<int> future)
{
    co_return co_await future;
}

QCoro::Task<> failWith(QString text, bool plain)
{
    if (plain)
        throw PlainError(text);
    throw TillError(text);
    // Never reached, but its presence makes this a coroutine, so the throw is delivered through
    // the task when it is awaited rather than out of the call.
    co_return;
}

// A screen's own refusal, as CommerceException or SignInFailed are.
class Refusal : public TillError
{
public:
    using TillError::TillError;
};

// Like failWith, but the non-plain case throws the screen's own Refusal type.
QCoro::Task<> refuseWith(QString text, bool plain)
{
    if (plain)
        throw PlainError(text);
    throw Refusal(text);
    co_return;
}

// Throws only after the future settles, so a test can abandon the run while it is still pending.
QCoro::Task<int> failAfter(QFuture<int> future)
{
    co_await future;
    throw PlainError(QStringLiteral("too late"));
    co_return 0;
}

} // namespace

class TstScreenTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueComesBackAndBusyClears()
    {
        QObject controller;
        auto *task = new ScreenTask(&controller);
        QSignalSpy busy(task, &ScreenTask::busyChanged);
        QPromise<int> promise;
        promise.start();
        auto run = task->run([future = promise.future()] { return waitFor(future); });
        QVERIFY(task->busy());
        promise.addResult(7);
        promise.finish();
        const std::optional<int> value = awaitTask(std::move(run));
        QCOMPARE(value, std::optional<int>(7));
        QVERIFY(!task->busy());
        // One change when the run starts and one when it finishes.
        QCOMPARE(busy.count(), 2);
        QVERIFY(task->failure().isEmpty());
    }

    void secondRunIsRefusedWhileBusy()
    {
        QObject controller;
        ScreenTask task(&controller);
        QPromise<int> promise;
        promise.start();
        auto first = task.run([future = promise.future()] { return waitFor(future); });
        int secondRan = 0;
        auto second = task.run([&secondRan] {
            ++secondRan;
            return failWith(QStringLiteral("never"), false);
        });
        // The refused run gives false without calling its lambda, and failure() stays empty
        // because nothing failed.
        QCOMPARE(awaitTask(std::move(second)), false);
        QCOMPARE(secondRan, 0);
        QVERIFY(task.failure().isEmpty());
        promise.addResult(1);
        promise.finish();
        QCOMPARE(awaitTask(std::move(first)), std::optional<int>(1));
    }

    void failureBecomesTheScreensText_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("expected");
        // A PlainError's text comes back prefixed with "Exception: ", while a TillError's text is
        // kept unchanged.
        QTest::newRow("plain error") << true << QStringLiteral("Exception: Could not load receipts (500).");
        QTest::newRow("till error") << false << QStringLiteral("Could not load receipts (500).");
    }

    void failureBecomesTheScreensText()
    {
        QFETCH(bool, plain);
        QFETCH(QString, expected);
        QObject controller;
        ScreenTask task(&controller);
        QSignalSpy failed(&task, &ScreenTask::failed);
        // KeepBusy would hold busy after a success, but this run fails.
        const bool ok = awaitTask(task.run(
            [plain] { return failWith(QStringLiteral("Could not load receipts (500)."), plain); },
            ScreenTask::OnSuccess::KeepBusy));
        QVERIFY(!ok);
        QVERIFY(!task.busy()); // a failure always clears it
        QCOMPARE(task.failure(), expected);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), expected);
    }

    void keepBusyHoldsUntilReleased()
    {
        QObject controller;
        ScreenTask task(&controller);
        // A ready future completes the run at once; KeepBusy then leaves busy set until release().
        QVERIFY(awaitTask(task.run([] { return waitFor(QtFuture::makeReadyFuture(3)); },
                                   ScreenTask::OnSuccess::KeepBusy)));
        QVERIFY(task.busy());
        task.release();
        QVERIFY(!task.busy());
    }

    void aScreenRuleNamesItsOwnFailures_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("expected");
        // A PlainError is a TillError too: the screen's own refusal type decides, not the hierarchy.
        QTest::newRow("the screen's refusal") << false << QStringLiteral("Card not found");
        QTest::newRow("any other failure") << true << QStringLiteral("Could not reach the server.");
    }

    void aScreenRuleNamesItsOwnFailures()
    {
        QFETCH(bool, plain);
        QFETCH(QString, expected);
        QObject controller;
        // The rule maps the caught exception to screen text: messageOr<Refusal> gives the
        // refusal's own message, and the fallback for any other type.
        ScreenTask task(&controller, [](const std::exception_ptr &error) {
            return ScreenTask::messageOr<Refusal>(error, QStringLiteral("Could not reach the server."));
        });
        QVERIFY(!awaitTask(task.run([plain] { return refuseWith(QStringLiteral("Card not found"), plain); })));
        QCOMPARE(task.failure(), expected);
        // The exception is kept either way, whichever text the rule chose.
        QVERIFY(task.error());
    }

    void anAbandonedRunChangesNothing()
    {
        QObject controller;
        ScreenTask task(&controller);
        QSignalSpy failed(&task, &ScreenTask::failed);
        QPromise<int> first;
        first.start();
        auto abandoned = task.run([future = first.future()] { return waitFor(future); });
        // abandon clears busy at once instead of waiting for the run to end.
        task.abandon();
        QVERIFY(!task.busy());

        // The next run starts at once and keeps its busy flag when the abandoned one ends.
        QPromise<int> second;
        second.start();
        auto current = task.run([future = second.future()] { return waitFor(future); });
        QVERIFY(task.busy());
        first.addResult(1);
        first.finish();
        // Although its future gave 1, the abandoned run yields nullopt and leaves the busy flag
        // that the second run set.
        QCOMPARE(awaitTask(std::move(abandoned)), std::nullopt);
        QVERIFY(task.busy());
        second.addResult(2);
        second.finish();
        QCOMPARE(awaitTask(std::move(current)), std::optional<int>(2));
        QVERIFY(!task.busy());
        QCOMPARE(failed.count(), 0);
    }

    void anAbandonedFailureIsNotReported()
    {
        QObject controller;
        ScreenTask task(&controller);
        QSignalSpy failed(&task, &ScreenTask::failed);
        QPromise<int> promise;
        promise.start();
        auto run = task.run([future = promise.future()] { return failAfter(future); });
        task.abandon();
        promise.addResult(0);
        promise.finish();
        QCOMPARE(awaitTask(std::move(run)), std::nullopt);
        // The failure thrown after abandon is dropped: no signal, no text and no stored error.
        QCOMPARE(failed.count(), 0);
        QVERIFY(task.failure().isEmpty());
        QVERIFY(!task.error());
    }

    void holdRefusesRunsUntilReleased()
    {
        QObject controller;
        ScreenTask task(&controller);
        // hold sets busy with no work; a second hold while busy returns false, and runs are
        // refused until release.
        QVERIFY(task.hold());
        QVERIFY(task.busy());
        QVERIFY(!task.hold());
        QCOMPARE(awaitTask(task.run([] { return waitFor(QtFuture::makeReadyFuture(1)); })), std::nullopt);
        task.release();
        QVERIFY(!task.busy());
        QCOMPARE(awaitTask(task.run([] { return waitFor(QtFuture::makeReadyFuture(1)); })), std::optional<int>(1));
    }

    void runsBesideEachOtherLeaveTheBusyFlagAlone()
    {
        QObject controller;
        ScreenTask task(&controller);
        QSignalSpy busy(&task, &ScreenTask::busyChanged);
        QSignalSpy failed(&task, &ScreenTask::failed);
        QPromise<int> promise;
        promise.start();
        // runBeside neither checks nor sets busy, so both runs start while the first is still
        // pending.
        auto first = task.runBeside([future = promise.future()] { return waitFor(future); });
        auto second = task.runBeside([] { return failWith(QStringLiteral("Could not save."), true); });
        QCOMPARE(awaitTask(std::move(second)), false);
        // A side run's failure is still signalled with its text, but it leaves failure() empty.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Exception: Could not save."));
        promise.addResult(4);
        promise.finish();
        QCOMPARE(awaitTask(std::move(first)), std::optional<int>(4));
        QCOMPARE(busy.count(), 0);
        QVERIFY(task.failure().isEmpty());
    }

    void runOutlivingItsControllerEndsQuietly()
    {
        auto controller = std::make_unique<QObject>();
        auto *task = new ScreenTask(controller.get());
        QPromise<int> promise;
        promise.start();
        auto run = task->run([future = promise.future()] { return waitFor(future); });
        // Destroying the controller while the run waits makes the run finish with nullopt, even
        // though its future later gives 5.
        controller.reset();
        promise.addResult(5);
        promise.finish();
        QCOMPARE(awaitTask(std::move(run)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstScreenTask)
#include "tst_screen_task.moc"
