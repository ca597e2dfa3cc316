/*
 * Checks which screen the root controller picks. The first pair of tests calls the static
 * screenFor directly with a table of splash, session-state and stored-session cases. The rest
 * build a real till harness and drive a RootController through a stored session, sign-in, sign-out
 * and scope renewal. Between them they pin down three rules: the splash wins until setSplashDone
 * is called, loading and failure both show the spinner, and only a session holding both an office
 * and a token reaches the shell. They also check that contentKey changes with every new sign-in
 * but not with a renewed scope.
 */
#include "support/till_harness.h"

#include "ui/shell/root_controller.h"

#include <QSignalSpy>
#include <QTest>

// Session is carried in a QTest data column and read back with QFETCH, which needs it registered
// as a metatype.
Q_DECLARE_METATYPE(Session)

using Screen = RootController::Screen;
using State = AppContext::SessionState;

class TestRootController : public QObject
{
    Q_OBJECT

private slots:
    void screenBySession_data()
    {
        QTest::addColumn<bool>("splashDone");
        QTest::addColumn<State>("state");
        QTest::addColumn<Session>("session");
        QTest::addColumn<Screen>("expected");

        // The third argument is the office and the fourth the token; officeOnly and tokenOnly each
        // leave one of them empty.
        const Session signedIn(QStringLiteral("a@b.test"), QStringLiteral("A"), QStringLiteral("office@b.test"),
                               QStringLiteral("tok"));
        const Session officeOnly(QStringLiteral("a@b.test"), QStringLiteral("A"), QStringLiteral("office@b.test"),
                                 std::nullopt);
        const Session tokenOnly(QStringLiteral("a@b.test"), QStringLiteral("A"), std::nullopt, QStringLiteral("tok"));

        QTest::newRow("splash first, even signed in") << false << State::Ready << signedIn << Screen::Splash;
        QTest::newRow("loading") << true << State::Loading << Session() << Screen::Spinner;
        // A failed load also gives the spinner, not the sign-in screen.
        QTest::newRow("failed to load") << true << State::Failed << Session() << Screen::Spinner;
        QTest::newRow("token and office") << true << State::Ready << signedIn << Screen::Shell;
        QTest::newRow("office without token") << true << State::Ready << officeOnly << Screen::SignIn;
        QTest::newRow("token without office") << true << State::Ready << tokenOnly << Screen::SignIn;
        QTest::newRow("empty") << true << State::Ready << Session() << Screen::SignIn;
    }

    void screenBySession()
    {
        QFETCH(bool, splashDone);
        QFETCH(State, state);
        QFETCH(Session, session);
        QFETCH(Screen, expected);
        // screenFor is static, so these rows need no harness or context.
        QCOMPARE(RootController::screenFor(splashDone, state, session), expected);
    }

    // The stored session decides once the splash is over.
    void storedSessions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Screen>("expected");
        QTest::newRow("signed in") << "both" << Screen::Shell;
        QTest::newRow("office without token") << "office" << Screen::SignIn;
        QTest::newRow("fresh terminal") << "none" << Screen::SignIn;
    }

    void storedSessions()
    {
        QFETCH(QString, stored);
        QFETCH(Screen, expected);
        TillHarness till;
        QVERIFY(till.start());
        // The "none" row stores nothing, so the harness starts as a fresh terminal.
        if (stored == QLatin1String("both"))
            till.storeSignedInSession();
        else if (stored == QLatin1String("office"))
            till.storeSession(FakeBackOffice::demoOffice, std::nullopt);

        RootController root;
        root.setAppContext(till.context.get());
        // The splash shows at once, before the stored session has been read.
        QCOMPARE(root.screen(), Screen::Splash);
        QTRY_VERIFY(till.context->sessionState() == State::Ready);
        // Even with the session Ready the screen stays on the splash until setSplashDone is
        // called.
        QCOMPARE(root.screen(), Screen::Splash);
        root.setSplashDone(true);
        QCOMPARE(root.screen(), expected);
    }

    void signInAndOutSwapTheScreen()
    {
        TillHarness till;
        QVERIFY(till.start());
        RootController root;
        root.setAppContext(till.context.get());
        root.setSplashDone(true);
        QTRY_COMPARE(root.screen(), Screen::SignIn);

        // The spy starts only after the first SignIn screen, so it counts just the swaps caused by
        // signing in and out.
        QSignalSpy changes(&root, &RootController::screenChanged);
        till.signIn();
        QCOMPARE(root.screen(), Screen::Shell);
        const QString firstShell = root.contentKey();
        QVERIFY(firstShell.startsWith(QLatin1String("shell:")));

        awaitTask(till.context->sessionController()->signOut());
        QCOMPARE(root.screen(), Screen::SignIn);

        till.signIn();
        QCOMPARE(root.screen(), Screen::Shell);
        // Every sign-in gets a new shell.
        QVERIFY(root.contentKey() != firstShell);
        // Three swaps happened (Shell, SignIn, Shell); the check allows the signal to fire more
        // often than that.
        QVERIFY(changes.count() >= 3);
    }

    // A fresh scope of the same session (after a sign-out that failed) keeps the shell, and with
    // it the bill being rung up.
    void aRenewedScopeKeepsTheShell()
    {
        TillHarness till;
        QVERIFY(till.start());
        till.storeSignedInSession();
        RootController root;
        root.setAppContext(till.context.get());
        root.setSplashDone(true);
        QTRY_COMPARE(root.screen(), Screen::Shell);
        const QString before = root.contentKey();
        QSignalSpy changes(&root, &RootController::screenChanged);
        // renewScope swaps in a fresh scope for the same signed-in session, which must neither
        // change contentKey nor emit screenChanged.
        till.context->renewScope();
        QCOMPARE(root.screen(), Screen::Shell);
        QCOMPARE(root.contentKey(), before);
        QCOMPARE(changes.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRootController)
#include "tst_root_controller.moc"
