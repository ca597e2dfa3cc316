/*
 * Drives CommerceRepository against a FakeBackOffice HTTP server that is started afresh for each
 * test, and checks both the requests it sends and the records and errors it makes of the answers.
 * init starts the server and issues a bearer token, and repository() builds a repository bound to
 * that server, the demo office, the token and a chosen time-out. Tests then script replies per
 * method and path, await the repository's coroutine calls through awaitTask, and inspect the
 * recorded requests through onlyRequest and sent. Table-driven tests carry Reply values as row
 * data, and outcome turns any thrown error into a string that can be compared. The last group
 * parses JSON straight into GiftCard, Deposit, VoucherCheck and LoyaltyCustomer records, with no
 * network involved.
 */
#include "fakes/await_task.h"
#include "data/commerce/commerce_exception.h"
#include "data/commerce/commerce_repository.h"
#include "fakes/fake_back_office.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

// Without this registration QTest::addColumn<Reply> and QFETCH(Reply, ...) could not carry replies
// through the data tables.
Q_DECLARE_METATYPE(FakeBackOffice::Reply)

namespace {

// Every GET is expected to start its query with this pair. The at sign of the office address
// appears percent-encoded, so each comparison also checks that the repository encodes it.
const QByteArray officeQuery = "office=office%40demo-venue.test";
// Every POST body is expected to open with this member. Tests build the expected body by
// concatenating onto it, so key order and spacing are compared byte for byte.
const QByteArray officeJson = R"("office":"office@demo-venue.test")";

// "ok", or the kind of failure and its text, so a table can say which error a call raises.
template<typename T>
QString outcome(QCoro::Task<T> task)
{
    // Handlers are tried in order, so an exception that matches more than one type gets the label
    // of the first match. Anything not derived from std::exception propagates out and fails the
    // test.
    try {
        // The task's value is discarded. Only whether the task throws, and what it throws, is
        // reported.
        awaitTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const UnknownMemberError &e) {
        return QStringLiteral("unknown member: ") + e.error();
    } catch (const CommerceException &e) {
        return QStringLiteral("commerce: ") + e.error();
    } catch (const PlainError &e) {
        // PlainError exposes message() rather than error(). The tables expect time-outs and
        // unreadable answers to arrive here, for example "plain: The request timed out."
        return QStringLiteral("plain: ") + e.message();
    } catch (const std::exception &e) {
        // For example, runCall given a name it does not handle throws std::logic_error, which
        // comes back as "other: unknown call".
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

// Lets failures script its reply at the exact endpoint a call hits, and count the requests that
// reached that endpoint.
struct Route
{
    QByteArray method;
    QString path;
};

// The route each call goes to, and a 200 answer whose shape it cannot read.
Route routeOf(const QString &call)
{
    // Static, so it is built once on first use. A name missing from the table, such as
    // redeemVoucher, yields a default Route with an empty method and path. Every name that
    // failures_data uses is listed here.
    static const QHash<QString, Route> routes{
        {"giftCard", {"GET", "/api/gift-cards/lookup"}},
        {"redeemGiftCard", {"POST", "/api/gift-cards/redeem"}},
        {"deposit", {"GET", "/api/deposits/lookup"}},
        {"redeemDeposit", {"POST", "/api/deposits/redeem"}},
        {"checkVoucher", {"GET", "/api/vouchers/validate"}},
        {"loyaltyByPhone", {"GET", "/api/loyalty/customer"}},
        {"enrol", {"POST", "/api/loyalty/customer"}},
        {"movePoints", {"POST", "/api/loyalty/points"}},
    };
    return routes.value(call);
}

// Maps a table name to one repository call with fixed arguments. call is taken by value so the
// coroutine frame owns its own copy. repo is held by reference, so the repository must outlive the
// task; failures guarantees this by awaiting the task at once.
QCoro::Task<> runCall(const CommerceRepository &repo, QString call)
{
    // Each branch awaits its call and drops the result, because outcome only looks at success or
    // the thrown error.
    if (call == QLatin1String("giftCard"))
        co_await repo.giftCard(QStringLiteral("GIFT-2500"));
    else if (call == QLatin1String("redeemGiftCard"))
        co_await repo.redeemGiftCard(QStringLiteral("GIFT-2500"), 100, QStringLiteral("o-1"),
                                     QStringLiteral("Alex"));
    else if (call == QLatin1String("deposit"))
        co_await repo.deposit(QStringLiteral("DEP-1001"));
    else if (call == QLatin1String("redeemDeposit"))
        co_await repo.redeemDeposit(QStringLiteral("DEP-1001"), 100, QStringLiteral("o-1"));
    else if (call == QLatin1String("checkVoucher"))
        co_await repo.checkVoucher(QStringLiteral("WELCOME5"), 2000);
    else if (call == QLatin1String("redeemVoucher"))
        co_await repo.redeemVoucher(QStringLiteral("WELCOME5"));
    else if (call == QLatin1String("loyaltyByPhone"))
        co_await repo.loyaltyByPhone(QStringLiteral("07700900001"));
    else if (call == QLatin1String("enrol"))
        co_await repo.enrol(QStringLiteral("New Member"), QStringLiteral("07700900999"));
    else if (call == QLatin1String("movePoints"))
        co_await repo.movePoints(QStringLiteral("loy_sam"), QStringLiteral("redeem"),
                                 QStringLiteral("o-1"), 100);
    else
        throw std::logic_error("unknown call");
}

} // namespace

// QTest creates one instance and runs every private slot on it. m_network is shared by all slots,
// while m_server and m_token are replaced before each test by init.
class TestCommerceRepository : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before every test function and before every row of a data-driven one. Each
    // row therefore starts with a new server and an empty request log, which the exact request
    // counts depend on.
    void init();

    // The two loads.
    void defaultsBeforeTheFirstLoad();
    // Expects the server's default promotion data, which has three entries.
    void loadsTheVenuesPromotions();
    void loadsTheVenuesTenderSettings();
    // An empty settings object must turn the flags off, unlike the defaults returned after a
    // failed first load.
    void settingsAnswerWithoutFlagsTurnsThemOff();
    void failedLoadKeepsTheLastGoodAnswer_data();
    // Runs every failure row after a successful first load of both resources.
    void failedLoadKeepsTheLastGoodAnswer();
    void theNewerRequestsAnswerIsKept_data();
    void theNewerRequestsAnswerIsKept();

    // Stored value calls over the wire.
    void giftCardLookupAndRedeem();
    // Checks that code and phone values are percent-encoded as URI components in the query.
    void queryValuesAreUriComponents();
    void depositLookupAndRedeem();
    void voucherCheckAndRedeem();
    void redeemVoucherReadsNoAnswer_data();
    // redeemVoucher reports only transport failures, never the content of the answer.
    void redeemVoucherReadsNoAnswer();
    void loyaltyLookup();
    // enrol is expected to POST and then GET the number it enrolled.
    void enrolThenLooksTheNumberUp();
    void enrolStatuses_data();
    void enrolStatuses();
    void movePointsBodies();
    void failures_data();
    // One row per call and failure kind; runCall and routeOf supply the call and its endpoint.
    void failures();

    // Records.
    void giftCardRedeemable_data();
    void giftCardRedeemable();
    void depositRedeemable_data();
    void depositRedeemable();
    void voucherProblem();
    void loyaltyDefaultsWithoutSettings();
    // Fractional numbers in records are expected to truncate toward zero.
    void numbersTruncate();
    void wrongTypesAreUnreadable_data();
    void wrongTypesAreUnreadable();

private:
    // The default of 5s suits the happy paths. Failure tests pass shorter time-outs so that
    // hanging replies end quickly.
    std::unique_ptr<CommerceRepository> repository(std::chrono::milliseconds timeout = 5s);
    // The one request on a route, when it carried the session's bearer token.
    std::optional<FakeBackOffice::Request> onlyRequest(const QByteArray &method, const QString &path);

    // The same, or an empty request (which no comparison accepts) when it is missing.
    FakeBackOffice::Request sent(const QByteArray &method, const QString &path)
    {
        // The "missing" method makes any comparison on the returned request fail. The warning
        // printed by onlyRequest says whether the count or the token was wrong.
        return onlyRequest(method, path).value_or(FakeBackOffice::Request{"missing", {}, {}, {}, {}});
    }

    // Held by unique_ptr so that replacing it in init destroys the previous server along with its
    // request log.
    std::unique_ptr<FakeBackOffice> m_server;
    // The same manager serves every repository the tests build. The drop rows allow for its resend
    // behaviour.
    QNetworkAccessManager m_network;
    // Issued for the demo email in init. onlyRequest and several loops require every request to
    // carry it as "Bearer <token>".
    QString m_token;
};

void TestCommerceRepository::init()
{
    // Recreated for each test or row, so requests from earlier runs never show up in counts.
    m_server = std::make_unique<FakeBackOffice>();
    // If the server fails to start, QVERIFY returns from init and the test fails before its body
    // runs.
    QVERIFY(m_server->start());
    m_token = m_server->issueToken(FakeBackOffice::demoEmail);
}

std::unique_ptr<CommerceRepository> TestCommerceRepository::repository(std::chrono::milliseconds timeout)
{
    // The repository is built with the server's own base, so defaultsBeforeTheFirstLoad can
    // compare apiBase() against it directly.
    return std::make_unique<CommerceRepository>(&m_network, m_server->apiBase(),
                                                FakeBackOffice::demoOffice, m_token, timeout);
}

std::optional<FakeBackOffice::Request> TestCommerceRepository::onlyRequest(const QByteArray &method,
                                                                           const QString &path)
{
    // Only requests that match both the method and the path are returned, in the order they
    // arrived.
    const QList<FakeBackOffice::Request> requests = m_server->requests(method, path);
    // Exactly one is required. A missing request and a duplicate, such as a retried one, are both
    // rejected.
    if (requests.size() != 1) {
        qWarning() << method << path << "requests:" << requests.size();
        return std::nullopt;
    }
    // header returns an optional, so a request with no Authorization header gives nullopt, which
    // never equals the expected value.
    if (requests.first().header("Authorization")
        != std::optional<QByteArray>("Bearer " + m_token.toUtf8())) {
        qWarning() << method << path << "carried no bearer token";
        return std::nullopt;
    }
    return requests.first();
}

// Before any load, both cached values are empty. A failed first load returns built-in defaults but
// stores nothing.
void TestCommerceRepository::defaultsBeforeTheFirstLoad()
{
    auto repo = repository();
    QCOMPARE(repo->apiBase(), m_server->apiBase());
    QCOMPARE(repo->office(), FakeBackOffice::demoOffice);
    QVERIFY(!repo->promotions());
    QVERIFY(!repo->tenderSettings());

    // script answers every request on the path, so both loads fail with 500.
    m_server->script("GET", "/api/promotions/public", Reply::json(500, Json::array()));
    m_server->script("GET", "/api/tender-settings/public", Reply::json(500, Json::object()));
    QVERIFY(awaitTask(repo->loadPromotions()).isEmpty());
    const TenderSettings settings = awaitTask(repo->loadTenderSettings());
    QVERIFY(settings.gratuityEnabled());
    QVERIFY(settings.allowSplitBill());
    QCOMPARE(settings.gratuityMode(), QStringLiteral("prompt"));
    // These defaults differ from the server's own settings, which have presets 10, 12.5 and 15, as
    // loadsTheVenuesTenderSettings shows.
    QCOMPARE(settings.gratuityPresets(), (QList<double>{5, 10, 12.5, 15, 20}));
    QCOMPARE(settings.gratuityDefaultBp(), 125);
    QCOMPARE(settings.gratuityMinCovers(), 0);
    QCOMPARE(settings.cashPresets(), (QList<qint64>{500, 1000, 2000, 5000}));
    // Still empty after the failures: defaults are returned but never cached.
    QVERIFY(!repo->promotions());
    QVERIFY(!repo->tenderSettings());
}

// Relies on the server's default promotions: three entries, with the first scoped to a department
// and the third requiring a spend of 5000 minor units.
void TestCommerceRepository::loadsTheVenuesPromotions()
{
    auto repo = repository();
    const QList<Promotion> promotions = awaitTask(repo->loadPromotions());
    QCOMPARE(promotions.size(), 3);
    QCOMPARE(promotions.at(0).id(), 1);
    QCOMPARE(promotions.at(0).scope(), QStringLiteral("department"));
    QCOMPARE(promotions.at(0).scopeValue(), std::optional<QString>("Beer"));
    QCOMPARE(promotions.at(1).products(), QList<qint64>{5001});
    QVERIFY(promotions.at(1).stackable());
    QCOMPARE(promotions.at(2).minSpendMinor(), 5000);
    QVERIFY(repo->promotions());
    QCOMPARE(repo->promotions()->size(), 3);

    // The load is a single GET whose only query is the office and which has no body.
    const auto request = onlyRequest("GET", "/api/promotions/public");
    QVERIFY(request);
    QCOMPARE(request->query, officeQuery);
    QVERIFY(request->body.isEmpty());
}

// gratuityMinCovers of 6 comes from the server's default settings, which sets this answer apart
// from the built-in defaults (0).
void TestCommerceRepository::loadsTheVenuesTenderSettings()
{
    auto repo = repository();
    const TenderSettings settings = awaitTask(repo->loadTenderSettings());
    QVERIFY(settings.gratuityEnabled());
    QCOMPARE(settings.gratuityPresets(), (QList<double>{10, 12.5, 15}));
    QCOMPARE(settings.gratuityMinCovers(), 6);
    QVERIFY(repo->tenderSettings());
    QCOMPARE(repo->tenderSettings()->gratuityMinCovers(), 6);
    QCOMPARE(sent("GET", "/api/tender-settings/public").query, officeQuery);
}

// A 200 with an empty object counts as a good answer, so it is cached with both flags false.
void TestCommerceRepository::settingsAnswerWithoutFlagsTurnsThemOff()
{
    auto repo = repository();
    m_server->script("GET", "/api/tender-settings/public", Reply::json(200, Json::object()));
    const TenderSettings settings = awaitTask(repo->loadTenderSettings());
    QVERIFY(!settings.gratuityEnabled());
    QVERIFY(!settings.allowSplitBill());
    QVERIFY(repo->tenderSettings());
    QVERIFY(!repo->tenderSettings()->gratuityEnabled());
}

// The table has 6 common failure kinds for each of 2 paths, giving 12 rows, plus 4 promotion-only
// rows and 3 settings-only rows, for 19 rows in all.
void TestCommerceRepository::failedLoadKeepsTheLastGoodAnswer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Reply>("reply");

