/*
 * Tests HttpClient and the encodeUriComponent and encodeQuery helpers against a QHttpServer
 * listening on a free local port. initTestCase adds its routes once for the whole run. The echo
 * route records each request in m_seen, status answers with the code taken from the path, and hang
 * keeps its responder without ever answering. slow answers after 150 ms, redirect points at a
 * target that counts its hits, and drop aborts the socket. Tests send an HttpRequest of method,
 * URL, headers, body and timeout, then check the HttpResponse's status, body, headers, timedOut
 * and transportError. Any transport failure shows as status 0.
 */
#include "fakes/await_task.h"
#include "data/sync/http_client.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs a task to completion on this thread's event loop.
template<typename T>
T run(QCoro::Task<T> task)
{
    return awaitTask(std::move(task));
}

// What the echo route received, as the server saw it.
struct Seen
{
    QByteArray method;
    QByteArray pathAndQuery;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encodesUriComponents_data();
    void encodesUriComponents();
    void encodesQueriesInOrder();
    void sendsRequestAsGiven();
    void returnsStatusBodyAndHeaders_data();
    void returnsStatusBodyAndHeaders();
    void deadlineAbortsHangingReply();
    void slowAnswerWithinDeadlineArrives();
    void noDeadlineWaits();
    void redirectIsNotFollowed();
    void droppedConnectionGivesStatusZero();
    void droppedPostIsNotSentAgain();
    void largePostBodyArrivesWhole();
    void refusedConnectionGivesStatusZero();

private:
    // Returns the first header whose name matches regardless of case, or an empty array when none
    // does.
    QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>> &headers,
                          const QByteArray &name) const;
    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery));
    }

    QHttpServer m_server;
    quint16 m_port = 0;
    QNetworkAccessManager m_manager;
    // Filled by the echo route; tests that read it clear it first.
    std::vector<Seen> m_seen;
    int m_redirectTargetHits = 0;
    int m_dropHits = 0;
    // Holding the responders keeps those connections open with no answer until a test clears them.
    std::vector<QHttpServerResponder> m_hanging;
};

QByteArray TestHttpClient::findHeader(const QList<QPair<QByteArray, QByteArray>> &headers,
                                      const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

void TestHttpClient::initTestCase()
{
    m_server.route("/echo", [this](const QHttpServerRequest &request) {
        Seen seen;
        // The method is stored as Qt's enum key, such as "Post", not as the verb that went out on
        // the wire.
        seen.method = QMetaEnum::fromType<QHttpServerRequest::Method>()
                          .valueToKey(int(request.method()));
        // FullyEncoded keeps the percent escapes exactly as they arrived.
        seen.pathAndQuery = request.url().path(QUrl::FullyEncoded).toUtf8();
        if (request.url().hasQuery())
            seen.pathAndQuery += "?" + request.url().query(QUrl::FullyEncoded).toUtf8();
        seen.headers = request.headers();
        seen.body = request.body();
        m_seen.push_back(seen);
        return QHttpServerResponse("text/plain", QByteArray("ok"));
    });
    // The code comes from the path, so "/status/404" answers 404 with {"message":"status 404"} and
    // an X-Trace header.
    m_server.route("/status/<arg>", [](int status) {
        QHttpServerResponse response("application/json",
                                     QByteArray(R"({"message":"status )") +
                                         QByteArray::number(status) + "\"}",
                                     QHttpServerResponder::StatusCode(status));
        response.addHeader("X-Trace", "abc");
        return response;
    });
    m_server.route("/hang", [this](QHttpServerResponder &&responder) {
        m_hanging.push_back(std::move(responder));
    });
    m_server.route("/slow", [this](QHttpServerResponder &&responder) {
        // The responder can only be moved, so a shared pointer carries it into the copyable timer
        // lambda and keeps it alive until it writes.
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        // 150 ms is under the slow test's 3 s deadline.
        QTimer::singleShot(150ms, this, [held] { held->write(QByteArray("late"), "text/plain"); });
    });
    m_server.route("/redirect", [] {
        QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
        response.addHeader("Location", "/redirect-target");
        return response;
    });
    m_server.route("/redirect-target", [this] {
        ++m_redirectTargetHits;
        return QHttpServerResponse("text/plain", QByteArray("followed"));
    });
    m_server.route("/drop", [this](QHttpServerResponder &&responder) {
        ++m_dropHits;
        // Closes the connection without sending any answer.
        responder.socket()->abort();
    });
    // Port 0 lets the system pick a free port; listen returns 0 when it fails.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_port != 0);
}

void TestHttpClient::encodesUriComponents_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << "Table12" << "Table12";
    QTest::newRow("unreserved marks") << "-_.!~*'()" << "-_.!~*'()";
    // Only the unreserved marks pass through, so '+', '@' and space are escaped.
    QTest::newRow("plus") << "+44" << "%2B44";
    QTest::newRow("at") << "a@b" << "a%40b";
    QTest::newRow("space") << "fish chips" << "fish%20chips";
    QTest::newRow("delimiters") << "/?&=#:;,$" << "%2F%3F%26%3D%23%3A%3B%2C%24";
    QTest::newRow("percent") << "100%" << "100%25";
    // Characters outside ASCII are escaped as their UTF-8 bytes, two for the pound sign and four
    // for the emoji.
    QTest::newRow("pound") << QString::fromUtf8("\u00a35") << "%C2%A35";
    QTest::newRow("accent") << QString::fromUtf8("caf\u00e9") << "caf%C3%A9";
    QTest::newRow("emoji") << QString::fromUtf8("\U0001F600") << "%F0%9F%98%80";
    QTest::newRow("quotes and brackets") << "\"[]{}<>" << "%22%5B%5D%7B%7D%3C%3E";
}

