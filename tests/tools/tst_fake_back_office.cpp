/*
 * Checks the fake back-office server through a real HTTP client and web socket: it records
 * requests raw, serves standing and one-shot scripted replies as well as delays, hangs and drops,
 * guards office routes with a bearer token and the caller's own office, answers demo routes in
 * wire format, takes idempotent outbox posts and stored-value calls, and accepts and pushes over a
 * web socket. init starts a fresh server and issues a token for the demo email before each test,
 * and get and post send through HttpClient, waiting for each reply on the test thread.
 */
#include "fakes/await_task.h"
#include "data/sync/http_client.h"
#include "fakes/fake_back_office.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

// Each private slot is one test; Qt Test calls init before each, so every test gets its own
// server, request log and token.
class TestFakeBackOffice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordsRequestsRaw();
    void scriptsReplies();
    void scriptedDelayHangAndDrop();
    void officeCallsNeedBearerAndOwnOffice_data();
    void officeCallsNeedBearerAndOwnOffice();
    void demoRoutesAnswerInWireFormat_data();
    void demoRoutesAnswerInWireFormat();
    void outboxPostsAreIdempotentAndBecomeReceipts();
    void storedValueCalls();
    void webSocketChecksPathAndBearer();
    void webSocketDeliversPushedEvents();

private:
    HttpResponse get(const QString &target, bool withToken = true);
    HttpResponse post(const QString &path, const Json &body, FakeBackOffice::Headers extra = {});

    // Recreated in init, so scripts, posted orders and socket attempts from one test are gone in
    // the next.
    std::unique_ptr<FakeBackOffice> m_server;
    QNetworkAccessManager m_network;
    // Bearer token issued by the current server for the demo email; get and post attach it.
    QString m_token;
};

void TestFakeBackOffice::init()
{
    m_server = std::make_unique<FakeBackOffice>();
    QVERIFY(m_server->start());
    m_token = m_server->issueToken(FakeBackOffice::demoEmail);
}

// Sends a GET to the API base plus target, which may carry its own query; withToken false leaves
// out the Authorization header, as the 401 rows need. Each request times out after 5 seconds.
HttpResponse TestFakeBackOffice::get(const QString &target, bool withToken)
{
    HttpRequest request{"GET", QUrl(m_server->apiBase() + target), {}, {}, 5s};
    if (withToken)
        request.headers.append({"Authorization", "Bearer " + m_token.toUtf8()});
    return awaitTask(HttpClient(&m_network).send(request));
}

HttpResponse TestFakeBackOffice::post(const QString &path, const Json &body,
                                      FakeBackOffice::Headers extra)
{
    // Every POST carries the bearer and a JSON content type; the body is the compact JSON dump,
    // which recordsRequestsRaw compares byte for byte.
    HttpRequest request{"POST", QUrl(m_server->apiBase() + path),
                        {{"Authorization", "Bearer " + m_token.toUtf8()},
                         {"Content-Type", "application/json"}},
                        dumpCompact(body).toUtf8(), 5s};
    // Extra headers go after the defaults, so a test adds an Idempotency-Key or a custom header
    // without dropping the bearer.
    request.headers.append(extra);
    return awaitTask(HttpClient(&m_network).send(request));
}

void TestFakeBackOffice::recordsRequestsRaw()
{
    const QString office = encodeUriComponent(FakeBackOffice::demoOffice);
    get("/api/loyalty/customer?office=" + office + "&phone=%2B44%207700");
    post("/api/vouchers/redeem", {{"office", toStdString(FakeBackOffice::demoOffice)}, {"code", "TENPC"}},
         {{"X-Extra", "1"}});

    const QList<FakeBackOffice::Request> seen = m_server->requests();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].method, QByteArray("GET"));
    QCOMPARE(seen[0].path, QByteArray("/api/loyalty/customer"));
    // query holds the bytes after the question mark still percent-encoded; path excludes them.
    QCOMPARE(seen[0].query, QByteArray("office=office%40demo-venue.test&phone=%2B44%207700"));
    // queryValue decodes, turning %2B into + and %20 into a space; an absent key gives nullopt,
    // not an empty string.
    QCOMPARE(seen[0].queryValue("phone"), std::optional<QString>("+44 7700"));
    QCOMPARE(seen[0].queryValue("missing"), std::nullopt);
    QCOMPARE(seen[1].method, QByteArray("POST"));
    // Header lookup ignores case: X-Extra was sent and x-extra is asked for.
    QCOMPARE(seen[1].header("x-extra"), std::optional<QByteArray>("1"));
    QCOMPARE(seen[1].body, QByteArray(R"({"office":"office@demo-venue.test","code":"TENPC"})"));
    QVERIFY(seen[1].json()["code"] == Json("TENPC"));
    QCOMPARE(m_server->count("POST", "/api/vouchers/redeem"), 1);
    m_server->clearRequests();
    QVERIFY(m_server->requests().isEmpty());
}

