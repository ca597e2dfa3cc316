// The sync service's two bulk jobs against an in-process back office on 127.0.0.1, each beside
// a baseline doing the same work by hand: a catalogue pull of 20,000 products (whole, its reading
// and its write) beside the same upsert batch through the bare SQLite C API, prepared once, and
// twenty pulls asked for at once beside one; and
// an outbox flush of 5,000 entries beside the same number of posts with a plain
// QNetworkAccessManager plus one bare delete transaction each.

#include "bench_support.h"

#include "data/sync/catalogue_pull.h"
#include "platform/connectivity.h"
#include "core/json.h"
#include "data/sync/sync_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// Each product-list answer carries this many products. pullSync expects the store to hold exactly
// this many product rows after its loop, which holds because every pull upserts the same plu ids 1
// to 20,000.
constexpr int kProducts = 20000;
// The number of orders, each with one outbox entry, that each flush benchmark seeds per iteration.
// Ids come from the fixture's shared counter, so no iteration reuses an id from an earlier one.
constexpr int kEntries = 5000;
const QString kOffice = QStringLiteral("office@demo-venue.test");
const QString kToken = QStringLiteral("bench-token");

// Just enough of the back office for the two jobs: keep-alive HTTP/1.1, the product list and the
// order post. The benchmark links only the app library, so the test fixture's server is not at hand.
class MiniBackOffice
{
public:
    // Takes the whole product-list body up front, so every GET of the list answers with the same
    // bytes.
    explicit MiniBackOffice(QByteArray products) : m_products(std::move(products))
    {
        // Port 0 lets the system pick a free port; apiBase and wsUrl read it back, so the service
        // is always pointed at wherever this listener landed.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("could not listen on 127.0.0.1");
        // Drains every pending socket on each signal. m_connections counts accepted sockets, so
        // the flush benchmarks can report how many connections a pass opened.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                serve(socket);
            }
        });
    }

    QString apiBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // No route here matches /ws, so a request to this address gets the 404 answer like any unknown
    // path.
    QString wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(m_server.serverPort()); }
    qint64 posts() const { return m_posts; }
    qint64 productLists() const { return m_productLists; }
    qint64 connections() const { return m_connections; }

private:
    // Frames each socket's byte stream into requests and answers them in order on the same
    // connection, so one socket can carry many requests.
    void serve(QTcpSocket *socket)
    {
        // Held by a shared pointer because the readyRead lambda is copied into the connection;
        // partial requests stay in it between signals.
        auto buffer = std::make_shared<QByteArray>();
        // Answers go out at once rather than waiting on the client's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Loops so several requests arriving in one read are each answered. It returns as soon as
        // the buffered bytes do not yet hold a whole request.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                // With the blank line at index 120 and Content-Length 300, the request is whole
                // once the buffer holds 120 + 4 + 300 = 424 bytes; with fewer, the lambda waits
                // for the next readyRead.
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const QByteArray head = buffer->left(headEnd);
                qsizetype length = 0;
                for (const QByteArray &line : head.split('\n')) {
                    // The match is case-insensitive, and mid(15) skips the fifteen characters of
                    // "content-length:". Without the header, the length stays 0 and the request is
                    // taken to have no body.
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < headEnd + 4 + length)
                    return;
                const QByteArray requestLine = head.left(head.indexOf('\r'));
                // The consumed request is cut from the front before answering, so the next pass of
                // the loop starts at the following request.
                buffer->remove(0, headEnd + 4 + length);
                answer(socket, requestLine);
            }
        });
    }

    // Routes on the request line alone and never reads the body, so every order post succeeds. The
    // product path needs a query string, and the order path must be followed by a space, so longer
    // paths fall through to 404.
    void answer(QTcpSocket *socket, const QByteArray &requestLine)
    {
        int status = 404;
        QByteArray body = "{\"error\":\"Not found\"}";
        if (requestLine.startsWith("GET /till/products?")) {
            ++m_productLists;
            status = 200;
            body = m_products;
        } else if (requestLine.startsWith("POST /till/orders ")) {
            ++m_posts;
            status = 201;
            body = "{\"ok\":true}";
        }
        // Content-Length and keep-alive let the client find the end of each answer and reuse the
        // socket. A 201 is still sent with the reason phrase "OK".
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (status == 404 ? " Not Found" : " OK")
                         + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                         + "\r\nConnection: keep-alive\r\n\r\n";
        out += body;
        socket->write(out);
    }

    QTcpServer m_server;
    QByteArray m_products;
    qint64 m_posts = 0;
    qint64 m_productLists = 0;
    qint64 m_connections = 0;
};

