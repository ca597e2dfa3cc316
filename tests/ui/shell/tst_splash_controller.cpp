#include "ui/shell/splash_controller.h"

#include <QSignalSpy>
#include <QTest>

// The splash ends exactly once: when its timer runs out or at once when the clip fails.
class TestSplashController : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        SplashController splash;
        QCOMPARE(splash.durationMs(), 6000);
        QCOMPARE(splash.clipSource(), QUrl(QStringLiteral("qrc:/assets/brand/file.mp4")));
        QVERIFY(!splash.isFinished());
    }

    void aClipThatCannotPlayEndsItAtOnce()
    {
        SplashController splash;
        QSignalSpy done(&splash, &SplashController::done);
        splash.start();
        QVERIFY(splash.isTimerRunning());
        splash.clipFailed();
        QCOMPARE(done.count(), 1);
        QVERIFY(splash.isFinished());
        QVERIFY(!splash.isTimerRunning());
        // Nothing ends it a second time.
        splash.clipFailed();
        splash.finish();
        QCOMPARE(done.count(), 1);
    }

    void aPlayingClipLeavesItToTheTimer()
    {
        SplashController splash;
        splash.setDurationMs(30);
        QSignalSpy done(&splash, &SplashController::done);
        splash.start();
        splash.clipPlaying();
        QVERIFY(splash.isClipStarted());
        QVERIFY(!splash.isFinished());
        QVERIFY(splash.isTimerRunning());
        QTRY_COMPARE(done.count(), 1);
        // The clip failing or ending later does nothing more.
        splash.clipFailed();
        QCOMPARE(done.count(), 1);
    }

    void theTimerEndsItWhenTheClipSaysNothing()
    {
        SplashController splash;
        splash.setDurationMs(20);
        QSignalSpy done(&splash, &SplashController::done);
        splash.start();
        splash.start(); // started once
        QTRY_COMPARE(done.count(), 1);
        QTest::qWait(60);
        QCOMPARE(done.count(), 1);
    }

    void theDurationIsFixedOnceStarted()
    {
        SplashController splash;
        splash.setDurationMs(5000);
        splash.start();
        splash.setDurationMs(10);
        QCOMPARE(splash.durationMs(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestSplashController)
#include "tst_splash_controller.moc"