void TestFakeBackOffice::scriptsReplies()
{
    // A standing and a one-shot script on the same route: the one-shot answers the first call, the
    // standing one every later call.
    m_server->script("GET", "/till/floor", Reply::raw(500, "not json", "text/plain"));
    m_server->scriptOnce("GET", "/till/floor", Reply::json(200, Json::array()));

    const HttpResponse first = get("/till/floor");
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body, QByteArray("[]"));
    const HttpResponse second = get("/till/floor");
    QCOMPARE(second.status, 500);
    QCOMPARE(second.body, QByteArray("not json"));
    QCOMPARE(second.header("Content-Type"), QByteArray("text/plain"));

    // A handler sees the request; any method matches an empty one.
    m_server->scriptHandler("", "/till/floor", [](const FakeBackOffice::Request &request) {
        // Status 418 with the method as body shows the handler got the request it answers.
        return Reply::raw(418, request.method);
    });
    QCOMPARE(get("/till/floor").body, QByteArray("GET"));

    // With scripts cleared the demo routes answer again: the floor with an office gives 200, an
    // unknown path 404.
    m_server->clearScripts();
    QCOMPARE(get("/till/floor?office=" + encodeUriComponent(FakeBackOffice::demoOffice)).status, 200);
    QCOMPARE(get("/no/such/route?office=" + encodeUriComponent(FakeBackOffice::demoOffice)).status, 404);
}

void TestFakeBackOffice::scriptedDelayHangAndDrop()
{
    const QString floor = "/till/floor?office=" + encodeUriComponent(FakeBackOffice::demoOffice);
    // demoAfter serves the route's demo reply after the delay; the check allows 20 ms under 200
    // for timer slack.
    m_server->scriptOnce("GET", "/till/floor", Reply::demoAfter(200ms));
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResponse delayed = get(floor);
    QVERIFY(elapsed.elapsed() >= 180);
    QCOMPARE(delayed.status, 200);
    QVERIFY(parseJson(delayed.body)->is_array());

    // A hanging reply never answers, so the request's own 200 ms timeout ends the call with
    // timedOut set.
    m_server->scriptOnce("GET", "/till/floor", Reply::hanging());
    HttpRequest request{"GET", QUrl(m_server->apiBase() + floor),
                        {{"Authorization", "Bearer " + m_token.toUtf8()}}, {}, 200ms};
    const HttpResponse hung = awaitTask(HttpClient(&m_network).send(request));
    QVERIFY(hung.timedOut);

    // Standing, not one-shot: Qt's HTTP stack resends once when a connection closes unanswered.
    m_server->script("GET", "/till/floor", Reply::dropped());
    // A dropped connection shows as status 0 with a transport error and no timeout.
    const HttpResponse dropped = get(floor);
    QCOMPARE(dropped.status, 0);
    QVERIFY(!dropped.timedOut);
    QVERIFY(!dropped.transportError.isEmpty());
    // Counts every floor GET since init: the delayed, hung and dropped calls make three, and the
    // resend may add more.
    QVERIFY(m_server->count("GET", "/till/floor") >= 3);
    m_server->clearScripts();
}

// Products calls need a bearer (401 without), the token's own office (403 for another) and an
// office at all (400); void reasons need only the bearer, and the logo nothing.
void TestFakeBackOffice::officeCallsNeedBearerAndOwnOffice_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");
    const QString office = encodeUriComponent(FakeBackOffice::demoOffice);
    QTest::newRow("no bearer") << "/till/products?office=" + office << false << 401;
    QTest::newRow("other office") << "/till/products?office=other%40x.test" << true << 403;
    QTest::newRow("no office") << "/till/products" << true << 400;
    // An unencoded @ in the query is still read as the demo office.
    QTest::newRow("unencoded office still decodes") << "/till/products?office=office@demo-venue.test"
                                                    << true << 200;
    QTest::newRow("void reasons need a bearer") << "/till/void-reasons" << false << 401;
    QTest::newRow("void reasons name no office") << "/till/void-reasons" << true << 200;
    QTest::newRow("logo needs nothing") << "/static/logo.png" << false << 200;
}