// Given to the sync service in place of a real connectivity source; its list of current networks
// is always empty.
class NoConnectivity : public Connectivity
{
public:
    QStringList current() const override { return {}; }
};

// Wraps a task so that its exception is stored instead of escaping. It sets done before quitting
// the loop, so run can tell whether the loop ever needs to be entered.
QCoro::Task<> runInto(QCoro::Task<> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

// Runs a task to its end on this thread's event loop.
void run(QCoro::Task<> task);

// Adapts a pull by awaiting it and dropping its outcome; errors still reach run's rethrow.
void run(QCoro::Task<PullOutcome> task)
{
    run([](QCoro::Task<PullOutcome> pull) -> QCoro::Task<> { co_await pull; }(std::move(task)));
}

void run(QCoro::Task<> task)
{
    // A nested loop on this thread; queued network and store signals are delivered while it runs.
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = runInto(std::move(task), &error, &done, &loop);
    // A task that completes before control returns here has already set done and called quit on a
    // loop that was not running yet. exec is skipped in that case.
    if (!done)
        loop.exec();
    // Rethrown so that guarded turns a failed task into a skipped benchmark.
    if (error)
        std::rethrow_exception(error);
}

// Builds the same list on every call from modular cycles. For i = 7 it gives department "Food",
// price (100 + 7) / 100 + 0.05 = 1.12, tax 20 because 7 % 3 is not 0, and no printer route because
// 7 % 4 is not 0.
QByteArray productList()
{
    static const char *const departments[] = {"Hot drinks", "Cold drinks", "Food", "Bar", "Retail"};
    Json list = Json::array();
    for (int i = 1; i <= kProducts; ++i) {
        Json p = Json::object();
        p["pluid"] = i;
        p["product_name"] = "Product " + std::to_string(i);
        p["department_name"] = departments[i % 5];
        p["group_name"] = "Group " + std::to_string(i % 40);
        p["accounting_code"] = "AC" + std::to_string(1000 + i % 90);
        // Prices are in major units with two decimals; pullBare turns 1.12 into llround(112.0) =
        // 112 minor units.
        p["price"] = double(100 + i % 900) / 100.0 + 0.05;
        p["tax_percentage"] = i % 3 == 0 ? 0.0 : 20.0;
        p["stock_quantity"] = double(i % 250);
        p["button_position"] = i % 60;
        p["button_color"] = "#33AA" + std::to_string(10 + i % 89);
        // Every fourth product has a route and the rest carry null, so both branches of the
        // reading are exercised.
        p["printer_route"] = i % 4 == 0 ? Json("kitchen") : Json(nullptr);
        p["emoji"] = nullptr;
        p["image_url"] = "/static/products/" + std::to_string(i) + ".png";
        list.push_back(std::move(p));
    }
    return dumpCompact(list).toUtf8();
}

// An order record the size of a three-line sale with two tenders.
QString orderPayload(const QString &orderId)
{
    // Every order body is identical except the id substituted for %1.
    return QStringLiteral(
               "{\"id\":\"%1\",\"table_number\":12,\"clerk_pin\":\"1234\",\"subtotal_minor\":1840,"
               "\"discount_minor\":0,\"tax_minor\":307,\"total_minor\":1840,\"covers\":2,\"notes\":null,"
               "\"customer_name\":null,\"customer_id\":null,\"session_id\":\"5d0c3a57-19b8-4b8e-9a51-2f7f5c0e0a11\","
               "\"closed_at\":\"2024-05-03T14:07:22.000\",\"lines\":["
               "{\"plu_id\":101,\"name\":\"Flat white\",\"quantity\":2.0,\"unit_price_minor\":320,\"tax_percentage\":20.0},"
               "{\"plu_id\":205,\"name\":\"Croissant\",\"quantity\":1.0,\"unit_price_minor\":280,\"tax_percentage\":0.0},"
               "{\"plu_id\":310,\"name\":\"Club sandwich\",\"quantity\":1.0,\"unit_price_minor\":920,\"tax_percentage\":20.0}],"
               "\"payments\":[{\"method\":\"card\",\"amount_minor\":1000},{\"method\":\"cash\",\"amount_minor\":840}]}")
        .arg(orderId);
}

// Built once per process on first use. Members are destroyed in reverse order: the sync service
// first, then both database handles, then the server, and the folder last, after nothing still
// uses its files.
struct Fixture
{
    // QTemporaryDir fills in the XXXXXX with unique characters and removes the folder when it is
    // destroyed.
    Fixture() : dir(bench::tempRoot() + QStringLiteral("/tiloma-bench-sync-XXXXXX")), server(productList())
    {
        if (!dir.isValid())
            throw std::runtime_error("could not create a folder under " + bench::tempRoot().toStdString());
        const QString storeFolder = dir.filePath(QStringLiteral("store"));
        db = std::make_unique<AppDatabase>([storeFolder] { return storeFolder; });
        // A count, waited for, so the store is open and answering before any benchmark starts its
        // clock.
        db->run([](Connection &c) { return c.count(AppDatabase::products()); }).waitForFinished();
        QDir().mkpath(dir.filePath(QStringLiteral("bare")));
        // A bare database beside the store, given every store table's own create statement in one
        // transaction, so the baselines write to the same schema.
        bare = std::make_unique<bench::BareDb>(dir.filePath(QStringLiteral("bare/bare.sqlite")));
        bare->begin();
        for (const TableDesc *table : AppDatabase::allTables())
            bare->exec(table->createStatement());
        bare->commit();
        // Aimed at the mini back office's addresses, with connectivity always reported empty.
        sync = std::make_unique<SyncService>(*db, server.apiBase(), kOffice, server.wsUrl(), kToken,
                                             std::make_unique<NoConnectivity>());
    }

    QTemporaryDir dir;
    MiniBackOffice server;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<bench::BareDb> bare;
    std::unique_ptr<SyncService> sync;
    // Shared by every flush benchmark. Each uses its own fakeUuid salt (3, 4 or 5), so ids differ
    // between benchmarks as well as between iterations.
    quint64 counter = 0;
};

// Reset in main before the summary, while the QCoreApplication still exists.
std::unique_ptr<Fixture> g_fixture;

// Built lazily inside the first benchmark that runs, so its constructor's exceptions are caught by
// guarded; with a filter, only the benchmarks that run pay for it.
Fixture &fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// An exception becomes SkipWithError. The reporter ignores errored runs, so printPair then leaves
// out every line that needs this figure.
template<typename Body> void guarded(benchmark::State &state, Body body)
{
    try {
        body();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

// ---- Catalogue pull ----

void pullSync(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        // Each iteration is one whole pull: request, answer, reading and write.
        for (auto _ : state)
            run(f.sync->pullCatalogue());
        // Checked once after the loop: because pulls upsert by plu id, any number of iterations
        // must still leave exactly kProducts rows.
        const qint64 rows = f.db->run([](Connection &c) { return c.count(AppDatabase::products()); }).result();
        if (rows != kProducts)
            throw std::runtime_error("the pull stored " + std::to_string(rows) + " products");
    });
}

// Twenty pulls asked for at once, as twenty announcements ask: they share the running pull and
// one more after it, so the burst costs at most two pulls.
constexpr int kBurst = 20;

void pullBurst(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        qint64 lists = 0;
        for (auto _ : state) {
            // The difference in product-list requests the server answered gives how many pulls the
            // burst really caused.
            const qint64 before = f.server.productLists();
            std::vector<QCoro::Task<PullOutcome>> pulls;
            // All twenty tasks are created before any is awaited, so they are asked for at once as
            // announcements would ask.
            for (int i = 0; i < kBurst; ++i)
                pulls.push_back(f.sync->pullCatalogue());
            for (QCoro::Task<PullOutcome> &pull : pulls)
                run(std::move(pull));
            lists = f.server.productLists() - before;
        }
        // Overwritten by every iteration, so it shows the last burst's count of list requests.
        state.counters["pulls"] = double(lists);
    });
}

