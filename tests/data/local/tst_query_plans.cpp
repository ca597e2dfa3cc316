/*
 * Checks that the till's database statements reach their guarded tables through indexes. Each row
 * of the main test runs one till operation against a fresh temporary database seeded with twenty
 * bills. It records every distinct statement through the database's trace hook, then asks SQLite
 * on a separate read-only handle for each statement's EXPLAIN QUERY PLAN. Any plan line that walks
 * or auto-indexes a guarded table fails the test. A second test requires the X and Z reports to
 * read orders only through a covering index. A third drops the order-lines indexes to prove that
 * the check catches the resulting scan.
 */
#include "fakes/await_task.h"
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include "data/account/auth_service.h"
#include "data/local/app_database.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/sync/catalogue_pull.h"
#include "data/sync/sync_service.h"
#include "data/till/session_repository.h"
#include "fakes/fake_back_office.h"
#include "platform/connectivity.h"

// The till's hot statements, caught as they run, must find their rows of orders, order lines,
// payments and the outbox through an index: a file with a year of orders cannot afford a scan.
namespace {

// Reports a single ethernet link; it is handed to the sync service built for "send the outbox".
class Wired : public Connectivity
{
public:
    QStringList current() const override { return {QStringLiteral("ethernet")}; }
};

// Only plan lines naming one of these tables are judged by fullScan; scans of any other table are
// let through.
const QStringList kGuardedTables = {QStringLiteral("orders"), QStringLiteral("order_lines"), QStringLiteral("payments"),
                                    QStringLiteral("outbox_entries")};

// The detail lines of a statement's EXPLAIN QUERY PLAN, read on a handle of its own.
QStringList planOf(const QString &path, const QString &sql)
{
    // The file is opened by path, read-only and apart from the app's own connection, and EXPLAIN
    // QUERY PLAN never runs the statement, so checking leaves the data untouched.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    QStringList plan;
    const QByteArray text = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    // A captured statement keeps its placeholders, and SQLite prepares and explains it without
    // bindings; a statement that will not prepare yields one "cannot explain" line, which fullScan
    // reports as a failure.
    if (sqlite3_prepare_v2(db, text.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        plan << QStringLiteral("cannot explain: ") + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        // Column 3 of an EXPLAIN QUERY PLAN row is the detail text, such as "SEARCH orders USING
        // INDEX ...".
        while (sqlite3_step(statement) == SQLITE_ROW)
            plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3)));
    }
    // Finalizing a null statement does nothing, so this also runs after a failed prepare, and the
    // handle is closed on both paths.
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return plan;
}

// The plan line that reads a guarded table whole, or an empty text. A statement with no WHERE
// asks for the whole table (the outbox in sending order, its count at sign-out) and may walk it
// through an index; nothing may walk the table itself or build an index of it on the fly.
QString fullScan(const QString &sql, const QStringList &plan)
{
    // Capture 1 is the table and capture 2 the optional index clause: "SCAN orders" leaves capture
    // 2 empty, while "SCAN outbox_entries USING INDEX x" fills it.
    static const QRegularExpression scan(QStringLiteral("^SCAN (\\w+)( USING (COVERING )?INDEX \\w+)?"));
    // An automatic index is one SQLite builds for this statement alone, which costs a pass over
    // the whole table.
    static const QRegularExpression automatic(QStringLiteral("^SEARCH (\\w+) USING AUTOMATIC"));
    // Only a space-bounded " WHERE " marks a statement as selecting some rows; without it, an
    // indexed walk is the best plan possible.
    const bool wholeTable = !sql.contains(QStringLiteral(" WHERE "));
    for (const QString &line : plan) {
        if (line.startsWith(QStringLiteral("cannot explain")))
            return line;
        // An automatic index on a guarded table fails whether or not the statement has a WHERE.
        if (const auto match = automatic.match(line); match.hasMatch() && kGuardedTables.contains(match.captured(1)))
            return line;
        const auto match = scan.match(line);
        // SEARCH lines through a real index, and lines about unguarded tables, are accepted.
        if (!match.hasMatch() || !kGuardedTables.contains(match.captured(1)))
            continue;
        // A plain SCAN always fails. An indexed SCAN fails only when the statement has a WHERE:
        // for "... FROM orders WHERE id = ?" the line "SCAN orders USING INDEX x" walks every row
        // and is returned, while "SELECT * FROM outbox_entries ORDER BY ..." with the same kind of
        // line passes.
        if (match.captured(2).isEmpty() || !wholeTable)
            return line;
    }
    // An empty result means no rule was broken.
    return {};
}

