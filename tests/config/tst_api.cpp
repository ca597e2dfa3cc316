/*
 * Checks the server settings layer. ServerEnvironment builds the API base and WebSocket address
 * from a scheme, host and port, and decides which combinations are allowed. Api exposes the
 * built-in environment, and serverAddress joins a base with an address the server sent. Each
 * data-driven slot pairs with a _data table, and every row runs as its own case.
 */
#include "config/api.h"
#include "config/server_address.h"
#include "config/server_environment.h"

#include <QTest>
#include <QUrl>

class TestApi : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void allowedEnvironments_data();
    void allowedEnvironments();
    void builtInEnvironment();
    void serverAddresses_data();
    void serverAddresses();
};

// Port 0 means the scheme's default, so no port is written. The WebSocket address swaps https for
// wss and http for ws, keeps any explicit port and appends "/ws".
void TestApi::addresses_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("apiBase");
    QTest::addColumn<QString>("wsUrl");
    QTest::newRow("https default port") << "https" << "office.example.com" << 0
                                        << "https://office.example.com"
                                        << "wss://office.example.com/ws";
    QTest::newRow("https own port") << "https" << "office.example.com" << 8443
                                    << "https://office.example.com:8443"
                                    << "wss://office.example.com:8443/ws";
    QTest::newRow("loopback http") << "http" << "127.0.0.1" << 8765 << "http://127.0.0.1:8765"
                                   << "ws://127.0.0.1:8765/ws";
    QTest::newRow("ipv6 loopback") << "http" << "::1" << 8765 << "http://[::1]:8765"
                                   << "ws://[::1]:8765/ws";
}

void TestApi::addresses()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    const ServerEnvironment env(QStringLiteral("Live"), scheme, host, port);
    QTEST(env.apiBase(), "apiBase");
    QTEST(env.wsUrl(), "wsUrl");
}

// https is allowed for any well-formed host. Plain http is allowed only for loopback: localhost,
// ::1, or any four-octet address starting 127.
void TestApi::allowedEnvironments_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https anywhere") << "https" << "office.example.com" << 443 << true;
    QTest::newRow("http loopback v4") << "http" << "127.0.0.1" << 8765 << true;
    QTest::newRow("http loopback /8") << "http" << "127.1.2.3" << 80 << true;
    QTest::newRow("http localhost") << "http" << "localhost" << 80 << true;
    QTest::newRow("http loopback v6") << "http" << "::1" << 80 << true;
    QTest::newRow("http remote") << "http" << "office.example.com" << 80 << false;
    QTest::newRow("http lan") << "http" << "192.168.1.10" << 80 << false;
    // A name that merely begins with a loopback address is a remote host. An octet over 255, or
    // only three octets, is not an address at all. All three fall under the http rule and are
    // refused.
    QTest::newRow("http lookalike") << "http" << "127.0.0.1.example.com" << 80 << false;
    QTest::newRow("http bad octet") << "http" << "127.0.0.256" << 80 << false;
    QTest::newRow("http short") << "http" << "127.0.0" << 80 << false;
    // Only http and https are accepted; even ws to loopback is refused.
    QTest::newRow("ftp") << "ftp" << "127.0.0.1" << 21 << false;
    QTest::newRow("ws scheme") << "ws" << "127.0.0.1" << 80 << false;
    QTest::newRow("empty host") << "https" << "" << 443 << false;
    // The host must be bare: a path, user credentials or a port above 65535 are refused, even over
    // https.
    QTest::newRow("host with path") << "https" << "a.com/evil" << 443 << false;
    QTest::newRow("host with credentials") << "https" << "user@a.com" << 443 << false;
    QTest::newRow("port too big") << "https" << "a.com" << 70000 << false;
}

void TestApi::allowedEnvironments()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, allowed);
    // isAllowed takes std::string, so the QString columns are converted first.
    const std::string s = scheme.toStdString();
    const std::string h = host.toStdString();
    QCOMPARE(ServerEnvironment::isAllowed(s, h, port), allowed);
}

// The compiled-in environment is the Live one, and its resolved addresses equal the plain ones.
// The base has no trailing slash, so paths join with exactly one. The WebSocket address shares the
// base's host and port, and its scheme follows the environment's.
void TestApi::builtInEnvironment()
{
    QCOMPARE(Api::environment().label(), QStringLiteral("Live"));
    QCOMPARE(Api::resolvedBase(), Api::base());
    QCOMPARE(Api::resolvedWs(), Api::ws());
    QVERIFY(!Api::base().endsWith(QLatin1Char('/')));
    QVERIFY(Api::resolvedWs().endsWith(QLatin1String("/ws")));
    const bool secure = Api::environment().scheme() == QLatin1String("https");
    QVERIFY(Api::resolvedWs().startsWith(secure ? QLatin1String("wss://") : QLatin1String("ws://")));
    QVERIFY(QUrl(Api::base()).isValid());
    QCOMPARE(QUrl(Api::resolvedWs()).host(), QUrl(Api::base()).host());
    QCOMPARE(QUrl(Api::resolvedWs()).port(), QUrl(Api::base()).port());
}

// A path joins the base with one "/", whichever side had it; an address with a scheme stays.
void TestApi::serverAddresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("joined");
    const QString host = QStringLiteral("http://127.0.0.1:8765");
    QTest::newRow("path without its slash") << host << "img/tea.png" << "http://127.0.0.1:8765/img/tea.png";
    QTest::newRow("path with its slash") << host << "/img/tea.png" << "http://127.0.0.1:8765/img/tea.png";
    QTest::newRow("base ends with a slash") << host + "/" << "img/tea.png" << "http://127.0.0.1:8765/img/tea.png";
    QTest::newRow("both have one") << host + "/" << "/img/tea.png" << "http://127.0.0.1:8765/img/tea.png";
    QTest::newRow("base with a path") << host + "/api" << "img/tea.png" << "http://127.0.0.1:8765/api/img/tea.png";
    QTest::newRow("blanks around") << host << "  img/tea.png " << "http://127.0.0.1:8765/img/tea.png";
    // An address with any scheme, file included, passes through unchanged instead of being joined
    // to the base.
    QTest::newRow("https address") << host << "https://cdn.test/tea.png" << "https://cdn.test/tea.png";
    QTest::newRow("another scheme") << host << "file:///etc/passwd" << "file:///etc/passwd";
    // Beginning with the letters "http" does not make a scheme: this address is still a path and
    // is joined to the base.
    QTest::newRow("a path named like a scheme") << host << "httpdocs/tea.png"
                                                << "http://127.0.0.1:8765/httpdocs/tea.png";
    // Blanks are trimmed first, so an address of only blanks gives an empty string rather than the
    // bare base.
    QTest::newRow("blank") << host << "  " << "";
}

void TestApi::serverAddresses()
{
    QFETCH(QString, base);
    QFETCH(QString, address);
    QTEST(serverAddress(base, address), "joined");
}

QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
