// A tap on the till (OrderRepository::addLine, which recalculates the order in the same
// transaction) and the X report, each beside the same reads and writes done by hand with the
// SQLite C API in one transaction on the same file. Goals: a tap costs at most twice its bare
// transaction, and with 100,000 closed orders in the file at most 10 % more than in an empty one;
// the X report costs at most 1.5 times the same figures read by hand and grows at most 11 times
// from 10,000 closed orders to 100,000. TILOMA_BENCH_DIR on a tmpfs takes the disk's flushes out
// of the taps.

#include "bench_support.h"

#include "data/orders/order_repository.h"
#include "data/till/session_repository.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <tuple>
#include <limits>
#include <memory>
#include <unordered_map>

namespace {

constexpr qint64 kProducts = 400;
constexpr qint64 kDealProducts = 200; // PLUs 1..200 belong to the deals; taps use 201..400
constexpr qint64 kDeals = 20;
// Each size has one open order per side, "store" and "sqlite". Each order is seeded with that many
// lines, so the two sides tap orders of equal size.
constexpr qint64 kTapSizes[] = {1, 20, 50, 200};
constexpr qint64 kLinesPerClosedOrder = 3;
// The one open till session that every seeded closed order belongs to.
const char *const kSessionId = "0b7e9f5e-3c1d-4b8a-9e2f-6a4d8c0f1e23";

// Prices run from 150 to 910 pence in steps of 40. For PLU 1, 37 % 20 = 17, giving 150 + 680 =
// 830.
qint64 priceOf(qint64 plu)
{
    return 150 + (plu * 37 % 20) * 40;
}

// Every eleventh product has no department and reports under "Other".
std::optional<std::string> departmentOf(qint64 plu)
{
    if (plu % 11 == 0)
        return std::nullopt;
    return "Dept " + std::to_string(plu % 10);
}

std::string nameOf(qint64 plu)
{
    return "Product " + std::to_string(plu);
}

// seed and both tap functions build the order ids here, for instance ("store", 20) gives
// "tap-store-20". They must agree or the taps find no order.
std::string tapOrderId(const char *side, qint64 lines)
{
    return std::string("tap-") + side + "-" + std::to_string(lines);
}

// Mirrors the catalogue row that seed writes, so the store's tap adds the same product the file
// holds.
Product productOf(qint64 plu)
{
    Product product;
    product.pluId = plu;
    product.name = QString::fromStdString(nameOf(plu));
    const auto department = departmentOf(plu);
    product.departmentName = department ? std::optional<QString>(QString::fromStdString(*department)) : std::nullopt;
    product.priceMinor = priceOf(plu);
    product.taxPercentage = 20.0;
    return product;
}

// Catalogue, deals, the open orders the taps work on (one per size and side) and, when asked,
// closedOrders closed orders of the open till session; written by hand in one transaction.
void seed(bench::BareDb &db, qint64 closedOrders)
{
    // A negative cache_size is counted in KiB in SQLite, so this is 64 MiB for the bulk insert.
    // The Files constructor sets the store's own value afterwards.
    db.exec("PRAGMA cache_size = -65536"); // for the seeding; the baselines then take the store's own
    db.begin();
    sqlite3_stmt *product = db.statement(
        "INSERT INTO \"products\" (\"plu_id\", \"name\", \"department_name\", \"price_minor\", \"tax_percentage\") "
        "VALUES (?, ?, ?, ?, 20.0)");
    for (qint64 plu = 1; plu <= kProducts; ++plu) {
        const std::string name = nameOf(plu);
        const auto department = departmentOf(plu);
        bench::bind(product, 1, plu);
        bench::bind(product, 2, name);
        if (department)
            bench::bind(product, 3, *department);
        else
            bench::bindNull(product, 3);
        bench::bind(product, 4, priceOf(plu));
        db.run(product);
    }

    sqlite3_stmt *deal = db.statement("INSERT INTO \"mix_match_deals\" (\"id\", \"name\", \"trigger_qty\", "
                                      "\"deal_price_minor\", \"active\") VALUES (?, ?, ?, ?, 1)");
    sqlite3_stmt *dealProduct =
        db.statement("INSERT INTO \"mix_match_products\" (\"deal_id\", \"plu_id\") VALUES (?, ?)");
    // perDeal is 200 / 20 = 10, so deal d owns PLUs (d-1)*10+1 to d*10. Deal 3, for example, owns
    // 21 to 30.
    const qint64 perDeal = kDealProducts / kDeals;
    for (qint64 d = 1; d <= kDeals; ++d) {
        // The trigger is 2 + d % 3, so 2, 3 or 4, and the deal price is the trigger times 150.
        // Deal 1 needs 3 items for 450.
        const std::string name = "Any " + std::to_string(2 + d % 3) + " deal " + std::to_string(d);
        const qint64 trigger = 2 + d % 3;
        bench::bind(deal, 1, d);
        bench::bind(deal, 2, name);
        bench::bind(deal, 3, trigger);
        bench::bind(deal, 4, trigger * 150);
        db.run(deal);
        for (qint64 plu = (d - 1) * perDeal + 1; plu <= d * perDeal; ++plu) {
            bench::bind(dealProduct, 1, d);
            bench::bind(dealProduct, 2, plu);
            db.run(dealProduct);
        }
    }

    sqlite3_stmt *openOrder = db.statement("INSERT INTO \"orders\" (\"id\") VALUES (?)");
    sqlite3_stmt *line = db.statement(bench::kInsertLineSql);
    quint64 ids = 0;
    // The seeded lines use PLUs 1 to size with quantity 1 + plu % 3. Even the 200-line order stays
    // within the deal PLUs, which is why a tap on 201 to 400 always inserts a new line.
    for (const char *side : {"store", "sqlite"}) {
        for (const qint64 size : kTapSizes) {
            const std::string orderId = tapOrderId(side, size);
            bench::bind(openOrder, 1, orderId);
            db.run(openOrder);
            for (qint64 plu = 1; plu <= size; ++plu) {
                const std::string id = bench::fakeUuid(++ids, 7);
                const std::string name = nameOf(plu);
                bench::bindLine(line, id, orderId, plu, name, double(1 + plu % 3), priceOf(plu), 20.0);
                db.run(line);
            }
        }
    }

    // The session opened eight hours ago. Closed orders are spread over those 28800 seconds, each
    // closed 600 s after it was created.
    const qint64 openedAt = QDateTime::currentSecsSinceEpoch() - 8 * 3600;
    sqlite3_stmt *session = db.statement("INSERT INTO \"till_sessions\" (\"id\", \"opened_at\", "
                                         "\"opening_float_minor\") VALUES (?, ?, 10000)");
    bench::bind(session, 1, std::string_view(kSessionId));
    bench::bind(session, 2, openedAt);
    db.run(session);

    sqlite3_stmt *closed = db.statement(
        "INSERT INTO \"orders\" (\"id\", \"status\", \"session_id\", \"subtotal_minor\", \"discount_minor\", "
        "\"tax_minor\", \"total_minor\", \"created_at\", \"closed_at\") VALUES (?, 'closed', ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *payment = db.statement("INSERT INTO \"payments\" (\"id\", \"order_id\", \"method\", "
                                         "\"amount_minor\", \"taken_at\") VALUES (?, ?, ?, ?, ?)");
    for (qint64 k = 0; k < closedOrders; ++k) {
        const std::string orderId = bench::fakeUuid(quint64(k), 1);
        const qint64 at = openedAt + k % (8 * 3600);
        qint64 subtotal = 0;
        for (qint64 j = 0; j < kLinesPerClosedOrder; ++j) {
            // Three lines per order spread over the catalogue. Order 0 takes PLUs 1, 14 and 27.
            const qint64 plu = (k * 7 + j * 13) % kProducts + 1;
            const double quantity = double(1 + (k + j) % 2);
            const std::string id = bench::fakeUuid(quint64(k * kLinesPerClosedOrder + j), 2);
            const std::string name = nameOf(plu);
            bench::bindLine(line, id, orderId, plu, name, quantity, priceOf(plu), 20.0);
            db.run(line);
            // Each line's amount is truncated to whole pence before it is added to the subtotal.
            subtotal += qint64(double(priceOf(plu)) * quantity);
        }
        // Every tenth order carries a 50 pence discount.
        const qint64 discount = k % 10 == 0 ? 50 : 0;
        const qint64 total = subtotal - discount;
        // This is the 20 % tax contained in a total that includes it, rounded half up. A total of
        // 1200 gives 1200 - 1000 = 200.
        const qint64 tax = total - qint64(double(total) / 1.2 + 0.5);
        bench::bind(closed, 1, orderId);
        bench::bind(closed, 2, std::string_view(kSessionId));
        bench::bind(closed, 3, subtotal);
        bench::bind(closed, 4, discount);
        bench::bind(closed, 5, tax);
        bench::bind(closed, 6, total);
        bench::bind(closed, 7, at);
        bench::bind(closed, 8, at + 600);
        db.run(closed);

        // A third pay cash rounded up to the next five pounds, so the report has change to work out.
        const bool cash = k % 3 == 0;
        const std::string paymentId = bench::fakeUuid(quint64(k), 3);
        bench::bind(payment, 1, paymentId);
        bench::bind(payment, 2, orderId);
        bench::bind(payment, 3, std::string_view(cash ? "cash" : "card"));
        // Cash is rounded up to the next multiple of 500. A total of 1230 is paid with 1500,
        // leaving change of 270, while a total of 1500 leaves none.
        bench::bind(payment, 4, cash ? (total + 499) / 500 * 500 : total);
        bench::bind(payment, 5, at + 600);
        db.run(payment);
    }
    // The whole seed, including an empty one, is one transaction.
    db.commit();
}

// One store file reached two ways: the store on its worker, and a bare handle for the baselines.
struct Files
{
    // Order matters here. The store opens the file first and must find it without orders; its
    // cache_size is read next. Only then does the bare handle open the same file and seed it
    // behind the store.
    explicit Files(qint64 closedOrders) : dir(bench::tempRoot() + QStringLiteral("/tiloma-bench-orders-XXXXXX"))
    {
        if (!dir.isValid())
            throw std::runtime_error("could not create a folder under " + bench::tempRoot().toStdString());
        // Kept for a look at the query plans afterwards when asked.
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("TILOMA_BENCH_KEEP"));
        const QString folder = dir.path();
        // The store is given a function that yields the folder for its file.
        db = std::make_unique<AppDatabase>([folder] { return folder; });
        auto opened = db->run([](Connection &c) {
            if (c.count(AppDatabase::orders()) != 0)
                throw std::runtime_error("a fresh store file holds orders");
            return sqlValueText(c.query(QStringLiteral("PRAGMA cache_size")).front().values().front());
        });
        cacheSize = opened.result().toStdString();
        bare = std::make_unique<bench::BareDb>(dir.filePath(QString::fromLatin1(AppDatabase::kFileName)));
        const auto start = std::chrono::steady_clock::now();
        seed(*bare, closedOrders);
        // The baselines read with the store's own page cache; the journal settings are the file's.
        bare->exec(("PRAGMA cache_size = " + cacheSize).c_str());
        // Throws, and so skips the benchmark, when the bare handle's synchronous or journal_mode
        // differs from what the store reports.
        if (bare->pragma("synchronous") != storeSetting("synchronous")
            || bare->pragma("journal_mode") != storeSetting("journal_mode"))
            throw std::runtime_error("the bare handle's settings differ from the store's");
        // seedSeconds also covers the settings checks, not only the inserts.
        seedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::string storeSetting(const char *pragma)
    {
        const QString sql = QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma));
        auto value = db->run([sql](Connection &c) { return sqlValueText(c.query(sql).front().values().front()); });
        return value.result().toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<bench::BareDb> bare;
    std::string cacheSize;
    double seedSeconds = 0;
    // A counter for the bare tap's line ids. It lives with the file, so it keeps counting across
    // every run of tapBare on it.
    quint64 ids = 0;
};