void TestFakeBackOffice::officeCallsNeedBearerAndOwnOffice()
{
    QFETCH(QString, target);
    QFETCH(bool, withToken);
    // QTEST compares the status with the row's status column.
    QTEST(get(target, withToken).status, "status");
}

void TestFakeBackOffice::demoRoutesAnswerInWireFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extraQuery");
    QTest::addColumn<QString>("checkKey"); // a key of the first element (array) or the object
    // Each row's key is one field the route's JSON must carry; extraQuery adds the lookup
    // parameters some routes need after the office.
    QTest::newRow("products") << "/till/products" << "" << "pluid";
    QTest::newRow("deals") << "/till/deals" << "" << "plu_ids";
    QTest::newRow("promotions") << "/api/promotions/public" << "" << "kind";
    QTest::newRow("tender settings") << "/api/tender-settings/public" << "" << "cash_presets";
    QTest::newRow("branding") << "/api/branding/public" << "" << "paper_width_mm";
    QTest::newRow("floor") << "/till/floor" << "" << "tables";
    QTest::newRow("customers") << "/till/customers" << "" << "discount_type";
    QTest::newRow("customer search") << "/till/customers" << "&q=bea" << "discount_value";
    QTest::newRow("receipts") << "/till/receipts" << "" << "total_minor";
    QTest::newRow("gift card") << "/api/gift-cards/lookup" << "&code=GIFT-2500" << "balance_minor";
    QTest::newRow("deposit") << "/api/deposits/lookup" << "&reference=DEP-1001" << "redeemed_minor";
    QTest::newRow("voucher") << "/api/vouchers/validate" << "&code=WELCOME5&subtotal_minor=2000"
                             << "discount_minor";
    QTest::newRow("loyalty") << "/api/loyalty/customer" << "&phone=07700900001" << "settings";
}

void TestFakeBackOffice::demoRoutesAnswerInWireFormat()
{
    QFETCH(QString, path);
    QFETCH(QString, extraQuery);
    QFETCH(QString, checkKey);
    const HttpResponse response =
        get(path + "?office=" + encodeUriComponent(FakeBackOffice::demoOffice) + extraQuery);
    QCOMPARE(response.status, 200);
    const std::optional<Json> body = parseJson(response.body);
    QVERIFY(body);
    // Array replies are probed at their first element, objects directly, so array routes must
    // return at least one item.
    const Json &probe = body->is_array() ? body->at(0) : *body;
    // On failure the raw body is printed to show what came back.
    QVERIFY2(probe.contains(toStdString(checkKey)), response.body.constData());
}