// A "Bar" product at 20% tax with the given PLU and price in minor units; only these fields are
// set.
Product product(qint64 plu, const char *name, qint64 price)
{
    Product p;
    p.pluId = plu;
    p.name = QString::fromLatin1(name);
    p.departmentName = QStringLiteral("Bar");
    p.priceMinor = price;
    p.taxPercentage = 20.0;
    return p;
}

} // namespace

// Each test function gets its own temporary folder, database, repositories and fake back office,
// built by init and torn down by cleanup.
class TestQueryPlans : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The three repositories below are built on this database, so cleanup resets them before it.
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<OrderRepository> m_orders;
    std::unique_ptr<TableRepository> m_tables;
    std::unique_ptr<SessionRepository> m_sessions;
    // The fake back office serves the sync and sign-out operations; init fails the test if it
    // cannot start.
    std::unique_ptr<FakeBackOffice> m_server;
    // The id of the session current after init, used for every settle and bill closing.
    QString m_sessionId;

    // The same database file the app writes, which planOf opens separately.
    QString path() const { return m_dir->filePath(QString::fromLatin1(AppDatabase::kFileName)); }

    // Adds lines with PLUs 1 to n priced 450 plus the PLU, so three lines give PLUs 1, 2, 3 at
    // 451, 452, 453. Waiting on each add means every line is stored before the id is returned.
    QString newOrderWithLines(int lines)
    {
        const QString id = m_orders->openOrder().result();
        for (int i = 1; i <= lines; ++i)
            m_orders->addLine(id, product(i, "Pint", 450 + i)).waitForFinished();
        return id;
    }

    // Each operation of the till whose statements are checked.
    void run(const QString &operation)
    {
        if (operation == QLatin1String("ring up")) {
            const QString id = newOrderWithLines(3);
            m_orders->addLine(id, product(2, "Pint", 452)).waitForFinished(); // the same product again
            // Looks up the first line of the order directly on the database worker, so the later
            // edits and the removal all target a line that exists.
            const QString lineId = m_db->run([id](Connection &c) { return OrderRepository::linesIn(c, id).front().id; }).result();
            m_orders->setLineQuantity(id, lineId, 2.5).waitForFinished();
            m_orders->setLineDiscount(id, lineId, 20).waitForFinished();
            m_orders->setLineNote(lineId, QStringLiteral("no ice")).waitForFinished();
            m_orders->removeLine(id, lineId).waitForFinished();
            m_orders->setNotes(id, QStringLiteral("window")).waitForFinished();
            m_orders->setCovers(id, qint64(2)).waitForFinished();
            m_orders->applyDiscount(id, 50).waitForFinished();
            m_orders->attachCustomer(id, QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("percent"), 10)
                .waitForFinished();
            // Loads the mix-and-match engine from the store, so its read statements are captured
            // too.
            m_db->run([](Connection &c) { return MixMatchEngine::fromStore(c); }).waitForFinished();
        } else if (operation == QLatin1String("live receipt")) {
            const QString id = newOrderWithLines(2);
            m_db->run([id](Connection &c) {
                    OrderRepository::orderIn(c, id);
                    OrderRepository::linesIn(c, id);
                }).waitForFinished();
        } else if (operation == QLatin1String("take payments")) {
            const QString id = newOrderWithLines(2);
            // Two payments on one order, card then cash, so the payment list and the amount-paid
            // sum are explained with payment rows present.
            m_orders->settle(id, QStringLiteral("card"), 100, m_sessionId).waitForFinished();
            m_db->run([id](Connection &c) { return OrderRepository::paymentsIn(c, id); }).waitForFinished();
            m_db->run([id](Connection &c) { return OrderRepository::amountPaidIn(c, id); }).waitForFinished();
            m_orders->settle(id, QStringLiteral("cash"), 5000, m_sessionId).waitForFinished();
        } else if (operation == QLatin1String("close a bill")) {
            BillClosing closing;
            closing.orderId = newOrderWithLines(2);
            closing.sessionId = m_sessionId;
            // The two lines from newOrderWithLines(2) cost 451 and 452, giving 903, which the
            // single card payment matches.
            closing.subtotalMinor = 451 + 452;
            closing.payments = {{QStringLiteral("card"), 903}};
            m_orders->close(closing).waitForFinished();
        } else if (operation == QLatin1String("void")) {
            m_orders->voidOrder(newOrderWithLines(2), QStringLiteral("Mistake")).waitForFinished();
        } else if (operation == QLatin1String("bills on tables")) {
            const QString id = newOrderWithLines(2);
            // The bill is parked on table 7, looked up there, moved to table 8, recalled and
            // split, so each table statement runs against a parked row.
            m_tables->park(id, 7).waitForFinished();
            m_tables->orderOn(7).waitForFinished();
            m_db->run([](Connection &c) { TableRepository::parkedIn(c); }).waitForFinished();
            m_tables->transfer(id, 8).waitForFinished();
            m_tables->recall(id).waitForFinished();
            m_tables->splitEvenly(id, 2).waitForFinished();
        } else if (operation == QLatin1String("X report")) {
            m_sessions->xReport().waitForFinished();
        } else if (operation == QLatin1String("Z report")) {
            m_sessions->zReport().waitForFinished();
        } else if (operation == QLatin1String("send the outbox")) {
            // The sync service talks to the fake back office with a token issued for its demo
            // account; awaitTask blocks until the flush task ends.
            SyncService sync(*m_db, m_server->apiBase(), FakeBackOffice::demoOffice, m_server->wsUrl(),
                             m_server->issueToken(FakeBackOffice::demoEmail), std::make_unique<Wired>());
            awaitTask(sync.flush());
        } else if (operation == QLatin1String("sign-out counts")) {
            // Only the two counts asked for at sign-out are exercised here.
            AuthService auth(m_server->apiBase(), *m_db, nullptr, nullptr, QStringLiteral("t"));
            awaitTask(auth.pendingCount());
            awaitTask(auth.parkedCount());
        } else if (operation == QLatin1String("pulls")) {
            // Writes one product and replaces the deals in a single worker job, capturing the
            // statements of a catalogue pull.
            m_db->run([](Connection &c) {
                    auto p = ProductsCompanion::insert(QStringLiteral("Tea"), 250);
                    p.pluId = qint64(1);
                    catalogue_pull::writeProducts(c, {p});
                    PulledDeal deal;
                    deal.deal = MixMatchDealsCompanion::insert(QStringLiteral("Any 2"), 500);
                    deal.deal.id = qint64(1);
                    deal.pluIds = {1, 2};
                    catalogue_pull::replaceDeals(c, {deal});
                }).waitForFinished();
        } else {
            // An unknown name fails the row, so a misspelt entry in the data table cannot pass
            // while checking nothing.
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + operation));
        }
    }