// Holds one Files per closed-order count, built on first use and shared by every benchmark with
// that count. main clears it before shutdown.
std::map<qint64, std::unique_ptr<Files>> g_files;

Files &files(qint64 closedOrders)
{
    // If the Files constructor throws, the slot stays null. The next benchmark asking for this
    // count tries again.
    auto &slot = g_files[closedOrders];
    if (!slot)
        slot = std::make_unique<Files>(closedOrders);
    return *slot;
}

// Any exception, from seeding as well as from a check, skips the benchmark with its message
// instead of ending the run.
template<typename Body> void guarded(benchmark::State &state, Body body)
{
    try {
        body();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The product a tap adds: never on the order yet, so each tap inserts a line.
qint64 tapPlu(qint64 n)
{
    // Cycles through 201 to 400: n = 0 gives 201 and n = 200 gives 201 again. The repeat works
    // because every tap is undone before the next.
    return kDealProducts + 1 + n % (kProducts - kDealProducts);
}

const ColumnDesc &lineColumn(const char *name)
{
    return AppDatabase::orderLines().column(QString::fromLatin1(name));
}

// CPU time of the calling thread, in seconds.
double threadCpu()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the thread that calls it, so the worker's share has to
    // be read on the worker.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Manual time: only the tap counts; taking the line off again afterwards keeps the order at its
// size. The "cpu_us" counter is the tap's CPU time on both threads (the undo left out), a figure
// the machine's other load disturbs less than the time on the clock.
void tapStore(benchmark::State &state, qint64 closedOrders)
{
    guarded(state, [&] {
        const qint64 size = state.range(0);
        Files &f = files(closedOrders);
        OrderRepository repo(*f.db);
        const QString orderId = QString::fromStdString(tapOrderId("store", size));
        qint64 n = 0;
        double cpu = 0;
        // The worker's CPU clock is read on the worker to give the first tap a starting point.
        double workerBefore = f.db->run([](Connection &) { return threadCpu(); }).result();
        for (auto _ : state) {
            const Product product = productOf(tapPlu(n++));
            const double mainBefore = threadCpu();
            const auto start = std::chrono::steady_clock::now();
            auto tap = repo.addLine(orderId, product);
            // The tap runs on the store's worker. The time therefore includes both hops and the
            // wait for the result.
            tap.waitForFinished();
            state.SetIterationTime(secondsSince(start));
            cpu += threadCpu() - mainBefore;
            // Worker CPU is read before the delete (tapped) and after it (undone). The tap's
            // worker share is tapped minus the previous undone, and the delete's share falls
            // between readings and is left out.
            auto undo = f.db->run([orderId, plu = product.pluId](Connection &c) {
                const double tapped = threadCpu();
                const int removed = c.deleteWhere(AppDatabase::orderLines(), Filter::equals(lineColumn("order_id"), orderId)
                                                                                 && Filter::equals(lineColumn("plu_id"), plu));
                return std::make_tuple(removed, tapped, threadCpu());
            });
            const auto [removed, tapped, undone] = undo.result();
            // Exactly one line must go. Anything else means the tap did not add a fresh line, and
            // the benchmark is skipped.
            if (removed != 1)
                throw std::runtime_error("the tapped line was not on the order");
            cpu += tapped - workerBefore;
            workerBefore = undone;
        }
        // Mean CPU microseconds per tap over every iteration, main and worker threads together.
        state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / double(state.iterations()));
    });
}

// What every store operation pays before any SQL: the hop to the database thread and back.
void roundTrip(benchmark::State &state)
{
    // Uses the empty file, the same one the taps of size 1 to 200 use.
    guarded(state, [&] {
        Files &f = files(0);
        double cpu = 0;
        double workerBefore = f.db->run([](Connection &) { return threadCpu(); }).result();
        for (auto _ : state) {
            const double mainBefore = threadCpu();
            auto hop = f.db->run([](Connection &) { return threadCpu(); });
            const double worker = hop.result();
            // Each hop's CPU is the main thread's time plus the worker's growth since the previous
            // hop's reading.
            cpu += threadCpu() - mainBefore + worker - workerBefore;
            workerBefore = worker;
        }
        state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / double(state.iterations()));
    });
}

