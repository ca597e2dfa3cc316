/*
 * Tests SignInController against a local fake back office. Each test gets a fresh fake server,
 * network manager, in-memory preferences and secret store, and a session controller whose build
 * has finished. The tests drive the controller with submit, which returns while the request is
 * still running, or with submitTask, which is awaited so the outcome can be checked afterwards.
 * The checks cover busy state, error text, the login requests the server recorded and the
 * resulting session. Other cases cover blank fields, trimming, server failures, an unreachable
 * address, and the controller being destroyed before or while the answer arrives.
 */
#include "fakes/await_task.h"

#include "data/account/session_controller.h"
#include "fakes/fake_back_office.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/account/sign_in_controller.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

class TestSignInController : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemorySecretStore> m_secrets;
    // The session controller is given raw pointers to the preferences, secrets and network above,
    // so cleanup destroys it before them.
    std::unique_ptr<SessionController> m_session;

    // An empty apiBase means the fake server's own base. A non-empty one aims the controller
    // elsewhere, as unreachableServer does with a closed port.
    std::unique_ptr<SignInController> makeController(const QString &apiBase = {})
    {
        return std::make_unique<SignInController>(m_session.get(),
                                                  apiBase.isEmpty() ? m_server->apiBase() : apiBase);
    }
    // Counts the POSTs to /api/login that the fake server recorded. Tests use it to prove whether
    // the controller sent anything at all.
    int loginCount() const { return m_server->count("POST", QStringLiteral("/api/login")); }
    // Takes last() of the recorded list, so call it only after at least one login was sent.
    FakeBackOffice::Request lastLogin() const { return m_server->requests("POST", QStringLiteral("/api/login")).last(); }