    const struct
    {
        const char *name;
        Reply reply;
    } commonRows[] = {
        {"500 with JSON", Reply::json(500, Json{{"error", "Database down"}})},
        {"404", Reply::json(404, Json::object())},
        {"not JSON", Reply::raw(200, "<html>oops</html>", "text/html")},
        {"empty body", Reply::raw(200, "")},
        {"time-out", Reply::hanging()},
        {"dropped", Reply::dropped()},
    };
    // Row names join path and kind, for example "/api/promotions/public 404".
    for (const QString &path : {QStringLiteral("/api/promotions/public"),
                               QStringLiteral("/api/tender-settings/public")}) {
        for (const auto &row : commonRows)
            QTest::addRow("%s %s", qPrintable(path), row.name) << path << row.reply;
    }

    const QString promotions = QStringLiteral("/api/promotions/public");
    // An object where an array is expected, an element without an id, text where a number is
    // expected, and a bare number in the array all count as unreadable.
    QTest::newRow("promotions: an object") << promotions << Reply::json(200, Json::object());
    QTest::newRow("promotions: one without id")
        << promotions << Reply::json(200, Json::array({Json{{"id", 9}}, Json{{"name", "x"}}}));
    QTest::newRow("promotions: text for a number")
        << promotions << Reply::json(200, Json::array({Json{{"id", 9}, {"value", "10"}}}));
    QTest::newRow("promotions: element not an object")
        << promotions << Reply::json(200, Json::array({Json{{"id", 9}}, 4}));