// A column as the store keeps it in a row: whatever SQLite holds, copied out.
struct BareValue
{
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    std::string text;
};

// Copies every column by its stored type. Text and blob columns both go through text().
std::vector<BareValue> readRow(sqlite3_stmt *st)
{
    std::vector<BareValue> values(size_t(sqlite3_column_count(st)));
    for (int i = 0; i < int(values.size()); ++i) {
        BareValue &v = values[size_t(i)];
        v.type = sqlite3_column_type(st, i);
        if (v.type == SQLITE_INTEGER)
            v.integer = sqlite3_column_int64(st, i);
        else if (v.type == SQLITE_FLOAT)
            v.real = sqlite3_column_double(st, i);
        else if (v.type != SQLITE_NULL)
            v.text = bench::BareDb::text(st, i);
    }
    return values;
}

// The third parameter is the LIMIT. tapBare binds 1, so a single step shows whether the product is
// already on the order.
constexpr const char *kSameLineSql =
    "SELECT " BENCH_LINE_COLUMNS " FROM \"order_lines\" WHERE (\"order_lines\".\"order_id\" = ?) AND "
    "(\"order_lines\".\"plu_id\" = ?) ORDER BY \"order_lines\".rowid ASC LIMIT ?";
constexpr const char *kOrderLinesSql = "SELECT " BENCH_LINE_COLUMNS " FROM \"order_lines\" WHERE "
                                       "\"order_lines\".\"order_id\" = ? ORDER BY \"order_lines\".rowid ASC";
