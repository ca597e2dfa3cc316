/*
 * Tests BackOfficeClient against a FakeBackOffice that init starts afresh for each test, with one
 * QNetworkAccessManager shared by every client. The checks cover how an address is built from the
 * base, a path and an ordered query, and that the bearer header goes out only with a non-empty
 * token. They also check that JSON posts are sent compact with extra headers, and that a token
 * reaches only the client's own server even through absolute URLs. A deadline that passes without
 * an answer must come back as status 0 with timedOut set. Each check reads what the fake recorded
 * through requests().
 */
#include "fakes/await_task.h"
#include "data/sync/back_office_client.h"
#include "fakes/fake_back_office.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

class TestBackOfficeClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void buildsAddressesUnderTheBase_data();
    void buildsAddressesUnderTheBase();
    void bearerOnlyWithAToken();
    void postsCompactJsonWithExtraHeaders();
    void tokenNeverGoesToAnotherServer();
    void transportFailureIsStatusZero();

private:
    // Replaced in init, so requests() on it only ever holds the current test's traffic.
    std::unique_ptr<FakeBackOffice> m_server;
    QNetworkAccessManager m_network;
};

void TestBackOfficeClient::init()
{
    // Assigning a new server destroys the previous test's one, along with its recorded requests.
    m_server = std::make_unique<FakeBackOffice>();
    QVERIFY(m_server->start());
}

void TestBackOfficeClient::buildsAddressesUnderTheBase_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<BackOfficeClient::Query>("query");
    QTest::addColumn<QString>("url");
    // The '@' in the query value is percent-encoded to %40.
    QTest::newRow("plain") << "https://bo.example.com" << "/till/products"
                           << BackOfficeClient::Query{{"office", "a@b.com"}}
                           << "https://bo.example.com/till/products?office=a%40b.com";
    // The base's trailing slash and the path's leading slash join into one "/", not "//".
    QTest::newRow("trailing slash on base") << "https://bo.example.com/" << "/till/floor"
                                            << BackOfficeClient::Query{}
                                            << "https://bo.example.com/till/floor";
    // Query pairs keep the order given rather than being sorted, and '+' and space become %2B and
    // %20, so "+44 7700" gives %2B44%207700.
    QTest::newRow("order kept") << "http://127.0.0.1:1" << "/api/loyalty/customer"
                                << BackOfficeClient::Query{{"office", "o"}, {"phone", "+44 7700"}}
                                << "http://127.0.0.1:1/api/loyalty/customer?office=o&phone=%2B44%207700";
}

void TestBackOfficeClient::buildsAddressesUnderTheBase()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(BackOfficeClient::Query, query);
    // url() only builds an address, so the token's value plays no part here.
    const BackOfficeClient client(&m_network, base, QStringLiteral("t"));
    // FullyEncoded makes the percent escapes part of the compared text.
    QTEST(client.url(path, query).toString(QUrl::FullyEncoded), "url");
}

void TestBackOfficeClient::bearerOnlyWithAToken()
{
    // A token issued by the fake itself is one it accepts, so the signed-in call gets 200.
    const QString token = m_server->issueToken(FakeBackOffice::demoEmail);
    const BackOfficeClient signedIn(&m_network, m_server->apiBase(), token);
    const HttpResponse ok = awaitTask(
        signedIn.get("/till/products", {{"office", FakeBackOffice::demoOffice}}, 5s));
    QCOMPARE(ok.status, 200);
    QCOMPARE(m_server->requests().last().header("Authorization"),
             std::optional<QByteArray>("Bearer " + token.toUtf8()));
    QCOMPARE(m_server->requests().last().target(),
             QByteArray("/till/products?office=office%40demo-venue.test"));

    // Both an absent token and an empty one count as no token: hasToken is false, no Authorization
    // header is sent, and the fake answers 401.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>("")}) {
        const BackOfficeClient anonymous(&m_network, m_server->apiBase(), none);
        QVERIFY(!anonymous.hasToken());
        const HttpResponse refused = awaitTask(
            anonymous.get("/till/products", {{"office", FakeBackOffice::demoOffice}}, 5s));
        QCOMPARE(refused.status, 401);
        QCOMPARE(m_server->requests().last().header("Authorization"), std::nullopt);
    }
}

void TestBackOfficeClient::postsCompactJsonWithExtraHeaders()
{
    const QString token = m_server->issueToken(FakeBackOffice::demoEmail);
    const BackOfficeClient client(&m_network, m_server->apiBase(), token);
    // total_minor is a whole number and quantity a real, so the body shows how each kind is
    // written.
    const Json body = {{"id", "order-1"}, {"office", toStdString(FakeBackOffice::demoOffice)},
                       {"total_minor", 250}, {"quantity", 2.0}};
    const HttpResponse response = awaitTask(
        client.postJson("/till/orders", body, 5s, {{"Idempotency-Key", "order-1"}}));
    QCOMPARE(response.status, 201);
    const FakeBackOffice::Request seen = m_server->requests().last();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.header("Content-Type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(seen.header("Idempotency-Key"), std::optional<QByteArray>("order-1"));
    // Compact means no whitespace at all, and 2.0 keeps its decimal point rather than being
    // written as 2.
    QCOMPARE(seen.body,
             QByteArray(R"({"id":"order-1","office":"office@demo-venue.test","total_minor":250,"quantity":2.0})"));
}

void TestBackOfficeClient::tokenNeverGoesToAnotherServer()
{
    // A second fake on its own port plays the part of a foreign server.
    FakeBackOffice other;
    QVERIFY(other.start());
    const BackOfficeClient client(&m_network, m_server->apiBase(), QStringLiteral("secret"));

    QVERIFY(client.isOwnServer(QUrl(m_server->apiBase() + "/static/logo.png")));
    QVERIFY(!client.isOwnServer(QUrl(other.apiBase() + "/static/logo.png")));
    QVERIFY(!client.isOwnServer(QUrl("https://127.0.0.1:" + QString::number(m_server->port()))));
    QVERIFY(!client.isOwnServer(QUrl("http://localhost:" + QString::number(m_server->port()))));

    // The foreign server still answers with the logo, but the token is left off the request.
    const HttpResponse logo =
        awaitTask(client.getAbsolute(QUrl(other.apiBase() + "/static/logo.png"), 5s));
    QCOMPARE(logo.status, 200);
    QVERIFY(logo.body.startsWith("\x89PNG"));
    QCOMPARE(other.requests().last().header("Authorization"), std::nullopt);

    // The same path on the own server does carry the bearer token.
    awaitTask(client.getAbsolute(QUrl(m_server->apiBase() + "/static/logo.png"), 5s));
    QCOMPARE(m_server->requests().last().header("Authorization"),
             std::optional<QByteArray>("Bearer secret"));
}

void TestBackOfficeClient::transportFailureIsStatusZero()
{
    // A hanging reply never answers, so only the 150 ms deadline can end the call.
    m_server->script("GET", "/till/floor", FakeBackOffice::Reply::hanging());
    const BackOfficeClient client(&m_network, m_server->apiBase(), QStringLiteral("t"));
    const HttpResponse response = awaitTask(client.get("/till/floor", {}, 150ms));
    // No HTTP status ever arrived, so status is 0; timedOut tells a passed deadline apart from
    // other transport failures.
    QCOMPARE(response.status, 0);
    QVERIFY(response.timedOut);
}

QTEST_GUILESS_MAIN(TestBackOfficeClient)
#include "tst_back_office_client.moc"