// The store's share alone: the same records written through the typed layer, no HTTP or parsing.
void pullStoreWrite(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        // Fetching and reading are done once outside the loop, so the clock covers only
        // writeProducts on the store's thread.
        const QByteArray body = productList();
        const std::vector<ProductsCompanion> products = catalogue_pull::readProducts(body, f.server.apiBase()).products;
        for (auto _ : state) {
            f.db->run([&products](Connection &c) { catalogue_pull::writeProducts(c, products); }).waitForFinished();
        }
    });
}

// The reading alone: the answer parsed and turned into records, every reading rule applied.
void pullRead(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        const QByteArray body = productList();
        for (auto _ : state) {
            const catalogue_pull::ProductsAnswer answer = catalogue_pull::readProducts(body, f.server.apiBase());
            // Keeps the parsed answer from being optimised away.
            benchmark::DoNotOptimize(answer.products.data());
        }
    });
}

// One product row as the bare baseline binds it. The price is already in minor units, and there is
// no emoji field because that column is always bound null.
struct BareProduct
{
    qint64 plu;
    std::string name, department, group, code;
    qint64 priceMinor;
    double tax, stock;
    qint64 button;
    std::string color;
    std::optional<std::string> route;
    std::string image;
};

void pullBare(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        // Parsing and conversion happen before the loop, so the baseline's time is the upsert
        // batch alone.
        const std::optional<Json> list = parseJson(productList());
        const std::string base = f.server.apiBase().toStdString();
        std::vector<BareProduct> products;
        for (const Json &p : *list) {
            BareProduct b{p["pluid"].get<qint64>(),
                          p["product_name"].get<std::string>(),
                          p["department_name"].get<std::string>(),
                          p["group_name"].get<std::string>(),
                          p["accounting_code"].get<std::string>(),
                          std::llround(p["price"].get<double>() * 100.0),
                          p["tax_percentage"].get<double>(),
                          p["stock_quantity"].get<double>(),
                          p["button_position"].get<qint64>(),
                          p["button_color"].get<std::string>(),
                          p["printer_route"].is_null() ? std::nullopt
                                                       : std::optional<std::string>(p["printer_route"].get<std::string>()),
                          base + p["image_url"].get<std::string>()};
            products.push_back(std::move(b));
        }
        // Prepared once through the handle's cache. ON CONFLICT on plu_id makes every iteration
        // after the first update all 20,000 rows instead of failing on duplicates.
        sqlite3_stmt *upsert = f.bare->statement(
            "INSERT INTO \"products\" (\"plu_id\", \"name\", \"department_name\", \"group_name\", \"accounting_code\", "
            "\"price_minor\", \"tax_percentage\", \"stock_quantity\", \"button_position\", \"button_color\", "
            "\"printer_route\", \"emoji\", \"image_url\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (\"plu_id\") DO UPDATE SET \"name\" = \"excluded\".\"name\", "
            "\"department_name\" = \"excluded\".\"department_name\", \"group_name\" = \"excluded\".\"group_name\", "
            "\"accounting_code\" = \"excluded\".\"accounting_code\", \"price_minor\" = \"excluded\".\"price_minor\", "
            "\"tax_percentage\" = \"excluded\".\"tax_percentage\", \"stock_quantity\" = \"excluded\".\"stock_quantity\", "
            "\"button_position\" = \"excluded\".\"button_position\", \"button_color\" = \"excluded\".\"button_color\", "
            "\"printer_route\" = \"excluded\".\"printer_route\", \"emoji\" = \"excluded\".\"emoji\", "
            "\"image_url\" = \"excluded\".\"image_url\"");
        for (auto _ : state) {
            // One transaction per iteration around all 20,000 upserts, so each iteration costs a
            // single commit.
            f.bare->begin();
            for (const BareProduct &p : products) {
                bench::bind(upsert, 1, p.plu);
                // Text is bound without copying, so the strings in products must outlive each
                // step; they live for the whole benchmark.
                bench::bind(upsert, 2, p.name);
                bench::bind(upsert, 3, p.department);
                bench::bind(upsert, 4, p.group);
                bench::bind(upsert, 5, p.code);
                bench::bind(upsert, 6, p.priceMinor);
                bench::bind(upsert, 7, p.tax);
                bench::bind(upsert, 8, p.stock);
                bench::bind(upsert, 9, p.button);
                bench::bind(upsert, 10, p.color);
                if (p.route)
                    bench::bind(upsert, 11, *p.route);
                else
                    bench::bindNull(upsert, 11);
                // The emoji column is always null, as in the served list.
                bench::bindNull(upsert, 12);
                bench::bind(upsert, 13, p.image);
                f.bare->run(upsert);
            }
            f.bare->commit();
        }
    });
}