    const QString settings = QStringLiteral("/api/tender-settings/public");
    // The settings rows mirror the promotion rows: an array where an object is expected, and
    // values of the wrong JSON type.
    QTest::newRow("settings: an array") << settings << Reply::json(200, Json::array());
    QTest::newRow("settings: number for a text")
        << settings << Reply::json(200, Json{{"gratuity_mode", 5}});
    QTest::newRow("settings: text for a number")
        << settings << Reply::json(200, Json{{"gratuity_default_bp", "125"}});
}

// First both resources load successfully and are cached. Then one path gets a bad reply, and its
// load must return the cached answer and leave the cache as it was.
void TestCommerceRepository::failedLoadKeepsTheLastGoodAnswer()
{
    QFETCH(QString, path);
    QFETCH(Reply, reply);
    // A 1s time-out keeps the hanging row short.
    auto repo = repository(1s);

    // These good loads fill the cache the rest of the test compares against.
    QCOMPARE(awaitTask(repo->loadPromotions()).size(), 3);
    QCOMPARE(awaitTask(repo->loadTenderSettings()).gratuityMinCovers(), 6);

    m_server->scriptOnce("GET", path, reply);
    // Only the path under test is reloaded. The other resource's cache is left alone.
    if (path.contains(QLatin1String("promotions"))) {
        const QList<Promotion> kept = awaitTask(repo->loadPromotions());
        QCOMPARE(kept.size(), 3);
        QCOMPARE(kept.at(1).id(), 2);
        QCOMPARE(repo->promotions()->size(), 3);
    } else {
        const TenderSettings kept = awaitTask(repo->loadTenderSettings());
        QCOMPARE(kept.gratuityMinCovers(), 6);
        QCOMPARE(kept.gratuityPresets(), (QList<double>{10, 12.5, 15}));
        // The server should see two GETs: the good first load and the failed one. A dropped
        // connection can add resends, so that case only requires at least two.
        QCOMPARE(repo->tenderSettings()->gratuityMinCovers(), 6);
    }
    // Qt's HTTP stack resends a request once when the connection closes before any answer.
    if (reply.drop)
        QVERIFY(m_server->count("GET", path) >= 2);
    else
        QCOMPARE(m_server->count("GET", path), 2);
}