void TestHttpClient::encodesUriComponents()
{
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    QCOMPARE(encodeUriComponent(value), encoded);
}

void TestHttpClient::encodesQueriesInOrder()
{
    QCOMPARE(encodeQuery({}), QString());
    // Pairs stay in the order given, and keys are escaped as well as values.
    QCOMPARE(encodeQuery({{"z", "1"}, {"a", "+44 7"}, {"e@mail", "a&b=c"}}),
             QStringLiteral("?z=1&a=%2B44%207&e%40mail=a%26b%3Dc"));
}

void TestHttpClient::sendsRequestAsGiven()
{
    m_seen.clear();
    HttpClient client(&m_manager);
    HttpRequest request;
    request.method = "POST";
    request.url = url("/echo" + encodeQuery({{"phone", "+44 20"}, {"email", "a@b"}}));
    request.headers = {{"Authorization", "Bearer t0k"}, {"Content-Type", "application/json"}};
    request.body = R"({"name":"caf\u00e9"})";
    request.timeout = 5s;
    const HttpResponse response = run(client.send(request));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, QByteArray("ok"));
    QVERIFY(response.transportError.isEmpty());
    QVERIFY(!response.timedOut);

    QCOMPARE(m_seen.size(), size_t(1));
    const Seen &seen = m_seen.front();
    // "Post" is the spelling of the server's enum key for the POST that was sent.
    QCOMPARE(seen.method, QByteArray("Post"));
    QCOMPARE(seen.pathAndQuery, QByteArray("/echo?phone=%2B44%2020&email=a%40b"));
    QCOMPARE(findHeader(seen.headers, "authorization"), QByteArray("Bearer t0k"));
    QCOMPARE(findHeader(seen.headers, "content-type"), QByteArray("application/json"));
    QCOMPARE(seen.body, request.body);

    // Each verb goes out as given.
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("PUT"), QByteArray("DELETE")}) {
        request.method = method;
        // Only PUT carries a body here.
        request.body = method == "PUT" ? QByteArray("{}") : QByteArray();
        QCOMPARE(run(client.send(request)).status, 200);
    }
    // The first POST plus the three verbs make four requests.
    QCOMPARE(m_seen.size(), size_t(4));
    QCOMPARE(m_seen[1].method, QByteArray("Get"));
    QCOMPARE(m_seen[2].method, QByteArray("Put"));
    QCOMPARE(m_seen[2].body, QByteArray("{}"));
    QCOMPARE(m_seen[3].method, QByteArray("Delete"));
}

void TestHttpClient::returnsStatusBodyAndHeaders_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("ok") << 200;
    QTest::newRow("created") << 201;
    QTest::newRow("unauthorised") << 401;
    QTest::newRow("not found") << 404;
    QTest::newRow("unprocessable") << 422;
    QTest::newRow("server error") << 500;
    QTest::newRow("unavailable") << 503;
}

void TestHttpClient::returnsStatusBodyAndHeaders()
{
    QFETCH(int, status);
    HttpClient client(&m_manager);
    const HttpResponse response =
        run(client.send({"GET", url(QStringLiteral("/status/%1").arg(status)), {}, {}, 5s}));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, QByteArray(R"({"message":"status )") + QByteArray::number(status) + "\"}");
    // Header lookup ignores case, and a missing header gives an empty array.
    QCOMPARE(response.header("x-trace"), QByteArray("abc"));
    QCOMPARE(response.header("CONTENT-TYPE"), QByteArray("application/json"));
    QCOMPARE(response.header("missing"), QByteArray());
    QVERIFY(response.transportError.isEmpty());
    QVERIFY(!response.timedOut);
}

