/*
 * Tests the receipt repository against a fake back office that is started afresh for each test.
 * The repository lists receipt summaries between optional dates and reads one receipt's lines and
 * payments. Each test builds a repository on the shared network manager, with the fake's API base,
 * its demo office and a token the fake issued. It then awaits the coroutine task and checks both
 * the parsed result and the requests the fake recorded. Replies scripted on the fake for a method
 * and path replace its seeded answer, so failure tests can feed error statuses, wrong JSON shapes,
 * dropped connections and hanging replies and compare the TillError text.
 */
#include "fakes/await_task.h"
#include "core/errors.h"
#include "data/orders/receipt_repository.h"
#include "fakes/fake_back_office.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;
Q_DECLARE_METATYPE(FakeBackOffice::Reply)
Q_DECLARE_METATYPE(std::optional<QDate>)

namespace {

// Runs the task to its end and returns the message of the TillError it threw, or nullopt when it
// finished; any other exception escapes and fails the test.
template<typename T> std::optional<QString> failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const TillError &error) {
        return error.message();
    }
    return std::nullopt;
}

// The office parameter the repository appends to every request, already percent-encoded as it
// appears in the recorded target.
const QByteArray officeQuery = "office=office%40demo-venue.test";

} // namespace

class TestReceiptRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    // Every repository built here is handed this manager's address, and the manager lives as long
    // as the test object.
    QNetworkAccessManager m_network;
    // Token the fake issued for its demo account in init; each checked request must carry it as a
    // Bearer header.
    QString m_token;

    // Builds a new repository per call, so tests that call it twice share only the server; only
    // the timeout test shortens the timeout.
    ReceiptRepository repository(std::chrono::milliseconds timeout = ReceiptRepository::defaultTimeout)
    {
        return ReceiptRepository(&m_network, m_server->apiBase(), FakeBackOffice::demoOffice, m_token, timeout);
    }

