#include "ui/shell/splash_controller.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The splash ends exactly once: when its timer runs out or at once when the clip fails.
class TestSplashController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A stand-in player program: a shell script with the given body ("$1" is the clip file).
    QString player(const char *name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A player that starts and then says nothing until the splash lets it go.
    void startQuietly(SplashController &splash)
    {
        splash.setPlayerProgram(player("quiet", "cat > /dev/null"));
        splash.start();
    }

private slots:
    void defaults()
    {
        SplashController splash;
        QCOMPARE(splash.durationMs(), 6000);
        QCOMPARE(splash.clipSource(), QUrl(QStringLiteral("qrc:/assets/brand/file.mp4")));
        QVERIFY(splash.playerProgram().isEmpty());
        QVERIFY(!splash.isFinished());
    }

    // The clip plays in a program of its own; what it says decides, and the splash's end ends it.
    void thePlayerProgramDecides_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("endsAtOnce");
        // It only says "playing" once it has seen the clip's bytes.
        QTest::newRow("plays") << QByteArray("test -s \"$1\" && echo playing; cat > /dev/null") << false;
        QTest::newRow("plays, then says nothing") << QByteArray("echo playing; sleep 0.05; cat > /dev/null") << false;
        QTest::newRow("cannot play") << QByteArray("echo failed; cat > /dev/null") << true;
        QTest::newRow("ends without playing") << QByteArray("exit 0") << true;
        QTest::newRow("crashes") << QByteArray("kill -9 $$") << true;
    }
    void thePlayerProgramDecides()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, endsAtOnce);
        SplashController splash;
        splash.setDurationMs(endsAtOnce ? 60000 : 300);
        splash.setPlayerProgram(player("player", body));
        QSignalSpy done(&splash, &SplashController::done);
        splash.start();
        if (endsAtOnce) {
            QTRY_COMPARE(done.count(), 1);
            QVERIFY(!splash.isClipStarted());
        } else {
            QTRY_VERIFY(splash.isClipStarted());
            QVERIFY(splash.isPlayerRunning());
            QCOMPARE(done.count(), 0);
            QTRY_COMPARE(done.count(), 1); // the timer, not the clip
        }
        QVERIFY(!splash.isPlayerRunning());
    }

    void noPlayerOrNoClipEndsItAtOnce_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QUrl>("clip");
        QTest::newRow("no player") << QString() << QUrl(QStringLiteral("qrc:/assets/brand/file.mp4"));
        QTest::newRow("no such program") << QStringLiteral("/no/such/player") << QUrl(QStringLiteral("qrc:/assets/brand/file.mp4"));
        QTest::newRow("no clip") << QStringLiteral("/bin/true") << QUrl();
        QTest::newRow("no such clip") << QStringLiteral("/bin/true") << QUrl(QStringLiteral("qrc:/no/such/clip.mp4"));
    }
    void noPlayerOrNoClipEndsItAtOnce()
    {
        QFETCH(QString, program);
        QFETCH(QUrl, clip);
        SplashController splash;
        splash.setPlayerProgram(program);
        splash.setClipSource(clip);
        QSignalSpy done(&splash, &SplashController::done);
        splash.start();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(!splash.isTimerRunning());
    }

    // The real player program refuses what it cannot play, and ends when the splash lets go.
    void theRealPlayerRefusesWhatItCannotPlay()
    {
        QFile garbage(m_dir.filePath(QStringLiteral("garbage.mp4")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a clip");
        garbage.close();
        SplashController splash;
        splash.setPlayerProgram(QStringLiteral(TILOMA_CLIP_PLAYER));
        splash.setClipSource(QUrl::fromLocalFile(garbage.fileName()));
        splash.setDurationMs(60000);
        QSignalSpy done(&splash, &SplashController::done);
        splash.start();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        QVERIFY(!splash.isClipStarted());
        QVERIFY(!splash.isPlayerRunning());
    }

    void aClipThatCannotPlayEndsItAtOnce()
    {
        SplashController splash;
        QSignalSpy done(&splash, &SplashController::done);
        startQuietly(splash);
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
        startQuietly(splash);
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
        startQuietly(splash);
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