void TestHttpClient::deadlineAbortsHangingReply()
{
    HttpClient client(&m_manager);
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResponse response = run(client.send({"GET", url("/hang"), {}, {}, 200ms}));
    // At least 150 ms shows the call waited for the deadline, and the 3 s limit shows the deadline
    // is what ended it.
    QVERIFY(elapsed.elapsed() >= 150);
    QVERIFY2(elapsed.elapsed() < 3000, "the deadline did not end the call");
    QCOMPARE(response.status, 0);
    QVERIFY(response.timedOut);
    // A deadline also fills transportError, with timedOut saying which kind of failure it was.
    QVERIFY(!response.transportError.isEmpty());
    QVERIFY(response.body.isEmpty());
    QVERIFY(!m_hanging.empty());
    m_hanging.clear();
}

void TestHttpClient::slowAnswerWithinDeadlineArrives()
{
    HttpClient client(&m_manager);
    const HttpResponse response = run(client.send({"GET", url("/slow"), {}, {}, 3s}));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, QByteArray("late"));
    QVERIFY(!response.timedOut);
}

void TestHttpClient::noDeadlineWaits()
{
    HttpClient client(&m_manager);
    // A 0 ms timeout means no deadline, so the 150 ms answer is waited for.
    const HttpResponse response = run(client.send({"GET", url("/slow"), {}, {}, 0ms}));
    QCOMPARE(response.status, 200);
    QVERIFY(!response.timedOut);
}

void TestHttpClient::redirectIsNotFollowed()
{
    m_redirectTargetHits = 0;
    HttpClient client(&m_manager);
    const HttpResponse response = run(client.send(
        {"GET", url("/redirect"), {{"Authorization", "Bearer secret"}}, {}, 5s}));
    // The 302 comes back as the answer, so the Authorization header is never carried on to the
    // target.
    QCOMPARE(response.status, 302);
    QCOMPARE(response.header("Location"), QByteArray("/redirect-target"));
    QVERIFY(response.transportError.isEmpty());
    // Give a follow-up request every chance to arrive before checking it did not.
    QTest::qWait(100);
    QCOMPARE(m_redirectTargetHits, 0);
}

void TestHttpClient::droppedConnectionGivesStatusZero()
{
    HttpClient client(&m_manager);
    // No answer came, so status is 0, and the failure is not a timeout.
    const HttpResponse response = run(client.send({"POST", url("/drop"), {}, "{}", 5s}));
    QCOMPARE(response.status, 0);
    QVERIFY(!response.timedOut);
    QVERIFY(!response.transportError.isEmpty());
}

// The server may have acted on a POST whose answer was lost (a gift card spent): it is never
// sent a second time behind the caller's back.
void TestHttpClient::droppedPostIsNotSentAgain()
{
    m_dropHits = 0;
    HttpClient client(&m_manager);
    const HttpResponse response = run(client.send({"POST", url("/drop"), {}, R"({"amount_minor":500})", 5s}));
    QCOMPARE(response.status, 0);
    QVERIFY(!response.timedOut);
    // The exact message tells the caller the connection closed without an answer.
    QCOMPARE(response.transportError, QStringLiteral("Connection closed"));
    QTest::qWait(50);
    // One hit means the POST was never sent again.
    QCOMPARE(m_dropHits, 1);
}

void TestHttpClient::largePostBodyArrivesWhole()
{
    m_seen.clear();
    HttpClient client(&m_manager);
    // A 300 KiB body with distinct bytes at each end, so a cut at either end would fail the
    // comparison.
    QByteArray body(300 * 1024, 'x');
    body.front() = '[';
    body.back() = ']';
    const HttpResponse response = run(client.send({"POST", url("/echo"), {}, body, 5s}));
    QCOMPARE(response.status, 200);
    QCOMPARE(m_seen.size(), size_t(1));
    QCOMPARE(m_seen.front().body, body);
}

void TestHttpClient::refusedConnectionGivesStatusZero()
{
    // A port that was just free and is closed again.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    // Closing the probe leaves nothing listening there, so connecting is refused.
    probe.close();

    HttpClient client(&m_manager);
    const HttpResponse response = run(client.send(
        {"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), {}, {}, 5s}));
    QCOMPARE(response.status, 0);
    QVERIFY(!response.timedOut);
    QVERIFY(!response.transportError.isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