// Bound below with LIMIT 2, so a duplicated order id would show as two rows and fail the row
// check.
constexpr const char *kOrderSql = "SELECT * FROM \"orders\" WHERE \"orders\".\"id\" = ? LIMIT ?";
constexpr const char *kDealsSql =
    "SELECT \"id\", \"name\", \"trigger_qty\", \"deal_price_minor\", \"active\" FROM \"mix_match_deals\" "
    "WHERE \"mix_match_deals\".\"active\" = ? ORDER BY \"mix_match_deals\".\"id\" ASC";
constexpr const char *kDealProductsSql = "SELECT \"deal_id\", \"plu_id\" FROM \"mix_match_products\"";
constexpr const char *kTotalsSql = "UPDATE \"orders\" SET \"subtotal_minor\" = ?, \"discount_minor\" = ?, "
                                   "\"tax_minor\" = ?, \"total_minor\" = ? WHERE \"orders\".\"id\" = ?";
constexpr const char *kUndoSql = "DELETE FROM \"order_lines\" WHERE (\"order_lines\".\"order_id\" = ?) AND "
                                 "(\"order_lines\".\"plu_id\" = ?)";

// The tap's reads and writes by hand: look for the product on the order, insert its line, read
// the lines, the order and the deals back, write the totals; one transaction.
void tapBare(benchmark::State &state, qint64 closedOrders)
{
    guarded(state, [&] {
        const qint64 size = state.range(0);
        Files &f = files(closedOrders);
        bench::BareDb &db = *f.bare;
        const std::string orderId = tapOrderId("sqlite", size);
        sqlite3_stmt *same = db.statement(kSameLineSql);
        sqlite3_stmt *insert = db.statement(bench::kInsertLineSql);
        sqlite3_stmt *lines = db.statement(kOrderLinesSql);
        sqlite3_stmt *order = db.statement(kOrderSql);
        sqlite3_stmt *deals = db.statement(kDealsSql);
        sqlite3_stmt *dealProducts = db.statement(kDealProductsSql);
        sqlite3_stmt *totals = db.statement(kTotalsSql);
        sqlite3_stmt *undo = db.statement(kUndoSql);
        qint64 n = 0;
        double cpu = 0;
        for (auto _ : state) {
            const qint64 plu = tapPlu(n++);
            const std::string name = nameOf(plu);
            const double cpuBefore = threadCpu();
            const auto start = std::chrono::steady_clock::now();
            // Only the transaction from begin to commit is timed. The undo after it runs outside
            // both the timer and the transaction.
            db.begin();
            bench::bind(same, 1, orderId);
            bench::bind(same, 2, plu);
            bench::bind(same, 3, qint64(1));
            const bool onOrder = sqlite3_step(same) == SQLITE_ROW;
            sqlite3_reset(same);
            if (onOrder)
                throw std::runtime_error("the tapped product was already on the order");
            const std::string id = bench::fakeUuid(++f.ids, 9);
            bench::bindLine(insert, id, orderId, plu, name, 1.0, priceOf(plu), 20.0);
            db.run(insert);

            bench::bind(lines, 1, orderId);
            std::vector<bench::BareLine> rows;
            while (sqlite3_step(lines) == SQLITE_ROW)
                rows.push_back(bench::readLine(lines));
            sqlite3_reset(lines);
            bench::bind(order, 1, orderId);
            bench::bind(order, 2, qint64(2));
            std::vector<std::vector<BareValue>> orders;
            while (sqlite3_step(order) == SQLITE_ROW)
                orders.push_back(readRow(order));
            sqlite3_reset(order);
            bench::bind(deals, 1, qint64(1));
            std::vector<std::vector<BareValue>> dealRows;
            while (sqlite3_step(deals) == SQLITE_ROW)
                dealRows.push_back(readRow(deals));
            sqlite3_reset(deals);
            std::vector<std::pair<qint64, qint64>> links;
            while (sqlite3_step(dealProducts) == SQLITE_ROW)
                links.emplace_back(sqlite3_column_int64(dealProducts, 0), sqlite3_column_int64(dealProducts, 1));
            sqlite3_reset(dealProducts);
            // Expects the seeded lines plus the one just inserted, exactly one order, and all 20
            // deals active.
            if (rows.size() != size_t(size + 1) || orders.size() != 1 || dealRows.size() != size_t(kDeals))
                throw std::runtime_error("the bare reads saw the wrong rows");

            // The subtotal truncates each line to whole pence, as the seed does. The discount is
            // written as 0, the total equals the subtotal, and the tax is worked out as in seed.
            qint64 subtotal = 0;
            for (const bench::BareLine &row : rows)
                subtotal += qint64(double(row.unitPriceMinor) * row.quantity);
            const qint64 tax = subtotal - qint64(double(subtotal) / 1.2 + 0.5);
            bench::bind(totals, 1, subtotal);
            bench::bind(totals, 2, qint64(0));
            bench::bind(totals, 3, tax);
            bench::bind(totals, 4, subtotal);
            bench::bind(totals, 5, orderId);
            db.run(totals);
            db.commit();
            state.SetIterationTime(secondsSince(start));
            cpu += threadCpu() - cpuBefore;

            bench::bind(undo, 1, orderId);
            bench::bind(undo, 2, plu);
            db.run(undo);
        }
        state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / double(state.iterations()));
    });
}