// The same overlap scenario runs once for each resource.
void TestCommerceRepository::theNewerRequestsAnswerIsKept_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("promotions") << QStringLiteral("/api/promotions/public");
    QTest::newRow("tender settings") << QStringLiteral("/api/tender-settings/public");
}

// Two loads overlap and the first one's answer arrives last: the second (newer) answer stays.
void TestCommerceRepository::theNewerRequestsAnswerIsKept()
{
    QFETCH(QString, path);
    const bool promotions = path.contains(QLatin1String("promotions"));
    auto repo = repository();
    // The older reply answers the first request only and is held back by the delay below. The
    // second request gets the server's replaced default data.
    Reply older = promotions ? Reply::json(200, Json::array({Json{{"id", 1}, {"name", "Older"}}}))
                             : Reply::json(200, Json{{"cash_presets", "100,200"}});
    // 400ms keeps the first answer in flight until after the second load has finished.
    older.delay = 400ms;
    m_server->scriptOnce("GET", path, older);
    // Replacing the default data makes the second request's answer tell apart from the first.
    if (promotions)
        m_server->promotions() = Json::array({Json{{"id", 2}, {"name", "Newer"}}});
    else
        m_server->tenderSettings() = Json{{"cash_presets", "300,400"}};

    if (promotions) {
        QCoro::Task<QList<Promotion>> first = repo->loadPromotions();
        // Polls the event loop until the first request reaches the server, so the second is
        // certainly sent after it.
        QTRY_COMPARE(m_server->count("GET", path), 1);
        const QList<Promotion> second = awaitTask(repo->loadPromotions());
        QCOMPARE(second.constFirst().name(), QStringLiteral("Newer"));
        // The first load's answer ("Older") arrives last, yet both its returned value and the
        // cache must be "Newer".
        const QList<Promotion> late = awaitTask(std::move(first));
        QCOMPARE(late.constFirst().name(), QStringLiteral("Newer"));
        QCOMPARE(repo->promotions()->constFirst().name(), QStringLiteral("Newer"));
    } else {
        QCoro::Task<TenderSettings> first = repo->loadTenderSettings();
        QTRY_COMPARE(m_server->count("GET", path), 1);
        const TenderSettings second = awaitTask(repo->loadTenderSettings());
        QCOMPARE(second.cashPresets(), (QList<qint64>{300, 400}));
        const TenderSettings late = awaitTask(std::move(first));
        QCOMPARE(late.cashPresets(), (QList<qint64>{300, 400}));
        QCOMPARE(repo->tenderSettings()->cashPresets(), (QList<qint64>{300, 400}));
    }
    // Exactly two requests, so neither load was sent again.
    QCOMPARE(m_server->count("GET", path), 2);
}

// The card starts with a balance of 2500. Redeeming 700 leaves 1800, which the redeem call returns
// as an updated card.
void TestCommerceRepository::giftCardLookupAndRedeem()
{
    auto repo = repository();
    const GiftCard card = awaitTask(repo->giftCard(QStringLiteral("GIFT-2500")));
    QCOMPARE(card.code(), QStringLiteral("GIFT-2500"));
    QCOMPARE(card.balanceMinor(), 2500);
    QCOMPARE(card.status(), QStringLiteral("active"));
    QVERIFY(!card.expired());
    QCOMPARE(card.recipientName(), std::optional<QString>("Jo Bloggs"));
    QVERIFY(card.redeemable());
    // Query order is office first, then code.
    QCOMPARE(sent("GET", "/api/gift-cards/lookup").query, officeQuery + "&code=GIFT-2500");

    const GiftCard after = awaitTask(repo->redeemGiftCard(
        QStringLiteral("GIFT-2500"), 700, QStringLiteral("order-1"), QStringLiteral("Alex")));
    QCOMPARE(after.balanceMinor(), 1800);
    const auto redeem = onlyRequest("POST", "/api/gift-cards/redeem");
    QVERIFY(redeem);
    // The keys must appear in this order: office, code, amount_minor, order_id, clerk_name.
    QCOMPARE(redeem->body, "{" + officeJson
                              + R"(,"code":"GIFT-2500","amount_minor":700,"order_id":"order-1","clerk_name":"Alex"})");
    QCOMPARE(redeem->header("Content-Type"), std::optional<QByteArray>("application/json"));
    // A POST carries the office in its body, so it has no query string.
    QVERIFY(redeem->query.isEmpty());
}

void TestCommerceRepository::queryValuesAreUriComponents()
{
    auto repo = repository();
    // Only the queries matter here, so both look-ups answer with an empty object.
    m_server->script("", "/api/gift-cards/lookup", Reply::json(200, Json::object()));
    m_server->script("", "/api/loyalty/customer", Reply::json(200, Json::object()));
    awaitTask(repo->giftCard(QStringLiteral("A B+&=é")));
    // Worked example: the space becomes %20, + becomes %2B, & becomes %26, = becomes %3D, and é
    // becomes its UTF-8 bytes %C3%A9. The value cannot leak into other query parameters.
    QCOMPARE(sent("GET", "/api/gift-cards/lookup").query,
             officeQuery + "&code=A%20B%2B%26%3D%C3%A9");
    awaitTask(repo->loyaltyByPhone(QStringLiteral("+44 7700")));
    // + is encoded as %2B so a server cannot read it as a space.
    QCOMPARE(sent("GET", "/api/loyalty/customer").query, officeQuery + "&phone=%2B44%207700");
}