// ---- Outbox flush ----

void flushSync(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        for (auto _ : state) {
            // Seeding happens before the timer starts: fresh ids, then one awaited transaction
            // inserting each order with its outbox entry.
            std::vector<QString> ids;
            for (int i = 0; i < kEntries; ++i)
                ids.push_back(QString::fromStdString(bench::fakeUuid(++f.counter, 3)));
            // ids is captured by value, so the lambda running on the store's thread owns its own
            // copy.
            f.db->transaction([ids](Connection &c) {
                    for (const QString &id : ids) {
                        c.insert(OrdersCompanion::insert(id));
                        c.insert(OutboxEntriesCompanion::insert(id + QStringLiteral("-e"), QStringLiteral("order"), id,
                                                                orderPayload(id)));
                    }
                }).waitForFinished();

            const qint64 connectionsBefore = f.server.connections();
            QElapsedTimer timer;
            timer.start();
            // Only the flush is timed; UseManualTime makes this the figure instead of the whole
            // iteration.
            run(f.sync->flush());
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            // The connections the flush opened; the number stays low when posts reuse keep-alive
            // sockets.
            state.counters["connections"] = double(f.server.connections() - connectionsBefore);

            // The server answers every order post with 201, so a pass that leaves any entry is
            // reported as an error.
            const qint64 left = f.db->run([](Connection &c) { return c.count(AppDatabase::outboxEntries()); }).result();
            if (left != 0)
                throw std::runtime_error("the flush left " + std::to_string(left) + " entries");
        }
    });
}