// The report must count every seeded closed order. Items processed is orders times iterations, so
// the rate reads per closed order.
void xReportStore(benchmark::State &state)
{
    guarded(state, [&] {
        const qint64 closedOrders = state.range(0);
        Files &f = files(closedOrders);
        SessionRepository repo(*f.db);
        for (auto _ : state) {
            auto x = repo.xReport();
            const TillReport report = x.result();
            if (report.orderCount != closedOrders)
                throw std::runtime_error("the X report counted the wrong orders");
            benchmark::DoNotOptimize(report.totalMinor);
        }
        state.SetItemsProcessed(state.iterations() * closedOrders);
    });
}

// The newest open session. The bound LIMIT is 1.
constexpr const char *kOpenSessionSql =
    "SELECT \"id\", \"opened_at\", \"closed_at\", \"z_number\", \"opening_float_minor\" FROM \"till_sessions\" "
    "WHERE \"till_sessions\".\"closed_at\" IS NULL ORDER BY \"till_sessions\".\"opened_at\" DESC, "
    "\"till_sessions\".rowid DESC LIMIT ?";
constexpr const char *kSessionTotalsSql =
    "SELECT COUNT(*), SUM(\"total_minor\"), SUM(\"discount_minor\"), SUM(\"tax_minor\"), SUM(\"gratuity_minor\") "
    "FROM \"orders\" WHERE \"session_id\" = ? AND \"status\" = ?";
