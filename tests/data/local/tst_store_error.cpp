/*
 * Checks that a StoreError built from a message and an SQLite result code takes its kind from the
 * code alone, keeps the message as what() and reports damaged() only for Damaged. It also checks
 * that failureText on the wrapped error gives that kind's staff text without the database's words.
 * A second slot checks that the five kinds' texts share one form and all differ.
 */
#include <QSet>
#include <QTest>
#include <sqlite3.h>

#include "core/errors.h"
#include "data/local/store_error.h"

// Registered so the kind can serve as a QTest column type read back with QFETCH.
Q_DECLARE_METATYPE(StoreError::Kind)

// Staff read a store failure by what it means to them, taken from SQLite's result code; the
// database's own words stay in what() for the log.
class TestStoreError : public QObject
{
    Q_OBJECT

private slots:
    void plainWordsFollowTheResultCode_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::addColumn<StoreError::Kind>("kind");
        using K = StoreError::Kind;
        QTest::newRow("disk full") << "statement failed: database or disk is full" << SQLITE_FULL << K::DiskFull;
        QTest::newRow("locked") << "query failed: database is locked" << SQLITE_BUSY << K::Busy;
        // Extended codes such as this one carry their primary code in the low byte, so the kind
        // follows the primary code, here SQLITE_BUSY.
        QTest::newRow("locked, extended") << "statement failed: database is locked" << SQLITE_BUSY_SNAPSHOT << K::Busy;
        QTest::newRow("table locked") << "statement failed: database table is locked" << SQLITE_LOCKED << K::Busy;
        QTest::newRow("read-only") << "statement failed: attempt to write a readonly database" << SQLITE_READONLY
                                   << K::NotWritable;
        QTest::newRow("read-only, extended") << "statement failed: attempt to write a readonly database"
                                             << SQLITE_READONLY_DBMOVED << K::NotWritable;
        QTest::newRow("cannot open") << "could not open the database: unable to open database file"
                                     << SQLITE_CANTOPEN << K::NotWritable;
        QTest::newRow("corrupt") << "query failed: database disk image is malformed" << SQLITE_CORRUPT << K::Damaged;
        QTest::newRow("corrupt index") << "query failed: database disk image is malformed" << SQLITE_CORRUPT_INDEX
                                       << K::Damaged;
        QTest::newRow("no database") << "query failed: file is not a database" << SQLITE_NOTADB << K::Damaged;
        QTest::newRow("disk I/O") << "statement failed: disk I/O error" << SQLITE_IOERR_WRITE << K::Other;
        // The words alone say nothing: a refusal of the layer's own has no code.
        QTest::newRow("own refusal") << "expected exactly one row of orders, found none" << 0 << K::Other;
        // These are the same words as the disk-full row, but the code is 0, so the kind is Other:
        // the text plays no part in the mapping.
        QTest::newRow("words of a full disk, no code") << "database or disk is full" << 0 << K::Other;
    }
    void plainWordsFollowTheResultCode()
    {
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(StoreError::Kind, kind);
        const StoreError error(message, code);
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.damaged(), kind == StoreError::Kind::Damaged);
        QCOMPARE(QString::fromUtf8(error.what()), message);
        // The error goes through failureText as an exception_ptr; staff see exactly textOf(kind),
        // never the database message.
        const QString text = failureText(std::make_exception_ptr(error));
        QCOMPARE(text, StoreError::textOf(kind));
        QVERIFY2(!text.contains(message), qPrintable(text));
    }

    // Each kind reads differently, and says what to do.
    void everyKindHasItsOwnText()
    {
        using K = StoreError::Kind;
        QSet<QString> texts;
        for (const K kind : {K::Damaged, K::NotWritable, K::DiskFull, K::Busy, K::Other}) {
            const QString text = StoreError::textOf(kind);
            QVERIFY(text.startsWith(QStringLiteral("The till")));
            QVERIFY(text.endsWith(QLatin1Char('.')));
            texts.insert(text);
        }
        // Five entries in the set means no two kinds share a text.
        QCOMPARE(texts.size(), 5);
    }
};

QTEST_GUILESS_MAIN(TestStoreError)
#include "tst_store_error.moc"
