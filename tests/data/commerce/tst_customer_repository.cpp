/*
 * Tests the customer repository and the customer record against a fake back office server that is
 * started afresh before each test. A repository is built on demand from the shared network
 * manager, the server's API base, the demo office and a token issued at start-up. Each test runs a
 * search or create task to completion, then checks either the requests the fake recorded or the
 * failure text caught by failureOf. Tests ending in _data fill a row table that the test of the
 * same name reads back with QFETCH.
 */
#include "fakes/await_task.h"
#include "data/commerce/customer_repository.h"
#include "core/errors.h"
#include "fakes/fake_back_office.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;
// These registrations let Reply and optional QString values be used as QTest data columns, which
// the failure and create-body tables rely on.
Q_DECLARE_METATYPE(FakeBackOffice::Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Runs the task to completion and returns the message of a TillError it throws, or nullopt if it
// finishes normally. Any other exception type is not caught here and propagates to the test.
template<typename T> std::optional<QString> failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const TillError &error) {
        return error.message();
    }
    return std::nullopt;
}

// The expected text whenever a reply has an accepted status but a body of the wrong shape, for
// both search and create.
const QString unreadable = QStringLiteral("The server's answer could not be read.");

} // namespace

class TestCustomerRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    // Shared by every repository built during one test.
    QNetworkAccessManager m_network;
    QString m_token;

    // Builds a new repository on each call, so no state carries from one call to the next except
    // what the server holds. searchTimesOut passes 200ms here to shorten the wait.
    CustomerRepository repository(std::chrono::milliseconds timeout = CustomerRepository::defaultTimeout)
    {
        return CustomerRepository(&m_network, m_server->apiBase(), FakeBackOffice::demoOffice, m_token, timeout);
    }

