#pragma once

// Shared by the benchmark programs: a console reporter that keeps every figure so a program can
// print each one beside its baseline at the end, and a thin bare-SQLite handle for the baselines.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Milliseconds per iteration (real or manual time) under "family/args", the median when the
// run was repeated.
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    FigureReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            if (median || !m_fromMedian.count(key)) {
                m_ms[key] = run.GetAdjustedRealTime() * toMs(run.time_unit);
                for (const auto &[name, counter] : run.counters)
                    m_counters[key + "#" + name] = counter.value;
                if (median)
                    m_fromMedian[key] = true;
            }
        }
    }

    std::optional<double> ms(const std::string &key) const
    {
        const auto it = m_ms.find(key);
        if (it == m_ms.end())
            return std::nullopt;
        return it->second;
    }

    // A user counter of a figure (the median when the run was repeated).
    std::optional<double> counter(const std::string &key, const std::string &name) const
    {
        const auto it = m_counters.find(key + "#" + name);
        if (it == m_counters.end())
            return std::nullopt;
        return it->second;
    }

private:
    static double toMs(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kMillisecond:
            return 1.0;
        case benchmark::kSecond:
            return 1e3;
        }
        return 1.0;
    }

    std::map<std::string, double> m_ms;
    std::map<std::string, double> m_counters;
    std::map<std::string, bool> m_fromMedian;
};

inline void printSummaryHeader(const char *title)
{
    std::printf("\n%s\n", title);
    std::printf("%-34s %12s %12s %9s  %s\n", "figure", "ms", "baseline ms", "ratio", "goal");
}

// One line: the figure, its baseline, their ratio and the goal's verdict (skipped when either
// benchmark was filtered out).
inline void printPair(const FigureReporter &reporter, const std::string &figure, const std::string &baseline,
                      const std::string &goal, std::optional<double> limitRatio = std::nullopt,
                      std::optional<double> limitMs = std::nullopt)
{
    const auto a = reporter.ms(figure);
    const auto b = reporter.ms(baseline);
    if (!a || !b)
        return;
    const double ratio = *b > 0 ? *a / *b : 0;
    bool met = true;
    if (limitRatio)
        met = met && ratio <= *limitRatio;
    if (limitMs)
        met = met && *a <= *limitMs;
    std::printf("%-34s %12.3f %12.3f %9.2f  %s%s\n", figure.c_str(), *a, *b, ratio, goal.c_str(),
                goal.empty() ? "" : (met ? ": met" : ": NOT met"));
}

// Where the benchmark files go: $TILOMA_BENCH_DIR, else the system's temporary folder. The store
// benchmarks time real commits, so this should be the disk the till would use.
inline QString tempRoot()
{
    const QByteArray configured = qgetenv("TILOMA_BENCH_DIR");
    return configured.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(configured);
}

// A bare SQLite handle with a statement cache, as a baseline writes it by hand, opened as the
// store opens its own.
class BareDb
{
public:
    explicit BareDb(const QString &path)
    {
        const QByteArray file = path.toUtf8();
        // One thread per handle, as the store's own worker.
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK) {
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw std::runtime_error("could not open " + file.toStdString() + ": " + message);
        }
        m_begin = statement("BEGIN");
        m_commit = statement("COMMIT");
    }
    ~BareDb()
    {
        for (auto &entry : m_statements)
            sqlite3_finalize(entry.second);
        sqlite3_close_v2(m_db);
    }
    BareDb(const BareDb &) = delete;
    BareDb &operator=(const BareDb &) = delete;

    sqlite3 *handle() const { return m_db; }

    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(std::string(sql) + ": " + message);
        }
    }
    void exec(const QString &sql) { exec(sql.toUtf8().constData()); }

    // A prepared statement, reset and unbound, kept for the handle's life.
    sqlite3_stmt *statement(const char *sql)
    {
        auto it = m_statements.find(sql);
        if (it != m_statements.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt *prepared = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &prepared, nullptr) != SQLITE_OK)
            fail(sql);
        m_statements.emplace(sql, prepared);
        return prepared;
    }

    // Steps a statement that returns no rows.
    void run(sqlite3_stmt *statement)
    {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            fail(sqlite3_sql(statement));
    }
    void begin() { run(m_begin); }
    void commit() { run(m_commit); }

    std::string pragma(const char *name)
    {
        const std::string sql = std::string("PRAGMA ") + name;
        sqlite3_stmt *st = statement(sql.c_str());
        std::string value;
        if (sqlite3_step(st) == SQLITE_ROW)
            value = text(st, 0);
        sqlite3_reset(st);
        return value;
    }

    [[noreturn]] void fail(const char *what) const
    {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(m_db));
    }

    static std::string text(sqlite3_stmt *st, int column)
    {
        const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
        return chars ? std::string(chars, size_t(sqlite3_column_bytes(st, column))) : std::string();
    }

