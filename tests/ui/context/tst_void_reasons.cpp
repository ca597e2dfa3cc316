/*
 * Tests that VoidReasons fills its list from the back office's reasons request, and falls back to
 * its built-in list on any answer other than a 200 carrying a non-empty array of texts. Most tests
 * build a VoidReasons around a factory lambda that returns a BackOfficeClient, or a null one. Each
 * then calls watch() to start a load and waits until the object is loaded and no longer loading.
 * The loaded list is kept for the run: watching again sends nothing until the factory hands back a
 * client for another address. init gives every test a fresh fake server, network manager and demo
 * token, so scripted replies and request counts never carry over between tests.
 */
#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"
#include "support/till_harness.h"

#include "data/sync/back_office_client.h"
#include "ui/context/app_context.h"
#include "ui/context/void_reasons.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// How the server answers the reasons request in one row.
enum class Answer { Demo, Scripted, Hang, Drop, ServerDown };

} // namespace

// Registers Answer with the meta-type system; QTest::addColumn<Answer> and QFETCH need this to
// carry it in data rows.
Q_DECLARE_METATYPE(Answer)

class TestVoidReasons : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    // Shared by every client that clientFor makes; those clients hold only its raw pointer.
    std::unique_ptr<QNetworkAccessManager> m_network;
    // A token the fake server issued for the demo account in init, sent as the bearer on each
    // request.
    QString m_token;

    // Builds a client on the shared network manager for the given base; the factory lambdas call
    // this each time VoidReasons asks for a client.
    std::shared_ptr<BackOfficeClient> clientFor(const QString &apiBase, std::optional<QString> token) const
    {
        // m_network.get() hands over a raw pointer, so the manager must outlive any client made
        // here; cleanup drops it only after the test body is done.
        return std::make_shared<BackOfficeClient>(m_network.get(), apiBase, std::move(token));
    }

    // Waits for both conditions, so a state where a load has finished but another is still in
    // flight does not count. It gives up after 15000 ms and returns false, which makes the
    // caller's QVERIFY fail.
    static bool waitLoaded(VoidReasons &reasons)
    {
        return QTest::qWaitFor([&reasons] { return reasons.isLoaded() && !reasons.isLoading(); }, 15000);
    }

