#include "support/sqlite_write_lock.h"
#include "support/till_harness.h"

#include "payment_bill_support.h"

#include "data/local/app_database.h"
#include "data/orders/order_repository.h"
#include "data/orders/tender_repository.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/tender_panel_state.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <sys/mount.h>

using namespace payment_test;

namespace {

// What keeps the till's store from writing: another connection holding the file's write lock,
// or a disk with no room left.
enum class Block { lockedElsewhere, diskFull };

// A small disk of its own for the till's file, taken away again at the end.
class SmallDisk
{
public:
    explicit SmallDisk(QString path) : m_path(std::move(path)) {}
    ~SmallDisk()
    {
        free();
        if (m_mounted)
            ::umount2(m_path.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mount()
    {
        m_mounted = ::mount("tmpfs", m_path.toLocal8Bit().constData(), "tmpfs", 0, "size=8m") == 0;
        return m_mounted;
    }
    // Fills every byte that is left.
    bool fill()
    {
        QFile junk(QDir(m_path).filePath(QStringLiteral("junk")));
        if (!junk.open(QIODevice::WriteOnly))
            return false;
        for (const qint64 chunk : {qint64(1) << 16, qint64(512), qint64(1)}) {
            const QByteArray bytes(int(chunk), 'x');
            while (junk.write(bytes) == chunk && junk.flush()) {
            }
            junk.unsetError();
        }
        return true;
    }
    void free() { QFile::remove(QDir(m_path).filePath(QStringLiteral("junk"))); }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace

Q_DECLARE_METATYPE(Block)

// A tender the store cannot keep is never shown as taken: the page says so in plain words and
// Retry keeps it; a new start reads the bill as the store holds it.
class TestTenderNotStored : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    DialogAnswers m_dialogs;

    AppContext &context() { return *m_till->context; }

    void restart(const AppPlatform &platform)
    {
        m_till->context.reset();
        m_till->context = std::make_unique<AppContext>(platform);
        m_till->storeSignedInSession();
        QVERIFY(m_till->restore());
        QVERIFY(context().isSignedIn());
    }
    QStringList storedTenders(const QString &orderId)
    {
        QStringList out;
        for (const Tender &t : result(context().tenderRepository().tendersOf(orderId)))
            out << QStringLiteral("%1 %2 %3").arg(t.kind).arg(t.amountMinor).arg(t.state);
        return out;
    }
    static QStringList shownTenders(const PaymentController &page)
    {
        QStringList out;
        for (const TenderEntry &t : page.tenderState().tenders())
            out << tenderKindName(t.kind()) + QLatin1Char(' ') + QString::number(t.amountMinor());
        return out;
    }

private slots:
    void init()
    {
        m_till = std::make_unique<TillHarness>();
        QVERIFY(m_till->folder.isValid() && m_till->server.start());
    }
    void cleanup() { m_till.reset(); }

    void aTenderTheStoreCannotKeep_data()
    {
        QTest::addColumn<Block>("block");
        QTest::newRow("the file locked by another writer") << Block::lockedElsewhere;
        QTest::newRow("the disk full") << Block::diskFull;
    }
    void aTenderTheStoreCannotKeep()
    {
        QFETCH(Block, block);
        const QString folder = QDir(m_till->folder.path()).filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        SmallDisk disk(folder);
        if (block == Block::diskFull && !disk.mount())
            QSKIP("A small disk of its own needs the right to mount one");
        AppPlatform platform = m_till->platform();
        platform.databaseFolder = [dir = QDir(folder)] { return dir.path(); };
        restart(platform);
        // Gone before the disk is.
        const auto stop = qScopeGuard([this] { m_till->context.reset(); });

        QVERIFY(putProducts(context(), {productOf(101, QStringLiteral("Roast"), 1250, QStringLiteral("Food"))}));
        const QString id = result(context().orderRepository().openOrder());
        result(context().orderRepository().addLine(id, productOf(101, QStringLiteral("Roast"), 1250,
                                                                 QStringLiteral("Food"))));
        SqliteWriteLock lock;
        const auto stopWrites = [&] {
            if (block == Block::lockedElsewhere)
                return lock.take(QDir(folder).filePath(QString::fromLatin1(AppDatabase::kFileName)));
            return disk.fill();
        };
        const auto allowWrites = [&] {
            lock.release();
            disk.free();
        };

        auto page = m_dialogs.pageOn(context(), id);
        QVERIFY(page);
        QVERIFY(stopWrites());
        QSignalSpy messages(page.get(), &PaymentController::message);
        awaitTask(page->takeTask(TenderKind::cash, 250));
        // Not shown as taken, and said so in plain words, not in the store's.
        QCOMPARE(shownTenders(*page), QStringList{});
        QCOMPARE(page->tenderState().outstandingMinor(), 1250);
        QCOMPARE(page->panel()->dueText(), QStringLiteral("\u00a312.50"));
        QCOMPARE(page->unstoredText(), QStringLiteral("Cash \u00a32.50 was not taken: the till could not save it. "
                                                      "Press Retry to save it on the bill."));
        QCOMPARE(messages.size(), 0);
        QCOMPARE(page->receipt()->tenderRows().size(), 0);
        // No more money is taken beside it, and Retry fails while the store still cannot write.
        awaitTask(page->takeTask(TenderKind::cash, 1250));
        awaitTask(page->retryUnstoredTask());
        QCOMPARE(shownTenders(*page), QStringList{});
        QVERIFY(!page->unstoredText().isEmpty());
        // Leaving asks first: the cash would be left unsaved.
        m_dialogs.queue[QStringLiteral("confirm")] << QVariant(false);
        QSignalSpy left(page.get(), &PaymentController::done);
        page->back();
        QTRY_VERIFY(!page->actionBusy());
        QVERIFY(m_dialogs.asked.contains(QStringLiteral("confirm")));
        QCOMPARE(left.size(), 0);

        // The till stops here and starts again: the bill reads as the page showed it, unpaid.
        allowWrites();
        page.reset();
        restart(platform);
        QCOMPARE(storedTenders(id), QStringList{});
        page = m_dialogs.pageOn(context(), id);
        QVERIFY(page);
        QTest::qWait(100);
        QCOMPARE(shownTenders(*page), QStringList{});
        QCOMPARE(page->tenderState().outstandingMinor(), 1250);

        // Retry once the store can write again keeps it, and only then is it shown.
        QVERIFY(stopWrites());
        awaitTask(page->takeTask(TenderKind::cash, 250));
        QCOMPARE(shownTenders(*page), QStringList{});
        allowWrites();
        awaitTask(page->retryUnstoredTask());
        QCOMPARE(page->unstoredText(), QString());
        QCOMPARE(shownTenders(*page), QStringList{"cash 250"});
        QCOMPARE(storedTenders(id), QStringList{"cash 250 taken"});
        QCOMPARE(page->panel()->dueText(), QStringLiteral("\u00a310.00"));

        // And a new start brings it back with the bill.
        page.reset();
        restart(platform);
        page = m_dialogs.pageOn(context(), id);
        QVERIFY(page);
        QTRY_COMPARE(shownTenders(*page), QStringList{"cash 250"});
        QCOMPARE(page->tenderState().outstandingMinor(), 1000);
    }
};

QTEST_MAIN(TestTenderNotStored)
#include "tst_tender_not_stored.moc"