private slots:
    // A new temporary folder for every test function means every data row starts from a freshly
    // created database file.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_orders = std::make_unique<OrderRepository>(*m_db);
        m_tables = std::make_unique<TableRepository>(*m_db);
        m_sessions = std::make_unique<SessionRepository>(*m_db);
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        // The current session is fetched once, and its id is reused by settle and close.
        m_sessionId = m_sessions->current().result().id;
        // Some history, so every statement has rows to find: closed, parked and voided bills with
        // their lines, payments and queued records.
        for (int i = 0; i < 20; ++i) {
            const QString id = newOrderWithLines(3);
            // For i from 0 to 19, the multiples of 5 (0, 5, 10, 15) are parked on tables 10, 15,
            // 20 and 25, then 7 and 14 are voided, and the other 14 bills are settled in cash.
            if (i % 5 == 0)
                m_tables->park(id, 10 + i).waitForFinished();
            else if (i % 7 == 0)
                m_orders->voidOrder(id, QStringLiteral("Mistake")).waitForFinished();
            else
                m_orders->settle(id, QStringLiteral("cash"), 5000, m_sessionId).waitForFinished();
        }
    }
    // Repositories go first because they were built on the database. The folder goes last, once
    // the database using its file is closed.
    void cleanup()
    {
        m_sessions.reset();
        m_tables.reset();
        m_orders.reset();
        m_db.reset();
        m_server.reset();
        m_dir.reset();
    }

    // One row per till operation named in run.
    void hotStatementsUseIndexes_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"ring up", "live receipt", "take payments", "close a bill", "void", "bills on tables", "X report",
                                      "Z report", "send the outbox", "sign-out counts", "pulls"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }
    void hotStatementsUseIndexes()
    {
        QFETCH(QString, operation);
        QStringList statements;
        QMutex mutex;
        // The trace callback may fire on the database worker thread, so the list is guarded by a
        // mutex and keeps each distinct statement text once.
        m_db->setTrace([&](const QString &sql) {
            QMutexLocker lock(&mutex);
            if (!statements.contains(sql))
                statements << sql;
        });
        run(operation);
        m_db->setTrace({});
        m_db->run([](Connection &) {}).waitForFinished(); // the worker has seen the trace go

        // Locked again because the worker that called the callback may still be touching the list.
        QMutexLocker lock(&mutex);
        int read = 0;
        for (const QString &sql : std::as_const(statements)) {
            if (!sql.startsWith(QStringLiteral("SELECT")) && !sql.startsWith(QStringLiteral("UPDATE"))
                && !sql.startsWith(QStringLiteral("DELETE")) && !sql.startsWith(QStringLiteral("INSERT")))
                continue;
            ++read;
            const QStringList plan = planOf(path(), sql);
            const QString scan = fullScan(sql, plan);
            QVERIFY2(scan.isEmpty(), qPrintable(scan + QStringLiteral("\n  in ") + sql + QStringLiteral("\n  plan: ")
                                                + plan.join(QStringLiteral(" / "))));
        }
        // At least one statement must have been checked, so an operation that issues none, or a
        // trace that never fired, fails instead of passing.
        QVERIFY(read > 0);
    }

    // The reports add up a session's closed orders from the index by session alone, every figure
    // they take of an order included: a row read per order costs a seek each, and a month
    // without a Z report would be slow to read.
    void reportsReadNoOrderRow_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"X report", "Z report"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }
    // Only SELECT texts are kept, and every plan line reading orders must go through a covering
    // index, so no order row itself is fetched.
    void reportsReadNoOrderRow()
    {
        QFETCH(QString, operation);
        QStringList statements;
        QMutex mutex;
        m_db->setTrace([&](const QString &sql) {
            QMutexLocker lock(&mutex);
            if (sql.startsWith(QStringLiteral("SELECT")) && !statements.contains(sql))
                statements << sql;
        });
        run(operation);
        m_db->setTrace({});
        m_db->run([](Connection &) {}).waitForFinished(); // the worker has seen the trace go

        QMutexLocker lock(&mutex);
        // The word boundary keeps "order_lines" and longer names such as "orders_x" from matching;
        // only reads of the orders table count.
        static const QRegularExpression ordersRead(QStringLiteral("^(SEARCH|SCAN) orders\\b"));
        int reads = 0;
        for (const QString &sql : std::as_const(statements)) {
            const QStringList plan = planOf(path(), sql);
            for (const QString &line : plan) {
                if (!ordersRead.match(line).hasMatch())
                    continue;
                ++reads;
                QVERIFY2(line.contains(QStringLiteral(" USING COVERING INDEX ")),
                         qPrintable(line + QStringLiteral("\n  in ") + sql));
            }
        }
        QVERIFY(reads >= 3); // the totals, the payments and the lines
    }

    // The rule itself: a plan without the indexes fails it.
    void aFileWithoutIndexesFails()
    {
        // Builds, without running, the statement the data layer would use to select the lines of
        // one order, so the test holds the exact text to explain.
        const QString sql = m_db->run([](Connection &) {
                                    const Filter byOrder = Filter::equals(AppDatabase::orderLines().column(QStringLiteral("order_id")),
                                                                          QStringLiteral("o1"));
                                    return Connection::selectStatement({&AppDatabase::orderLines(), byOrder, {}, {}}).first;
                                }).result();
        // With the schema's indexes in place the statement passes.
        QVERIFY(fullScan(sql, planOf(path(), sql)).isEmpty());
        // The app's connection is closed before a second handle changes the schema.
        m_db->close();
        {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // Both indexes over order_lines are dropped, leaving nothing by which to find lines by
            // order.
            QCOMPARE(sqlite3_exec(db, "DROP INDEX order_lines_by_order; DROP INDEX order_lines_by_order_and_plu", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close_v2(db);
        }
        // The same statement now plans as a whole-table walk, and fullScan reports exactly that
        // line.
        QCOMPARE(fullScan(sql, planOf(path(), sql)), QStringLiteral("SCAN order_lines"));
    }
};

QTEST_GUILESS_MAIN(TestQueryPlans)
#include "tst_query_plans.moc"