private slots:
    // Runs before each test function, so every test has an empty script table and zero request
    // counts on a newly started server.
    void init()
    {
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
    }
    // Drops the network manager first, then the server it talks to.
    void cleanup()
    {
        m_network.reset();
        m_server.reset();
    }

    // Every row but "demo list" and "server list in its order" and "one reason" expects the
    // built-in list. Any deviation falls back: a non-text or nested element, a non-array top
    // level, unparseable or empty bodies, statuses other than 200, a hang, a dropped connection or
    // no listener. status and body are read only by Scripted rows.
    void answerGivesList_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");

        // Read once from the class so the expected fallback tracks whatever the built-in list is.
        const QStringList builtIn = VoidReasons::builtIn();
        QTest::newRow("demo list")
            << Answer::Demo << 0 << QByteArray()
            << QStringList{"Customer changed mind", "Wrong item rung up", "Spillage", "Staff meal", "Other"};
        QTest::newRow("server list in its order")
            << Answer::Scripted << 200 << QByteArray("[\"Walked out\", \"Comp\", \"Æble — spilt\"]")
            << QStringList{"Walked out", "Comp", "Æble — spilt"};
        QTest::newRow("one reason") << Answer::Scripted << 200 << QByteArray("[\"Test\"]") << QStringList{"Test"};
        QTest::newRow("empty array") << Answer::Scripted << 200 << QByteArray("[]") << builtIn;
        QTest::newRow("number among texts") << Answer::Scripted << 200 << QByteArray("[\"Comp\", 2]") << builtIn;
        QTest::newRow("null among texts") << Answer::Scripted << 200 << QByteArray("[\"Comp\", null]") << builtIn;
        QTest::newRow("nested array") << Answer::Scripted << 200 << QByteArray("[[\"Comp\"]]") << builtIn;
        QTest::newRow("object, not array")
            << Answer::Scripted << 200 << QByteArray("{\"reasons\": [\"Comp\"]}") << builtIn;
        QTest::newRow("text, not array") << Answer::Scripted << 200 << QByteArray("\"Comp\"") << builtIn;
        QTest::newRow("not JSON") << Answer::Scripted << 200 << QByteArray("<html>oops</html>") << builtIn;
        QTest::newRow("empty body") << Answer::Scripted << 200 << QByteArray() << builtIn;
        // A valid array under a 500 still falls back, so the status is judged before the body.
        QTest::newRow("500 with a list") << Answer::Scripted << 500 << QByteArray("[\"Comp\"]") << builtIn;
        QTest::newRow("404") << Answer::Scripted << 404 << QByteArray("{\"error\": \"Not found\"}") << builtIn;
        // 201 is also rejected, so a success status other than 200 counts as a failure here.
        QTest::newRow("201 with a list") << Answer::Scripted << 201 << QByteArray("[\"Comp\"]") << builtIn;
        // Finishes within waitLoaded's limit only because answerGivesList sets a 300 ms deadline.
        QTest::newRow("time-out") << Answer::Hang << 0 << QByteArray() << builtIn;
        QTest::newRow("connection dropped") << Answer::Drop << 0 << QByteArray() << builtIn;
        QTest::newRow("server down") << Answer::ServerDown << 0 << QByteArray() << builtIn;
    }
    void answerGivesList()
    {
        QFETCH(Answer, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);

        QString apiBase = m_server->apiBase();
        switch (answer) {
        case Answer::Demo:
            break;
        case Answer::Scripted:
            m_server->script("GET", VoidReasons::path, Reply::raw(status, body));
            break;
        case Answer::Hang:
            m_server->script("GET", VoidReasons::path, Reply::hanging());
            break;
        case Answer::Drop:
            m_server->script("GET", VoidReasons::path, Reply::dropped());
            break;
        // Port 0 lets the system pick a free port; closing the probe leaves nothing listening
        // there, so the connection is refused. The braces scope the QTcpServer to this case.
        case Answer::ServerDown: {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            apiBase = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
            break;
        }
        }

        // apiBase is captured by value after the switch, so the ServerDown row's address is the
        // one used.
        VoidReasons reasons([this, apiBase] { return clientFor(apiBase, m_token); });
        reasons.setTimeout(300ms);
        // Construction alone sends nothing: the list stays empty until watch().
        QVERIFY(!reasons.isLoaded());
        QCOMPARE(reasons.reasons(), QStringList());
        reasons.watch();
        QVERIFY(waitLoaded(reasons));
        QCOMPARE(reasons.reasons(), expected);
        // A failed load that falls back still counts as exactly one load.
        QCOMPARE(reasons.loads(), 1);
    }

    // The request must be a bare GET: no query, no body, and an Authorization header of "Bearer "
    // followed by the session token.
    void requestCarriesBearerAndNothingElse()
    {
        VoidReasons reasons([this] { return clientFor(m_server->apiBase(), m_token); });
        reasons.watch();
        QVERIFY(waitLoaded(reasons));
        const QList<FakeBackOffice::Request> sent = m_server->requests("GET", VoidReasons::path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.front().query, QByteArray());
        QCOMPARE(sent.front().body, QByteArray());
        QCOMPARE(sent.front().header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
    }

    // Only the default deadline; answerGivesList overrides it with setTimeout.
    void defaultDeadlineIsFiveSeconds()
    {
        QCOMPARE(VoidReasons::kTimeout, 5000ms);
    }

    // With a null client the built-in list is set within watch() itself: the checks run without
    // any wait, and changed fires exactly once.
    void withoutClientTheBuiltInListIsThereAtOnce()
    {
        VoidReasons reasons([] { return std::shared_ptr<BackOfficeClient>(); });
        QSignalSpy changed(&reasons, &VoidReasons::changed);
        reasons.watch();
        QVERIFY(reasons.isLoaded());
        QCOMPARE(reasons.reasons(), VoidReasons::builtIn());
        QCOMPARE(changed.count(), 1);
    }

    // After a 500 the fallback is final for this object. Clearing the scripts lets the server
    // answer with its list again, yet three further watch() calls send no request.
    void fallbackIsKeptForTheRun()
    {
        m_server->script("GET", VoidReasons::path, Reply::raw(500, "{}"));
        VoidReasons reasons([this] { return clientFor(m_server->apiBase(), m_token); });
        reasons.watch();
        QVERIFY(waitLoaded(reasons));
        QCOMPARE(reasons.reasons(), VoidReasons::builtIn());

        // The server has its list again, but the run keeps what it has.
        m_server->clearScripts();
        for (int ask = 0; ask < 3; ++ask)
            reasons.watch();
        // Gives any request a wrongly started load would send time to reach the server before the
        // count is checked.
        QTest::qWait(50);
        QCOMPARE(reasons.reasons(), VoidReasons::builtIn());
        QCOMPARE(reasons.loads(), 1);
        QCOMPARE(m_server->count("GET", VoidReasons::path), 1);
    }

    // demoAfter holds the reply for 200 ms, so the second watch() lands while the first request is
    // still open and must not send another.
    void askingWhileLoadingSendsOnce()
    {
        m_server->script("GET", VoidReasons::path, Reply::demoAfter(200ms));
        VoidReasons reasons([this] { return clientFor(m_server->apiBase(), m_token); });
        reasons.watch();
        QVERIFY(reasons.isLoading());
        reasons.watch();
        QVERIFY(waitLoaded(reasons));
        QCOMPARE(m_server->count("GET", VoidReasons::path), 1);
        // Five is the size of the demo server's list.
        QCOMPARE(reasons.reasons().size(), 5);
    }

    // The lambda captures apiBase and token by reference, so changing them changes the client the
    // next watch() gets.
    void newAddressLoadsAgain()
    {
        FakeBackOffice other;
        QVERIFY(other.start());
        other.voidReasons() = Json::array({"Elsewhere"});
        const QString otherToken = other.issueToken(FakeBackOffice::demoEmail);

        QString apiBase = m_server->apiBase();
        QString token = m_token;
        VoidReasons reasons([&] { return clientFor(apiBase, token); });
        reasons.watch();
        QVERIFY(waitLoaded(reasons));
        QCOMPARE(reasons.reasons().front(), QStringLiteral("Customer changed mind"));

        // A new token on the same server is no reason to ask again.
        token = m_server->issueToken(FakeBackOffice::soloEmail);
        reasons.watch();
        // Checked straight after watch(), with no wait: the same address does not start a load at
        // all.
        QCOMPARE(reasons.loads(), 1);

        // A new address does start a load; the list is replaced and the other server sees exactly
        // one request.
        apiBase = other.apiBase();
        token = otherToken;
        reasons.watch();
        QVERIFY(waitLoaded(reasons));
        QCOMPARE(reasons.reasons(), QStringList{"Elsewhere"});
        QCOMPARE(reasons.loads(), 2);
        QCOMPARE(other.count("GET", VoidReasons::path), 1);
    }

    // Restores a stored session so the context is signed in, then checks that one VoidReasons
    // object is reachable both by its accessor and by the QML property "voidReasons".
    void appContextAsksWithTheSessionsToken()
    {
        TillHarness till;
        QVERIFY(till.start());
        const QString token = till.server.issueToken(FakeBackOffice::demoEmail);
        till.storeSession(FakeBackOffice::demoOffice, token);
        QVERIFY(till.restore());
        QVERIFY(till.context->isSignedIn());
        till.server.voidReasons() = Json::array({"From the office"});

        VoidReasons *reasons = till.context->voidReasons();
        QCOMPARE(till.context->voidReasons(), reasons);
        QCOMPARE(till.context->property("voidReasons").value<VoidReasons *>(), reasons);
        reasons->watch();
        QVERIFY(waitLoaded(*reasons));
        QCOMPARE(reasons->reasons(), QStringList{"From the office"});
        const QList<FakeBackOffice::Request> sent = till.server.requests("GET", VoidReasons::path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.front().header("Authorization"),
                 std::optional<QByteArray>("Bearer " + token.toUtf8()));

        // A new scope for the same session keeps the list.
        till.context->renewScope();
        reasons->watch();
        QCOMPARE(reasons->loads(), 1);

        // Another session (signing in to another office) asks its own back office again.
        till.server.voidReasons() = Json::array({"From the solo office"});
        // Signing in to another account replaces the session; QTRY_COMPARE waits for the context's
        // office to follow.
        till.signIn(FakeBackOffice::soloEmail, FakeBackOffice::soloPassword);
        QTRY_COMPARE(till.context->office(), FakeBackOffice::soloEmail);
        // The session change clears the loaded state, so a further watch() asks the back office
        // again.
        QVERIFY(!reasons->isLoaded());
        reasons->watch();
        QVERIFY(waitLoaded(*reasons));
        QCOMPARE(reasons->reasons(), QStringList{"From the solo office"});
        QCOMPARE(reasons->loads(), 2);
        const QList<FakeBackOffice::Request> again = till.server.requests("GET", VoidReasons::path);
        QCOMPARE(again.size(), 2);
        // The second request carries the token the server issued for the solo account, not the
        // first session's.
        QCOMPARE(again.back().header("Authorization"),
                 std::optional<QByteArray>("Bearer " + till.server.tokenFor(FakeBackOffice::soloEmail).toUtf8()));
    }
};

// No GUI application is needed for these tests.
QTEST_GUILESS_MAIN(TestVoidReasons)
#include "tst_void_reasons.moc"