private slots:
    void init()
    {
        // A new fake per test resets its seeded receipts, scripted replies and recorded requests.
        m_server = std::make_unique<FakeBackOffice>();
        // Without a listening server every later request would fail, so the test stops here.
        QVERIFY(m_server->start());
        m_token = m_server->issueToken(FakeBackOffice::demoEmail);
    }

    void listQuery_data()
    {
        QTest::addColumn<std::optional<QDate>>("from");
        QTest::addColumn<std::optional<QDate>>("to");
        QTest::addColumn<QByteArray>("target");
        // Dates follow the office parameter as from and to, each sent only when present and
        // zero-padded to a four-digit year, as the early-year row shows (987 becomes 0987).
        const QByteArray base = "/till/receipts?" + officeQuery;
        QTest::newRow("neither") << std::optional<QDate>() << std::optional<QDate>() << base;
        QTest::newRow("both") << std::optional<QDate>(QDate(2024, 5, 3)) << std::optional<QDate>(QDate(2024, 11, 30))
                              << base + "&from=2024-05-03&to=2024-11-30";
        QTest::newRow("from only") << std::optional<QDate>(QDate(2025, 1, 9)) << std::optional<QDate>()
                                   << base + "&from=2025-01-09";
        QTest::newRow("to only") << std::optional<QDate>() << std::optional<QDate>(QDate(2025, 12, 31))
                                 << base + "&to=2025-12-31";
        QTest::newRow("early year") << std::optional<QDate>(QDate(987, 2, 1)) << std::optional<QDate>(QDate(987, 2, 1))
                                    << base + "&from=0987-02-01&to=0987-02-01";
    }
    void listQuery()
    {
        QFETCH(std::optional<QDate>, from);
        QFETCH(std::optional<QDate>, to);
        QFETCH(QByteArray, target);
        // The result is ignored; only the request the fake recorded is checked.
        awaitTask(repository().list(from, to));
        const auto sent = m_server->requests("GET", QStringLiteral("/till/receipts"));
        // One list call makes exactly one GET.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target(), target);
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
    }

    void listsInTheServersOrder()
    {
        // Both bounds nullopt fetch everything the fake seeded, in the order it returns them.
        const QList<ReceiptSummary> all = awaitTask(repository().list(std::nullopt, std::nullopt));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].id, QStringLiteral("5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11"));
        QCOMPARE(all[0].totalMinor, 3440);
        QCOMPARE(all[0].taxMinor, std::optional<qint64>(573));
        QCOMPARE(all[0].tableNumber, std::optional<qint64>(4));
        QCOMPARE(all[0].note, std::optional<QString>(QStringLiteral("Birthday")));
        QCOMPARE(all[0].covers, std::optional<qint64>(2));
        // The seeded receipt closed yesterday at 19:42:10, and the close time is compared as a
        // local date-time.
        QCOMPARE(all[0].closedAt, QDateTime(QDate::currentDate().addDays(-1), QTime(19, 42, 10)));
        QCOMPARE(all[1].customerName, std::optional<QString>(QStringLiteral("Alex Green")));
        QVERIFY(!all[1].tableNumber);

        // The fake filters by the local day it was given.
        const QDate today = QDate::currentDate();
        // Today to today drops yesterday's receipts while yesterday to today keeps both, so both
        // bounds are inclusive days.
        QVERIFY(awaitTask(repository().list(today, today)).isEmpty());
        QCOMPARE(awaitTask(repository().list(today.addDays(-1), today)).size(), 2);
    }

    void aSummaryWithoutACloseTimeIsReadNow()
    {
        // The scripted reply has no close time, gives a fractional total and uses the notes key
        // instead of note.
        m_server->script("GET", QStringLiteral("/till/receipts"),
                         Reply::raw(200, "[{\"id\":\"r1\",\"total_minor\":12.9,\"notes\":\"from notes\"}]"));
        // A one-second margin on each side of the call, since a missing close time is filled with
        // the time of reading.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QList<ReceiptSummary> list = awaitTask(repository().list(std::nullopt, std::nullopt));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QCOMPARE(list.size(), 1);
        QVERIFY(list[0].closedAt >= before && list[0].closedAt <= after);
        // 12.9 is read as 12, the fraction dropped.
        QCOMPARE(list[0].totalMinor, 12);
        QCOMPARE(list[0].note, std::optional<QString>(QStringLiteral("from notes")));
    }

    void listFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message"); // empty: any text but a status message
        // Any status but 200 is a load failure naming the status, even the 201 of a successful
        // creation.
        QTest::newRow("server error") << Reply::json(500, Json{{"error", "boom"}})
                                      << QStringLiteral("Could not load receipts (500).");
        QTest::newRow("forbidden") << Reply::json(403, Json::object()) << QStringLiteral("Could not load receipts (403).");
        QTest::newRow("created is not 200") << Reply::json(201, Json::array())
                                            << QStringLiteral("Could not load receipts (201).");
        // These 200 replies must fail with a text other than the status message: an object instead
        // of an array, a later element without an id, a total given as text, HTML, or a dropped
        // connection.
        QTest::newRow("an object") << Reply::json(200, Json{{"receipts", Json::array()}}) << QString();
        QTest::newRow("a receipt without id") << Reply::raw(200, "[{\"id\":\"a\"},{\"total_minor\":5}]") << QString();
        QTest::newRow("a text total") << Reply::raw(200, "[{\"id\":\"a\",\"total_minor\":\"5\"}]") << QString();
        QTest::newRow("not JSON") << Reply::raw(200, "<html>", "text/html") << QString();
        QTest::newRow("dropped") << Reply::dropped() << QString();
    }
    void listFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        m_server->script("GET", QStringLiteral("/till/receipts"), reply);
        // The list call must fail; a result would leave failure empty and stop the test at the
        // next check.
        const std::optional<QString> failure = failureOf(repository().list(std::nullopt, std::nullopt));
        QVERIFY(failure);
        // An empty expected message means any non-empty text that is not the status message, since
        // parse and connection texts are not fixed here.
        if (message.isEmpty()) {
            QVERIFY(!failure->isEmpty());
            QVERIFY2(!failure->startsWith(QLatin1String("Could not load")), qPrintable(*failure));
        } else {
            QCOMPARE(*failure, message);
        }
    }

    void timesOut()
    {
        // Both endpoints hang, so only the repository's own timer can end the calls.
        m_server->script("GET", QStringLiteral("/till/receipts"), Reply::hanging());
        m_server->script("GET", QStringLiteral("/till/receipts/r1"), Reply::hanging());
        // 200 ms keeps the test short; list and detail fail with the same timeout text.
        const auto repo = repository(200ms);
        QCOMPARE(failureOf(repo.list(std::nullopt, std::nullopt)), std::optional<QString>("The request timed out."));
        QCOMPARE(failureOf(repo.detail(QStringLiteral("r1"))), std::optional<QString>("The request timed out."));
    }

    void readsOneReceipt()
    {
        const QString id = QStringLiteral("5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11");
        // The seeded receipt with this id has two lines and one card payment; its first line is 2
        // x 1450 at 20 %.
        const ReceiptDetail d = awaitTask(repository().detail(id));
        QCOMPARE(d.order.id, id);
        QCOMPARE(d.order.totalMinor, 3440);
        QCOMPARE(d.lines.size(), 2);
        QCOMPARE(d.lines[0].name, QStringLiteral("Fish & Chips"));
        QCOMPARE(d.lines[0].quantity, 2.0);
        QCOMPARE(d.lines[0].unitPriceMinor, 1450);
        QCOMPARE(d.lines[0].taxPercentage, 20.0);
        QVERIFY(!d.lines[0].note);
        QCOMPARE(d.payments.size(), 1);
        QCOMPARE(d.payments[0].method, QStringLiteral("card"));
        QCOMPARE(d.payments[0].amountMinor, 3440);

        // All recorded requests, not just this path, so a second request of any kind would fail
        // the count.
        const auto sent = m_server->requests();
        QCOMPARE(sent.size(), 1);
        // The id goes in the path and the office in the query, as in the list request.
        QCOMPARE(sent[0].target(), "/till/receipts/" + id.toUtf8() + "?" + officeQuery);
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer " + m_token.toUtf8()));
    }

    void theIdIsOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("path");
        // Each id must reach the fake as one encoded segment: slashes, ?, #, space, % and
        // non-ASCII (as UTF-8 bytes) are all escaped, so the id can neither climb the path nor
        // replace the office query.
        QTest::newRow("slash") << QStringLiteral("../../api/login") << QByteArray("/till/receipts/..%2F..%2Fapi%2Flogin");
        QTest::newRow("query and fragment") << QStringLiteral("r1?office=other#x")
                                            << QByteArray("/till/receipts/r1%3Foffice%3Dother%23x");
        QTest::newRow("space and percent") << QStringLiteral("r 1%20") << QByteArray("/till/receipts/r%201%2520");
        QTest::newRow("non-ASCII") << QStringLiteral("reçu") << QByteArray("/till/receipts/re%C3%A7u");
    }
    void theIdIsOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, path);
        // Copies the first seeded receipt under the unusual id so the fake has a receipt to answer
        // the decoded path with.
        Json receipt = m_server->receipts()[0];
        receipt["order"]["id"] = toStdString(id);
        m_server->receipts().push_back(receipt);

        const ReceiptDetail d = awaitTask(repository().detail(id));
        QCOMPARE(d.order.id, id);
        const auto sent = m_server->requests();
        QCOMPARE(sent.size(), 1);
        // Path and query are compared apart: the path holds the escaped id, and the query still
        // holds only the office.
        QCOMPARE(sent[0].path, path);
        QCOMPARE(sent[0].query, officeQuery);
    }

    void detailFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message"); // empty: any text but a status message
        QTest::newRow("not found") << Reply::json(404, Json{{"error", "Receipt not found"}})
                                   << QStringLiteral("Could not load the receipt (404).");
        QTest::newRow("server error") << Reply::json(500, Json::object())
                                      << QStringLiteral("Could not load the receipt (500).");
        // Bodies that must fail even with status 200: no payments, no order, a fractional payment
        // amount (unlike the list's fractional total, which is truncated), an array, or plain
        // text.
        QTest::newRow("no payments") << Reply::raw(200, "{\"order\":{\"id\":\"r1\"},\"lines\":[]}") << QString();
        QTest::newRow("no order") << Reply::raw(200, "{\"lines\":[],\"payments\":[]}") << QString();
        QTest::newRow("fractional tender")
            << Reply::raw(200, "{\"order\":{\"id\":\"r1\"},\"lines\":[],\"payments\":[{\"amount_minor\":1.5}]}") << QString();
        QTest::newRow("an array") << Reply::json(200, Json::array()) << QString();
        QTest::newRow("not JSON") << Reply::raw(200, "oops", "text/plain") << QString();
        QTest::newRow("dropped") << Reply::dropped() << QString();
    }
    void detailFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        m_server->script("GET", QStringLiteral("/till/receipts/r1"), reply);
        // The same check as listFailures, against the detail endpoint and its own status text.
        const std::optional<QString> failure = failureOf(repository().detail(QStringLiteral("r1")));
        QVERIFY(failure);
        if (message.isEmpty()) {
            QVERIFY(!failure->isEmpty());
            QVERIFY2(!failure->startsWith(QLatin1String("Could not load")), qPrintable(*failure));
        } else {
            QCOMPARE(*failure, message);
        }
    }

    // The same repository instance lists twice and the second call sees the removed receipt gone,
    // so nothing is cached between calls; the fake counts both GETs.
    void nothingIsKept()
    {
        const auto repo = repository();
        QCOMPARE(awaitTask(repo.list(std::nullopt, std::nullopt)).size(), 2);
        m_server->receipts().erase(0);
        QCOMPARE(awaitTask(repo.list(std::nullopt, std::nullopt)).size(), 1);
        QCOMPARE(m_server->count("GET", QStringLiteral("/till/receipts")), 2);
    }
};

// Runs the tests without a GUI application, since only networking and the event loop are needed.
QTEST_GUILESS_MAIN(TestReceiptRepository)
#include "tst_receipt_repository.moc"
