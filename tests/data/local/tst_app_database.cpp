/*
 * Tests AppDatabase, the till's SQLite store. Some tests check the exact CREATE text each table
 * descriptor gives and that a fresh file is made at version 7. Others check that older, newer or
 * trimmed files are upgraded or completed to the same shape, that the store's indexes are made
 * without ever failing the opening, and that unusable files map to StoreError kinds which are kept
 * until reopen. The rest check how statements run: close finishing issued work, transactions not
 * interleaving, required-column checks before any SQL, defaults, upserts, bulk writes, value and
 * time conversion, joins and live queries. RawFile opens the same file with plain SQLite, to build
 * old files beforehand and inspect results afterwards.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include "data/local/app_database.h"
#include "data/local/migrations.h"
#include "support/sqlite_write_lock.h"

#include <QDir>
#include <QFile>

namespace {

// A bare SQLite handle on the same file, for building old files and checking results.
class RawFile
{
public:
    // Creates the file if it is missing, so a test can build a file before the store first opens
    // it.
    explicit RawFile(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // sqlite3_close_v2 lets the handle close even while statements are still unfinalized; SQLite
    // defers the real close until they are finalized.
    ~RawFile() { sqlite3_close_v2(m_db); }
    sqlite3 *handle() const { return m_db; }
    void exec(const QString &sql)
    {
        char *error = nullptr;
        // Runs one or more statements. On error it fails the current test with the SQL and
        // SQLite's message, so a broken setup step can be found.
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error);
            // The error text was allocated by SQLite and must be released with sqlite3_free.
            sqlite3_free(error);
            QFAIL(qPrintable(sql + QStringLiteral(": ") + message));
        }
    }
    QStringList column(const QString &sql)
    {
        QStringList out;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            out << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        sqlite3_finalize(statement);
        return out;
    }
    // user_version is the schema version the store stamps; a file that never had one set reads 0.
    int version() { return column(QStringLiteral("PRAGMA user_version")).value(0).toInt(); }
    // name|sql of every index but SQLite's own, sorted.
    QStringList indexes()
    {
        QStringList list = column(
            QStringLiteral("SELECT name || '|' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        // Sorted so that lists from two files compare equal whatever order their indexes were made
        // in.
        list.sort();
        return list;
    }
    // name|type|notnull|default per column, sorted by name: physical order is not compared.
    QStringList shape(const QString &table)
    {
        // pk is included, so a column moved into or out of the key shows as a difference. notnull
        // is quoted because it is an SQL keyword.
        QStringList rows = column(QStringLiteral("SELECT name || '|' || type || '|' || \"notnull\" || '|' || "
                                                 "IFNULL(dflt_value, '') || '|' || pk FROM pragma_table_info('%1')")
                                      .arg(table));
        rows.sort();
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

// The CREATE TABLE text of a table as it stood at an older version.
QString createAtVersion(const TableDesc &table, int version)
{
    QList<ColumnDesc> columns;
    for (const ColumnDesc &column : table.columns()) {
        // A column counts at a version once its since value is that version or lower. For example,
        // a column with since 4 is left out at version 3.
        if (column.since <= version)
            columns << column;
    }
    // The rebuilt descriptor keeps the name, key and rowid choice, so only its column list differs
    // from today's statement.
    return TableDesc(table.name(), columns, table.primaryKey(), table.hasRowid()).createStatement();
}

// A table counts as existing from the version of its first column, so writeOldFile creates it only
// at or after that version.
int tableSince(const TableDesc &table)
{
    return table.columns().first().since;
}

// The indexes the store keeps, as indexes() lists them once created.
QStringList storeIndexList()
{
    QStringList out;
    for (const IndexDesc &index : storeIndexes()) {
        QString sql = index.createStatement();
        // sqlite_master keeps the text without IF NOT EXISTS, so the clause is taken out to match.
        sql.replace(QStringLiteral("CREATE INDEX IF NOT EXISTS"), QStringLiteral("CREATE INDEX"));
        sql.chop(1); // SQLite keeps the text without its ";"
        out << index.name + QLatin1Char('|') + sql;
    }
    out.sort();
    return out;
}

// result blocks until the future finishes and rethrows any exception stored in it, so a failed
// statement throws here in the test.
template<typename T> T wait(QFuture<T> future)
{
    return future.result();
}

// How the store's file is opened in a test: read-only as an immutable file is, or with a limit
// on its size as a full disk sets one.
struct Opening
{
    // Read by the opener at each open, so a test can change it between tries.
    std::atomic<bool> readOnly{false};
    // 0 means no limit: the opener sets max_page_count only above 0.
    std::atomic<int> maxPages{0};
};

// The opener captures the shared Opening, so a later change to it alters how the next open, reopen
// included, behaves.
AppDatabase::Opener openerFor(const std::shared_ptr<Opening> &how)
{
    return [how](const char *path, int flags, sqlite3 **handle) {
        // Both READWRITE and CREATE are cleared before READONLY is added, since SQLite wants
        // READONLY on its own.
        if (how->readOnly)
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        const int opened = sqlite3_open_v2(path, handle, flags, nullptr);
        // The page limit is set only on a handle that opened, and its own result is not checked.
        // With one page, the store has no room to create its tables.
        if (opened == SQLITE_OK && how->maxPages > 0)
            sqlite3_exec(*handle, QByteArray("PRAGMA max_page_count = " + QByteArray::number(how->maxPages.load())),
                         nullptr, nullptr, nullptr);
        return opened;
    };
}

// The plain words of a failed statement, or empty when it did not fail.
template<typename T> QString failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
        // A void future has no result to fetch, and waitForFinished has already rethrown any
        // failure it held.
        if constexpr (!std::is_void_v<T>)
            future.result();
    } catch (const StoreError &error) {
        // Only StoreError is caught, and it is turned into text through failureText. Any other
        // exception escapes and fails the test.
        return failureText(std::make_exception_ptr(error));
    }
    return {};
}

} // namespace

// Lets StoreError::Kind be a data-table column in unusableFilesFailTheOpening.
Q_DECLARE_METATYPE(StoreError::Kind)

class TestAppDatabase : public QObject
{
    Q_OBJECT

    QString dbPath(const QTemporaryDir &dir) const { return dir.filePath(QStringLiteral("tiloma_epos.sqlite")); }
    // The store gets a function that gives its folder rather than the path itself. It can then ask
    // for the folder only on first use, which freshFileIsCreatedAtVersion7 and
    // firstStatementsShareOneOpening rely on.
    std::unique_ptr<AppDatabase> openAt(const QString &folder)
    {
        return std::make_unique<AppDatabase>([folder] { return folder; });
    }

    // Creates each table as it stood at the given version, adds one order o1 with one line, and
    // stamps user_version. From version 2 the order carries a discount of 150, which the upgrade
    // tests follow through.
    void writeOldFile(const QString &path, int version)
    {
        RawFile raw(path);
        for (const TableDesc *table : AppDatabase::allTables()) {
            if (tableSince(*table) <= version)
                raw.exec(createAtVersion(*table, version));
        }
        // discount_minor exists only from version 2, so an older file gets an order without it.
        if (version >= 2)
            raw.exec(QStringLiteral("INSERT INTO orders (id, discount_minor) VALUES ('o1', 150)"));
        else
            raw.exec(QStringLiteral("INSERT INTO orders (id) VALUES ('o1')"));
        raw.exec(QStringLiteral("INSERT INTO order_lines (id, order_id, plu_id, name, unit_price_minor) "
                                "VALUES ('l1', 'o1', 1, 'Tea', 250)"));
        raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }

private slots:
    // Pins the exact CREATE text per table: column order, quoting, NULL or NOT NULL, defaults,
    // references and the key clause.
    void createStatementsAreExact_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        // The SQL default for time columns, which stores the current time as whole Unix seconds.
        const QString now = QStringLiteral("(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))");
        QTest::newRow("products") << "products" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"products\" (\"plu_id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, \"department_name\" TEXT NULL, \"group_name\" TEXT NULL, \"accounting_code\" TEXT NULL, \"price_minor\" INTEGER NOT NULL, \"tax_percentage\" REAL NOT NULL DEFAULT 0.0, \"stock_quantity\" REAL NOT NULL DEFAULT 0.0, \"button_position\" INTEGER NULL, \"button_color\" TEXT NULL, \"printer_route\" TEXT NULL, \"emoji\" TEXT NULL, \"image_url\" TEXT NULL, PRIMARY KEY (\"plu_id\"));");
        QTest::newRow("orders") << "orders" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"orders\" (\"id\" TEXT NOT NULL, \"status\" TEXT NOT NULL DEFAULT 'open', \"table_number\" INTEGER NULL, \"clerk_pin\" TEXT NULL, \"session_id\" TEXT NULL, \"customer_id\" TEXT NULL, \"split_from_order_id\" TEXT NULL, \"subtotal_minor\" INTEGER NOT NULL DEFAULT 0, \"manual_discount_minor\" INTEGER NOT NULL DEFAULT 0, \"discount_minor\" INTEGER NOT NULL DEFAULT 0, \"tax_minor\" INTEGER NOT NULL DEFAULT 0, \"total_minor\" INTEGER NOT NULL DEFAULT 0, \"covers\" INTEGER NULL, \"notes\" TEXT NULL, \"customer_name\" TEXT NULL, \"customer_discount_type\" TEXT NOT NULL DEFAULT 'none', \"customer_discount_value\" INTEGER NOT NULL DEFAULT 0, \"created_at\" INTEGER NOT NULL DEFAULT %1, \"closed_at\" INTEGER NULL, \"synced_at\" INTEGER NULL, \"gratuity_minor\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"));").arg(now);
        QTest::newRow("order_lines") << "order_lines" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"order_lines\" (\"id\" TEXT NOT NULL, \"order_id\" TEXT NOT NULL REFERENCES orders (id), \"plu_id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, \"quantity\" REAL NOT NULL DEFAULT 1.0, \"unit_price_minor\" INTEGER NOT NULL, \"tax_percentage\" REAL NOT NULL DEFAULT 0.0, \"notes\" TEXT NULL, \"line_discount_minor\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"));");
        QTest::newRow("payments") << "payments" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"payments\" (\"id\" TEXT NOT NULL, \"order_id\" TEXT NOT NULL REFERENCES orders (id), \"method\" TEXT NOT NULL, \"amount_minor\" INTEGER NOT NULL, \"taken_at\" INTEGER NOT NULL DEFAULT %1, PRIMARY KEY (\"id\"));").arg(now);
        QTest::newRow("outbox_entries") << "outbox_entries" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"outbox_entries\" (\"id\" TEXT NOT NULL, \"entity\" TEXT NOT NULL, \"entity_id\" TEXT NOT NULL, \"payload\" TEXT NOT NULL, \"attempts\" INTEGER NOT NULL DEFAULT 0, \"last_error\" TEXT NULL, \"created_at\" INTEGER NOT NULL DEFAULT %1, PRIMARY KEY (\"id\"));").arg(now);
        QTest::newRow("till_sessions") << "till_sessions" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"till_sessions\" (\"id\" TEXT NOT NULL, \"opened_at\" INTEGER NOT NULL DEFAULT %1, \"closed_at\" INTEGER NULL, \"z_number\" INTEGER NULL, \"opening_float_minor\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"));").arg(now);
        QTest::newRow("dining_tables") << "dining_tables" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"dining_tables\" (\"number\" INTEGER NOT NULL, \"label\" TEXT NULL, PRIMARY KEY (\"number\"));");
        QTest::newRow("customers") << "customers" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"customers\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"phone\" TEXT NULL, \"email\" TEXT NULL, \"card_number\" TEXT NULL, \"points_balance\" INTEGER NOT NULL DEFAULT 0, \"membership_expiry\" INTEGER NULL, \"synced_at\" INTEGER NULL, PRIMARY KEY (\"id\"));");
        QTest::newRow("loyalty_entries") << "loyalty_entries" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"loyalty_entries\" (\"id\" TEXT NOT NULL, \"customer_id\" TEXT NOT NULL REFERENCES customers (id), \"order_id\" TEXT NULL, \"points\" INTEGER NOT NULL, \"reason\" TEXT NOT NULL, \"created_at\" INTEGER NOT NULL DEFAULT %1, PRIMARY KEY (\"id\"));").arg(now);
        // active carries a CHECK that allows only 0 or 1, which writesAndDefaults relies on.
        QTest::newRow("mix_match_deals") << "mix_match_deals" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"mix_match_deals\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, \"trigger_qty\" INTEGER NOT NULL DEFAULT 2, \"deal_price_minor\" INTEGER NOT NULL, \"active\" INTEGER NOT NULL DEFAULT 1 CHECK (\"active\" IN (0, 1)), PRIMARY KEY (\"id\"));");
        QTest::newRow("mix_match_products") << "mix_match_products" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"mix_match_products\" (\"deal_id\" INTEGER NOT NULL, \"plu_id\" INTEGER NOT NULL, PRIMARY KEY (\"deal_id\", \"plu_id\"));");
        QTest::newRow("tenders") << "tenders" << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"tenders\" (\"id\" TEXT NOT NULL, \"order_id\" TEXT NOT NULL REFERENCES orders (id), \"kind\" TEXT NOT NULL, \"amount_minor\" INTEGER NOT NULL, \"reference\" TEXT NULL, \"state\" TEXT NOT NULL DEFAULT 'taken', \"taken_at\" INTEGER NOT NULL DEFAULT %1, \"session_id\" TEXT NULL, \"change_minor\" INTEGER NULL, PRIMARY KEY (\"id\"));").arg(now);
    }
    void createStatementsAreExact()
    {
        QFETCH(QString, table);
        QFETCH(QString, expected);
        const auto tables = AppDatabase::allTables();
        // Finds the descriptor by name; a table missing from allTables fails its row here.
        const auto it = std::find_if(tables.begin(), tables.end(), [&](const TableDesc *t) { return t->name() == table; });
        QVERIFY(it != tables.end());
        QCOMPARE((*it)->createStatement(), expected);
    }

    void requiredColumns()
    {
        // Lists the columns an insert must give.
        auto required = [](const TableDesc &table) {
            QStringList names;
            for (const ColumnDesc &column : table.columns())
                if (column.required)
                    names << column.name;
            return names;
        };
        // A column with a default is not required, and neither is an integer key column. So
        // products requires name and price_minor but not plu_id, while the text key id of orders
        // is required.
        QCOMPARE(required(AppDatabase::products()), (QStringList{"name", "price_minor"}));
        QCOMPARE(required(AppDatabase::orders()), (QStringList{"id"}));
        QCOMPARE(required(AppDatabase::diningTables()), QStringList{});
        QCOMPARE(required(AppDatabase::mixMatchDeals()), (QStringList{"name", "deal_price_minor"}));
        QCOMPARE(required(AppDatabase::mixMatchProducts()), (QStringList{"deal_id", "plu_id"}));
    }

    void freshFileIsCreatedAtVersion7()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("nested/app data"));
        auto db = openAt(folder);
        QVERIFY(!QFile::exists(folder)); // construction touches nothing
        // The first statement opens the store, which makes the missing folders and the file.
        QCOMPARE(wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })), 0);
        db->close();
        RawFile raw(QDir(folder).filePath(QStringLiteral("tiloma_epos.sqlite")));
        QCOMPARE(raw.version(), 7);
        QStringList expected;
        for (const TableDesc *table : AppDatabase::allTables())
            expected << table->name();
        // Tables are made in allTables order, as their rowid order in sqlite_master shows.
        QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")), expected);
        // Nothing but the tables and the store's named indexes: no view, no trigger.
        QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type NOT IN ('table', 'index')")),
                 QStringList{"0"});
        QCOMPARE(raw.indexes(), storeIndexList());
        QCOMPARE(raw.column(QStringLiteral("PRAGMA foreign_keys")), QStringList{"0"});
    }

    // Every sale is in the file: the folders the store makes and the file are the user's alone,
    // and an install made open to all is tightened at its next opening (journals included, as
    // SQLite gives them the file's permissions).
    void theFileIsTheUsersAlone_data()
    {
        QTest::addColumn<bool>("existingInstall");
        QTest::newRow("first start") << false;
        QTest::newRow("an install made open to all") << true;
    }
    void theFileIsTheUsersAlone()
    {
        QFETCH(bool, existingInstall);
        // Masks out all but the nine permission bits, so only those are compared.
        const auto mode = [](const QString &path) {
            return QFile::permissions(path)
                & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                   | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        };
        // Owner read-write plus read for group and others; the folder also gets the execute bits
        // so it can be entered.
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QTemporaryDir dir;
        const QString parent = dir.filePath(QStringLiteral("made"));
        const QString folder = parent + QStringLiteral("/by the till");
        const QString file = QDir(folder).filePath(QStringLiteral("tiloma_epos.sqlite"));
        if (existingInstall) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
            // A version 7 file with one order, so the count of 1 shows that the existing data was
            // kept while its mode was tightened.
            writeOldFile(file, 7);
            QVERIFY(QFile::setPermissions(file, everyone));
        }
        auto db = openAt(folder);
        QCOMPARE(wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })), existingInstall ? 1 : 0);
        // The folder ends up owner-only whichever way it started. The parent is checked only on
        // first start, because for an existing install the test made the parent itself.
        QCOMPARE(mode(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!existingInstall)
            QCOMPARE(mode(parent), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(mode(file), QFile::ReadOwner | QFile::WriteOwner);
        db->close();
    }

    void upgradeMatchesFreshFile_data()
    {
        QTest::addColumn<int>("from");
        // One row for each older version, 1 to 6.
        for (int v = 1; v <= 6; ++v)
            QTest::newRow(qPrintable(QStringLiteral("from %1").arg(v))) << v;
    }
    void upgradeMatchesFreshFile()
    {
        QFETCH(int, from);
        QTemporaryDir fresh;
        // A file made fresh by this build serves as the reference shape.
        openAt(fresh.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
        QTemporaryDir old;
        // The same data at an older version, upgraded by the opening below.
        writeOldFile(dbPath(old), from);
        {
            auto db = openAt(old.path());
            const Order order = wait(db->run([](Connection &c) {
                return c.selectSingle<Order>({&AppDatabase::orders(), {}, {}, {}});
            }));
            // The step to version 4 copies the discount; older files had none and read 0.
            QCOMPARE(order.manualDiscountMinor, from >= 2 && from < 4 ? 150 : 0);
            // discount_minor keeps the 150 written from version 2 on.
            QCOMPARE(order.discountMinor, from >= 2 ? 150 : 0);
            QCOMPARE(order.customerDiscountType, from >= 6 ? order.customerDiscountType : QStringLiteral("none"));
            QCOMPARE(order.customerDiscountValue, 0);
            const OrderLine line = wait(db->run([](Connection &c) {
                return c.selectSingle<OrderLine>({&AppDatabase::orderLines(), {}, {}, {}});
            }));
            QCOMPARE(line.lineDiscountMinor, 0);
            // Line columns added later read their defaults: a discount of 0 and a quantity of 1.
            QCOMPARE(line.quantity, 1.0);
        }
        RawFile a(dbPath(fresh));
        RawFile b(dbPath(old));
        QCOMPARE(b.version(), 7);
        // shape compares columns by name, so a column that ALTER added at the end still matches
        // the fresh file.
        for (const TableDesc *table : AppDatabase::allTables())
            QCOMPARE(b.shape(table->name()), a.shape(table->name()));
        QCOMPARE(b.indexes(), a.indexes());
    }

    // Opening a present-version file changes no table and no version; it only makes sure of the
    // indexes (a file last opened by an older build has none).
    void currentFileRunsOnlyTheIndexStatements()
    {
        QTemporaryDir dir;
        openAt(dir.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
        {
            RawFile raw(dbPath(dir));
            // One index is dropped, to stand for a file last opened by a build that made no
            // indexes.
            raw.exec(QStringLiteral("DROP INDEX \"payments_by_order\""));
        }
        auto db = openAt(dir.path());
        QStringList statements;
        QMutex mutex;
        // setTrace hands over the text of each SQL statement the store sends. The mutex guards the
        // list in case the callback runs on another thread.
        db->setTrace([&](const QString &sql) {
            QMutexLocker lock(&mutex);
            statements << sql;
        });
        wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); }));
        db->close();
        QStringList schema;
        // Keeps only statements that would change the schema or the version; reads are left out.
        for (const QString &sql : std::as_const(statements)) {
            if (sql.contains(QStringLiteral("CREATE")) || sql.contains(QStringLiteral("ALTER"))
                || sql.contains(QStringLiteral("DROP")) || sql.contains(QStringLiteral("user_version =")))
                schema << sql;
        }
        QStringList expected;
        for (const IndexDesc &index : storeIndexes())
            expected << index.createStatement();
        // Only the index statements, in storeIndexes order: no table is created or altered, and
        // user_version is not written.
        QCOMPARE(schema, expected);
        // IF NOT EXISTS makes each statement do nothing for an index that is already there, so
        // running all of them remakes only the dropped one.
        QVERIFY(expected.first().startsWith(QStringLiteral("CREATE INDEX IF NOT EXISTS \"")));
        RawFile raw(dbPath(dir));
        QCOMPARE(raw.version(), 7);
        QCOMPARE(raw.indexes(), storeIndexList());
    }

    void newerVersionIsRewrittenAndCompleted()
    {
        QTemporaryDir dir;
        {
            RawFile raw(dbPath(dir));
            raw.exec(QStringLiteral("CREATE TABLE orders (id TEXT NOT NULL PRIMARY KEY, status TEXT)"));
            // A file at version 9 with a reduced orders table.
            raw.exec(QStringLiteral("PRAGMA user_version = 9"));
        }
        // The statement is there only to make the store open the file.
        openAt(dir.path())->run([](Connection &c) { c.query(QStringLiteral("SELECT 1")); }).waitForFinished();
        RawFile raw(dbPath(dir));
        QCOMPARE(raw.version(), 7);
        // The missing tables are created and the missing columns added.
        QStringList tables;
        for (const TableDesc *table : AppDatabase::allTables())
            tables << table->name();
        QStringList present = raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        present.sort();
        tables.sort();
        QCOMPARE(present, tables);
        // orders is kept and gains every column it lacked, counted against the descriptor.
        QCOMPARE(raw.shape(QStringLiteral("orders")).size(), AppDatabase::orders().columns().size());
        QCOMPARE(raw.indexes(), storeIndexList());
    }

    // Columns and tables added after version 7 keep the version: an earlier build opens the file
    // as it is (it rewrites a higher version down to its own), and this one adds what is missing.
    void earlierVersion7FileGainsTheAdditions()
    {
        QTemporaryDir dir;
        writeOldFile(dbPath(dir), 7);
        {
            RawFile raw(dbPath(dir));
            // Takes out what a build from before these additions would not have made, the gratuity
            // column and the tenders table, while user_version stays 7.
            raw.exec(QStringLiteral("ALTER TABLE orders DROP COLUMN gratuity_minor"));
            raw.exec(QStringLiteral("DROP TABLE tenders"));
        }
        {
            auto db = openAt(dir.path());
            const Order order = wait(db->run([](Connection &c) {
                return c.selectSingle<Order>({&AppDatabase::orders(), {}, {}, {}});
            }));
            // The added column reads its default, and the kept order keeps its discount of 150.
            QCOMPARE(order.gratuityMinor, 0);
            QCOMPARE(order.discountMinor, 150);
        }
        QTemporaryDir fresh;
        openAt(fresh.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
        RawFile a(dbPath(fresh));
        RawFile b(dbPath(dir));
        QCOMPARE(b.version(), 7);
        for (const TableDesc *table : AppDatabase::allTables())
            QCOMPARE(b.shape(table->name()), a.shape(table->name()));
        QCOMPARE(b.indexes(), a.indexes());
        // What an earlier build writes (its own columns only) still goes in and reads back.
        b.exec(QStringLiteral("INSERT INTO orders (id, status, total_minor) VALUES ('o2', 'closed', 500)"));
        // gratuity_minor takes its default of 0 when an insert leaves it out.
        QCOMPARE(b.column(QStringLiteral("SELECT total_minor || '/' || gratuity_minor FROM orders WHERE id = 'o2'")),
                 QStringList{"500/0"});
    }

    // A file whose tenders were kept before card machine sessions were: the column is added, the
    // kept tenders read back without one, and an earlier build's writes still go in.
    void tendersWithoutASessionColumnStayReadable()
    {
        QTemporaryDir dir;
        writeOldFile(dbPath(dir), 7);
        {
            RawFile raw(dbPath(dir));
            // The session column is removed, and a pending card tender is stored without it.
            raw.exec(QStringLiteral("ALTER TABLE tenders DROP COLUMN session_id"));
            raw.exec(QStringLiteral("INSERT INTO tenders (id, order_id, kind, amount_minor, reference, state) "
                                    "VALUES ('t1', 'o1', 'card', 1250, 'pi_1', 'pending')"));
        }
        {
            auto db = openAt(dir.path());
            const Tender tender = wait(db->run([](Connection &c) {
                return c.selectSingle<Tender>({&AppDatabase::tenders(), {}, {}, {}});
            }));
            QCOMPARE(tender.reference, std::optional<QString>(QStringLiteral("pi_1")));
            QCOMPARE(tender.state, QStringLiteral("pending"));
            // A tender kept before the column existed reads no session.
            QCOMPARE(tender.sessionId, std::optional<QString>());
        }
        RawFile raw(dbPath(dir));
        QCOMPARE(raw.version(), 7);
        // The column is looked up by name, not position, because ALTER adds it at the end.
        QVERIFY(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('tenders')")).contains("session_id"));
        raw.exec(QStringLiteral("INSERT INTO tenders (id, order_id, kind, amount_minor) VALUES ('t2', 'o1', 'cash', 100)"));
        // Rows from before and after the addition both read no session, shown as -.
        QCOMPARE(raw.column(QStringLiteral("SELECT id || '/' || coalesce(session_id, '-') FROM tenders ORDER BY id")),
                 (QStringList{"t1/-", "t2/-"}));
    }

    // A file whose tenders were kept before a split bill's change was: the column is added, the
    // kept tenders read back with none, and an earlier build's writes still go in.
    void tendersWithoutAChangeColumnStayReadable()
    {
        QTemporaryDir dir;
        writeOldFile(dbPath(dir), 7);
        {
            RawFile raw(dbPath(dir));
            // The change column is removed, and a cash tender is stored without it.
            raw.exec(QStringLiteral("ALTER TABLE tenders DROP COLUMN change_minor"));
            raw.exec(QStringLiteral("INSERT INTO tenders (id, order_id, kind, amount_minor) VALUES ('t1', 'o1', 'cash', 1000)"));
        }
        {
            auto db = openAt(dir.path());
            const Tender tender = wait(db->run([](Connection &c) {
                return c.selectSingle<Tender>({&AppDatabase::tenders(), {}, {}, {}});
            }));
            QCOMPARE(tender.amountMinor, 1000);
            // The added column has no default, so the kept tender reads no change.
            QCOMPARE(tender.changeMinor, std::optional<qint64>());
        }
        RawFile raw(dbPath(dir));
        QCOMPARE(raw.version(), 7);
        QVERIFY(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('tenders')")).contains("change_minor"));
        raw.exec(QStringLiteral("INSERT INTO tenders (id, order_id, kind, amount_minor) VALUES ('t2', 'o1', 'cash', 100)"));
        // Both the kept row and a row written without the column read null for change_minor, shown
        // as -.
        QCOMPARE(raw.column(QStringLiteral("SELECT id || '/' || coalesce(change_minor, '-') FROM tenders ORDER BY id")),
                 (QStringList{"t1/-", "t2/-"}));
    }

    // A file at user_version 0 that already holds the version 1 products table is treated as an
    // existing file, not a fresh one.
    void versionZeroKeepsExistingTables()
    {
        QTemporaryDir dir;
        {
            RawFile raw(dbPath(dir));
            // Built at version 1, so the product columns added later are missing.
            raw.exec(createAtVersion(AppDatabase::products(), 1));
        }
        openAt(dir.path())->run([](Connection &c) { c.query(QStringLiteral("SELECT 1")); }).waitForFinished();
        RawFile raw(dbPath(dir));
        QCOMPARE(raw.version(), 7);
        // Kept, and given the columns it lacked.
        QCOMPARE(raw.shape(QStringLiteral("products")).size(), AppDatabase::products().columns().size());
        // Every table is present exactly once: none is duplicated or dropped.
        QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")),
                 QStringList{QString::number(AppDatabase::allTables().size())});
        QCOMPARE(raw.indexes(), storeIndexList());
    }

    // An index is skipped for a table that lacks one of its columns; the others are made.
    void indexesNeedTheirColumns()
    {
        QTemporaryDir dir;
        RawFile raw(dbPath(dir));
        for (const TableDesc *table : AppDatabase::allTables())
            raw.exec(table == &AppDatabase::orders() ? createAtVersion(*table, 1) : table->createStatement()); // no session_id
        {
            // ensureIndexes runs on a Connection over the raw handle, without opening the store,
            // so only the index step is exercised.
            Connection connection(raw.handle());
            ensureIndexes(connection);
        }
        QStringList expected = storeIndexList();
        // Only orders_by_session needs a column that orders lacks here.
        expected.removeIf([](const QString &index) { return index.startsWith(QStringLiteral("orders_by_session|")); });
        QCOMPARE(raw.indexes(), expected);
    }

    // An index of ours that an earlier build made with fewer columns is made again with ours; an
    // index that is not ours is left alone.
    void outdatedIndexIsMadeAgain()
    {
        QTemporaryDir dir;
        openAt(dir.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
        {
            RawFile raw(dbPath(dir));
            raw.exec(QStringLiteral("DROP INDEX \"orders_by_session\""));
            // Same name as one of the store's indexes but other columns. IF NOT EXISTS alone would
            // keep it, so the store has to drop it and make it again.
            raw.exec(QStringLiteral("CREATE INDEX \"orders_by_session\" ON \"orders\" (\"session_id\", \"status\", \"id\", "
                                    "\"total_minor\", \"discount_minor\", \"tax_minor\")"));
            // An index whose name the store does not use, which must be kept as it is.
            raw.exec(QStringLiteral("CREATE INDEX \"orders_by_notes\" ON \"orders\" (\"notes\")"));
        }
        openAt(dir.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
        RawFile raw(dbPath(dir));
        QStringList expected = storeIndexList();
        // The expected list is the store's indexes plus the foreign one.
        expected << QStringLiteral("orders_by_notes|CREATE INDEX \"orders_by_notes\" ON \"orders\" (\"notes\")");
        expected.sort();
        QCOMPARE(raw.indexes(), expected);
    }

    // A name that is taken, a locked file: the index is left out and the till opens all the same.
    void indexesNeverFailTheOpening()
    {
        QTemporaryDir dir;
        {
            RawFile raw(dbPath(dir));
            // A table takes the name of one of the store's indexes, so that index cannot be made.
            raw.exec(QStringLiteral("CREATE TABLE \"payments_by_order\" (x INTEGER)"));
        }
        auto db = openAt(dir.path());
        // The store still opens and reads payments, with a count of 0.
        QCOMPARE(wait(db->run([](Connection &c) { return c.count(AppDatabase::payments()); })), 0);
        db->close();
        RawFile raw(dbPath(dir));
        QCOMPARE(raw.version(), 7);
        QStringList expected = storeIndexList();
        expected.removeIf([](const QString &index) { return index.startsWith(QStringLiteral("payments_by_order|")); });
        QCOMPARE(raw.indexes(), expected);

        // Another handle holding the write lock lets the till read but not create the index.
        QTemporaryDir busy;
        openAt(busy.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
        {
            RawFile holder(dbPath(busy));
            holder.exec(QStringLiteral("DROP INDEX \"orders_by_status\""));
            // BEGIN IMMEDIATE takes the write lock and keeps it until ROLLBACK, while other
            // handles can still read.
            holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
            auto blocked = openAt(busy.path());
            // The store reads even though the index it wanted to make is left out.
            QCOMPARE(wait(blocked->run([](Connection &c) { return c.count(AppDatabase::orders()); })), 0);
            blocked->close();
            holder.exec(QStringLiteral("ROLLBACK"));
            // Once the lock is released, nothing has made the index during the blocked opening.
            QVERIFY(!holder.indexes().join(QLatin1Char(' ')).contains(QStringLiteral("orders_by_status")));
        }
        // The next opening with no lock held makes the index.
        openAt(busy.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
        QCOMPARE(RawFile(dbPath(busy)).indexes(), storeIndexList());
    }

    void failedUpgradeLeavesVersionAndFailsLater()
    {
        QTemporaryDir dir;
        writeOldFile(dbPath(dir), 3);
        {
            RawFile raw(dbPath(dir));
            // A column the upgrade from version 3 expects to add is already there, so the upgrade
            // fails.
            raw.exec(QStringLiteral("ALTER TABLE orders ADD COLUMN manual_discount_minor INTEGER NOT NULL DEFAULT 0"));
        }
        auto db = openAt(dir.path());
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })));
        // The failure is remembered: later statements fail with it, without a second attempt.
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) { return c.count(AppDatabase::products()); })));
        db->close();
        RawFile raw(dbPath(dir));
        // The failed upgrade leaves user_version at 3 and makes none of the later tables, so
        // nothing partial is committed.
        QCOMPARE(raw.version(), 3);
        QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'mix_match_deals'")), QStringList{"0"});
    }

    // A file the till cannot use at start fails the opening with the plain words of why; a later
    // try opens it once the cause is gone, and live queries that heard the failure then run.
    void unusableFilesFailTheOpening_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<StoreError::Kind>("kind");
        // mends says whether undoing the cause lets a reopen succeed. A folder in the way and
        // overwritten pages stay broken; read-only, full and locked files recover.
        QTest::addColumn<bool>("mends");
        using K = StoreError::Kind;
        QTest::newRow("a folder in the file's place") << "folder" << K::NotWritable << false;
        QTest::newRow("a file that cannot be written") << "read-only" << K::NotWritable << true;
        QTest::newRow("garbage over its pages") << "garbage" << K::Damaged << false;
        QTest::newRow("a file that is no database") << "text" << K::Damaged << false;
        QTest::newRow("a full disk") << "full" << K::DiskFull << true;
        QTest::newRow("additions due while another writer holds the lock") << "locked" << K::Busy << true;
    }
    void unusableFilesFailTheOpening()
    {
        QFETCH(QString, file);
        QFETCH(StoreError::Kind, kind);
        QFETCH(bool, mends);
        QTemporaryDir dir;
        const QString path = dbPath(dir);
        auto how = std::make_shared<Opening>();
        SqliteWriteLock lock;
        if (file == QStringLiteral("folder")) {
            // A folder with the file's name stands where the file should be.
            QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(AppDatabase::kFileName)));
        } else if (file == QStringLiteral("read-only")) {
            openAt(dir.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
            // The file is made first so that it exists; from here on, every open is read-only.
            how->readOnly = true;
        } else if (file == QStringLiteral("garbage") || file == QStringLiteral("text")) {
            openAt(dir.path())->run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
            QFile raw(path);
            QVERIFY(raw.open(QIODevice::ReadWrite));
            const qint64 size = raw.size();
            // garbage keeps the first 100 bytes, which are SQLite's file header, and overwrites
            // the pages after them; text overwrites the header too.
            const qint64 from = file == QStringLiteral("garbage") ? 100 : 0;
            QVERIFY(raw.seek(from));
            // 29 is the length of the note. It is repeated past the file size, then cut so that it
            // covers exactly from the offset to the end.
            QByteArray junk = QByteArrayLiteral("not a database, just a note; ").repeated(int(size / 29 + 1));
            junk.truncate(int(size - from));
            QCOMPARE(raw.write(junk), size - from);
        } else if (file == QStringLiteral("full")) {
            // One page leaves no room even for the first table.
            how->maxPages = 1;
        } else if (file == QStringLiteral("locked")) {
            // A version 7 file that still lacks gratuity_minor and tenders, so the opening must
            // write, while another handle holds the write lock.
            writeOldFile(path, 7);
            RawFile raw(path);
            raw.exec(QStringLiteral("ALTER TABLE orders DROP COLUMN gratuity_minor"));
            raw.exec(QStringLiteral("DROP TABLE tenders"));
            QVERIFY(lock.take(path));
        }
        const QString folder = dir.path();
        // Every open of this store, reopen included, goes through the opener that reads how.
        AppDatabase db([folder] { return folder; }, openerFor(how));
        const QString words = StoreError::textOf(kind);
        QCOMPARE(failureOf(db.run([](Connection &c) { return c.count(AppDatabase::orders()); })), words);
        QObject context;
        QList<qint64> seen;
        QStringList errors;
        // A watch on a failed store reports the same words to its error callback and gives no
        // result.
        LiveSubscription live = db.watch<qint64>(
            {AppDatabase::orders().name()}, [](Connection &c) { return c.count(AppDatabase::orders()); }, &context,
            [&](qint64 n) { seen << n; }, [&](QString message) { errors << message; });
        QTRY_COMPARE(errors, QStringList{words});
        // Kept: another statement fails the same way without a new try.
        QCOMPARE(failureOf(db.run([](Connection &c) { return c.count(AppDatabase::products()); })), words);

        // Tried again while the cause stands, it fails the same way.
        QCOMPARE(failureOf(db.reopen()), words);
        // Clears every cause; only the one this row set had any effect.
        how->readOnly = false;
        how->maxPages = 0;
        lock.release();
        if (!mends) {
            // When the cause lies in the file itself, reopening still fails, and the watcher has
            // heard no value.
            QCOMPARE(failureOf(db.reopen()), words);
            QCOMPARE(seen, QList<qint64>{});
            return;
        }
        // Empty text means the reopen succeeded.
        QCOMPARE(failureOf(db.reopen()), QString());
        // The live query that heard the failure now runs. The locked file holds order o1 from
        // writeOldFile; the others hold none.
        QTRY_COMPARE(seen, QList<qint64>{file == QStringLiteral("locked") ? 1 : 0});
        QCOMPARE(errors.size(), 1);
        // tenders exists now; in the locked row it was made during the reopen.
        QCOMPARE(wait(db.run([](Connection &c) { return c.count(AppDatabase::tenders()); })), 0);
        db.run([](Connection &c) { c.insert(OrdersCompanion::insert(QStringLiteral("o9"))); }).waitForFinished();
        // The insert into orders wakes the watcher for a second result.
        QTRY_COMPARE(seen.size(), 2);
    }

    // The additions this build reads are not dropped when another writer holds the file: the
    // opening fails as a failed upgrade does, and the next start makes them.
    void additionsUnderAWriteLockFailTheOpening()
    {
        QTemporaryDir dir;
        const QString path = dbPath(dir);
        writeOldFile(path, 7);
        {
            RawFile raw(path);
            raw.exec(QStringLiteral("ALTER TABLE orders DROP COLUMN gratuity_minor"));
            raw.exec(QStringLiteral("DROP TABLE tenders"));
        }
        SqliteWriteLock lock;
        QVERIFY(lock.take(path));
        {
            auto db = openAt(dir.path());
            try {
                wait(db->run([](Connection &c) { return c.selectSingle<Order>({&AppDatabase::orders(), {}, {}, {}}); }));
                QFAIL("the opening should have failed");
            } catch (const StoreError &error) {
                // Busy, rather than an opening that quietly goes ahead without the additions.
                QCOMPARE(error.kind(), StoreError::Kind::Busy);
            }
            // The failure is kept for later statements, including one on the missing table.
            QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) { return c.count(AppDatabase::tenders()); })));
        }
        lock.release();
        // With the lock gone, a new store makes the additions and reads through them.
        auto db = openAt(dir.path());
        const Order order =
            wait(db->run([](Connection &c) { return c.selectSingle<Order>({&AppDatabase::orders(), {}, {}, {}}); }));
        QCOMPARE(order.gratuityMinor, 0);
        QCOMPARE(order.discountMinor, 150);
        QCOMPARE(wait(db->run([](Connection &c) { return c.count(AppDatabase::tenders()); })), 0);
    }

    void unopenableFolderFailsEveryStatement()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A plain file stands where a folder is needed, so the folder cannot be made.
        auto db = openAt(dir.filePath(QStringLiteral("file/sub")));
        // The first statement fails, and so does the second, with no success in between.
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })));
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })));
    }

    void firstStatementsShareOneOpening()
    {
        QTemporaryDir dir;
        std::atomic<int> located{0};
        const QString folder = dir.path();
        AppDatabase db([&] {
            ++located;
            return folder;
        });
        // Both statements are issued before the store has opened, so they must share one opening.
        auto a = db.run([](Connection &c) { return c.count(AppDatabase::orders()); });
        auto b = db.run([](Connection &c) { return c.count(AppDatabase::payments()); });
        QCOMPARE(a.result() + b.result(), 0);
        // The folder function is asked only once.
        QCOMPARE(located.load(), 1);
    }

    void closedDatabaseRefusesStatements()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); }));
        db->close();
        QVERIFY(db->isClosed());
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })));
    }

    // Closing runs every statement issued before it, then ends: none is dropped or cancelled.
    void closeFinishesEveryIssuedStatement()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        QList<QFuture<void>> writes;
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("o%1").arg(i);
            // Odd ids go through run and even ids through transaction, so both kinds of issued
            // work are covered.
            if (i % 2)
                writes << db->run([id](Connection &c) { c.insert(OrdersCompanion::insert(id)); });
            else
                writes << db->transaction([id](Connection &c) { c.insert(OrdersCompanion::insert(id)); });
        }
        auto counted = db->run([](Connection &c) { return c.count(AppDatabase::orders()); });
        db->close();
        int cancelled = 0;
        for (QFuture<void> &write : writes) {
            // By the time close returns, every write has finished and none was cancelled.
            QVERIFY(write.isFinished());
            cancelled += write.isCanceled() ? 1 : 0;
        }
        QCOMPARE(cancelled, 0);
        for (QFuture<void> &write : writes)
            write.waitForFinished(); // none failed
        // counted was issued after every write, so it sees all 200.
        QCOMPARE(wait(counted), 200);
        // After close, a new statement is refused.
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })));
        RawFile raw(dbPath(dir));
        QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM orders")), QStringList{"200"});
    }

    void transactionsNeverInterleave()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        auto writer = db->transaction([](Connection &c) {
            c.insert(OrdersCompanion::insert(QStringLiteral("a")));
            // The pause gives the reader a chance to run between the two inserts if the store
            // allowed it.
            QThread::msleep(30);
            c.insert(OrdersCompanion::insert(QStringLiteral("b")));
        });
        auto reader = db->run([](Connection &c) { return c.count(AppDatabase::orders()); });
        writer.waitForFinished();
        // The reader was issued after the writer and sees both rows, so it waited for the commit.
        QCOMPARE(reader.result(), 2);

        // A failing block leaves nothing; a nested block joins the outer one.
        auto failing = db->transaction([](Connection &c) {
            c.insert(OrdersCompanion::insert(QStringLiteral("c")));
            // Runs inside the outer block, so its row is rolled back together with c.
            c.transaction([](Connection &inner) { inner.insert(OrdersCompanion::insert(QStringLiteral("d"))); });
            throw StoreError(QStringLiteral("boom"));
        });
        QVERIFY_THROWS_EXCEPTION(StoreError, failing.waitForFinished());
        // Neither c nor d was kept: there are still 2 rows.
        QCOMPARE(wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); })), 2);
    }

    void insertCheckListsEveryColumnBeforeSql()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        // Opens the store first so that the opening's own statements do not reach the trace.
        wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); }));
        QStringList statements;
        QMutex mutex;
        db->setTrace([&](const QString &sql) {
            QMutexLocker lock(&mutex);
            statements << sql;
        });
        OrderLinesCompanion line;
        line.id = QStringLiteral("l1");
        // Only id is set, and quantity is an explicit null in a NOT NULL column.
        line.quantity = Value<double>::null();
        try {
            wait(db->run([line](Connection &c) { return c.insert(line); }));
            QFAIL("insert was not refused");
        } catch (const StoreError &error) {
            const QString text = QString::fromUtf8(error.what());
            // Every required column left out, and the null quantity, are named together in one
            // error.
            for (const char *column : {"order_id", "plu_id", "name", "unit_price_minor", "quantity"})
                QVERIFY2(text.contains(QLatin1String(column)), qPrintable(text));
        }
        // status is NOT NULL, so setting it to null is refused on update as it is on insert.
        OrdersCompanion nullStatus;
        nullStatus.status = Value<QString>::null();
        auto insertNull = OrdersCompanion::insert(QStringLiteral("o1"));
        insertNull.status = Value<QString>::null();
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([=](Connection &c) { return c.insert(insertNull); })));
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([=](Connection &c) {
                                     return c.update(nullStatus, Filter::equals(AppDatabase::orders().column("id"), QStringLiteral("o1")));
                                 })));
        // An update with nothing present sends nothing.
        QCOMPARE(wait(db->run([](Connection &c) { return c.update(OrdersCompanion{}, {}); })), 0);
        QMutexLocker lock(&mutex);
        // None of these reached SQLite: each was refused before any statement was sent.
        QVERIFY2(statements.isEmpty(), qPrintable(statements.join(QLatin1Char('\n'))));
    }

    void writesAndDefaults()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Order order = wait(db->run([](Connection &c) {
            auto insert = OrdersCompanion::insert(QStringLiteral("o1"));
            // An explicit null for a nullable column is accepted.
            insert.tableNumber = Value<qint64>::null();
            c.insert(insert);
            c.insert(OrderLinesCompanion::insert(QStringLiteral("l1"), QStringLiteral("no such order"), 1, QStringLiteral("Tea"), 99));
            return c.selectSingle<Order>({&AppDatabase::orders(), {}, {}, {}});
        }));
        QCOMPARE(order.status, QStringLiteral("open"));
        QVERIFY(!order.tableNumber && !order.clerkPin && !order.closedAt && !order.syncedAt);
        QCOMPARE(order.totalMinor, 0);
        QCOMPARE(order.customerDiscountType, QStringLiteral("none"));
        // created_at comes from the column's default in whole seconds, so it lies within two
        // seconds after before.
        QVERIFY(order.createdAt.toSecsSinceEpoch() >= before && order.createdAt.toSecsSinceEpoch() <= before + 2);
        // Times read back are in local time.
        QCOMPARE(order.createdAt.timeSpec(), Qt::LocalTime);

        const auto lines = wait(db->run([](Connection &c) { return c.select<OrderLine>({&AppDatabase::orderLines(), {}, {}, {}}); }));
        QCOMPARE(lines.size(), size_t(1)); // orphan lines are stored all the same
        QCOMPARE(lines[0].quantity, 1.0);

        // Notes present as null clears them and leaves the rest.
        const Order updated = wait(db->run([](Connection &c) {
            OrdersCompanion notes;
            notes.notes = QStringLiteral("window seat");
            notes.covers = qint64(2);
            const Filter byId = Filter::equals(AppDatabase::orders().column("id"), QStringLiteral("o1"));
            c.update(notes, byId);
            OrdersCompanion clear;
            clear.notes = Value<QString>::null();
            c.update(clear, byId);
            return c.selectSingle<Order>({&AppDatabase::orders(), byId, {}, {}});
        }));
        QVERIFY(!updated.notes);
        // covers survives the clearing of notes: an update touches only the fields present in it.
        QCOMPARE(updated.covers, std::optional<qint64>(2));

        // Deals: a missing id takes the next row number; the CHECK refuses 2.
        const auto deals = wait(db->run([](Connection &c) {
            c.insert(MixMatchDealsCompanion::insert(QStringLiteral("A"), 500));
            c.insert(MixMatchDealsCompanion::insert(QStringLiteral("B"), 300));
            return c.select<MixMatchDeal>({&AppDatabase::mixMatchDeals(), {}, {OrderTerm::asc(AppDatabase::mixMatchDeals().column("id"))}, {}});
        }));
        QCOMPARE(deals.size(), size_t(2));
        QCOMPARE(deals[1].id, deals[0].id + 1);
        QVERIFY(deals[0].active);
        QCOMPARE(deals[0].triggerQty, 2);
        // Raw SQL goes through execute, and the CHECK failure comes back as a StoreError.
        QVERIFY_THROWS_EXCEPTION(StoreError, wait(db->run([](Connection &c) {
                                     return c.execute(QStringLiteral("UPDATE mix_match_deals SET active = 2"));
                                 })));
    }

    void upsertKeepsAbsentColumns()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        const Product product = wait(db->run([](Connection &c) {
            auto first = ProductsCompanion::insert(QStringLiteral("Tea"), 250);
            first.pluId = qint64(5);
            first.emoji = QStringLiteral("☕");
            // The first write inserts plu 5 with an emoji.
            c.insertOnConflictUpdate(first);
            auto second = ProductsCompanion::insert(QStringLiteral("Tea"), 275);
            second.pluId = qint64(5);
            // A conflict on plu_id 5 updates only the fields given; the emoji, which is not given,
            // stays.
            c.insertOnConflictUpdate(second);
            // Only the key: nothing to update, so nothing happens.
            ProductsCompanion keyOnly;
            keyOnly.pluId = qint64(5);
            keyOnly.name = QStringLiteral("x");
            keyOnly.priceMinor = qint64(1);
            MixMatchProductsCompanion link = MixMatchProductsCompanion::insert(1, 5);
            // Every column of the link table is part of its key, so upserting it a second time
            // leaves one row.
            c.insertOnConflictUpdate(link);
            c.insertOnConflictUpdate(link);
            return c.selectSingle<Product>({&AppDatabase::products(), {}, {}, {}});
        }));
        QCOMPARE(product.priceMinor, 275);
        QCOMPARE(product.emoji, std::optional<QString>(QStringLiteral("☕")));
        // Tax and stock were set by neither write and read their defaults of 0.0.
        QCOMPARE(product.taxPercentage, 0.0);
        QCOMPARE(product.stockQuantity, 0.0);
        QCOMPARE(wait(db->run([](Connection &c) { return c.count(AppDatabase::mixMatchProducts()); })), 1);
    }

    // Bulk writes prepare their statement once, yet check and write every row as insert does.
    void bulkInsertChecksAndWritesEveryRow()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        wait(db->run([](Connection &c) { return c.count(AppDatabase::products()); }));
        QStringList statements;
        QMutex mutex;
        db->setTrace([&](const QString &sql) {
            QMutexLocker lock(&mutex);
            statements << sql;
        });
        const std::vector<Product> written = wait(db->run([](Connection &c) {
            // The true argument gives upsert behaviour, as the key clash below shows. Each call of
            // the returned callable writes one row.
            auto upsert = c.bulkInsert<ProductsCompanion>(true);
            for (qint64 plu = 1; plu <= 50; ++plu) {
                auto product = ProductsCompanion::insert(QStringLiteral("Product %1").arg(plu), plu * 10);
                product.pluId = plu;
                // Odd plus get a department and even ones an explicit null. Both are present
                // fields, so one statement serves all 50 rows.
                product.departmentName = plu % 2 ? Value<QString>(QStringLiteral("Bar")) : Value<QString>::null();
                upsert(product);
            }
            // Another set of fields takes another statement; the key clash overwrites those fields.
            auto renamed = ProductsCompanion::insert(QStringLiteral("Tea ☕"), 275);
            renamed.pluId = qint64(3);
            upsert(renamed);
            return c.select<Product>({&AppDatabase::products(), {}, {OrderTerm::asc(AppDatabase::products().column("plu_id"))}, {}});
        }));
        QCOMPARE(written.size(), size_t(50));
        QCOMPARE(written[0].departmentName, std::optional<QString>(QStringLiteral("Bar")));
        QVERIFY(!written[1].departmentName);
        QCOMPARE(written[2].name, QStringLiteral("Tea ☕"));
        QCOMPARE(written[2].priceMinor, 275);
        // department_name was not in the second write, so plu 3 keeps Bar.
        QCOMPARE(written[2].departmentName, std::optional<QString>(QStringLiteral("Bar")));
        // plu 50 was written with a price of 50 × 10 = 500.
        QCOMPARE(written[49].priceMinor, 500);
        {
            QMutexLocker lock(&mutex);
            // Two INSERT statements, one per set of fields, not one per row.
            QCOMPARE(statements.filter(QStringLiteral("INSERT INTO")).size(), 2);
            statements.clear();
        }

        // A refused row names every offending column and sends nothing, first row or not.
        for (const bool afterGoodRow : {false, true}) {
            try {
                wait(db->run([afterGoodRow](Connection &c) {
                    auto insert = c.bulkInsert<OrderLinesCompanion>();
                    if (afterGoodRow)
                        insert(OrderLinesCompanion::insert(QStringLiteral("l1"), QStringLiteral("o1"), 1, QStringLiteral("Tea"), 250));
                    OrderLinesCompanion line;
                    line.id = QStringLiteral("l2");
                    line.quantity = Value<double>::null();
                    return insert(line);
                }));
                QFAIL("the row was not refused");
            } catch (const StoreError &error) {
                const QString text = QString::fromUtf8(error.what());
                for (const char *column : {"order_id", "plu_id", "name", "unit_price_minor", "quantity"})
                    QVERIFY2(text.contains(QLatin1String(column)), qPrintable(text));
            }
            QMutexLocker lock(&mutex);
            // A statement was sent only for the good row, when there was one.
            QCOMPARE(statements.filter(QStringLiteral("INSERT INTO")).size(), afterGoodRow ? 1 : 0);
            statements.clear();
        }
        // A broken constraint fails the row with the store's error.
        QVERIFY_THROWS_EXCEPTION(StoreError, db->run([](Connection &c) {
                                                   auto insert = c.bulkInsert<MixMatchDealsCompanion>();
                                                   auto deal = MixMatchDealsCompanion::insert(QStringLiteral("A"), 500);
                                                   deal.id = qint64(1);
                                                   // The second insert of id 1 breaks the primary key.
                                                   insert(deal);
                                                   insert(deal);
                                               }).waitForFinished());
    }

    void valueConversions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Each row stores a value with plain SQL, then reads it through the records: integer 0 or
        // 1 becomes a bool, integer 20 becomes the real 20.0, and SQL NULL in a nullable field
        // becomes no value.
        QTest::newRow("boolean 0") << "INSERT INTO mix_match_deals (id, name, deal_price_minor, active) VALUES (1, 'a', 1, 0)" << "active=false";
        QTest::newRow("boolean 1") << "INSERT INTO mix_match_deals (id, name, deal_price_minor, active) VALUES (1, 'a', 1, 1)" << "active=true";
        QTest::newRow("real from integer") << "INSERT INTO products (plu_id, name, price_minor, tax_percentage) VALUES (1, 'a', 1, 20)" << "tax=20.0";
        QTest::newRow("real fraction") << "INSERT INTO products (plu_id, name, price_minor, tax_percentage) VALUES (1, 'a', 1, 17.5)" << "tax=17.5";
        QTest::newRow("null nullable") << "INSERT INTO products (plu_id, name, price_minor, emoji) VALUES (1, 'a', 1, NULL)" << "emoji=null";
        QTest::newRow("null in not null") << "INSERT INTO mix_match_deals (id, name, deal_price_minor, active) VALUES (1, NULL, 1, 1)" << "error";
    }
    void valueConversions()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); }));
        db->close();
        {
            RawFile raw(dbPath(dir));
            // Drop NOT NULL so a bad row can be stored, as an outside writer could.
            if (expected == QLatin1String("error")) {
                raw.exec(QStringLiteral("DROP TABLE mix_match_deals"));
                raw.exec(QStringLiteral("CREATE TABLE mix_match_deals (id INTEGER PRIMARY KEY, name TEXT, trigger_qty INTEGER DEFAULT 2, deal_price_minor INTEGER, active INTEGER)"));
            }
            raw.exec(sql);
        }
        // A new store over the changed file reads the stored row.
        auto again = openAt(dir.path());
        QString actual;
        try {
            actual = wait(again->run([](Connection &c) {
                if (auto deal = c.selectSingleOrNull<MixMatchDeal>({&AppDatabase::mixMatchDeals(), {}, {}, {}}))
                    return QStringLiteral("active=") + (deal->active ? QStringLiteral("true") : QStringLiteral("false"));
                const Product p = c.selectSingle<Product>({&AppDatabase::products(), {}, {}, {}});
                if (sqlValueText(records::toSql(p.emoji)) == QLatin1String("null") && !p.emoji)
                    return p.taxPercentage == 0.0 ? QStringLiteral("emoji=null") : QStringLiteral("tax=") + records::textOf(p.taxPercentage);
                return QStringLiteral("tax=") + records::textOf(p.taxPercentage);
            }));
        } catch (const StoreError &) {
            // A null in a field the record needs makes the read fail with StoreError.
            actual = QStringLiteral("error");
        }
        QCOMPARE(actual, expected);
    }

    void datesDropMilliseconds()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        // The 900 ms must be dropped, not rounded up to the next second.
        const QDateTime at(QDate(2024, 5, 1), QTime(12, 0, 0, 900));
        const Payment payment = wait(db->run([at](Connection &c) {
            auto insert = PaymentsCompanion::insert(QStringLiteral("p1"), QStringLiteral("o1"), QStringLiteral("cash"), 250);
            insert.takenAt = at;
            c.insert(insert);
            return c.selectSingle<Payment>({&AppDatabase::payments(), {}, {}, {}});
        }));
        QCOMPARE(payment.takenAt, QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 0)));
    }

    // Times read again and again are kept once worked out; each still reads as its own instant,
    // in local time, whichever was read before it (these share where they are kept).
    void timesReadAgainAreTheirOwn()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        const qint64 base = QDateTime(QDate(2026, 3, 29), QTime(0, 30)).toSecsSinceEpoch();
        // Offsets of 256, 3600 and 25600 seconds, then the first instant again, so near and
        // repeated values are read in turn.
        const QList<qint64> instants{base, base + 256, base + 3600, base + 256 * 100, base};
        const auto read = wait(db->run([instants](Connection &c) {
            for (int i = 0; i < instants.size(); ++i) {
                auto insert = PaymentsCompanion::insert(QStringLiteral("p%1").arg(i), QStringLiteral("o1"),
                                                        QStringLiteral("cash"), 250);
                insert.takenAt = QDateTime::fromSecsSinceEpoch(instants.at(i));
                c.insert(insert);
            }
            std::vector<Payment> all;
            // Three rounds read the same rows, so later reads can come from times already worked
            // out.
            for (int round = 0; round < 3; ++round) {
                const auto rows = c.select<Payment>({&AppDatabase::payments(), {}, {OrderTerm::rowid(AppDatabase::payments())}, {}});
                all.insert(all.end(), rows.begin(), rows.end());
            }
            return all;
        }));
        QCOMPARE(read.size(), size_t(3 * instants.size()));
        for (size_t i = 0; i < read.size(); ++i) {
            // Row i holds instant i modulo the five written.
            const qint64 wanted = instants.at(qsizetype(i % size_t(instants.size())));
            QCOMPARE(read[i].takenAt.toSecsSinceEpoch(), wanted);
            QCOMPARE(read[i].takenAt, QDateTime::fromSecsSinceEpoch(wanted, Qt::LocalTime));
            QCOMPARE(read[i].takenAt.timeSpec(), Qt::LocalTime);
            // Each row must match on the instant, the local time spec and the wall-clock time.
            QCOMPARE(read[i].takenAt.time(), QDateTime::fromSecsSinceEpoch(wanted, Qt::LocalTime).time());
        }
    }

    void joinReadsTablePrefixedColumns()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        const auto rows = wait(db->run([](Connection &c) {
            auto order = OrdersCompanion::insert(QStringLiteral("o1"));
            order.tableNumber = qint64(4);
            c.insert(order);
            auto table = DiningTablesCompanion::insert();
            table.number = qint64(4);
            table.label = QStringLiteral("Window");
            c.insertOnConflictUpdate(table);
            // Joins orders.table_number to dining_tables.number; each result comes back as a pair
            // of records.
            JoinQuery join{&AppDatabase::orders(), &AppDatabase::diningTables(), &AppDatabase::orders().column("table_number"),
                           &AppDatabase::diningTables().column("number"), {}, {}};
            return c.selectJoin<Order, DiningTable>(join);
        }));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].first.id, QStringLiteral("o1"));
        QCOMPARE(rows[0].second.label, std::optional<QString>(QStringLiteral("Window")));
    }

    void liveQueriesFollowCommits()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        QObject context;
        QList<qint64> seen;
        LiveSubscription live = db->watch<qint64>(
            {AppDatabase::orders().name()}, [](Connection &c) { return c.count(AppDatabase::orders()); }, &context,
            [&](qint64 n) { seen << n; });
        // A watcher gets the current result first: 0, before any write.
        QTRY_COMPARE(seen, (QList<qint64>{0}));

        db->run([](Connection &c) { c.insert(OrdersCompanion::insert(QStringLiteral("a"))); }).waitForFinished();
        QTRY_COMPARE(seen, (QList<qint64>{0, 1}));

        db->transaction([](Connection &c) {
              c.insert(OrdersCompanion::insert(QStringLiteral("b")));
              c.insert(OrdersCompanion::insert(QStringLiteral("c")));
          }).waitForFinished();
        // A two-row transaction gives one result, 3, not one result per insert.
        QTRY_COMPARE(seen, (QList<qint64>{0, 1, 3}));

        auto rolledBack = db->transaction([](Connection &c) {
            c.insert(OrdersCompanion::insert(QStringLiteral("d")));
            throw StoreError(QStringLiteral("no"));
        });
        // The rolled-back insert wakes nothing.
        QVERIFY_THROWS_EXCEPTION(StoreError, rolledBack.waitForFinished());
        // A write to another table does not wake it either.
        db->run([](Connection &c) { c.insert(TillSessionsCompanion::insert(QStringLiteral("s"))); }).waitForFinished();
        db->run([](Connection &c) { c.deleteAll(AppDatabase::orders()); }).waitForFinished();
        // Only the delete adds a result, 0.
        QTRY_COMPARE(seen, (QList<qint64>{0, 1, 3, 0}));

        live.cancel();
        db->run([](Connection &c) { c.insert(OrdersCompanion::insert(QStringLiteral("e"))); }).waitForFinished();
        // After cancel, the insert brings no fifth result; the wait gives a late delivery time to
        // show.
        QTest::qWait(50);
        QCOMPARE(seen.size(), 4);
    }

    void liveQueryReportsErrors()
    {
        QTemporaryDir dir;
        auto db = openAt(dir.path());
        QObject context;
        QString error;
        LiveSubscription live = db->watch<Order>(
            {AppDatabase::orders().name()},
            [](Connection &c) { return c.selectSingle<Order>({&AppDatabase::orders(), {}, {}, {}}); }, &context,
            [](Order) {}, [&](QString message) { error = message; });
        // selectSingle on the empty orders table fails, and the failure goes to the error
        // callback.
        QTRY_VERIFY(!error.isEmpty());
    }

    // A live query on a store that could not open or has closed tells its watcher so.
    void liveQueryOnAFailedStoreReportsIt_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("results");
        QTest::addColumn<QString>("error");
        // In the closed-while row, one result arrives before the close.
        QTest::newRow("the folder cannot be made") << "unopenable" << 0 << StoreError::textOf(StoreError::Kind::NotWritable);
        QTest::newRow("closed before the query") << "closed before" << 0 << AppDatabase::closedText();
        QTest::newRow("closed while it runs") << "closed while" << 1 << AppDatabase::closedText();
    }
    void liveQueryOnAFailedStoreReportsIt()
    {
        QFETCH(QString, when);
        QFETCH(int, results);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto db = openAt(when == QStringLiteral("unopenable") ? dir.filePath(QStringLiteral("file/sub")) : dir.path());
        if (when == QStringLiteral("closed before")) {
            wait(db->run([](Connection &c) { return c.count(AppDatabase::orders()); }));
            db->close();
        }
        QObject context;
        QList<qint64> seen;
        QStringList errors;
        LiveSubscription live = db->watch<qint64>(
            {AppDatabase::orders().name()}, [](Connection &c) { return c.count(AppDatabase::orders()); }, &context,
            [&](qint64 n) { seen << n; }, [&](QString message) { errors << message; });
        if (when == QStringLiteral("closed while")) {
            QTRY_COMPARE(seen.size(), 1);
            db->close();
        }
        QTRY_COMPARE(errors.size(), 1);
        // startsWith, because the message may carry more after the kind's words.
        QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
        // A short wait shows that the failure is reported once, not again.
        QTest::qWait(20);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(seen.size(), results);
    }
};

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