// The server's deposit holds 5000 with nothing redeemed, so it is redeemable.
void TestCommerceRepository::depositLookupAndRedeem()
{
    auto repo = repository();
    const Deposit deposit = awaitTask(repo->deposit(QStringLiteral("DEP-1001")));
    QCOMPARE(deposit.reference(), QStringLiteral("DEP-1001"));
    QCOMPARE(deposit.amountMinor(), 5000);
    QCOMPARE(deposit.redeemedMinor(), 0);
    QCOMPARE(deposit.status(), QStringLiteral("held"));
    QCOMPARE(deposit.customerName(), std::optional<QString>("Jane Smith"));
    QCOMPARE(deposit.description(), std::optional<QString>("Party of 12, Saturday"));
    QVERIFY(deposit.redeemable());
    QCOMPARE(sent("GET", "/api/deposits/lookup").query, officeQuery + "&reference=DEP-1001");

    // redeemDeposit returns the amount the server reports as applied, here the full 1200.
    QCOMPARE(awaitTask(repo->redeemDeposit(QStringLiteral("DEP-1001"), 1200,
                                                QStringLiteral("order-2"))),
             1200);
    QCOMPARE(sent("POST", "/api/deposits/redeem").body,
             "{" + officeJson + R"(,"reference":"DEP-1001","amount_minor":1200,"order_id":"order-2"})");

    // An answer without "applied_minor" applied nothing.
    m_server->scriptOnce("POST", "/api/deposits/redeem", Reply::json(200, Json::object()));
    // The redeem call is expected to return 0 when "applied_minor" is absent.
    QCOMPARE(awaitTask(repo->redeemDeposit(QStringLiteral("DEP-1001"), 1,
                                                QStringLiteral("order-2"))),
             0);
}

// With a subtotal of 1500 the server accepts WELCOME5 and gives a discount of 500 with no reasons.
void TestCommerceRepository::voucherCheckAndRedeem()
{
    auto repo = repository();
    const VoucherCheck good = awaitTask(repo->checkVoucher(QStringLiteral("WELCOME5"), 1500));
    QCOMPARE(good.code(), QStringLiteral("WELCOME5"));
    QVERIFY(good.valid());
    QCOMPARE(good.discountMinor(), 500);
    QCOMPARE(good.name(), std::optional<QString>(QStringLiteral("\u00a35 welcome voucher")));
    QVERIFY(good.reasons().isEmpty());
    QCOMPARE(sent("GET", "/api/vouchers/validate").query,
             officeQuery + "&code=WELCOME5&subtotal_minor=1500");

    // A negative subtotal is passed through unchanged, as the endsWith check below shows. The
    // server rejects it for minimum spend, and problem() reports that reason.
    const VoucherCheck low = awaitTask(repo->checkVoucher(QStringLiteral("WELCOME5"), -20));
    QVERIFY(!low.valid());
    QCOMPARE(low.problem(), QStringLiteral("Minimum spend not reached"));
    // There are now two validate requests, so last() is used because sent would reject a second
    // request.
    QVERIFY(m_server->requests("GET", "/api/vouchers/validate")
                .last()
                .query.endsWith("&subtotal_minor=-20"));

    // redeemVoucher yields nothing, so the only thing to check is that it did not throw.
    QCOMPARE(outcome(repo->redeemVoucher(QStringLiteral("WELCOME5"))), QStringLiteral("ok"));
    QCOMPARE(sent("POST", "/api/vouchers/redeem").body,
             "{" + officeJson + R"(,"code":"WELCOME5"})");
}

// Refusals, non-JSON errors and a 200 array are all expected to count as success. Only a transport
// failure such as a time-out surfaces, as a PlainError.
void TestCommerceRepository::redeemVoucherReadsNoAnswer_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused") << Reply::json(404, Json{{"error", "Voucher not found"}}) << "ok";
    QTest::newRow("500 not JSON") << Reply::raw(500, "<html>", "text/html") << "ok";
    QTest::newRow("200 array") << Reply::json(200, Json::array()) << "ok";
    QTest::newRow("time-out") << Reply::hanging() << "plain: The request timed out.";
}

void TestCommerceRepository::redeemVoucherReadsNoAnswer()
{
    QFETCH(Reply, reply);
    // 300ms ends the hanging row quickly.
    auto repo = repository(300ms);
    m_server->script("POST", "/api/vouchers/redeem", reply);
    QTEST(outcome(repo->redeemVoucher(QStringLiteral("NOPE"))), "expected");
}

// Sam has 450 points worth 1 minor unit each, so pointsValueMinor is 450 × 1 = 450.
void TestCommerceRepository::loyaltyLookup()
{
    auto repo = repository();
    const LoyaltyCustomer sam = awaitTask(repo->loyaltyByPhone(QStringLiteral("07700900001")));
    QCOMPARE(sam.id(), QStringLiteral("loy_sam"));
    QCOMPARE(sam.name(), QStringLiteral("Sam Taylor"));
    QCOMPARE(sam.pointsBalance(), 450);
    QCOMPARE(sam.pointsValueMinor(), 450);
    QVERIFY(sam.redeemable());
    QCOMPARE(sam.phone(), std::optional<QString>("07700900001"));
    QCOMPARE(sam.tierName(), std::optional<QString>("Gold"));
    QCOMPARE(sam.minRedeemPoints(), 100);
    QCOMPARE(sam.redeemStepPoints(), 50);
    QCOMPARE(sam.pointValueMinor(), 1);
    QCOMPARE(sam.pointsPerPound(), 10);
    QCOMPARE(sent("GET", "/api/loyalty/customer").query, officeQuery + "&phone=07700900001");

    // Kim is a second demo member who cannot redeem and has no tier, so tierName is nullopt.
    const LoyaltyCustomer kim = awaitTask(repo->loyaltyByPhone(QStringLiteral("07700900002")));
    QVERIFY(!kim.redeemable());
    QCOMPARE(kim.tierName(), std::nullopt);
}

// The returned customer is expected to come from the follow-up look-up, which is why it carries
// the tier "Bronze" that the enrol call itself was never given.
void TestCommerceRepository::enrolThenLooksTheNumberUp()
{
    auto repo = repository();
    const LoyaltyCustomer added = awaitTask(
        repo->enrol(QStringLiteral("Nia Jones"), QStringLiteral("07700900999")));
    QCOMPARE(added.name(), QStringLiteral("Nia Jones"));
    QCOMPARE(added.phone(), std::optional<QString>("07700900999"));
    QCOMPARE(added.tierName(), std::optional<QString>("Bronze"));

    // The full log, in order: exactly one POST followed by one GET.
    const QList<FakeBackOffice::Request> sent = m_server->requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).method, QByteArray("POST"));
    // Without an email the body still sends "email" as null, placed after phone and name.
    QCOMPARE(sent.at(0).body,
             "{" + officeJson + R"(,"phone":"07700900999","name":"Nia Jones","email":null})");
    QCOMPARE(sent.at(1).method, QByteArray("GET"));
    // target() joins the path and query, so this also checks the look-up goes to the enrolled
    // number.
    QCOMPARE(sent.at(1).target(),
             QByteArray("/api/loyalty/customer?") + officeQuery + "&phone=07700900999");
    for (const FakeBackOffice::Request &request : sent)
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
}