// Rows come ordered by order id, so one order's payments arrive together. Each order's change is
// closed off when the rowid in the first column changes.
constexpr const char *kSessionPaymentsSql =
    "SELECT o.rowid, o.\"total_minor\", o.\"gratuity_minor\", p.\"method\", p.\"amount_minor\", p.rowid "
    "FROM \"orders\" o "
    "JOIN \"payments\" p ON p.\"order_id\" = o.\"id\" WHERE o.\"session_id\" = ? AND o.\"status\" = ? ORDER BY o.\"id\"";
constexpr const char *kSessionLinesSql =
    "SELECT l.\"plu_id\", l.\"quantity\", l.\"unit_price_minor\", l.rowid FROM \"orders\" o "
    "JOIN \"order_lines\" l ON l.\"order_id\" = o.\"id\" WHERE o.\"session_id\" = ? AND o.\"status\" = ?";
constexpr const char *kDepartmentSql = "SELECT \"department_name\" FROM \"products\" WHERE \"plu_id\" = ?";

// Pence under names, ordered by where each was first met.
struct FirstMet
{
    qint64 amount = 0;
    qint64 first = std::numeric_limits<qint64>::max();
};

// Sorts by first rowid, with ties broken by name. If cash was first met at rowid 1 and card at
// rowid 2, cash comes first.
std::vector<std::pair<std::string, qint64>> firstMetOrder(const std::unordered_map<std::string, FirstMet> &totals)
{
    std::vector<std::pair<qint64, std::string>> names;
    for (const auto &[name, met] : totals)
        names.emplace_back(met.first, name);
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, qint64>> out;
    for (const auto &[first, name] : names)
        out.emplace_back(name, totals.at(name).amount);
    return out;
}

