// The local store's own cost: its writes and a live query's refresh, each beside the same work
// done by hand with the SQLite C API on a file of the same tables and settings. Every store
// figure includes the hop to the database thread and back, as the till pays it.

#include "bench_support.h"

#include "data/local/app_database.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace {

// Google Benchmark cases are registered in pairs, each running the same order-line work once
// through AppDatabase and once through bench::BareDb, and main then prints each pair side by side.
// A Files is built lazily for each family name, holds both databases in one temporary folder,
// refuses to exist if their journal_mode/synchronous/cache_size differ, and hands ids to both
// sides from one counter. liveFiles seeds an order of kLiveLines lines on each side only the first
// time a family is asked for, so a family's store and bare cases work on the same seeded files.
// Every case body runs inside guarded, so a thrown error skips that case instead of ending the
// run.
constexpr int kBatchRows = 50;
constexpr int kLiveLines = 20;
// Every line on both sides belongs to this one order, which is what the live query and the bare
// select filter on.
const char *const kOrderId = "5d0c3a57-19b8-4b8e-9a51-2f7f5c0e0a11";

// Looks the column up in the order_lines table description, for the filters built inside the
// database-thread lambdas.
const ColumnDesc &lineColumn(const char *name)
{
    return AppDatabase::orderLines().column(QString::fromLatin1(name));
}

// The line a tap on the till inserts, written the way the order repository writes it.
OrderLinesCompanion lineChange(const QString &id, qint64 pluId)
{
    auto line = OrderLinesCompanion::insert(id, QString::fromLatin1(kOrderId), pluId, QStringLiteral("Flat white"), 320);
    line.quantity = 1.0;
    line.taxPercentage = 20.0;
    line.notes = Value<QString>::null();
    line.lineDiscountMinor = qint64(0);
    return line;
}

QString settingOf(Connection &c, const char *pragma)
{
    const auto rows = c.query(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
    return rows.empty() ? QString() : sqlValueText(rows.front().values().front());
}

// A store file and a bare file holding the same tables; neither changes SQLite's settings,
// which is how the store leaves them.
struct Files
{
    Files()
        : dir(bench::tempRoot() + QStringLiteral("/tiloma-bench-store-XXXXXX"))
    {
        // QTemporaryDir fills in the XXXXXX part itself; a failure throws here, which guarded
        // reports as a skipped case.
        if (!dir.isValid())
            throw std::runtime_error("could not create a folder under " + bench::tempRoot().toStdString());
        const QString storeFolder = dir.filePath(QStringLiteral("store"));
        // The store is given its folder through a callable and creates its file there.
        db = std::make_unique<AppDatabase>([storeFolder] { return storeFolder; });
        auto settings = db->run([](Connection &c) {
            return settingOf(c, "journal_mode") + QLatin1Char('/') + settingOf(c, "synchronous") + QLatin1Char('/')
                   + settingOf(c, "cache_size");
        });
        storeSettings = settings.result().toStdString();

        // BareDb gets a file path inside a subfolder, so the subfolder must exist first.
        QDir().mkpath(dir.filePath(QStringLiteral("bare")));
        bare = std::make_unique<bench::BareDb>(dir.filePath(QStringLiteral("bare/bare.sqlite")));
        // Both sides get the same create statements and schema version, so each holds identical
        // tables.
        bare->begin();
        for (const TableDesc *table : AppDatabase::allTables())
            bare->exec(table->createStatement());
        bare->exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion));
        bare->commit();
        bareSettings = bare->pragma("journal_mode") + "/" + bare->pragma("synchronous") + "/" + bare->pragma("cache_size");
        // Throwing here keeps any pair from comparing files with different durability or cache
        // settings.
        if (storeSettings != bareSettings)
            throw std::runtime_error("settings differ: store " + storeSettings + ", bare " + bareSettings);
    }

    // Both id makers bump one shared counter and differ by the second argument, so store and bare
    // ids never repeat within one Files.
    QString nextStoreId() { return QString::fromStdString(bench::fakeUuid(++counter, 1)); }
    std::string nextBareId() { return bench::fakeUuid(++counter, 2); }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<bench::BareDb> bare;
    std::string storeSettings;
    std::string bareSettings;
    quint64 counter = 0;
    std::string liveLineStore; // a line of the live order, for the writes that wake the query
    std::string liveLineBare;
};

