/*
 * Drives BrandingRepository against a FakeBackOffice HTTP server, checking the request it sends,
 * how it reads the answer, when it also fetches the logo, and what it returns and caches when
 * something fails. init starts a new server and issues a token before every slot. repository()
 * builds a fresh repository from that server's base, the demo office and the token, so no state
 * carries between slots. Each load() is a coroutine task run to its end by awaitTask, and cached()
 * holds the last answer that read cleanly. Replies are scripted per method and path, and the fake
 * records each request for later checks.
 */
#include "fakes/await_task.h"
#include "data/venue/branding_repository.h"
#include "fakes/fake_back_office.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;
Q_DECLARE_METATYPE(FakeBackOffice::Reply)
Q_DECLARE_METATYPE(Json)

class TestBrandingRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    // One network manager shared by every repository built in a slot; it lives as long as the test
    // object.
    QNetworkAccessManager m_network;
    // Issued in init; bearer() rebuilds from it the header value the repository must send.
    QString m_token;

    // Slots that test failures pass 300 ms so that a hanging reply ends the load quickly instead
    // of after the default timeout.
    std::unique_ptr<BrandingRepository> repository(std::chrono::milliseconds timeout = BrandingRepository::defaultTimeout)
    {
        return std::make_unique<BrandingRepository>(&m_network, m_server->apiBase(), FakeBackOffice::demoOffice,
                                                    m_token, timeout);
    }

    void answerBranding(const Json &branding)
    {
        // Scripts a 200 JSON reply for the branding path, which later loads in the slot receive.
        m_server->script("GET", QStringLiteral("/api/branding/public"), Reply::json(200, branding));
    }

    QByteArray bearer() const { return "Bearer " + m_token.toUtf8(); }

