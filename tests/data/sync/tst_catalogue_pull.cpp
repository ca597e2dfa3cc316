/*
 * Tests catalogue_pull end to end: a FakeBackOffice serves scripted answers, a BackOfficeClient
 * fetches them, and an AppDatabase in a temporary folder takes the rows. init builds the folder,
 * database, server, network manager and client in that order, and cleanup tears them down in
 * reverse. The private helpers script one reply, run pullCatalogue or pullDeals to completion and
 * read the tables back. The checks cover how products merge, how picture paths are joined, which
 * answers are refused and in what order, agreement between readProducts and readProductsPlainly,
 * non-success statuses, whole replacement of deals, and a pull landing as one batch.
 */
#include "fakes/await_task.h"
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QMutex>
#include <QTest>
#include <atomic>
#include <functional>

#include "data/sync/catalogue_pull.h"
#include "core/errors.h"
#include "fakes/fake_back_office.h"

using Reply = FakeBackOffice::Reply;

class TestCataloguePull : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Opened on the temporary folder through a lambda that returns its path.
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<FakeBackOffice> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<BackOfficeClient> m_client;
    // Holds both '+' and '@', so the request's query shows that each is percent-encoded.
    const QString m_office = QStringLiteral("a+b@venue.test");

    // Ordered by plu_id ascending, so index 0 is PLU 1, index 1 is PLU 2, and so on.
    std::vector<Product> products()
    {
        return m_db->run([](Connection &c) {
                       return c.select<Product>({&AppDatabase::products(), {}, {OrderTerm::asc(AppDatabase::products().column("plu_id"))}, {}});
                   }).result();
    }
    std::vector<MixMatchDeal> deals()
    {
        return m_db->run([](Connection &c) { return c.select<MixMatchDeal>({&AppDatabase::mixMatchDeals(), {}, {}, {}}); }).result();
    }
    qint64 dealProducts()
    {
        return m_db->run([](Connection &c) { return c.count(AppDatabase::mixMatchProducts()); }).result();
    }
    // scriptOnce makes the reply answer only the next matching request; the status defaults to
    // 200.
    PullOutcome pullProducts(const QByteArray &body, int status = 200)
    {
        m_server->scriptOnce("GET", QStringLiteral("/till/products"), Reply::raw(status, body));
        return awaitTask(catalogue_pull::pullCatalogue(*m_client, *m_db, m_office));
    }
    PullOutcome pullDealList(const QByteArray &body, int status = 200)
    {
        m_server->scriptOnce("GET", QStringLiteral("/till/deals"), Reply::raw(status, body));
        return awaitTask(catalogue_pull::pullDeals(*m_client, *m_db, m_office));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        // The lambda captures the folder path by value, so it does not depend on m_dir.
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        // The client keeps the raw network manager pointer, which is why cleanup resets the client
        // first.
        m_client = std::make_unique<BackOfficeClient>(m_network.get(), m_server->apiBase(), QStringLiteral("tok-1"));
    }
    void cleanup()
    {
        m_client.reset();
        m_network.reset();
        m_server.reset();
        m_db.reset();
        m_dir.reset();
    }

    void productsAreMergedWhole()
    {
        // Prices turn into minor units: 2.5 is 250, 1.005 is 100 rather than 101, and 3 is 300. A
        // relative image path is joined to the API base, a whole address is kept, and an empty one
        // is stored as none. The third item has no name, so its name is empty.
        pullProducts("[{\"pluid\":1,\"product_name\":\"Tea\",\"price\":2.5,\"tax_percentage\":20,\"emoji\":\"x\",\"image_url\":\"/img/tea.png\"}, {\"pluid\":2,\"product_name\":\"Cake\",\"price\":1.005,\"image_url\":\"https://cdn.test/cake.png\"}, {\"pluid\":3,\"price\":3,\"image_url\":\"\"}]");
        const auto request = m_server->requests("GET", QStringLiteral("/till/products")).first();
        // The office is sent in the query as a%2Bb%40venue.test, and the client adds the bearer
        // token.
        QCOMPARE(request.query, QByteArray("office=a%2Bb%40venue.test"));
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("Bearer tok-1"));
        auto ps = products();
        QCOMPARE(ps.size(), size_t(3));
        QCOMPARE(ps[0].priceMinor, 250);
        QCOMPARE(ps[0].taxPercentage, 20.0);
        QCOMPARE(ps[0].imageUrl, std::optional<QString>(m_server->apiBase() + QStringLiteral("/img/tea.png")));
        QCOMPARE(ps[1].priceMinor, 100);
        QCOMPARE(ps[1].imageUrl, std::optional<QString>(QStringLiteral("https://cdn.test/cake.png")));
        QCOMPARE(ps[2].priceMinor, 300);
        QCOMPARE(ps[2].name, QString());
        QVERIFY(!ps[2].imageUrl);

        // A product named again is overwritten whole; one left out keeps its row.
        pullProducts("[{\"pluid\":1,\"product_name\":\"Tea\",\"price\":2.75}]");
        ps = products();
        QCOMPARE(ps.size(), size_t(3));
        // 2.75 becomes 275; emoji and tax were not sent this time, so they are cleared rather than
        // kept from the first pull.
        QCOMPARE(ps[0].priceMinor, 275);
        QVERIFY(!ps[0].emoji);
        QCOMPARE(ps[0].taxPercentage, 0.0);
        QCOMPARE(ps[1].priceMinor, 100);
        // An empty list removes nothing, so all three rows stay.
        pullProducts("[]");
        QCOMPARE(products().size(), size_t(3));
    }

    // A picture path from the back office is stored as its address there, joined with one "/".
    void picturePathsJoinTheServerOnce_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("path"); // after the API base; empty when stored as it came
        // A path without a leading slash gets one, so it still joins the base with exactly one
        // "/".
        QTest::newRow("without a leading slash") << "img/tea.png" << "/img/tea.png";
        QTest::newRow("with a leading slash") << "/img/tea.png" << "/img/tea.png";
        // Starting with "http" does not make it an address; with no scheme it is joined like any
        // other path.
        QTest::newRow("a name that starts like a scheme") << "httpdocs/tea.png" << "/httpdocs/tea.png";
        // A whole address is stored as it came.
        QTest::newRow("a whole address") << "https://cdn.test/tea.png" << "";
    }
    void picturePathsJoinTheServerOnce()
    {
        QFETCH(QString, image);
        QFETCH(QString, path);
        const Json answer = Json::array({Json{{"pluid", 1}, {"product_name", "Tea"}, {"price", 2.5},
                                              {"image_url", image.toStdString()}}});
        pullProducts(QByteArray::fromStdString(answer.dump()));
        const auto ps = products();
        QCOMPARE(ps.size(), size_t(1));
        // An empty path column means the image is expected unchanged.
        QCOMPARE(ps[0].imageUrl, std::optional<QString>(path.isEmpty() ? image : m_server->apiBase() + path));
    }

    void unreadableAnswersWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("<html>");
        QTest::newRow("not a list") << QByteArray("{\"pluid\":1}");
        // The first item is valid and the second has no pluid; the whole answer is still refused.
        QTest::newRow("missing pluid") << QByteArray("[{\"pluid\":9,\"price\":1},{\"price\":1}]");
        // 1.5 is not a whole number, so it cannot be a pluid.
        QTest::newRow("real pluid") << QByteArray("[{\"pluid\":1.5}]");
        QTest::newRow("text price") << QByteArray("[{\"pluid\":9,\"price\":\"1.00\"}]");
        // 1e300 is a number but too large for a price in minor units.
        QTest::newRow("huge price") << QByteArray("[{\"pluid\":9,\"price\":1e300}]");
    }
    void unreadableAnswersWriteNothing()
    {
        QFETCH(QByteArray, body);
        m_server->scriptOnce("GET", QStringLiteral("/till/products"), Reply::raw(200, body));
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(catalogue_pull::pullCatalogue(*m_client, *m_db, m_office)));
        // Nothing is written: the whole answer is read before any row is stored.
        QCOMPARE(products().size(), size_t(0));
    }

    // The answer is read item by item as it is parsed; its failures still come in the order of
    // the whole answer: not a list, an item that is not an object, then the first bad value.
    void failuresKeepTheirOrder_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString list = QStringLiteral("The server's answer could not be read (the product list is not a list).");
        const QString broken = QStringLiteral("The server's answer could not be read (the product list is not valid JSON).");
        const QString objects = QStringLiteral("The server's answer could not be read (the product list holds something other than objects).");
        const QString pluid = QStringLiteral("The server's answer could not be read (\"pluid\" is not a whole number).");
        const QString price = QStringLiteral("The server's answer could not be read (\"price\" is not a number).");
        // The good items before the break do not help; broken JSON is reported over everything
        // else.
        QTest::newRow("broken after good items") << QByteArray("[{\"pluid\":1},{\"pluid\":2},{") << broken;
        // Broken JSON still wins over the bad pluid that comes before it.
        QTest::newRow("broken after a bad item") << QByteArray("[{\"pluid\":\"x\"},{") << broken;
        QTest::newRow("an object at the top") << QByteArray("{\"items\":[{\"pluid\":1}]}") << list;
        // A non-object item is reported ahead of a bad value in an earlier item.
        QTest::newRow("a number among them, after a bad item") << QByteArray("[{\"pluid\":\"x\"},5]") << objects;
        QTest::newRow("a list among them") << QByteArray("[{\"pluid\":1},[{\"pluid\":2}]]") << objects;
        // The price text in item 2 comes before the boolean pluid in item 3, so the price failure
        // is the one reported.
        QTest::newRow("the first bad value") << QByteArray("[{\"pluid\":1},{\"pluid\":2,\"price\":\"1\"},{\"pluid\":true}]") << price;
        // An object given as pluid fails as not a whole number.
        QTest::newRow("a nested object is read whole") << QByteArray("[{\"pluid\":{\"value\":1}}]") << pluid;
    }
    void failuresKeepTheirOrder()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        try {
            // Reads the body directly, with no request or database, so only the reading's failure
            // is checked.
            catalogue_pull::readProducts(body, m_server->apiBase());
            QFAIL("the answer was read");
        } catch (const PlainError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    // The product list is read with simdjson; what it does not take is read by nlohmann alone.
    // Both readings give the same rows, reasons and failures, whichever parser reads the answer.
    void bothReadingsAgree_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("read"); // the rows, then the reasons; or the failure
        const QString whole = QStringLiteral("The server's answer could not be read (\"pluid\" is not a whole number).");
        // The last of each repeated key wins: pluid "x" gives way to 4, and Tea gives way to Cake.
        // Price 1 becomes 100, giving "4 Cake 100".
        QTest::newRow("a key given twice keeps its last value")
            << QByteArray("[{\"pluid\":\"x\",\"price\":1,\"pluid\":4,\"product_name\":\"Tea\",\"product_name\":\"Cake\"}]")
            << "4 Cake 100";
        // The repeated key's last value, null, replaces the 4, so the pluid is refused.
        QTest::newRow("a key given twice, the last one null")
            << QByteArray("[{\"pluid\":4,\"pluid\":null}]") << whole;
        // Escapes are decoded and the surrogate pair becomes one character; with no price the row
        // reads 0.
        QTest::newRow("escapes and a surrogate pair")
            << QByteArray("[{\"pluid\":1,\"product_name\":\"Caf\\u00e9 \\ud83c\\udf75 \\\"A\\\"\\/B\"}]")
            << QStringLiteral("1 Caf\u00e9 \U0001F375 \"A\"/B 0");
        // -0 is read as the whole number 0, which then fails the range check, so the output holds
        // only the refusal reason and no row.
        QTest::newRow("minus zero is a whole number") << QByteArray("[{\"pluid\":-0}]")
                                                      << "PLU 0: the PLU is not between 1 and 99999999999999.";
        // A value written with a decimal point is not a whole number, even when it equals 1.
        QTest::newRow("a whole number written as a real") << QByteArray("[{\"pluid\":1.0}]") << whole;
        // Both values are past the signed 64-bit range, so neither is taken as a pluid.
        QTest::newRow("a whole number beyond 2^63") << QByteArray("[{\"pluid\":9223372036854775808}]") << whole;
        QTest::newRow("a whole number beyond 2^64") << QByteArray("[{\"pluid\":18446744073709551616}]") << whole;
        QTest::newRow("a price beyond 2^64")
            << QByteArray("[{\"pluid\":1,\"price\":18446744073709551616}]")
            << "The server's answer could not be read (\"price\" is out of range).";
        QTest::newRow("a price below -2^63, as a number")
            << QByteArray("[{\"pluid\":1,\"price\":-9223372036854775809}]")
            << "The server's answer could not be read (\"price\" is out of range).";
        // The byte order mark is skipped; with no name the row shows two spaces between 2 and 200.
        QTest::newRow("a byte order mark") << QByteArray("\xEF\xBB\xBF[{\"pluid\":2,\"price\":2}]") << "2  200";
        // 3000 levels of nested lists under a key the reader ignores must not stop the answer
        // being read.
        QByteArray deep = "[{\"pluid\":3,\"x\":" + QByteArray(3000, '[') + QByteArray(3000, ']') + "}]";
        QTest::newRow("deep nesting under a key the till does not read") << deep << "3  0";
        // -1e400 is past the range of a double; this failure is reported, with the number's text,
        // instead of the bad pluid in the same item.
        QTest::newRow("a number too large")
            << QByteArray("[{\"pluid\":1},{\"pluid\":\"x\",\"price\":-1e400}]")
            << "The server's answer could not be read (the product list holds a number too large to read: -1e400).";
        // A lone low surrogate cannot become text, so the answer counts as invalid JSON.
        QTest::newRow("a lone surrogate") << QByteArray("[{\"pluid\":1,\"product_name\":\"\\udc00\"}]")
                                          << "The server's answer could not be read (the product list is not valid JSON).";
        QTest::newRow("not text") << QByteArray("[{\"pluid\":1,\"emoji\":5}]")
                                  << "The server's answer could not be read (\"emoji\" is not text).";
        QTest::newRow("a list for a number") << QByteArray("[{\"pluid\":1,\"stock_quantity\":[]}]")
                                             << "The server's answer could not be read (\"stock_quantity\" is not a number).";
        // Anything after the closing bracket makes the whole answer invalid.
        QTest::newRow("trailing text") << QByteArray("[{\"pluid\":1}] x")
                                       << "The server's answer could not be read (the product list is not valid JSON).";
        // A JSON string at the top is not a list, even when its text looks like one.
        QTest::newRow("a text at the top") << QByteArray("\"[]\"")
                                           << "The server's answer could not be read (the product list is not a list).";
    }
    void bothReadingsAgree()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, read);
        // Turns an answer into one comparable string: each row as "plu name price", then the
        // refused reasons, all joined with " | ". A PlainError gives its message instead.
        const auto reading = [](const std::function<catalogue_pull::ProductsAnswer()> &reader) {
            try {
                const catalogue_pull::ProductsAnswer answer = reader();
                QStringList out;
                for (const ProductsCompanion &p : answer.products)
                    out << QStringLiteral("%1 %2 %3").arg(QString::number(p.pluId.value()), p.name.value(),
                                                         QString::number(p.priceMinor.value()));
                return (out + answer.refused).join(QStringLiteral(" | "));
            } catch (const PlainError &error) {
                return QString::fromUtf8(error.what());
            }
        };
        const QString base = m_server->apiBase();
        // Both readers must produce the identical string for every row.
        QCOMPARE(reading([&] { return catalogue_pull::readProducts(body, base); }), read);
        QCOMPARE(reading([&] { return catalogue_pull::readProductsPlainly(body, base); }), read);
    }

    void nonSuccessChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        // A redirect counts as non-success as well, so nothing is written.
        QTest::newRow("redirect") << 302;
    }
    void nonSuccessChangesNothing()
    {
        QFETCH(int, status);
        // These first pulls store product 1 at 100 minor units and one deal, so the failed pulls
        // below have something to leave alone.
        QCOMPARE(pullProducts("[{\"pluid\":1,\"price\":1}]"), (PullOutcome{true, 200, {}}));
        QCOMPARE(pullDealList("[{\"id\":1,\"plu_ids\":[1]}]"), (PullOutcome{true, 200, {}}));
        // The outcome tells the caller nothing was written, and why.
        QCOMPARE(pullProducts("[{\"pluid\":1,\"price\":9}]", status), (PullOutcome{false, status, {}}));
        QCOMPARE(pullDealList("[]", status), (PullOutcome{false, status, {}}));
        // Still 100, not the 900 from the refused answer.
        QCOMPARE(products().at(0).priceMinor, 100);
        QCOMPARE(deals().size(), size_t(1));
    }

    void dealsAreReplacedWhole()
    {
        // The second deal gives only an id, so it takes the defaults: trigger quantity 2, an empty
        // name, active. The two plu_ids of the first deal make the 2 link rows.
        pullDealList("[{\"id\":5,\"name\":\"Any 3\",\"trigger_qty\":3,\"deal_price_minor\":500,\"plu_ids\":[1,2]},{\"id\":6}]");
        auto ds = deals();
        QCOMPARE(ds.size(), size_t(2));
        QCOMPARE(ds[0].triggerQty, 3);
        QCOMPARE(ds[1].triggerQty, 2);
        QCOMPARE(ds[1].name, QString());
        QVERIFY(ds[1].active);
        QCOMPARE(dealProducts(), 2);

        // A bad answer or a broken constraint keeps the previous deals.
        m_server->scriptOnce("GET", QStringLiteral("/till/deals"), Reply::raw(200, "[{\"id\":1,\"trigger_qty\":2.0}]"));
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(catalogue_pull::pullDeals(*m_client, *m_db, m_office)));
        // This PLU id is past the range allowed, so the answer is refused while reading.
        m_server->scriptOnce("GET", QStringLiteral("/till/deals"), Reply::raw(200, "[{\"id\":1,\"plu_ids\":[18446744073709551615]}]"));
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(catalogue_pull::pullDeals(*m_client, *m_db, m_office)));
        // A repeated deal id passes reading but breaks a store constraint, giving StoreError; the
        // deals already stored survive.
        m_server->scriptOnce("GET", QStringLiteral("/till/deals"), Reply::raw(200, "[{\"id\":1},{\"id\":1}]"));
        QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(catalogue_pull::pullDeals(*m_client, *m_db, m_office)));
        QCOMPARE(deals().size(), size_t(2));

        // Unlike products, an empty deal list empties both deal tables.
        pullDealList("[]");
        QCOMPARE(deals().size(), size_t(0));
        QCOMPARE(dealProducts(), 0);
    }

    // A pull prepares each insert once, whatever its size, and wakes the screens' live queries
    // once, with the whole batch in place.
    void aPullIsOneBatch()
    {
        // 300 products, and 20 deals with two PLUs each, so 40 link rows are expected.
        std::string body = "[";
        for (int plu = 1; plu <= 300; ++plu)
            body += (plu > 1 ? "," : "") + std::string("{\"pluid\":") + std::to_string(plu) + ",\"price\":1.5}";
        body += "]";
        std::string deals = "[";
        for (int deal = 1; deal <= 20; ++deal)
            deals += (deal > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(deal) + ",\"plu_ids\":[" + std::to_string(deal) + ","
                     + std::to_string(deal + 100) + "]}";
        deals += "]";

        QObject context;
        std::atomic<int> productRuns{0};
        std::atomic<int> dealRuns{0};
        QList<qint64> productCounts;
        QList<qint64> dealCounts;
        // Each live query counts its own runs, so any extra wake-up shows up in the totals below.
        LiveSubscription watchProducts = m_db->watch<qint64>(
            {AppDatabase::products().name()},
            [&](Connection &c) {
                ++productRuns;
                return c.count(AppDatabase::products());
            },
            &context, [&](qint64 n) { productCounts << n; });
        LiveSubscription watchDeals = m_db->watch<qint64>(
            {AppDatabase::mixMatchDeals().name(), AppDatabase::mixMatchProducts().name()},
            [&](Connection &c) {
                ++dealRuns;
                return c.count(AppDatabase::mixMatchProducts());
            },
            &context, [&](qint64 n) { dealCounts << n; });
        // The first run at subscription reports 0 before any pull starts.
        QTRY_COMPARE(productCounts, (QList<qint64>{0}));
        QTRY_COMPARE(dealCounts, (QList<qint64>{0}));

        QStringList statements;
        QMutex mutex;
        // The trace is installed after the first runs, so it records only the pulls' statements;
        // the mutex keeps the trace callback and the final check from using the list at the same
        // time.
        m_db->setTrace([&](const QString &sql) {
            QMutexLocker lock(&mutex);
            statements << sql;
        });
        pullProducts(QByteArray::fromStdString(body));
        pullDealList(QByteArray::fromStdString(deals));
        // One more report each, already holding the full 300 and 40, means no reader saw a
        // half-written batch.
        QTRY_COMPARE(productCounts, (QList<qint64>{0, 300}));
        QTRY_COMPARE(dealCounts, (QList<qint64>{0, 40}));
        // A short wait gives any late extra run the chance to show in the run counts.
        QTest::qWait(50);
        QCOMPARE(productRuns.load(), 2);
        QCOMPARE(dealRuns.load(), 2);
        QMutexLocker lock(&mutex);
        // Each insert statement appears once for all the rows, so it was prepared once and reused.
        QCOMPARE(statements.filter(QStringLiteral("INSERT INTO \"products\"")).size(), 1);
        QCOMPARE(statements.filter(QStringLiteral("INSERT INTO \"mix_match_deals\"")).size(), 1);
        QCOMPARE(statements.filter(QStringLiteral("INSERT INTO \"mix_match_products\"")).size(), 1);
    }

    void droppedConnectionFails()
    {
        // script rather than scriptOnce, so every request to this path is dropped.
        m_server->script("GET", QStringLiteral("/till/products"), Reply::dropped());
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(catalogue_pull::pullCatalogue(*m_client, *m_db, m_office)));
    }
};

QTEST_GUILESS_MAIN(TestCataloguePull)
#include "tst_catalogue_pull.moc"