// One pair of files per benchmark family, so one family's rows never slow another's reads.
std::map<std::string, std::unique_ptr<Files>> g_files;

// operator[] inserts an empty slot on the first request for a family, and the Files is built into
// it.
Files &files(const std::string &family)
{
    auto &slot = g_files[family];
    if (!slot)
        slot = std::make_unique<Files>();
    return *slot;
}

// The files with one order of kLiveLines lines on each side.
Files &liveFiles(const std::string &family)
{
    // Checked before files() is called, because that call inserts the key and every later check
    // would see it as present.
    const bool fresh = !g_files.count(family);
    Files &f = files(family);
    if (!fresh)
        return f;
    std::vector<QString> storeIds;
    for (int i = 0; i < kLiveLines; ++i)
        storeIds.push_back(f.nextStoreId());
    // The ids are made on the calling thread first, so the counter is only ever touched by the
    // benchmark thread; all kLiveLines rows go in one transaction with plu 1 to 20.
    auto seeded = f.db->transaction([storeIds](Connection &c) {
        qint64 plu = 1;
        for (const QString &id : storeIds)
            c.insert(lineChange(id, plu++));
    });
    seeded.waitForFinished();
    // The first seeded line is the one every update and live-refresh write changes.
    f.liveLineStore = storeIds.front().toStdString();

    // The bare side gets the same numbering, i + 1, giving plu 1 to 20 as on the store side.
    sqlite3_stmt *insert = f.bare->statement(bench::kInsertLineSql);
    f.bare->begin();
    for (int i = 0; i < kLiveLines; ++i) {
        const std::string id = f.nextBareId();
        if (i == 0)
            f.liveLineBare = id;
        bench::bindLine(insert, id, kOrderId, i + 1, "Flat white", 1.0, 320, 20.0);
        f.bare->run(insert);
    }
    f.bare->commit();
    return f;
}

template<typename Body> void guarded(benchmark::State &state, Body body)
{
    try {
        body();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

void insertOneStore(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = files("InsertOne");
        // Each iteration is one transaction holding one insert, and it waits for completion, so
        // the hop to the database thread and back is inside the timing.
        for (auto _ : state) {
            const QString id = f.nextStoreId();
            auto done = f.db->transaction([id](Connection &c) { c.insert(lineChange(id, 1)); });
            done.waitForFinished();
        }
    });
}

void insertOneBare(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = files("InsertOne");
        sqlite3_stmt *insert = f.bare->statement(bench::kInsertLineSql);
        for (auto _ : state) {
            const std::string id = f.nextBareId();
            // An explicit begin and commit around the single row matches the store's one
            // transaction per insert.
            f.bare->begin();
            bench::bindLine(insert, id, kOrderId, 1, "Flat white", 1.0, 320, 20.0);
            f.bare->run(insert);
            f.bare->commit();
        }
    });
}

void insertBatchStore(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = files("InsertBatch");
        for (auto _ : state) {
            std::vector<QString> ids;
            // Id generation sits inside the timed loop on both sides, so it adds the same cost to
            // each.
            ids.reserve(kBatchRows);
            for (int i = 0; i < kBatchRows; ++i)
                ids.push_back(f.nextStoreId());
            auto done = f.db->transaction([ids = std::move(ids)](Connection &c) {
                qint64 plu = 1;
                for (const QString &id : ids)
                    c.insert(lineChange(id, plu++));
            });
            done.waitForFinished();
        }
        // Counts rows rather than transactions; 100 iterations report 5000 items.
        state.SetItemsProcessed(state.iterations() * kBatchRows);
    });
}