void TestFakeBackOffice::outboxPostsAreIdempotentAndBecomeReceipts()
{
    // A complete order in wire form: two Flat Whites at 320 make the 640 subtotal and total, paid
    // with 1000 in cash.
    const Json order = {{"id", "ord-1"},        {"table_number", nullptr},
                        {"clerk_pin", nullptr}, {"subtotal_minor", 640},
                        {"discount_minor", 0},  {"tax_minor", 107},
                        {"total_minor", 640},   {"covers", nullptr},
                        {"notes", "No foam"},   {"customer_name", nullptr},
                        {"customer_id", nullptr}, {"session_id", "s-1"},
                        {"closed_at", "2024-05-03T14:07:22.000"},
                        {"lines", {{{"plu_id", 1001}, {"name", "Flat White"}, {"quantity", 2.0},
                                    {"unit_price_minor", 320}, {"tax_percentage", 20.0}}}},
                        {"payments", {{{"method", "cash"}, {"amount_minor", 1000}}}},
                        {"email", toStdString(FakeBackOffice::demoOffice)},
                        {"office", toStdString(FakeBackOffice::demoOffice)}};
    // Without an Idempotency-Key the post gets 400; the first keyed post creates (201) and a
    // repeat of the same key conflicts (409).
    QCOMPARE(post("/till/orders", order).status, 400); // no idempotency key
    QCOMPARE(post("/till/orders", order, {{"Idempotency-Key", "ord-1"}}).status, 201);
    QCOMPARE(post("/till/orders", order, {{"Idempotency-Key", "ord-1"}}).status, 409);
    // Two of the three posts end up in postedOrders, while only one was accepted.
    QCOMPARE(m_server->postedOrders().size(), 2);

    const QString office = "?office=" + encodeUriComponent(FakeBackOffice::demoOffice);
    // Receipts filtered to the order's closed_at day list just this order, its notes returned as
    // order_note.
    const Json list = *parseJson(get("/till/receipts" + office + "&from=2024-05-03&to=2024-05-03").body);
    QCOMPARE(list.size(), size_t(1));
    QVERIFY(list[0]["id"] == Json("ord-1"));
    QVERIFY(list[0]["order_note"] == Json("No foam"));
    // The receipt detail keeps the posted lines and payments; an unknown id gives 404.
    const Json detail = *parseJson(get("/till/receipts/ord-1" + office).body);
    QVERIFY(detail["lines"][0]["unit_price_minor"] == Json(320));
    QVERIFY(detail["payments"][0]["amount_minor"] == Json(1000));
    QCOMPARE(get("/till/receipts/nope" + office).status, 404);

    const Json voidRecord = {{"id", "v-1"}, {"order_id", "ord-2"}, {"clerk_pin", nullptr},
                             {"reason", "Spillage"}, {"amount_minor", 450},
                             {"voided_at", "2024-05-03T14:07:22.318441"},
                             {"email", toStdString(FakeBackOffice::demoOffice)},
                             {"office", toStdString(FakeBackOffice::demoOffice)}};
    // Voids take an Idempotency-Key too; here it is the void's order_id.
    QCOMPARE(post("/till/voids", voidRecord, {{"Idempotency-Key", "ord-2"}}).status, 201);
    QCOMPARE(m_server->postedVoids().size(), 1);

    Json wrongOffice = voidRecord;
    wrongOffice["office"] = "someone@else.test";
    // Under a fresh key, so only the office named in the body differs, and it is refused with 403.
    QCOMPARE(post("/till/voids", wrongOffice, {{"Idempotency-Key", "ord-3"}}).status, 403);
}

void TestFakeBackOffice::storedValueCalls()
{
    const std::string office = toStdString(FakeBackOffice::demoOffice);
    // GIFT-2500 holds 2500: spending 1000 leaves 1500, and then 2000 is more than remains and
    // gives 422.
    HttpResponse r = post("/api/gift-cards/redeem", {{"office", office}, {"code", "GIFT-2500"},
                                                      {"amount_minor", 1000}, {"order_id", "o"},
                                                      {"clerk_name", nullptr}});
    QCOMPARE(r.status, 200);
    QVERIFY((*parseJson(r.body))["balance_minor"] == Json(1500));
    QCOMPARE(post("/api/gift-cards/redeem", {{"office", office}, {"code", "GIFT-2500"},
                                             {"amount_minor", 2000}}).status, 422);

    // Deposit DEP-1001 applies only what it holds: asking 7000 applies 5000, after which even 1
    // more is refused with 422.
    r = post("/api/deposits/redeem", {{"office", office}, {"reference", "DEP-1001"},
                                      {"amount_minor", 7000}, {"order_id", "o"}});
    QVERIFY((*parseJson(r.body))["applied_minor"] == Json(5000));
    QCOMPARE(post("/api/deposits/redeem", {{"office", office}, {"reference", "DEP-1001"},
                                           {"amount_minor", 1}}).status, 422);

    // loy_sam ends at 350 after redeeming 100, so 450 before; earning on a 1250 spend then brings
    // it to 470.
    r = post("/api/loyalty/points", {{"office", office}, {"customer_id", "loy_sam"},
                                     {"kind", "redeem"}, {"points", 100}, {"spend_minor", 0},
                                     {"order_id", "o"}});
    QVERIFY((*parseJson(r.body))["points_balance"] == Json(350));
    r = post("/api/loyalty/points", {{"office", office}, {"customer_id", "loy_sam"},
                                     {"kind", "earn"}, {"spend_minor", 1250}, {"order_id", "o"}});
    QVERIFY((*parseJson(r.body))["points_balance"] == Json(470));

    // Phones match without spaces: 07700 900999 and 07700900999 are one member, so the second
    // sign-up gets 409 and a lookup by the unspaced number finds it.
    QCOMPARE(post("/api/loyalty/customer", {{"office", office}, {"phone", "07700 900999"},
                                            {"name", "New Member"}, {"email", nullptr}}).status, 201);
    QCOMPARE(post("/api/loyalty/customer", {{"office", office}, {"phone", "07700900999"},
                                            {"name", "Again"}, {"email", nullptr}}).status, 409);
    QCOMPARE(get("/api/loyalty/customer?office=" + encodeUriComponent(FakeBackOffice::demoOffice)
                 + "&phone=07700900999").status, 200);

    // Creating a till customer returns 201 with a string id made by the server.
    r = post("/till/customers", {{"office", office}, {"name", "Dee"}, {"phone", nullptr},
                                 {"email", nullptr}, {"discount_type", "none"}, {"discount_value", 0}});
    QCOMPARE(r.status, 201);
    QVERIFY((*parseJson(r.body))["id"].is_string());
}