private:
    sqlite3 *m_db = nullptr;
    std::map<std::string, sqlite3_stmt *> m_statements;
    sqlite3_stmt *m_begin = nullptr;
    sqlite3_stmt *m_commit = nullptr;
};

inline void bind(sqlite3_stmt *st, int index, qint64 value) { sqlite3_bind_int64(st, index, value); }
inline void bind(sqlite3_stmt *st, int index, double value) { sqlite3_bind_double(st, index, value); }
inline void bind(sqlite3_stmt *st, int index, std::string_view value)
{
    sqlite3_bind_text(st, index, value.data(), int(value.size()), SQLITE_STATIC);
}
inline void bindNull(sqlite3_stmt *st, int index) { sqlite3_bind_null(st, index); }

// A UUID-shaped id that looks random but is the same on every run, as the till's own ids are
// spread over the key space.
inline std::string fakeUuid(quint64 n, quint64 salt = 0)
{
    auto mix = [](quint64 z) {
        z += 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    const quint64 a = mix(n * 2 + salt * 0x100000001ULL);
    const quint64 b = mix(a ^ n);
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-8%03llx-%012llx", (unsigned long long)(a >> 32),
                  (unsigned long long)((a >> 16) & 0xffff), (unsigned long long)(a & 0xfff),
                  (unsigned long long)(b >> 52), (unsigned long long)(b & 0xffffffffffffULL));
    return text;
}

// An order line as a hand-written baseline reads it, every column in table order.
struct BareLine
{
    std::string id;
    std::string orderId;
    qint64 pluId = 0;
    std::string name;
    double quantity = 0;
    qint64 unitPriceMinor = 0;
    double taxPercentage = 0;
    std::optional<std::string> notes;
    qint64 lineDiscountMinor = 0;
};

#define BENCH_LINE_COLUMNS \
    "\"id\", \"order_id\", \"plu_id\", \"name\", \"quantity\", \"unit_price_minor\", \"tax_percentage\", " \
    "\"notes\", \"line_discount_minor\""

inline BareLine readLine(sqlite3_stmt *st)
{
    BareLine line;
    line.id = BareDb::text(st, 0);
    line.orderId = BareDb::text(st, 1);
    line.pluId = sqlite3_column_int64(st, 2);
    line.name = BareDb::text(st, 3);
    line.quantity = sqlite3_column_double(st, 4);
    line.unitPriceMinor = sqlite3_column_int64(st, 5);
    line.taxPercentage = sqlite3_column_double(st, 6);
    if (sqlite3_column_type(st, 7) != SQLITE_NULL)
        line.notes = BareDb::text(st, 7);
    line.lineDiscountMinor = sqlite3_column_int64(st, 8);
    return line;
}

// The insert a baseline writes for one line, the same columns the store's insert sends.
inline void bindLine(sqlite3_stmt *st, std::string_view id, std::string_view orderId, qint64 pluId,
                     std::string_view name, double quantity, qint64 unitPriceMinor, double taxPercentage)
{
    bind(st, 1, id);
    bind(st, 2, orderId);
    bind(st, 3, pluId);
    bind(st, 4, name);
    bind(st, 5, quantity);
    bind(st, 6, unitPriceMinor);
    bind(st, 7, taxPercentage);
    bindNull(st, 8);
    bind(st, 9, qint64(0));
}
inline constexpr const char *kInsertLineSql =
    "INSERT INTO \"order_lines\" (" BENCH_LINE_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

} // namespace bench
