/*
 * Checks that, when the till's database cannot be opened at start, the shell shows a failure
 * screen in place of the spinner and sign-in, with the reason in words and a Try again button only
 * for causes that can pass. Each data row creates one cause before the till starts: a folder in
 * the file's place, a read-only opener, garbage over the pages, a one-page cap, or a held write
 * lock. Two shared flags let the test lift the read-only and full causes later, through the opener
 * it installs. Recoverable rows then retry once with the cause still present and once after it is
 * removed.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"
#include "support/sqlite_write_lock.h"

#include "data/local/app_database.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <memory>
#include <sqlite3.h>

// Lets StoreError::Kind be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(StoreError::Kind)

// A database the till cannot use at start fills the window with why, in plain words, instead of
// screens that wait for it; one that may open on another try has "Try again".
class TestStoreFailureScreen : public QmlScreenTest
{
    Q_OBJECT

public:
    TestStoreFailureScreen() : QmlScreenTest({Till::Harness, true, qmltest::notOursInTheProgram}) {}

private:
    // Builds the path from the same file name AppDatabase uses, so the folder made there in the
    // "folder" row takes the store's place.
    QString filePath() const { return QDir(till().folder.path()).filePath(QString::fromLatin1(AppDatabase::kFileName)); }
    // A file as the till leaves it, made by a store of its own.
    void writeCurrentFile()
    {
        const QString folder = till().folder.path();
        AppDatabase db([folder] { return folder; });
        db.run([](Connection &c) { return c.count(AppDatabase::orders()); }).waitForFinished();
    }

private slots:
    void theShellSaysWhyAndTriesAgain_data()
    {
        QTest::addColumn<QString>("file");
        // The expected reason; its text must match StoreError::textOf for that kind. canRetry is
        // false only for damage.
        QTest::addColumn<StoreError::Kind>("kind");
        QTest::addColumn<bool>("canRetry");
        using K = StoreError::Kind;
        QTest::newRow("a folder in the file's place") << "folder" << K::NotWritable << true;
        QTest::newRow("a file that cannot be written") << "read-only" << K::NotWritable << true;
        QTest::newRow("garbage over its pages") << "garbage" << K::Damaged << false;
        QTest::newRow("a full disk, freed") << "full" << K::DiskFull << true;
        QTest::newRow("another writer holding the file") << "locked" << K::Busy << true;
    }
    void theShellSaysWhyAndTriesAgain()
    {
        QFETCH(QString, file);
        QFETCH(StoreError::Kind, kind);
        QFETCH(bool, canRetry);
        // Shared so that the opener, which the platform keeps after this scope, reads the same
        // flags the test clears later in the test.
        auto readOnly = std::make_shared<std::atomic<bool>>(false);
        auto full = std::make_shared<std::atomic<bool>>(false);
        SqliteWriteLock lock;
        if (file == QStringLiteral("folder")) {
            // Try again cannot remove this folder, so this row stops after the first retry.
            QVERIFY(QDir(till().folder.path()).mkdir(QString::fromLatin1(AppDatabase::kFileName)));
        } else if (file == QStringLiteral("read-only")) {
            writeCurrentFile();
            *readOnly = true;
        } else if (file == QStringLiteral("garbage")) {
            writeCurrentFile();
            QFile raw(filePath());
            QVERIFY(raw.open(QIODevice::ReadWrite));
            const qint64 size = raw.size();
            // Keeps the 100-byte SQLite header and overwrites every later byte with 'Z'; for an
            // 8192-byte file that is 8092 bytes of garbage.
            QVERIFY(raw.seek(100));
            QCOMPARE(raw.write(QByteArray(int(size - 100), 'Z')), size - 100);
        } else if (file == QStringLiteral("full")) {
            *full = true;
        } else {
            // An earlier build's file, short of a table this one adds at opening.
            writeCurrentFile();
            {
                sqlite3 *raw = nullptr;
                // Opened directly with SQLite, outside the store, so the table can be dropped
                // without the store adding it back.
                sqlite3_open_v2(filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
                QCOMPARE(sqlite3_exec(raw, "DROP TABLE tenders", nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close_v2(raw);
            }
            // The store must add the dropped table when it opens, so it needs to write; holding
            // the lock here makes that open fail as Busy.
            QVERIFY(lock.take(filePath()));
        }
        QVERIFY(startTill([readOnly, full](AppPlatform &platform) {
            // Every open the store makes goes through this opener, so the flags apply to each
            // retry as well as to the first try.
            platform.databaseOpener = [readOnly, full](const char *path, int flags, sqlite3 **handle) {
                if (*readOnly)
                    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
                const int opened = sqlite3_open_v2(path, handle, flags, nullptr);
                // No room for a new file's tables.
                if (opened == SQLITE_OK && *full)
                    sqlite3_exec(*handle, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
                return opened;
            };
        }));
        QVERIFY(loadProgram());
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("storeFailure"))));
        QCOMPARE(textOf(QStringLiteral("storeFailureTitle")), QStringLiteral("The till's database cannot be used"));
        QCOMPARE(textOf(QStringLiteral("storeFailureText")), StoreError::textOf(kind));
        // Neither the spinner nor sign-in may be present while the store has failed.
        QVERIFY(!named(QStringLiteral("rootSpinner")));
        QVERIFY(!named(QStringLiteral("signInEmail")));
        QCOMPARE(qmltest::isVisibleItem(named(QStringLiteral("storeTryAgain"))), canRetry);
        screenshot(QStringLiteral("store-failure-") + file);
        if (!canRetry)
            return;

        // Asked again while the cause stands, it says so again.
        click(QStringLiteral("storeTryAgain"));
        // Waits for the retry to finish before reading the reason, so the text is not read partway
        // through a retry.
        QTRY_VERIFY(!context().storeRetrying());
        QCOMPARE(textOf(QStringLiteral("storeFailureText")), StoreError::textOf(kind));
        if (file == QStringLiteral("folder"))
            return;

        // Once the cause is gone, Try again opens the store and the till goes on to sign-in.
        *readOnly = false;
        *full = false;
        // With every cause lifted, the next open should succeed.
        lock.release();
        // Waits for the button to be shown again before clicking it.
        QVERIFY(clickWhenShown(QStringLiteral("storeTryAgain")));
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("signInEmail"))));
        QVERIFY(!named(QStringLiteral("storeFailure")));
        QCOMPARE(context().storeFailure(), QString());
        // The store is usable once reopened, and its tenders table is there and empty, including
        // in the row where it had been dropped.
        QCOMPARE(result(context().database().run([](Connection &c) { return c.count(AppDatabase::tenders()); })), 0);
    }
};

QTEST_MAIN(TestStoreFailureScreen)
#include "tst_store_failure_screen.moc"