private slots:
    void init()
    {
        // Runs before each slot, so every slot sees a new server with its default demo branding
        // and a fresh token.
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
    }

    void loadsTheVenueWithItsLogo()
    {
        auto repo = repository();
        QVERIFY(!repo->cached());
        // Nothing is cached before the first load; one load fetches the branding, then the logo,
        // and stores both in the cache.
        const Branding b = awaitTask(repo->load());

        QCOMPARE(b.venueName, QStringLiteral("The Demo Arms"));
        QCOMPARE(b.addressLines(), QStringList({"1 Market Street", "Bristol BS1 1AA"}));
        QCOMPARE(b.paperWidthMm, 80);
        QVERIFY(b.showLogo && b.showVatBreakdown && b.showBarcode && b.showQr && b.showServedBy && b.showPoweredBy);
        QCOMPARE(b.logoBytes, std::optional<QByteArray>(m_server->logoPng()));
        QVERIFY(repo->cached());
        QCOMPARE(repo->cached()->logoBytes, b.logoBytes);
        QCOMPARE(repo->cached()->venueName, b.venueName);

        const auto asked = m_server->requests("GET", QStringLiteral("/api/branding/public"));
        QCOMPARE(asked.size(), 1);
        // The office travels as a query parameter with its at sign percent-encoded, and the bearer
        // token goes both with the branding request and with the logo request to the same server.
        QCOMPARE(asked[0].target(), QByteArray("/api/branding/public?office=office%40demo-venue.test"));
        QCOMPARE(asked[0].header("Authorization"), std::optional<QByteArray>(bearer()));
        const auto logo = m_server->requests("GET", QStringLiteral("/static/logo.png"));
        QCOMPARE(logo.size(), 1);
        QCOMPARE(logo[0].header("Authorization"), std::optional<QByteArray>(bearer()));
    }

    void readsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("showQr");
        QTest::addColumn<bool>("showLogo");
        // Raw bodies follow the fromJson rules: only 58 survives as a paper width, and only the
        // string "1", the number 1 or true turns a flag on.
        QTest::newRow("empty object") << QByteArray("{}") << 80 << false << false;
        QTest::newRow("58") << QByteArray("{\"paper_width_mm\":58}") << 58 << false << false;
        QTest::newRow("58.7") << QByteArray("{\"paper_width_mm\":58.7}") << 58 << false << false;
        QTest::newRow("57") << QByteArray("{\"paper_width_mm\":57}") << 80 << false << false;
        QTest::newRow("qr as text 1") << QByteArray("{\"show_qr\":\"1\",\"show_logo\":true}") << 80 << true << true;
        QTest::newRow("qr as text true") << QByteArray("{\"show_qr\":\"true\",\"show_logo\":\"yes\"}") << 80 << false << false;
        QTest::newRow("qr as 1") << QByteArray("{\"show_qr\":1,\"show_logo\":0}") << 80 << true << false;
    }
    void readsTheAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, paper);
        QFETCH(bool, showQr);
        QFETCH(bool, showLogo);
        m_server->script("GET", QStringLiteral("/api/branding/public"), Reply::raw(200, body));
        auto repo = repository();
        const Branding b = awaitTask(repo->load());
        QCOMPARE(b.paperWidthMm, paper);
        QCOMPARE(b.showQr, showQr);
        QCOMPARE(b.showLogo, showLogo);
        // Flags absent from an answer are off, though the built-in default has them on.
        QVERIFY(!b.showVatBreakdown && !b.showBarcode && !b.showServedBy && !b.showPoweredBy);
        QCOMPARE(b.venueName, QString());
        QCOMPARE(b.footerMessage, QStringLiteral("Thank you for your custom"));
        QVERIFY(!b.logoBytes);
        QVERIFY(repo->cached());
        QCOMPARE(repo->cached()->paperWidthMm, paper);
        // These bodies carry no logo_url, so no logo request is made even when show_logo is on.
        QCOMPARE(m_server->count("GET", QStringLiteral("/static/logo.png")), 0);
    }

    void failuresGiveTheDefaultBeforeAGoodLoad_data()
    {
        QTest::addColumn<Reply>("reply");
        // Each row is one way the branding request can fail: a status other than 200 (even 201), a
        // body of the wrong shape or type, a non-JSON body, a dropped connection, or a reply that
        // never comes within the 300 ms timeout.
        QTest::newRow("unavailable") << Reply::json(503, Json{{"error", "down"}});
        QTest::newRow("created is not 200") << Reply::json(201, Json::object());
        QTest::newRow("paper width as text") << Reply::raw(200, "{\"venue_name\":\"New\",\"paper_width_mm\":\"58\"}");
        QTest::newRow("name as number") << Reply::raw(200, "{\"venue_name\":5}");
        QTest::newRow("an array") << Reply::json(200, Json::array());
        QTest::newRow("not JSON") << Reply::raw(200, "<html>", "text/html");
        QTest::newRow("dropped") << Reply::dropped();
        QTest::newRow("hanging") << Reply::hanging();
    }
    void failuresGiveTheDefaultBeforeAGoodLoad()
    {
        QFETCH(Reply, reply);
        m_server->script("GET", QStringLiteral("/api/branding/public"), reply);
        auto repo = repository(300ms);
        const Branding b = awaitTask(repo->load());
        // With nothing cached, load() returns Branding::defaults() instead of throwing, and the
        // failure leaves the cache empty.
        const Branding d = Branding::defaults();
        QCOMPARE(b.venueName, d.venueName);
        QCOMPARE(b.footerMessage, d.footerMessage);
        QCOMPARE(b.paperWidthMm, 80);
        QVERIFY(b.showLogo && b.showVatBreakdown && b.showBarcode && !b.showQr && b.showServedBy && b.showPoweredBy);
        QVERIFY(!b.logoBytes && !b.logoUrl);
        QVERIFY(!repo->cached());
    }

    // Reuses the failure rows of the previous slot.
    void failuresKeepTheLastGoodCopy_data() { failuresGiveTheDefaultBeforeAGoodLoad_data(); }
    void failuresKeepTheLastGoodCopy()
    {
        QFETCH(Reply, reply);
        auto repo = repository(300ms);
        // The first load gets the server's default answer, so a copy with logo bytes is cached
        // before any failure is scripted.
        const Branding good = awaitTask(repo->load());
        QVERIFY(good.logoBytes);

        m_server->script("GET", QStringLiteral("/api/branding/public"), reply);
        // Loading twice checks that a failure neither clears nor alters the cached copy; each
        // failed load returns that copy, logo bytes included.
        for (int i = 0; i < 2; ++i) {
            const Branding b = awaitTask(repo->load());
            QCOMPARE(b.venueName, QStringLiteral("The Demo Arms"));
            QCOMPARE(b.qrUrl, good.qrUrl);
            QCOMPARE(b.logoBytes, good.logoBytes);
            QCOMPARE(repo->cached()->venueName, QStringLiteral("The Demo Arms"));
            QCOMPARE(repo->cached()->logoBytes, good.logoBytes);
        }
    }

    void aNewGoodLoadReplacesTheCopy()
    {
        auto repo = repository();
        awaitTask(repo->load());
        // A local copy of the fake's current answer is edited and then scripted back as the next
        // reply.
        Json changed = m_server->branding();
        changed["venue_name"] = "The New Arms";
        changed["paper_width_mm"] = 58;
        changed["show_logo"] = 0;
        answerBranding(changed);
        const Branding b = awaitTask(repo->load());
        QCOMPARE(b.venueName, QStringLiteral("The New Arms"));
        QCOMPARE(b.paperWidthMm, 58);
        // With show_logo set to 0 in the new answer, the old copy's bytes are not carried forward.
        QVERIFY(!b.logoBytes); // logo off: neither fetched nor kept from the old copy
        QCOMPARE(repo->cached()->venueName, QStringLiteral("The New Arms"));
        QVERIFY(!repo->cached()->logoBytes);
    }

    // Two loads overlap and the first one's answer arrives last: the newer branding stays.
    void theNewerRequestsAnswerIsKept()
    {
        // The first request is scripted once to answer 400 ms late with an older name. Every later
        // request gets the fake's branding, whose name is changed through the reference that
        // branding() returns.
        auto repo = repository();
        Reply older = Reply::json(200, Json{{"venue_name", "Older Name"}, {"show_logo", 0}});
        older.delay = 400ms;
        m_server->scriptOnce("GET", QStringLiteral("/api/branding/public"), older);
        m_server->branding()["venue_name"] = "Newer Name";

        QCoro::Task<Branding> first = repo->load();
        // QTRY_COMPARE spins the event loop until the first request has reached the server, so the
        // second load starts after it yet answers first.
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/api/branding/public")), 1);
        QCOMPARE(awaitTask(repo->load()).venueName, QStringLiteral("Newer Name"));
        // The first task finishes last and still yields the newer name, so the late answer to an
        // older request is not applied and the cache keeps the newer copy.
        QCOMPARE(awaitTask(std::move(first)).venueName, QStringLiteral("Newer Name"));
        QCOMPARE(repo->cached()->venueName, QStringLiteral("Newer Name"));
    }

    void logoAddresses_data()
    {
        QTest::addColumn<QString>("logoUrl");
        QTest::addColumn<QByteArray>("path"); // as it reaches the own server
        // A logo address resolves against the API base: rooted and bare paths go to the own
        // server, an absolute address on it is kept, the scheme compares without regard to case,
        // and a relative name that merely begins with http stays a path.
        QTest::newRow("rooted path") << QStringLiteral("/static/logo.png") << QByteArray("/static/logo.png");
        QTest::newRow("bare path") << QStringLiteral("static/logo.png") << QByteArray("/static/logo.png");
        QTest::newRow("own server, absolute") << QStringLiteral("{base}/static/brand.png") << QByteArray("/static/brand.png");
        QTest::newRow("own server, upper-case scheme") << QStringLiteral("HTTP://127.0.0.1:{port}/static/up.png")
                                                       << QByteArray("/static/up.png");
        QTest::newRow("path starting with http") << QStringLiteral("httplogo.png") << QByteArray("/httplogo.png");
    }
    void logoAddresses()
    {
        QFETCH(QString, logoUrl);
        QFETCH(QByteArray, path);
        Json branding = m_server->branding();
        // The placeholders are filled in here because the base and port are only known once the
        // server is running.
        logoUrl.replace(QStringLiteral("{base}"), m_server->apiBase());
        logoUrl.replace(QStringLiteral("{port}"), QString::number(m_server->port()));
        branding["logo_url"] = toStdString(logoUrl);
        answerBranding(branding);
        // Every "/static/" path answers with the logo; anything else is the fake's 404.
        const Branding b = awaitTask(repository()->load());

        const auto asked = m_server->requests("GET", QString::fromUtf8(path));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].header("Authorization"), std::optional<QByteArray>(bearer()));
        // A path outside /static/ gets a 404, and the load still succeeds, only without logo
        // bytes.
        QCOMPARE(b.logoBytes.has_value(), path.startsWith("/static/"));
        if (b.logoBytes)
            QCOMPARE(*b.logoBytes, m_server->logoPng());
    }

    void theTokenStaysWithTheOwnServer()
    {
        // A second server with its own base receives the logo request without any Authorization
        // header, and the own server sees no request for that file, so the token goes only to the
        // base it was issued for.
        FakeBackOffice other;
        QVERIFY(other.start());
        Json branding = m_server->branding();
        branding["logo_url"] = toStdString(other.apiBase() + QStringLiteral("/static/cdn-logo.png"));
        answerBranding(branding);

        const Branding b = awaitTask(repository()->load());
        QCOMPARE(b.logoBytes, std::optional<QByteArray>(other.logoPng()));
        const auto asked = other.requests("GET", QStringLiteral("/static/cdn-logo.png"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].header("Authorization"), std::nullopt);
        QCOMPARE(m_server->count("GET", QStringLiteral("/static/cdn-logo.png")), 0);
    }

    void noLogoIsFetched_data()
    {
        QTest::addColumn<Json>("logoUrl");
        QTest::addColumn<int>("showLogo");
        // Fetching the logo is skipped when show_logo is 0, when logo_url is null or when it is
        // empty; the branding is still returned and cached after a single request.
        QTest::newRow("logo off") << Json("/static/logo.png") << 0;
        QTest::newRow("no address") << Json(nullptr) << 1;
        QTest::newRow("empty address") << Json("") << 1;
    }
    void noLogoIsFetched()
    {
        QFETCH(Json, logoUrl);
        QFETCH(int, showLogo);
        Json branding = m_server->branding();
        branding["logo_url"] = logoUrl;
        branding["show_logo"] = showLogo;
        answerBranding(branding);
        auto repo = repository();
        const Branding b = awaitTask(repo->load());
        QVERIFY(!b.logoBytes);
        QCOMPARE(b.venueName, QStringLiteral("The Demo Arms"));
        QVERIFY(repo->cached());
        // Only the branding itself was asked for.
        QCOMPARE(m_server->requests().size(), 1);
    }

    void aFailedLogoKeepsTheNewBranding_data()
    {
        QTest::addColumn<Reply>("logo");
        // Each row is one way the logo request can fail after the branding itself has been read
        // successfully.
        QTest::newRow("not found") << Reply::json(404, Json{{"error", "Not found"}});
        QTest::newRow("server error") << Reply::raw(500, "oops", "text/plain");
        QTest::newRow("redirect") << Reply::raw(302, QByteArray(), QByteArray());
        QTest::newRow("dropped") << Reply::dropped();
        QTest::newRow("hanging") << Reply::hanging();
    }
    void aFailedLogoKeepsTheNewBranding()
    {
        QFETCH(Reply, logo);
        // The first load caches a copy with logo bytes, so the checks below show that a failed
        // logo is not filled in from that copy.
        auto repo = repository(300ms);
        const Branding first = awaitTask(repo->load());
        QVERIFY(first.logoBytes);

        Json branding = m_server->branding();
        branding["venue_name"] = "The Relogo Arms";
        answerBranding(branding);
        m_server->script("GET", QStringLiteral("/static/logo.png"), logo);
        // A failed logo fetch, whether an error status, a 302, a dropped connection or a hang past
        // 300 ms, does not fail the load: the new branding is returned and cached without logo
        // bytes.
        const Branding b = awaitTask(repo->load());
        QCOMPARE(b.venueName, QStringLiteral("The Relogo Arms"));
        QVERIFY(!b.logoBytes);
        QCOMPARE(repo->cached()->venueName, QStringLiteral("The Relogo Arms"));
        QVERIFY(!repo->cached()->logoBytes);
    }
};

QTEST_GUILESS_MAIN(TestBrandingRepository)
#include "tst_branding_repository.moc"