// The X report's work by hand, the same queries and sums as the store's: the open session, the
// totals of its closed orders (gratuity included), their payments order by order (by method, and
// the change of each order beyond its total and gratuity) and their lines (by product), the
// departments of the products met; one transaction.
void xReportBare(benchmark::State &state)
{
    guarded(state, [&] {
        const qint64 closedOrders = state.range(0);
        Files &f = files(closedOrders);
        bench::BareDb &db = *f.bare;
        sqlite3_stmt *session = db.statement(kOpenSessionSql);
        sqlite3_stmt *totals = db.statement(kSessionTotalsSql);
        sqlite3_stmt *payments = db.statement(kSessionPaymentsSql);
        sqlite3_stmt *lines = db.statement(kSessionLinesSql);
        sqlite3_stmt *department = db.statement(kDepartmentSql);
        for (auto _ : state) {
            db.begin();
            bench::bind(session, 1, qint64(1));
            if (sqlite3_step(session) != SQLITE_ROW)
                throw std::runtime_error("no open session");
            const std::string sessionId = bench::BareDb::text(session, 0);
            sqlite3_reset(session);

            bench::bind(totals, 1, sessionId);
            bench::bind(totals, 2, std::string_view("closed"));
            if (sqlite3_step(totals) != SQLITE_ROW)
                throw std::runtime_error("no totals");
            const qint64 count = sqlite3_column_int64(totals, 0);
            const qint64 total = sqlite3_column_int64(totals, 1);
            const qint64 discount = sqlite3_column_int64(totals, 2);
            const qint64 tax = sqlite3_column_int64(totals, 3);
            const qint64 gratuity = sqlite3_column_int64(totals, 4);
            sqlite3_reset(totals);

            std::unordered_map<std::string, FirstMet> byMethod;
            // order starts at -1 so the first row always opens a new order, since rowids are
            // positive.
            qint64 change = 0, order = -1, orderTotal = 0, paid = 0, cash = 0;
            bench::bind(payments, 1, sessionId);
            bench::bind(payments, 2, std::string_view("closed"));
            while (sqlite3_step(payments) == SQLITE_ROW) {
                // The change of the finished order is its cash, capped by the overpayment over
                // total plus gratuity. Cash 1500 on 1230 gives min(1500, 270) = 270, and a
                // card-only order gives 0.
                if (sqlite3_column_int64(payments, 0) != order) {
                    if (order >= 0)
                        change += std::max<qint64>(0, std::min(cash, paid - orderTotal));
                    order = sqlite3_column_int64(payments, 0);
                    orderTotal = sqlite3_column_int64(payments, 1) + sqlite3_column_int64(payments, 2);
                    paid = cash = 0;
                }
                const std::string method = bench::BareDb::text(payments, 3);
                const qint64 amount = sqlite3_column_int64(payments, 4);
                FirstMet &met = byMethod[method];
                met.amount += amount;
                met.first = std::min(met.first, qint64(sqlite3_column_int64(payments, 5)));
                paid += amount;
                if (method == "cash")
                    cash += amount;
            }
            sqlite3_reset(payments);
            // The loop closes an order only when the next one starts, so the last order's change
            // is added here. With no payments there is nothing to add.
            if (order >= 0)
                change += std::max<qint64>(0, std::min(cash, paid - orderTotal));

            std::unordered_map<qint64, FirstMet> byPlu;
            bench::bind(lines, 1, sessionId);
            bench::bind(lines, 2, std::string_view("closed"));
            while (sqlite3_step(lines) == SQLITE_ROW) {
                FirstMet &met = byPlu[sqlite3_column_int64(lines, 0)];
                // Each line is rounded to the nearest penny, unlike the tap's truncation.
                met.amount += std::llround(double(sqlite3_column_int64(lines, 2)) * sqlite3_column_double(lines, 1));
                met.first = std::min(met.first, qint64(sqlite3_column_int64(lines, 3)));
            }
            sqlite3_reset(lines);
            std::unordered_map<std::string, FirstMet> byDepartment;
            for (const auto &[plu, met] : byPlu) {
                bench::bind(department, 1, plu);
                // Products with no department, or missing from the catalogue, report under
                // "Other".
                std::string name = "Other";
                if (sqlite3_step(department) == SQLITE_ROW && sqlite3_column_type(department, 0) != SQLITE_NULL)
                    name = bench::BareDb::text(department, 0);
                sqlite3_reset(department);
                FirstMet &into = byDepartment[name];
                into.amount += met.amount;
                into.first = std::min(into.first, met.first);
            }
            const auto methods = firstMetOrder(byMethod);
            const auto departments = firstMetOrder(byDepartment);
            // The commit follows the in-memory sums, so the read transaction spans the whole
            // report.
            db.commit();
            if (count != closedOrders || departments.empty() || methods.empty())
                throw std::runtime_error("the bare report counted the wrong orders");
            // The benchmark library's DoNotOptimize keeps the sums from being optimised away.
            benchmark::DoNotOptimize(total + discount + tax + gratuity + change);
        }
        state.SetItemsProcessed(state.iterations() * closedOrders);
    });
}