// The store's share alone: the flush's 5,000 delete-and-stamp transactions through the typed layer,
// each awaited before the next as the pass does, without the posts.
void flushStoreWrites(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        // Looked up once; the transaction lambdas capture it by reference, which holds because
        // AppDatabase returns a description that outlives the loop.
        const TableDesc &outbox = AppDatabase::outboxEntries();
        for (auto _ : state) {
            std::vector<std::pair<QString, QString>> items;
            for (int i = 0; i < kEntries; ++i) {
                const QString id = QString::fromStdString(bench::fakeUuid(++f.counter, 5));
                items.emplace_back(id, orderPayload(id));
            }
            f.db->transaction([items](Connection &c) {
                    for (const auto &[id, payload] : items) {
                        c.insert(OrdersCompanion::insert(id));
                        c.insert(OutboxEntriesCompanion::insert(id + QStringLiteral("-e"), QStringLiteral("order"), id, payload));
                    }
                }).waitForFinished();

            QElapsedTimer timer;
            timer.start();
            for (const auto &[id, payload] : items) {
                // The delete matches both id and payload, so an entry whose payload changed would
                // stay. The order is then stamped as synced, and the result says whether a row was
                // deleted.
                QFuture<bool> written = f.db->transaction([&outbox, id = id, payload = payload](Connection &c) {
                    const int deleted = c.deleteWhere(outbox, Filter::equals(outbox.column(QStringLiteral("id")), id + QStringLiteral("-e"))
                                                                  && Filter::equals(outbox.column(QStringLiteral("payload")), payload));
                    OrdersCompanion synced;
                    synced.syncedAt = QDateTime::currentDateTime();
                    c.update(synced, Filter::equals(AppDatabase::orders().column(QStringLiteral("id")), id));
                    return deleted > 0;
                });
                // Waited for on the event loop, as the service's coroutine waits.
                QEventLoop loop;
                QFutureWatcher<bool> watcher;
                // Connected before setFuture so the finished signal cannot be missed; the loop is
                // entered only while the transaction is still running.
                QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
                watcher.setFuture(written);
                if (!written.isFinished())
                    loop.exec();
            }
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        }
    });
}