void insertBatchBare(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = files("InsertBatch");
        sqlite3_stmt *insert = f.bare->statement(bench::kInsertLineSql);
        for (auto _ : state) {
            std::vector<std::string> ids;
            ids.reserve(kBatchRows);
            for (int i = 0; i < kBatchRows; ++i)
                ids.push_back(f.nextBareId());
            f.bare->begin();
            qint64 plu = 1;
            for (const std::string &id : ids) {
                bench::bindLine(insert, id, kOrderId, plu++, "Flat white", 1.0, 320, 20.0);
                f.bare->run(insert);
            }
            f.bare->commit();
        }
        state.SetItemsProcessed(state.iterations() * kBatchRows);
    });
}

// One line's quantity changed outside a transaction, as a plain store statement commits it.
void updateStore(Files &f, double quantity)
{
    // run rather than transaction, so the update commits on its own as a single statement; only
    // quantity is set on the change.
    const QString lineId = QString::fromStdString(f.liveLineStore);
    auto done = f.db->run([lineId, quantity](Connection &c) {
        OrderLinesCompanion change;
        change.quantity = quantity;
        c.update(change, Filter::equals(lineColumn("id"), lineId));
    });
    done.waitForFinished();
}

constexpr const char *kUpdateSql = "UPDATE \"order_lines\" SET \"quantity\" = ? WHERE \"order_lines\".\"id\" = ?";
constexpr const char *kLinesSql = "SELECT " BENCH_LINE_COLUMNS " FROM \"order_lines\" WHERE \"order_lines\".\"order_id\" = ? "
                                  "ORDER BY \"order_lines\".rowid ASC";

void updateOneStore(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = liveFiles("UpdateOne");
        // Pre-incremented, so the writes carry 2, 3, 4 and so on, and each one sets a new value.
        double quantity = 1;
        for (auto _ : state)
            updateStore(f, ++quantity);
    });
}

void updateOneBare(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = liveFiles("UpdateOne");
        sqlite3_stmt *update = f.bare->statement(kUpdateSql);
        double quantity = 1;
        for (auto _ : state) {
            // No begin or commit, so SQLite's autocommit matches the store's lone statement.
            bench::bind(update, 1, ++quantity);
            bench::bind(update, 2, f.liveLineBare);
            f.bare->run(update);
        }
    });
}

// From a committed write to the order's lines reaching the calling thread through the live
// query that watches them.
void liveRefreshStore(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = liveFiles("LiveRefresh");
        // Lives on this thread, so the watch's callbacks and the queued failure below are
        // delivered here through processEvents.
        QObject context;
        int delivered = 0;
        size_t lastSize = 0;
        QString failure;
        // The query selects the order's lines in rowid order, the same rows and order as kLinesSql
        // on the bare side.
        LiveSubscription live = f.db->watch<std::vector<OrderLine>>(
            {AppDatabase::orderLines().name()},
            [](Connection &c) {
                return c.select<OrderLine>({&AppDatabase::orderLines(),
                                            Filter::equals(lineColumn("order_id"), QString::fromLatin1(kOrderId)),
                                            {OrderTerm::rowid(AppDatabase::orderLines())}, {}});
            },
            &context,
            [&](std::vector<OrderLine> lines) {
                lastSize = lines.size();
                ++delivered;
            },
            [&](QString message) { failure = message; ++delivered; });
        auto waitFor = [&](int count) {
            while (delivered < count)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!failure.isEmpty())
                throw std::runtime_error(failure.toStdString());
        };
        // The first delivery is the initial result, made before any write; it must hold all
        // kLiveLines seeded lines.
        waitFor(1);
        if (lastSize != size_t(kLiveLines))
            throw std::runtime_error("the live query saw the wrong lines");

        const QString lineId = QString::fromStdString(f.liveLineStore);
        double quantity = 1;
        for (auto _ : state) {
            // Each write must cause exactly one more delivery; waiting for this count covers the
            // commit, the re-query and the hop back.
            const int target = delivered + 1;
            // The write's own future is not waited for: the refresh is what the screen waits for.
            f.db->run([lineId, q = ++quantity, &context, &failure, &delivered](Connection &c) {
                try {
                    OrderLinesCompanion change;
                    change.quantity = q;
                    c.update(change, Filter::equals(lineColumn("id"), lineId));
                } catch (const std::exception &error) {
                    // No commit wakes no query: wake the waiting thread with the failure instead.
                    const QString message = QString::fromUtf8(error.what());
                    // Queued on context, so failure and delivered change only on the benchmark
                    // thread that reads them.
                    QMetaObject::invokeMethod(&context, [message, &failure, &delivered] {
                        failure = message;
                        ++delivered;
                    }, Qt::QueuedConnection);
                }
            });
            waitFor(target);
        }
    });
}