// How much a figure grows from one size to another; with a limit, whether it stays within it.
void printGrowth(const bench::FigureReporter &reporter, const std::string &small, const std::string &large,
                 const char *note, std::optional<double> limit = std::nullopt)
{
    // Prints nothing unless both figures were run. Growth is large over small: 0.50 ms to 0.54 ms
    // gives 1.08, which is within 1.1 and marked "met".
    const auto a = reporter.ms(small);
    const auto b = reporter.ms(large);
    if (!a || !b)
        return;
    const double growth = *b / *a;
    std::printf("%-34s %12.3f %12.3f %9.2f  %s%s\n", (large + " over " + small).c_str(), *b, *a, growth, note,
                limit ? (growth <= *limit ? ": met" : ": NOT met") : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Registers one run per tap size, timed in microseconds from SetIterationTime rather than the
    // library's own clock.
    auto sizes = [](benchmark::internal::Benchmark *b) {
        for (const qint64 size : kTapSizes)
            b->Arg(size);
        b->Unit(benchmark::kMicrosecond)->UseManualTime();
    };
    benchmark::RegisterBenchmark("RoundTrip/store", roundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
    // The 0 is the closed-order count, so these taps use the empty file.
    sizes(benchmark::RegisterBenchmark("Tap/store", tapStore, qint64(0)));
    sizes(benchmark::RegisterBenchmark("Tap/sqlite", tapBare, qint64(0)));
    // The same tap on the 200-line order in a store that holds the session's closed orders too.
    for (const qint64 history : {qint64(10000), qint64(100000)}) {
        const std::string suffix = "/" + std::to_string(history);
        benchmark::RegisterBenchmark(("TapHistory" + suffix + "/store").c_str(), tapStore, history)
            ->Arg(200)->Unit(benchmark::kMicrosecond)->UseManualTime();
        benchmark::RegisterBenchmark(("TapHistory" + suffix + "/sqlite").c_str(), tapBare, history)
            ->Arg(200)->Unit(benchmark::kMicrosecond)->UseManualTime();
    }
    // Both sides run at 10,000 and 100,000 closed orders, named like "XReport/store/10000".
    for (auto *b : {benchmark::RegisterBenchmark("XReport/store", xReportStore),
                    benchmark::RegisterBenchmark("XReport/sqlite", xReportBare)})
        b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bench::printSummaryHeader(("Orders and reports beside the same work in bare SQLite (files under "
                               + bench::tempRoot().toStdString() + ")")
                                  .c_str());
    for (const qint64 size : kTapSizes) {
        const std::string arg = "/" + std::to_string(size);
        bench::printPair(reporter, "Tap/store" + arg, "Tap/sqlite" + arg, "<= 2x bare", 2.0);
    }
    for (const char *history : {"10000", "100000"}) {
        const std::string name = std::string("TapHistory/") + history;
        bench::printPair(reporter, name + "/store/200", name + "/sqlite/200", "<= 2x bare", 2.0);
    }
    // The same pairs by CPU time, which the machine's other load disturbs less.
    for (const std::string name : {"Tap/%s/1", "Tap/%s/20", "Tap/%s/200", "TapHistory/100000/%s/200"}) {
        auto side = [&](const char *which) {
            std::string key = name;
            key.replace(key.find("%s"), 2, which);
            return key;
        };
        const auto store = reporter.counter(side("store"), "cpu_us");
        const auto bare = reporter.counter(side("sqlite"), "cpu_us");
        if (store && bare)
            std::printf("%-34s %12.3f %12.3f %9.2f  CPU ms of the tap, both threads\n", (side("store") + " cpu").c_str(),
                        *store / 1000, *bare / 1000, *bare > 0 ? *store / *bare : 0);
    }
    if (const auto hop = reporter.ms("RoundTrip/store"))
        std::printf("%-34s %12.3f  (the hop to the database thread and back, inside every store figure; CPU %.3f ms)\n",
                    "RoundTrip/store", *hop, reporter.counter("RoundTrip/store", "cpu_us").value_or(0) / 1000);
    printGrowth(reporter, "Tap/store/200", "TapHistory/100000/store/200",
                "the same tap, 100,000 closed orders beside it (<= 1.1x)", 1.1);
    printGrowth(reporter, "Tap/sqlite/200", "TapHistory/100000/sqlite/200",
                "the same bare tap, 100,000 closed orders beside it");
    bench::printPair(reporter, "XReport/store/10000", "XReport/sqlite/10000", "<= 1.5x bare", 1.5);
    bench::printPair(reporter, "XReport/store/100000", "XReport/sqlite/100000", "<= 1.5x bare", 1.5);
    printGrowth(reporter, "XReport/store/10000", "XReport/store/100000", "10x the orders (<= 11x)", 11.0);
    printGrowth(reporter, "XReport/sqlite/10000", "XReport/sqlite/100000", "10x the orders, bare");
    // The map is ordered by count, so the seeded files print smallest first. Settings are read
    // again from the store after the runs.
    for (const auto &[orders, f] : g_files)
        std::printf("seeded %lld closed orders in %.2f s; journal_mode %s, synchronous %s, cache_size %s\n",
                    static_cast<long long>(orders), f->seedSeconds, f->storeSetting("journal_mode").c_str(),
                    f->storeSetting("synchronous").c_str(), f->cacheSize.c_str());

    // Destroys every store, bare handle and temporary folder before the library shuts down.
    g_files.clear();
    benchmark::Shutdown();
    return 0;
}