private slots:
    // Runs before every test function, so each test starts with the fake's default customers, no
    // scripted replies and no recorded requests. QVERIFY ends the test at once if the server
    // cannot start.
    void init()
    {
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        // Later tests expect exactly "Bearer " followed by this token in the Authorization header.
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
    }

    // JSON keys are snake_case and map to camelCase fields. The second record shows how nulls are
    // read: an empty name, absent phone and email, type "none" and value 0. A missing key, as
    // email is there, reads the same as null.
    void readsACustomer()
    {
        const TillCustomer c = TillCustomer::fromJson(Json::parse(
            "{\"id\":\"c1\",\"name\":\"Ann\",\"phone\":\"0117\",\"email\":\"a@b.test\",\"discount_type\":\"amount\","
            "\"discount_value\":250,\"card_number\":\"C-9\"}"));
        QCOMPARE(c.id, QStringLiteral("c1"));
        QCOMPARE(c.name, QStringLiteral("Ann"));
        QCOMPARE(c.phone, std::optional<QString>(QStringLiteral("0117")));
        QCOMPARE(c.email, std::optional<QString>(QStringLiteral("a@b.test")));
        QCOMPARE(c.discountType, QStringLiteral("amount"));
        QCOMPARE(c.discountValue, 250);

        const TillCustomer bare = TillCustomer::fromJson(Json::parse(
            "{\"id\":\"c2\",\"name\":null,\"phone\":null,\"discount_type\":null,\"discount_value\":null,\"card_number\":null}"));
        QCOMPARE(bare.name, QString());
        QVERIFY(!bare.phone && !bare.email);
        QCOMPARE(bare.discountType, QStringLiteral("none"));
        QCOMPARE(bare.discountValue, 0);
        QVERIFY(!bare.hasDiscount());
    }

    // Each row must throw PlainError. id must be a string, phone and card_number must be strings,
    // and discount_value must be an integer, so even a whole-valued 10.0 is rejected. The top
    // level must be an object.
    void unreadableCustomers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("no id") << QStringLiteral("{\"name\":\"A\"}");
        QTest::newRow("null id") << QStringLiteral("{\"id\":null}");
        QTest::newRow("numeric id") << QStringLiteral("{\"id\":7}");
        QTest::newRow("real discount") << QStringLiteral("{\"id\":\"c\",\"discount_value\":10.0}");
        QTest::newRow("text discount") << QStringLiteral("{\"id\":\"c\",\"discount_value\":\"10\"}");
        QTest::newRow("numeric phone") << QStringLiteral("{\"id\":\"c\",\"phone\":7700}");
        QTest::newRow("numeric card") << QStringLiteral("{\"id\":\"c\",\"card_number\":1001}");
        QTest::newRow("not an object") << QStringLiteral("[\"c\"]");
    }
    void unreadableCustomers()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(PlainError, TillCustomer::fromJson(Json::parse(json.toStdString())));
    }

    // By these rows, hasDiscount is false when the value is 0 or the type is "none", and true
    // otherwise, even for an unknown type. Labels: percent gives "N% off", including 0. amount
    // treats the value as pence, so 250 gives "£2.50 off", 5 gives "£0.05 off" and 123456 gives
    // "£1234.56" with no grouping. Types are matched case-sensitively, so "Percent" has a discount
    // but no label.
    void discountLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("hasDiscount");
        QTest::addColumn<QString>("label");
        QTest::newRow("10 percent") << "percent" << qint64(10) << true << QStringLiteral("10% off");
        QTest::newRow("0 percent") << "percent" << qint64(0) << false << QStringLiteral("0% off");
        QTest::newRow("amount") << "amount" << qint64(250) << true << QStringLiteral("£2.50 off");
        QTest::newRow("pennies") << "amount" << qint64(5) << true << QStringLiteral("£0.05 off");
        QTest::newRow("no grouping") << "amount" << qint64(123456) << true << QStringLiteral("£1234.56 off");
        QTest::newRow("none with a value") << "none" << qint64(10) << false << QString();
        QTest::newRow("capitalised type") << "Percent" << qint64(5) << true << QString();
        QTest::newRow("unknown type") << "gift" << qint64(1) << true << QString();
        QTest::newRow("unknown type, 0") << "gift" << qint64(0) << false << QString();
    }
    void discountLabels()
    {
        QFETCH(QString, type);
        QFETCH(qint64, value);
        QFETCH(bool, hasDiscount);
        QFETCH(QString, label);
        TillCustomer c;
        c.id = QStringLiteral("c");
        c.discountType = type;
        c.discountValue = value;
        QCOMPARE(c.hasDiscount(), hasDiscount);
        QCOMPARE(c.discountLabel(), label);
    }

    // The office parameter is sent on every search, percent-encoded (@ becomes %40). The query is
    // trimmed, and q is left out when nothing remains. Plus, space, &, = and # are encoded,
    // non-ASCII is sent as UTF-8 bytes (ë becomes %C3%AB), and ' ( * ) ! ~ pass through unencoded.
    void searchQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("target");
        const QByteArray base = "/till/customers?office=office%40demo-venue.test";
        QTest::newRow("empty") << QString() << base;
        QTest::newRow("blanks only") << QStringLiteral("  \t ") << base;
        QTest::newRow("trimmed") << QStringLiteral("  bea ") << base + "&q=bea";
        QTest::newRow("phone") << QStringLiteral("+44 7700") << base + "&q=%2B44%207700";
        QTest::newRow("query syntax") << QStringLiteral("a&b=c#d") << base + "&q=a%26b%3Dc%23d";
        QTest::newRow("accent") << QStringLiteral("Zoë") << base + "&q=Zo%C3%AB";
        QTest::newRow("kept marks") << QStringLiteral("o'neil(*)!~") << base + "&q=o'neil(*)!~";
    }
    void searchQuery()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, target);
        awaitTask(repository().search(query));
        // Exactly one recorded GET shows that one search sends one request.
        const auto sent = m_server->requests("GET", QStringLiteral("/till/customers"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target(), target);
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
    }

    // The fake's default data holds three customers. The results must keep the server's order and
    // carry the parsed discount and contact fields.
    void searchGivesTheServersOrder()
    {
        const QList<TillCustomer> all = awaitTask(repository().search(QString()));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].id, QStringLiteral("cus_alex"));
        QCOMPARE(all[0].discountLabel(), QStringLiteral("10% off"));
        QCOMPARE(all[1].id, QStringLiteral("cus_bea"));
        QCOMPARE(all[1].discountLabel(), QStringLiteral("£2.50 off"));
        QVERIFY(!all[1].email);
        QCOMPARE(all[2].id, QStringLiteral("cus_chen"));
        QVERIFY(!all[2].hasDiscount());

        const QList<TillCustomer> found = awaitTask(repository().search(QStringLiteral("bea")));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].name, QStringLiteral("Bea Rossi"));
    }

    // Any status other than 200, even 201, fails with the code in the message. A 200 body must be
    // a JSON array of valid customers: one bad element fails the whole search, and an object
    // wrapping the array is rejected.
    void searchFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message"); // empty: the transport's own text
        QTest::newRow("server error") << Reply::json(500, Json{{"error", "boom"}})
                                      << QStringLiteral("Customer search failed (500).");
        QTest::newRow("unauthorised") << Reply::json(401, Json::object())
                                      << QStringLiteral("Customer search failed (401).");
        QTest::newRow("created is not 200") << Reply::json(201, Json::array())
                                            << QStringLiteral("Customer search failed (201).");
        QTest::newRow("a real discount") << Reply::raw(200, "[{\"id\":\"a\"},{\"id\":\"b\",\"discount_value\":10.0}]")
                                         << unreadable;
        QTest::newRow("an object") << Reply::json(200, Json{{"customers", Json::array()}}) << unreadable;
        QTest::newRow("not JSON") << Reply::raw(200, "<html>", "text/html") << unreadable;
        QTest::newRow("dropped") << Reply::dropped() << QString();
    }
    void searchFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        m_server->script("GET", QStringLiteral("/till/customers"), reply);
        const std::optional<QString> failure = failureOf(repository().search(QStringLiteral("a")));
        QVERIFY(failure);
        // An empty expected message marks a transport failure. The text must be non-empty and must
        // not be rewritten into the status form. QVERIFY2 prints the actual text if it is.
        if (message.isEmpty()) {
            QVERIFY(!failure->isEmpty());
            QVERIFY2(!failure->startsWith(QLatin1String("Customer search failed")), qPrintable(*failure));
        } else {
            QCOMPARE(*failure, message);
        }
    }

    // A hanging reply never answers, so only the repository's own 200ms timeout can end the task.
    // It must fail with this exact text.
    void searchTimesOut()
    {
        m_server->script("GET", QStringLiteral("/till/customers"), Reply::hanging());
        QCOMPARE(failureOf(repository(200ms).search(QString())), std::optional<QString>("The request timed out."));
    }

    // The body is compared byte for byte, so key order matters: office, name, phone, email,
    // discount_type, discount_value. A missing phone or email is sent as null rather than left
    // out.
    void createSendsTheBody_data()
    {
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("all given") << std::optional<QString>("+44 7700") << std::optional<QString>("d@x.test")
                                   << "percent" << qint64(5)
                                   << QByteArray("{\"office\":\"office@demo-venue.test\",\"name\":\"Dee \\\"D\\\" Lee\","
                                                 "\"phone\":\"+44 7700\",\"email\":\"d@x.test\",\"discount_type\":\"percent\","
                                                 "\"discount_value\":5}");
        QTest::newRow("neither contact") << std::optional<QString>() << std::optional<QString>() << "none" << qint64(0)
                                         << QByteArray("{\"office\":\"office@demo-venue.test\",\"name\":\"Dee \\\"D\\\" Lee\","
                                                       "\"phone\":null,\"email\":null,\"discount_type\":\"none\","
                                                       "\"discount_value\":0}");
    }
    void createSendsTheBody()
    {
        QFETCH(std::optional<QString>, phone);
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, type);
        QFETCH(qint64, value);
        QFETCH(QByteArray, body);
        // The quotes in the name check JSON escaping in the sent body.
        const QString id = awaitTask(repository().create(QStringLiteral("Dee \"D\" Lee"), phone, email, type, value));
        QVERIFY(id.startsWith(QLatin1String("cus_")));

        const auto sent = m_server->requests("POST", QStringLiteral("/till/customers"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target(), QByteArray("/till/customers"));
        QCOMPARE(sent[0].body, body);
        QCOMPARE(sent[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));

        // The new account is there for the next search.
        const QList<TillCustomer> found = awaitTask(repository().search(QStringLiteral("Lee")));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].id, id);
        QCOMPARE(found[0].discountType, type);
    }

    // Unlike search, create accepts any of these 2xx statuses if the body carries an id.
    void createAcceptsAny2xxWithAnId_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("201") << 201;
        QTest::newRow("202") << 202;
    }
    void createAcceptsAny2xxWithAnId()
    {
        QFETCH(int, status);
        m_server->script("POST", QStringLiteral("/till/customers"), Reply::json(status, Json{{"id", "cus_new"}}));
        QCOMPARE(awaitTask(repository().create(QStringLiteral("A"), std::nullopt, std::nullopt,
                                               QStringLiteral("none"), 0)),
                 QStringLiteral("cus_new"));
    }

    // A 302 is not followed and fails with its code. A 2xx reply fails as unreadable unless the
    // body is an object with a non-empty string id, so a 204 with no body fails too.
    void createFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message"); // empty: the transport's own text
        QTest::newRow("refused") << Reply::json(422, Json{{"error", "A name is required"}})
                                 << QStringLiteral("Could not add the customer (422).");
        QTest::newRow("server error") << Reply::json(500, Json::object())
                                      << QStringLiteral("Could not add the customer (500).");
        QTest::newRow("redirect") << Reply::json(302, Json{{"id", "x"}})
                                  << QStringLiteral("Could not add the customer (302).");
        QTest::newRow("no id") << Reply::json(201, Json{{"ok", true}}) << unreadable;
        QTest::newRow("null id") << Reply::json(201, Json{{"id", nullptr}}) << unreadable;
        QTest::newRow("numeric id") << Reply::json(201, Json{{"id", 42}}) << unreadable;
        QTest::newRow("empty id") << Reply::json(201, Json{{"id", ""}}) << unreadable;
        QTest::newRow("no body") << Reply::raw(204, QByteArray(), QByteArray()) << unreadable;
        QTest::newRow("not an object") << Reply::json(200, Json::array({"cus_1"})) << unreadable;
        QTest::newRow("dropped") << Reply::dropped() << QString();
    }
    void createFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        m_server->script("POST", QStringLiteral("/till/customers"), reply);
        const std::optional<QString> failure = failureOf(
            repository().create(QStringLiteral("A"), std::nullopt, std::nullopt, QStringLiteral("none"), 0));
        QVERIFY(failure);
        // As with search, an empty expected message means a transport failure whose own text must
        // pass through unchanged.
        if (message.isEmpty()) {
            QVERIFY(!failure->isEmpty());
            QVERIFY2(!failure->startsWith(QLatin1String("Could not add")), qPrintable(*failure));
        } else {
            QCOMPARE(*failure, message);
        }
    }
};

// The test runs without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestCustomerRepository)
#include "tst_customer_repository.moc"