// The hand-written flush: seeding is done in one bare transaction, then for each entry one post on
// a reused QNetworkAccessManager, followed by its own delete-and-stamp transaction.
void flushBaseline(benchmark::State &state)
{
    guarded(state, [&] {
        Fixture &f = fixture();
        QNetworkAccessManager network;
        const QUrl url(f.server.apiBase() + QStringLiteral("/till/orders"));
        sqlite3_stmt *insertOrder = f.bare->statement("INSERT INTO \"orders\" (\"id\") VALUES (?)");
        sqlite3_stmt *insertEntry = f.bare->statement(
            "INSERT INTO \"outbox_entries\" (\"id\", \"entity\", \"entity_id\", \"payload\") VALUES (?, 'order', ?, ?)");
        for (auto _ : state) {
            struct Item
            {
                std::string id, entryId, payload;
                QByteArray body;
            };
            std::vector<Item> items;
            f.bare->begin();
            for (int i = 0; i < kEntries; ++i) {
                const std::string id = bench::fakeUuid(++f.counter, 4);
                const QString payload = orderPayload(QString::fromStdString(id));
                QByteArray body = payload.toUtf8();
                // The payload's closing brace is cut, and two fields are appended before closing
                // it again, so the body is the order object with two more members.
                body.chop(1);
                body += ",\"email\":\"" + kOffice.toUtf8() + "\",\"office\":\"" + kOffice.toUtf8() + "\"}";
                items.push_back({id, id + "-e", payload.toStdString(), body});
                const Item &item = items.back();
                bench::bind(insertOrder, 1, item.id);
                f.bare->run(insertOrder);
                bench::bind(insertEntry, 1, item.entryId);
                bench::bind(insertEntry, 2, item.id);
                bench::bind(insertEntry, 3, item.payload);
                f.bare->run(insertEntry);
            }
            f.bare->commit();

            const qint64 connectionsBefore = f.server.connections();
            QElapsedTimer timer;
            timer.start();
            for (const Item &item : items) {
                QNetworkRequest request(url);
                request.setRawHeader("Content-Type", "application/json");
                // The order id goes in both the Idempotency-Key header and the body; the mini back
                // office reads neither.
                request.setRawHeader("Idempotency-Key", QByteArray::fromStdString(item.id));
                request.setRawHeader("Authorization", "Bearer " + kToken.toUtf8());
                QNetworkReply *reply = network.post(request, item.body);
                // Waits on a nested loop only when the reply is not already finished.
                if (!reply->isFinished()) {
                    QEventLoop loop;
                    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                    loop.exec();
                }
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // Deleted on a later pass of the event loop, at the latest during the next post's
                // wait.
                reply->deleteLater();
                // Any status outside 200 to 299 stops the benchmark through guarded.
                if (status < 200 || status > 299)
                    throw std::runtime_error("a baseline post got " + std::to_string(status));

                // The cache hands back the same prepared statements on every pass, already reset
                // and unbound, so only the first entry pays for preparing them.
                sqlite3_stmt *remove = f.bare->statement(
                    "DELETE FROM \"outbox_entries\" WHERE \"id\" = ? AND \"payload\" = ?");
                sqlite3_stmt *stamp = f.bare->statement("UPDATE \"orders\" SET \"synced_at\" = ? WHERE \"id\" = ?");
                // One transaction per entry, matching the per-entry transactions that
                // flushStoreWrites times for the service.
                f.bare->begin();
                bench::bind(remove, 1, item.entryId);
                bench::bind(remove, 2, item.payload);
                f.bare->run(remove);
                // synced_at is stored here as whole seconds since the epoch.
                bench::bind(stamp, 1, qint64(QDateTime::currentSecsSinceEpoch()));
                bench::bind(stamp, 2, item.id);
                f.bare->run(stamp);
                f.bare->commit();
            }
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            state.counters["connections"] = double(f.server.connections() - connectionsBefore);
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark, since the sockets, network manager and event loops need an
    // application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over makes the program exit with 1
    // before running.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Real time is used because the work runs on the event loop and on the store's thread, which
    // the main thread's CPU time would not fully capture.
    benchmark::RegisterBenchmark("CataloguePull20k/sync", pullSync)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CataloguePull20k/burst20", pullBurst)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CataloguePull20k/storeWrite", pullStoreWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CataloguePull20k/read", pullRead)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CataloguePull20k/sqlite", pullBare)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Manual time keeps each iteration's seeding out of the figure; three fixed iterations bound
    // the 5,000-entry passes.
    benchmark::RegisterBenchmark("OutboxFlush5k/sync", flushSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("OutboxFlush5k/storeWrites", flushStoreWrites)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("OutboxFlush5k/baseline", flushBaseline)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Closes the database handles and removes the temporary folder before the summary is printed.
    g_fixture.reset();

    bench::printSummaryHeader("Sync service beside hand-written baselines (in-process server on 127.0.0.1)");
    // If the pull takes 300 ms and the bare upsert 120 ms, the ratio is 2.5, so the line reads NOT
    // met.
    bench::printPair(reporter, "CataloguePull20k/sync", "CataloguePull20k/sqlite", "the whole pull, <= 2x the bare upsert", 2.0);
    bench::printPair(reporter, "CataloguePull20k/storeWrite", "CataloguePull20k/sqlite", "its write, <= 2x the bare upsert", 2.0);
    bench::printPair(reporter, "CataloguePull20k/burst20", "CataloguePull20k/sync", "twenty asked at once, <= 2x one pull", 2.0);
    // Its reading of the answer (parsing and the reading rules), which the bare batch does not do.
    bench::printPair(reporter, "CataloguePull20k/read", "CataloguePull20k/sqlite", "");
    // Printed only when all three figures ran. For example, 300 ms whole less 90 ms reading and
    // 110 ms write leaves 100 ms for the request and answer.
    if (const auto whole = reporter.ms("CataloguePull20k/sync"), read = reporter.ms("CataloguePull20k/read"),
        write = reporter.ms("CataloguePull20k/storeWrite");
        whole && read && write)
        std::printf("%-34s %12.3f  (the whole pull less its reading and its write: the request and answer)\n",
                    "CataloguePull20k/fetch", *whole - *read - *write);
    // An empty goal prints the ratio with no verdict.
    bench::printPair(reporter, "OutboxFlush5k/sync", "OutboxFlush5k/baseline", "");
    bench::printPair(reporter, "OutboxFlush5k/storeWrites", "OutboxFlush5k/baseline", "");
    return 0;
}