void TestFakeBackOffice::webSocketChecksPathAndBearer()
{
    // One socket case: URL, Authorization value (empty means none sent) and whether the server
    // accepts the upgrade.
    struct Case
    {
        QString url;
        QByteArray authorization;
        bool accepted;
    };
    const QList<Case> cases{
        {m_server->wsUrl(), "Bearer " + m_token.toUtf8(), true},
        {m_server->wsUrl(), QByteArray(), false},
        {m_server->wsUrl(), "Bearer not-a-token", false},
        {m_server->apiBase().replace("http", "ws") + "/socket", "Bearer " + m_token.toUtf8(), false},
    };
    for (const Case &c : cases) {
        QWebSocket client;
        QSignalSpy closed(&client, &QWebSocket::disconnected);
        QNetworkRequest request{QUrl(c.url)};
        if (!c.authorization.isEmpty())
            request.setRawHeader("Authorization", c.authorization);
        // Attempts are counted before opening, so each case reads its own attempt as the last.
        const qsizetype before = m_server->socketAttempts().size();
        client.open(request);
        QTRY_COMPARE(m_server->socketAttempts().size(), before + 1);
        QCOMPARE(m_server->socketAttempts().last().accepted, c.accepted);
        // An accepted socket shows as open on the server; a refused one is closed and the client
        // sees disconnected.
        if (c.accepted) {
            QTRY_COMPARE(m_server->openSocketCount(), 1);
        } else {
            QTRY_VERIFY(closed.count() > 0);
        }
        // Waiting for zero open sockets keeps the next case's expected count of 1 true.
        client.close();
        QTRY_COMPARE(m_server->openSocketCount(), 0);
    }
    // The first, accepted case's attempt records the path and the exact Authorization sent.
    QCOMPARE(m_server->socketAttempts()[0].path, QByteArray("/ws"));
    QCOMPARE(m_server->socketAttempts()[0].authorization,
             std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
}

void TestFakeBackOffice::webSocketDeliversPushedEvents()
{
    QWebSocket client;
    QStringList received;
    connect(&client, &QWebSocket::textMessageReceived, this,
            [&received](const QString &message) { received.append(message); });
    QNetworkRequest request{QUrl(m_server->wsUrl())};
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    client.open(request);
    // Waits until both the client and the server see the socket, so the pushes have somewhere to
    // go.
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(m_server->openSocketCount(), 1);

    // pushEvent wraps the type in a JSON object; pushText sends its text as is, even when it is
    // not JSON.
    m_server->pushEvent("catalogue.updated");
    m_server->pushText("not json");
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received[0], QStringLiteral(R"({"type":"catalogue.updated"})"));
    QCOMPARE(received[1], QStringLiteral("not json"));

    QSignalSpy closed(&client, &QWebSocket::disconnected);
    // A close from the server reaches the client as one disconnected signal.
    m_server->closeSockets();
    QTRY_COMPARE(closed.count(), 1);
}

// QTEST_GUILESS_MAIN runs the tests under a core application, as HTTP and web sockets need no GUI.
QTEST_GUILESS_MAIN(TestFakeBackOffice)
#include "tst_fake_back_office.moc"