// The lookups column counts follow-up GETs: one after an accepted answer, none after a refusal or
// an unreadable answer.
void TestCommerceRepository::enrolStatuses_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("lookups");
    // The number enrolled is Sam's, so the demo look-up finds a member after any accepted answer.
    QTest::newRow("201") << Reply::json(201, Json{{"id", "x"}}) << "ok" << 1;
    // A 302 is also expected to be accepted and followed by one look-up.
    QTest::newRow("302") << Reply::json(302, Json::object()) << "ok" << 1;
    QTest::newRow("400 with text") << Reply::json(400, Json{{"error", "Name required"}})
                                   << "commerce: Name required" << 0;
    // Without error text a refusal falls back to "Could not enrol".
    QTest::newRow("409 without text") << Reply::json(409, Json::object())
                                      << "commerce: Could not enrol" << 0;
    // A 201 with a body that is not JSON is unreadable, and no look-up follows it.
    QTest::newRow("201 not JSON") << Reply::raw(201, "created", "text/plain")
                                  << "plain: The server's answer could not be read." << 0;
}

void TestCommerceRepository::enrolStatuses()
{
    QFETCH(Reply, reply);
    QFETCH(int, lookups);
    auto repo = repository();
    m_server->script("POST", "/api/loyalty/customer", reply);
    QTEST(outcome(repo->enrol(QStringLiteral("Sam"), QStringLiteral("07700900001"))), "expected");
    // Counts the GETs that enrol made after its POST.
    QCOMPARE(m_server->count("GET", "/api/loyalty/customer"), lookups);
}

// Redeeming 100 of Sam's 450 points leaves 350. Earning on a spend of 2550 adds 25 whole pounds at
// 10 points each, giving 350 + 250 = 600.
void TestCommerceRepository::movePointsBodies()
{
    auto repo = repository();
    QCOMPARE(awaitTask(repo->movePoints(QStringLiteral("loy_sam"), QStringLiteral("redeem"),
                                             QStringLiteral("o-3"), 100)),
             350);
    // With points given, the body has both "points" and "spend_minor", and spend_minor defaults to
    // 0.
    QCOMPARE(m_server->requests("POST", "/api/loyalty/points").last().body,
             "{" + officeJson
                 + R"(,"customer_id":"loy_sam","kind":"redeem","points":100,"spend_minor":0,"order_id":"o-3"})");

    // No points given: no "points" key at all.
    QCOMPARE(awaitTask(repo->movePoints(QStringLiteral("loy_sam"), QStringLiteral("earn"),
                                             QStringLiteral("o-3"), std::nullopt, 2550)),
             350 + 25 * 10);
    QCOMPARE(m_server->requests("POST", "/api/loyalty/points").last().body,
             "{" + officeJson
                 + R"(,"customer_id":"loy_sam","kind":"earn","spend_minor":2550,"order_id":"o-3"})");

    // An empty object answer returns a balance of 0.
    m_server->scriptOnce("POST", "/api/loyalty/points", Reply::json(200, Json::object()));
    QCOMPARE(awaitTask(repo->movePoints(QStringLiteral("loy_sam"), QStringLiteral("earn"),
                                             QStringLiteral("o-3"))),
             0);
    // All three posts must carry the session's token.
    for (const FakeBackOffice::Request &request : m_server->requests("POST", "/api/loyalty/points"))
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
}