void liveRefreshBare(benchmark::State &state)
{
    guarded(state, [&] {
        Files &f = liveFiles("LiveRefresh");
        sqlite3_stmt *update = f.bare->statement(kUpdateSql);
        sqlite3_stmt *select = f.bare->statement(kLinesSql);
        double quantity = 1;
        for (auto _ : state) {
            bench::bind(update, 1, ++quantity);
            bench::bind(update, 2, f.liveLineBare);
            f.bare->run(update);
            // Update then re-read in one iteration mirrors the store's write followed by the
            // watch's re-query.
            bench::bind(select, 1, std::string_view(kOrderId));
            std::vector<bench::BareLine> lines;
            while (sqlite3_step(select) == SQLITE_ROW)
                lines.push_back(bench::readLine(select));
            // Reset so the same prepared select can step again on the next iteration.
            sqlite3_reset(select);
            if (lines.size() != size_t(kLiveLines))
                throw std::runtime_error("the bare query saw the wrong lines");
            // Keeps the compiler from discarding the rows that were read.
            benchmark::DoNotOptimize(lines.data());
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Created before any case runs, since the live-refresh case pumps this application's event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Wall time is needed because the store's work happens on its database thread, which the
    // benchmark thread's CPU time would not count.
    auto timed = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMicrosecond)->UseRealTime(); };
    timed(benchmark::RegisterBenchmark("InsertOne/store", insertOneStore));
    timed(benchmark::RegisterBenchmark("InsertOne/sqlite", insertOneBare));
    timed(benchmark::RegisterBenchmark("InsertBatch50/store", insertBatchStore));
    timed(benchmark::RegisterBenchmark("InsertBatch50/sqlite", insertBatchBare));
    timed(benchmark::RegisterBenchmark("UpdateOne/store", updateOneStore));
    timed(benchmark::RegisterBenchmark("UpdateOne/sqlite", updateOneBare));
    timed(benchmark::RegisterBenchmark("LiveRefresh/store", liveRefreshStore));
    timed(benchmark::RegisterBenchmark("LiveRefresh/sqlite", liveRefreshBare));

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::string settings;
    // Every Files was checked to match its bare file, so the first one's settings stand for all;
    // the text stays empty when no case ran.
    if (!g_files.empty())
        settings = g_files.begin()->second->storeSettings;
    bench::printSummaryHeader(("Local store beside bare SQLite (journal_mode/synchronous/cache_size " + settings + ", files under "
                               + bench::tempRoot().toStdString() + ")")
                                  .c_str());
    bench::printPair(reporter, "InsertOne/store", "InsertOne/sqlite", "");
    bench::printPair(reporter, "InsertBatch50/store", "InsertBatch50/sqlite", "");
    bench::printPair(reporter, "UpdateOne/store", "UpdateOne/sqlite", "");
    bench::printPair(reporter, "LiveRefresh/store", "LiveRefresh/sqlite", "");

    // Closes both databases and removes the temporary folders while the QCoreApplication still
    // exists.
    g_files.clear();
    benchmark::Shutdown();
    return 0;
}