private slots:
    // Everything is rebuilt for each test, so scripted replies and recorded requests never carry
    // over from one test to the next.
    void init()
    {
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        m_prefs = std::make_unique<MemoryPreferences>();
        m_secrets = std::make_unique<MemorySecretStore>();
        m_session = std::make_unique<SessionController>(m_prefs.get(), m_secrets.get(), m_network.get());
        // Waits for the session's build so every test starts from a built, empty session.
        awaitTask(m_session->build());
    }
    // Resets in reverse order of creation, so each object goes before anything it was given a
    // pointer to.
    void cleanup()
    {
        m_session.reset();
        m_secrets.reset();
        m_prefs.reset();
        m_network.reset();
        m_server.reset();
    }

    // Covers a whitespace-only email (which counts as blank), an empty email, an empty password
    // with a real email, and both empty.
    void blankFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("email of only blanks") << " \t  " << "demo-till-2024";
        QTest::newRow("no email") << "" << "demo-till-2024";
        QTest::newRow("no password") << FakeBackOffice::demoEmail << "";
        QTest::newRow("neither") << "" << "";
    }
    void blankFieldsSendNothing()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        auto controller = makeController();
        QSignalSpy busySpy(controller.get(), &SignInController::busyChanged);
        controller->submit(email, password);
        QCOMPARE(controller->error(), QStringLiteral("Enter your email and password."));
        QVERIFY(!controller->isBusy());
        // A zero count proves the field check refused before busy was ever set, not that busy
        // flipped on and back off.
        QCOMPARE(busySpy.count(), 0);
        // Gives any stray request time to reach the server before the login count is read.
        QTest::qWait(50);
        QCOMPARE(loginCount(), 0);
        QVERIFY(m_session->session().isEmpty());
    }

    void signsInWithTrimmedEmail()
    {
        auto controller = makeController();
        bool busyWhileWaiting = false;
        // requestRecorded fires while the server is handling the login, so the flag captures busy
        // at the moment the controller is waiting for its answer.
        connect(m_server.get(), &FakeBackOffice::requestRecorded, this,
                [&] { busyWhileWaiting = controller->isBusy(); });
        awaitTask(controller->submitTask(QStringLiteral("  ") + FakeBackOffice::demoEmail + QStringLiteral(" \t"),
                                         FakeBackOffice::demoPassword));
        QVERIFY(busyWhileWaiting);
        QVERIFY(!controller->isBusy());
        QCOMPARE(controller->error(), QString());
        QCOMPARE(loginCount(), 1);
        const Json body = lastLogin().json();
        // The leading spaces and the trailing space and tab were stripped before sending.
        QCOMPARE(body["email"].get<std::string>(), FakeBackOffice::demoEmail.toStdString());
        QCOMPARE(body["password"].get<std::string>(), FakeBackOffice::demoPassword.toStdString());
        QVERIFY(m_session->session().isSignedIn());
        QCOMPARE(m_session->session().office(), std::optional<QString>(FakeBackOffice::demoOffice));
    }

    // Unlike the email, the password keeps its surrounding spaces. The server therefore refuses
    // it, and the user sees the same fixed text as a 401.
    void passwordSentExactlyAsTyped()
    {
        auto controller = makeController();
        const QString typed = QStringLiteral(" ") + FakeBackOffice::demoPassword + QStringLiteral("  ");
        awaitTask(controller->submitTask(FakeBackOffice::demoEmail, typed));
        QCOMPARE(lastLogin().json()["password"].get<std::string>(), typed.toStdString());
        QCOMPARE(controller->error(), QStringLiteral("That email or password is not correct."));
        QVERIFY(!controller->isBusy());
        QVERIFY(m_session->session().isEmpty());
    }

    void secondSubmitWhileBusyIsIgnored()
    {
        // The 300 ms delay keeps the first attempt busy while the next two submits arrive.
        m_server->script("POST", QStringLiteral("/api/login"), Reply::demoAfter(300ms));
        auto controller = makeController();
        controller->submit(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword);
        QVERIFY(controller->isBusy());
        controller->submit(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword);
        // Not even the field check runs while busy.
        controller->submit(QString(), QString());
        QCOMPARE(controller->error(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isBusy(), 10000);
        // One login proves both later submits were dropped.
        QCOMPARE(loginCount(), 1);
        QVERIFY(m_session->session().isSignedIn());
    }

    // A 500 shows the server's error text verbatim, including markup and a newline. A 401 always
    // uses the fixed text. A 500 without a text gets a generic message. A 200 whose user has no
    // office email is refused with no session.
    void failureTextShownUnchanged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server's own text, markup and all")
            << 500 << QByteArray("{\"error\":\"Till <b>locked</b> & closed\\nCall the office.\"}")
            << QStringLiteral("Till <b>locked</b> & closed\nCall the office.");
        QTest::newRow("401 ignores the server's text")
            << 401 << QByteArray("{\"error\":\"nope\"}") << QStringLiteral("That email or password is not correct.");
        QTest::newRow("500 without a text") << 500 << QByteArray("{}") << QStringLiteral("Sign-in failed.");
        QTest::newRow("account without an office")
            << 200 << QByteArray("{\"token\":\"t\",\"user\":{\"email\":null,\"officeEmail\":null}}")
            << QStringLiteral("This account is not attached to an office.");
    }
    void failureTextShownUnchanged()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_server->script("POST", QStringLiteral("/api/login"), Reply::raw(status, body));
        auto controller = makeController();
        QSignalSpy errorSpy(controller.get(), &SignInController::errorChanged);
        awaitTask(controller->submitTask(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword));
        QCOMPARE(controller->error(), expected);
        // The error starts empty, is not changed by the clearing at submit, and is set once, so
        // errorChanged fires exactly once per failed attempt.
        QCOMPARE(errorSpy.count(), 1);
        QVERIFY(!controller->isBusy());
        QVERIFY(m_session->session().isEmpty());
    }

    void unreachableServer()
    {
        QTcpServer probe;
        // With no port given, listen takes a free local port. Closing it leaves an address where
        // nothing listens, so the connection is refused quickly.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        auto controller = makeController(base);
        QCOMPARE(controller->apiBase(), base);
        awaitTask(controller->submitTask(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword));
        QCOMPARE(controller->error(), QStringLiteral("Cannot reach the server at ") + base
                                          + QStringLiteral(".\nCheck the address and the network, then try again."));
        QVERIFY(!controller->isBusy());
    }

    void newAttemptClearsTheError()
    {
        auto controller = makeController();
        awaitTask(controller->submitTask(FakeBackOffice::demoEmail, QStringLiteral("wrong")));
        QVERIFY(!controller->error().isEmpty());

        // The delay keeps the second attempt busy long enough to see that its error was cleared at
        // submit time, before any answer arrived.
        m_server->script("POST", QStringLiteral("/api/login"), Reply::demoAfter(200ms));
        controller->submit(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword);
        QVERIFY(controller->isBusy());
        QCOMPARE(controller->error(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isBusy(), 10000);
        QCOMPARE(controller->error(), QString());
    }

    void answerWithoutTokenLeavesTheFormUsable()
    {
        // scriptOnce answers only this login; the retry gets the server's default demo reply. A
        // 200 with no token gives no error and no session, but the form stays usable.
        m_server->scriptOnce("POST", QStringLiteral("/api/login"),
                             Reply::raw(200, "{\"user\":{\"email\":\"a@b.test\",\"name\":\"A\"}}"));
        auto controller = makeController();
        awaitTask(controller->submitTask(QStringLiteral("a@b.test"), QStringLiteral("pw")));
        QVERIFY(!controller->isBusy());
        QCOMPARE(controller->error(), QString());
        QVERIFY(!m_session->session().isSignedIn());
        // Staff can try again.
        awaitTask(controller->submitTask(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword));
        QVERIFY(m_session->session().isSignedIn());
    }

    void screenClosedBeforeTheAnswer_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }
    void screenClosedBeforeTheAnswer()
    {
        QFETCH(bool, succeeds);
        // The failure reply is built by an immediately invoked lambda so it carries the same 200
        // ms delay as demoAfter.
        m_server->script("POST", QStringLiteral("/api/login"),
                         succeeds ? Reply::demoAfter(200ms)
                                  : [] {
                                        Reply reply = Reply::json(503, Json{{"error", "Busy"}});
                                        reply.delay = 200ms;
                                        return reply;
                                    }());
        auto controller = makeController();
        QPointer<SignInController> watched(controller.get());
        controller->submit(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword);
        QVERIFY(controller->isBusy());
        // Destroys the controller while its request is still waiting on the delayed reply.
        controller.reset();
        QVERIFY(!watched);
        QSignalSpy published(m_session.get(), &SessionController::sessionChanged);
        // Waits until the login has really reached the server, so the controller is known to have
        // been destroyed mid-request.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->count("POST", QStringLiteral("/api/login")), 1, 10000);
        if (succeeds)
            QTRY_VERIFY_WITH_TIMEOUT(m_session->session().isSignedIn(), 10000);
        else
            QTest::qWait(400);
        // The answer arrived for a screen that was gone: nothing touched it (the sanitizer would
        // have caught a use after free), and the session followed the answer alone.
        QCOMPARE(m_session->session().isSignedIn(), succeeds);
    }

    void successClosesTheScreenDuringTheAnswer()
    {
        // As the root screen does: the new session replaces the page while the sign-in is still
        // finishing inside the controller's wait.
        auto controller = makeController();
        // Ownership moves to the connection below: the controller is deleted from inside
        // sessionChanged, while its own submit is still running.
        SignInController *raw = controller.release();
        connect(m_session.get(), &SessionController::sessionChanged, raw, [raw] { delete raw; });
        QPointer<SignInController> watched(raw);
        raw->submit(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword);
        // QPointer turns null once the handler has deleted the controller, which proves the
        // sign-in's success emitted sessionChanged.
        QTRY_VERIFY_WITH_TIMEOUT(!watched, 10000);
        QVERIFY(m_session->session().isSignedIn());
        // Lets any work still queued for the deleted controller run, so a use after free would
        // show up here.
        QTest::qWait(50);
    }

    void withoutSessionControllerNothingHappens()
    {
        // A default-constructed controller has no session controller, so submit neither sets busy
        // nor sends a request.
        SignInController controller;
        controller.submit(FakeBackOffice::demoEmail, FakeBackOffice::demoPassword);
        QVERIFY(!controller.isBusy());
        QTest::qWait(50);
        QCOMPARE(loginCount(), 0);
    }
};

QTEST_MAIN(TestSignInController)
#include "tst_sign_in_controller.moc"