// Each of the 8 calls gets 10 common rows, and 7 calls (all but enrol) get a wrong-shape row,
// giving 87 rows. Three extra rows bring the total to 90.
void TestCommerceRepository::failures_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("expected");

    const QString unreadable = QStringLiteral("plain: The server's answer could not be read.");
    // These texts are expected whenever a refusal has no usable "error" string.
    const QHash<QString, QString> fallback{
        {"giftCard", "No such gift card"},        {"redeemGiftCard", "Could not redeem"},
        {"deposit", "No such deposit"},           {"redeemDeposit", "Could not redeem"},
        {"checkVoucher", "No such voucher"},      {"loyaltyByPhone", "No customer with that number"},
        {"enrol", "Could not enrol"},             {"movePoints", "Could not update points"},
    };
    // A 200 whose shape the call cannot read.
    const QHash<QString, Json> wrongShape{
        {"giftCard", Json{{"balance_minor", "lots"}}},
        {"redeemGiftCard", Json{{"status", false}}},
        {"deposit", Json{{"amount_minor", "5000"}}},
        {"redeemDeposit", Json{{"applied_minor", "1200"}}},
        {"checkVoucher", Json{{"reasons", "expired"}}},
        {"loyaltyByPhone", Json{{"settings", "none"}}},
        {"movePoints", Json{{"points_balance", Json::array()}}},
    };
    // These names must match both routeOf and runCall.
    const QStringList calls{"giftCard",       "redeemGiftCard", "deposit",
                            "redeemDeposit",  "checkVoucher",   "loyaltyByPhone",
                            "enrol",          "movePoints"};
    for (const QString &call : calls) {
        const QByteArray name = call.toUtf8();
        // For example, for giftCard this gives "commerce: No such gift card".
        const QString refusal = QStringLiteral("commerce: ") + fallback.value(call);
        // A look-up's 404 says the number belongs to no member; every other refusal is a refusal.
        const QString notFound = call == QLatin1String("loyaltyByPhone") ? QStringLiteral("unknown member: ")
                                                                         : QStringLiteral("commerce: ");
        // When the server gives an error text it is used as is. For loyaltyByPhone, a 404 instead
        // raises UnknownMemberError.
        QTest::addRow("%s: 404 with error", name.constData())
            << call << Reply::json(404, Json{{"error", "Refused by the office"}})
            << notFound + QStringLiteral("Refused by the office");
        // The extra "code" member is ignored, and only the error text matters.
        QTest::addRow("%s: 422 with error", name.constData())
            << call << Reply::json(422, Json{{"error", "Insufficient balance"}, {"code", 7}})
            << "commerce: Insufficient balance";
        // A 500 with an empty object falls back to the call's own text.
        QTest::addRow("%s: 500 empty object", name.constData())
            << call << Reply::json(500, Json::object()) << refusal;
        // An error of 42 is not text, so the fallback is used. It still takes the 404 label, so
        // loyaltyByPhone gives "unknown member: No customer with that number".
        QTest::addRow("%s: error not a text", name.constData())
            << call << Reply::json(404, Json{{"error", 42}}) << notFound + fallback.value(call);
        // A null error is treated as absent, so the fallback is used.
        QTest::addRow("%s: error null", name.constData())
            << call << Reply::json(400, Json{{"error", nullptr}}) << refusal;
        // The member look-up says the server failed rather than that its answer was unreadable.
        const QString serverFailed = call == QLatin1String("loyaltyByPhone")
                                         ? QStringLiteral("commerce: ") + CommerceRepository::serverFailedFormat.arg(500)
                                         : unreadable;
        // For loyaltyByPhone this is "commerce: " followed by serverFailedFormat filled with 500.
        // For every other call it is the unreadable message.
        QTest::addRow("%s: 500 not JSON", name.constData())
            << call << Reply::raw(500, "<html>Internal error</html>", "text/html") << serverFailed;
        // A 404 whose body is an array is unreadable for every call, including the member look-up.
        QTest::addRow("%s: 404 array", name.constData())
            << call << Reply::json(404, Json::array({"error"})) << unreadable;
        // An empty body with 200 cannot be parsed.
        QTest::addRow("%s: 200 empty body", name.constData())
            << call << Reply::raw(200, "") << unreadable;
        QTest::addRow("%s: time-out", name.constData())
            << call << Reply::hanging() << "plain: The request timed out.";
        // The message for a dropped connection varies, so the trailing * asks only for the "plain:
        // " prefix followed by some text.
        QTest::addRow("%s: dropped", name.constData()) << call << Reply::dropped() << "plain: *";
        // enrol has no wrong-shape entry, so it gets no such row.
        if (wrongShape.contains(call)) {
            QTest::addRow("%s: 200 wrong shape", name.constData())
                << call << Reply::json(200, wrongShape.value(call)) << unreadable;
        }
    }
    // The reply arrives after 1500ms, well past the 400ms time-out that failures uses.
    QTest::newRow("giftCard: delayed past the time-out")
        << QStringLiteral("giftCard") << Reply::demoAfter(1500ms) << "plain: The request timed out.";
    // Only 200 counts as success for the calls other than enrol.
    QTest::newRow("giftCard: 201") << QStringLiteral("giftCard") << Reply::json(201, Json::object())
                                   << "commerce: No such gift card";
    // 204 has an empty body, which movePoints cannot read.
    QTest::newRow("movePoints: 204")
        << QStringLiteral("movePoints") << Reply::raw(204, "") << unreadable;
}

void TestCommerceRepository::failures()
{
    QFETCH(QString, call);
    QFETCH(Reply, reply);
    QFETCH(QString, expected);
    // 400ms ends the hanging and delayed rows quickly.
    auto repo = repository(400ms);
    const Route route = routeOf(call);
    // script, not scriptOnce, so any resend gets the same reply.
    m_server->script(route.method, route.path, reply);

    // runCall keeps a reference to *repo, which lives until the end of this function because the
    // task is awaited at once.
    const QString got = outcome(runCall(*repo, call));
    // For example, "plain: *" becomes the prefix "plain: ". The result must start with that prefix
    // and be longer than the 8-character pattern, so at least two characters of message follow.
    if (expected.endsWith(QLatin1Char('*')))
        QVERIFY2(got.startsWith(expected.chopped(1)) && got.size() > expected.size(), qPrintable(got));
    else
        QCOMPARE(got, expected);
    // Qt's HTTP stack resends a request once when the connection closes before any answer.
    if (reply.drop)
        QVERIFY(m_server->count(route.method, route.path) >= 1);
    else
        QCOMPARE(m_server->count(route.method, route.path), 1);
}

// A card is expected to be redeemable when its balance is above 0 and it is neither expired nor in
// a status other than active. Missing or null status and expired do not block redemption.
void TestCommerceRepository::giftCardRedeemable_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("redeemable");
    QTest::newRow("balance 1") << QByteArray(R"({"balance_minor":1})") << true;
    QTest::newRow("balance 0") << QByteArray(R"({"status":"active","expired":false,"balance_minor":0})") << false;
    QTest::newRow("negative") << QByteArray(R"({"balance_minor":-5})") << false;
    QTest::newRow("expired") << QByteArray(R"({"balance_minor":100,"expired":true})") << false;
    // Only JSON true counts as expired, so 1 and the text "true" leave the card redeemable.
    QTest::newRow("expired as 1") << QByteArray(R"({"balance_minor":100,"expired":1})") << true;
    QTest::newRow("expired as text") << QByteArray(R"({"balance_minor":100,"expired":"true"})") << true;
    QTest::newRow("not active") << QByteArray(R"({"balance_minor":100,"status":"frozen"})") << false;
    // Nulls read as absent, not as a non-active status.
    QTest::newRow("nulls") << QByteArray(R"({"balance_minor":100,"status":null,"expired":null})") << true;
}

void TestCommerceRepository::giftCardRedeemable()
{
    QFETCH(QByteArray, json);
    // Each row is valid JSON, so dereferencing the parse result is assumed to be safe here.
    QTEST(GiftCard::fromJson(*parseJson(json)).redeemable(), "redeemable");
}

// A deposit is expected to be redeemable only while the redeemed amount is below the amount and
// the status is held or absent.
void TestCommerceRepository::depositRedeemable_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("redeemable");
    QTest::newRow("all used") << QByteArray(R"({"amount_minor":5000,"redeemed_minor":5000,"status":"held"})") << false;
    QTest::newRow("a penny left") << QByteArray(R"({"amount_minor":5000,"redeemed_minor":4999})") << true;
    QTest::newRow("over-redeemed") << QByteArray(R"({"amount_minor":5000,"redeemed_minor":6000})") << false;
    QTest::newRow("not held") << QByteArray(R"({"amount_minor":5000,"status":"refunded"})") << false;
    // Both amounts default to 0, so nothing is left to redeem.
    QTest::newRow("nothing") << QByteArray(R"({})") << false;
    // The rows use the full qint64 range. Their difference does not fit in qint64, yet the row
    // expects true.
    QTest::newRow("extremes") << QByteArray(R"({"amount_minor":9223372036854775807,"redeemed_minor":-9223372036854775808})") << true;
}

void TestCommerceRepository::depositRedeemable()
{
    QFETCH(QByteArray, json);
    QTEST(Deposit::fromJson(*parseJson(json)).redeemable(), "redeemable");
}

// A missing code reads as an empty QString and a missing name as nullopt. With no reasons,
// problem() falls back to "Not valid".
void TestCommerceRepository::voucherProblem()
{
    const VoucherCheck none = VoucherCheck::fromJson(*parseJson(R"({"valid":false})"));
    QVERIFY(!none.valid());
    QCOMPARE(none.problem(), QStringLiteral("Not valid"));
    QCOMPARE(none.code(), QString());
    QCOMPARE(none.name(), std::nullopt);

    const VoucherCheck reasons = VoucherCheck::fromJson(
        *parseJson(R"({"valid":1,"reasons":["Expired","Too early"],"free_product_pluid":12})"));
    QVERIFY(!reasons.valid());
    QCOMPARE(reasons.reasons(), (QStringList{"Expired", "Too early"}));
    QCOMPARE(reasons.problem(), QStringLiteral("Expired"));
}

// Missing settings fall back to a minimum of 100 points, a step of 100, a value of 1 and 1 point
// per pound. The name defaults to "Guest".
void TestCommerceRepository::loyaltyDefaultsWithoutSettings()
{
    const LoyaltyCustomer guest = LoyaltyCustomer::fromJson(*parseJson(R"({"id":"loy_1"})"));
    QCOMPARE(guest.id(), QStringLiteral("loy_1"));
    QCOMPARE(guest.name(), QStringLiteral("Guest"));
    QCOMPARE(guest.pointsBalance(), 0);
    QVERIFY(!guest.redeemable());
    QCOMPARE(guest.minRedeemPoints(), 100);
    QCOMPARE(guest.redeemStepPoints(), 100);
    QCOMPARE(guest.pointValueMinor(), 1);
    QCOMPARE(guest.pointsPerPound(), 1);

    const LoyaltyCustomer partial = LoyaltyCustomer::fromJson(
        *parseJson(R"({"redeemable":"true","settings":{"redeem_step_points":25,"points_per_pound":null}})"));
    QVERIFY(!partial.redeemable());
    QCOMPARE(partial.minRedeemPoints(), 100);
    QCOMPARE(partial.redeemStepPoints(), 25);
    QCOMPARE(partial.pointsPerPound(), 1);

    // A null settings member reads like a missing one.
    const LoyaltyCustomer nullSettings = LoyaltyCustomer::fromJson(*parseJson(R"({"settings":null})"));
    QCOMPARE(nullSettings.redeemStepPoints(), 100);
}

void TestCommerceRepository::numbersTruncate()
{
    QCOMPARE(GiftCard::fromJson(*parseJson(R"({"balance_minor":12.9})")).balanceMinor(), 12);
    QCOMPARE(Deposit::fromJson(*parseJson(R"({"amount_minor":-3.7})")).amountMinor(), -3);
    QCOMPARE(VoucherCheck::fromJson(*parseJson(R"({"discount_minor":250.5})")).discountMinor(), 250);
    QCOMPARE(LoyaltyCustomer::fromJson(*parseJson(R"({"points_balance":99.99})")).pointsBalance(), 99);
}

// Each row has one member of the wrong JSON type, or a value out of range, and must raise
// PlainError rather than produce a default.
void TestCommerceRepository::wrongTypesAreUnreadable_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("gift card not an object") << "gift" << QByteArray("[]");
    QTest::newRow("gift card code number") << "gift" << QByteArray(R"({"code":5})");
    QTest::newRow("gift card id number") << "gift" << QByteArray(R"({"id":5})");
    QTest::newRow("gift card kind array") << "gift" << QByteArray(R"({"kind":[]})");
    // 1e300 is far beyond the qint64 range, so it cannot become a minor amount.
    QTest::newRow("gift card huge balance") << "gift" << QByteArray(R"({"balance_minor":1e300})");
    QTest::newRow("voucher reason number") << "voucher" << QByteArray(R"({"reasons":["a",3]})");
    QTest::newRow("voucher name number") << "voucher" << QByteArray(R"({"name":1})");
    // The text "12" is not accepted where a number is expected.
    QTest::newRow("voucher free product text") << "voucher" << QByteArray(R"({"free_product_pluid":"12"})");
    QTest::newRow("deposit id number") << "deposit" << QByteArray(R"({"id":1})");
    QTest::newRow("deposit description object") << "deposit" << QByteArray(R"({"description":{}})");
    QTest::newRow("loyalty settings text") << "loyalty" << QByteArray(R"({"settings":"x"})");
    QTest::newRow("loyalty setting text") << "loyalty" << QByteArray(R"({"settings":{"point_value_minor":"1"}})");
    // A numeric phone is rejected even though the same digits as text would be read.
    QTest::newRow("loyalty phone number") << "loyalty" << QByteArray(R"({"phone":7700900001})");
}

void TestCommerceRepository::wrongTypesAreUnreadable()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    // The JSON itself parses. The error must come from fromJson.
    const Json value = *parseJson(json);
    if (record == QLatin1String("gift"))
        QVERIFY_THROWS_EXCEPTION(PlainError, GiftCard::fromJson(value));
    else if (record == QLatin1String("voucher"))
        QVERIFY_THROWS_EXCEPTION(PlainError, VoucherCheck::fromJson(value));
    else if (record == QLatin1String("deposit"))
        QVERIFY_THROWS_EXCEPTION(PlainError, Deposit::fromJson(value));
    else
        QVERIFY_THROWS_EXCEPTION(PlainError, LoyaltyCustomer::fromJson(value));
}

// Runs the tests under a QCoreApplication, with no GUI. The included moc output is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCommerceRepository)
#include "tst_commerce_repository.moc"
