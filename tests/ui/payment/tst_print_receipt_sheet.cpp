/*
 * Tests PrintReceiptSheetController on its own, without QML. A sheet is given a sale, branding and
 * a table flag, is opened, and is then asked to print through a fake print service.
 * RecordingPrintService records jobs, GatedPrintService holds each job open until its released
 * signal, and FailingPrintService throws after recording. With these the tests check which jobs
 * run and in what order, that finished carries the chosen answer once, and how the busy and shown
 * states change. Some tests write the recorded PDFs to a temporary folder and read them back with
 * pdftotext and pdfinfo to check the content and the page width.
 */
#include "fakes/await_task.h"
#include "fakes/recording_print_service.h"

#include "core/errors.h"
#include "printing/kitchen_ticket_document.h"
#include "ui/payment/print_receipt_sheet_controller.h"

#include <QCoroSignal>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using Choice = PrintReceiptSheetController::PrintChoice;

namespace {

// Holds every job open until released, so a test sees what runs at the same time.
class GatedPrintService : public QObject, public PrintService
{
    Q_OBJECT

public:
    // Holds "start <job>" and "end <job>" entries in the order they happened.
    QStringList events;
    // Counts jobs started and not yet ended. mostOpen keeps the highest count reached, so a value
    // of 1 proves no two jobs overlapped.
    int openJobs = 0;
    int mostOpen = 0;

    QCoro::Task<> print(QString jobName, LayoutFunction layout) override
    {
        events << QStringLiteral("start ") + jobName;
        mostOpen = std::max(mostOpen, ++openJobs);
        // The awaiter is made before suspending. One emit of released lets every job then waiting
        // go on.
        auto release = qCoro(this, &GatedPrintService::released);
        co_await release;
        // Offers an A4 portrait page with no margins and builds the document on it. The tests
        // expect the document to keep its roll width anyway.
        auto build = layout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        const QByteArray pdf = co_await build;
        --openJobs;
        // A build that yields no PDF is marked in the log, so a comparison of events would show
        // it.
        events << QStringLiteral("end ") + jobName + (pdf.startsWith("%PDF") ? QString() : QStringLiteral(" (no PDF)"));
    }

Q_SIGNALS:
    void released();
};

// Records the job, then fails as a broken printing plug-in would.
class FailingPrintService : public RecordingPrintService
{
public:
    QCoro::Task<> print(QString jobName, LayoutFunction layout) override
    {
        // The base records the job first, so jobs() still lists the attempt even though the print
        // then throws.
        auto job = RecordingPrintService::print(jobName, layout);
        co_await job;
        throw PlainError(QStringLiteral("The printer is offline."));
    }
};

// The demo sale has table 12 and a total of 2 × 325 + 600 = 1250 minor units. Of that, 208 is tax
// at 20% inclusive (1250 / 6 ≈ 208.3). It is paid with 2000 in cash.
ReceiptDetail sale()
{
    ReceiptDetail detail;
    detail.order.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    detail.order.totalMinor = 1250;
    detail.order.taxMinor = 208;
    detail.order.closedAt = QDateTime(QDate(2025, 2, 3), QTime(14, 5));
    detail.order.tableNumber = 12;
    ReceiptLine latte;
    latte.name = QStringLiteral("Café Latte");
    latte.quantity = 2;
    latte.unitPriceMinor = 325;
    latte.taxPercentage = 20;
    ReceiptLine cake;
    cake.name = QStringLiteral("Carrot cake");
    cake.unitPriceMinor = 600;
    cake.taxPercentage = 20;
    detail.lines = {latte, cake};
    detail.payments = {ReceiptTender{QStringLiteral("cash"), 2000}};
    return detail;
}

// Uses the default branding with only the roll width changed.
Branding branding(int paperWidthMm)
{
    Branding b = Branding::defaults();
    b.paperWidthMm = paperWidthMm;
    return b;
}

// Runs an external tool and returns its standard output. A run longer than 20 s returns "<timed
// out>", which then fails the content checks and shows that text.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return QStringLiteral("<timed out>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestPrintReceiptSheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the written files job1.pdf, job2.pdf and so on inside m_dir, so each job gets its
    // own file.
    int m_files = 0;

    // A sheet over the given service, shown with the demo sale.
    static std::unique_ptr<PrintReceiptSheetController> shownSheet(std::shared_ptr<PrintService> service,
                                                                   int paperWidthMm = 80)
    {
        auto sheet = std::make_unique<PrintReceiptSheetController>(std::move(service));
        sheet->setReceiptDetail(sale());
        sheet->setOfficeName(QStringLiteral("Demo Office"));
        sheet->setReceiptBranding(branding(paperWidthMm));
        // With a table set, the kitchen ticket is offered for the demo sale's dishes.
        sheet->setHasTable(true);
        sheet->open();
        return sheet;
    }

    QString write(const QByteArray &pdf)
    {
        const QString path = m_dir.filePath(QStringLiteral("job%1.pdf").arg(++m_files));
        QFile file(path);
        // An empty path makes the next tool run read nothing, so the content checks fail.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return QString();
        return path;
    }

private slots:
    void jobsFollowTheChoice_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<bool>("cancelling");
        QTest::addColumn<QStringList>("jobs");
        const QString receipt = PrintReceiptSheetController::receiptJobName;
        const QString kitchen = PrintReceiptSheetController::kitchenJobName;
        // Both runs the receipt before the kitchen ticket. None runs no job.
        QTest::newRow("receipt") << Choice::CustomerReceipt << false << QStringList{receipt};
        QTest::newRow("kitchen") << Choice::KitchenTicket << false << QStringList{kitchen};
        QTest::newRow("both") << Choice::Both << false << QStringList{receipt, kitchen};
        QTest::newRow("none") << Choice::None << false << QStringList{};
        // A cancelled dialog counts as done.
        QTest::newRow("receipt cancelled") << Choice::CustomerReceipt << true << QStringList{receipt};
        QTest::newRow("both cancelled") << Choice::Both << true << QStringList{receipt, kitchen};
    }
    void jobsFollowTheChoice()
    {
        QFETCH(Choice, choice);
        QFETCH(bool, cancelling);
        QFETCH(QStringList, jobs);
        auto service = std::make_shared<RecordingPrintService>();
        // With cancelling set, the fake records each job as cancelled and gives it no PDF, yet the
        // choice still completes.
        service->setCancelling(cancelling);
        auto sheet = shownSheet(service);
        QSignalSpy finished(sheet.get(), &PrintReceiptSheetController::finished);
        QSignalSpy busy(sheet.get(), &PrintReceiptSheetController::busyChanged);

        awaitTask(sheet->chooseTask(choice));

        QStringList names;
        for (const RecordingPrintService::Job &job : service->jobs()) {
            names << job.name;
            QCOMPARE(job.cancelled, cancelling);
            QCOMPARE(job.pdf.startsWith("%PDF"), !cancelling);
        }
        QCOMPARE(names, jobs);
        QCOMPARE(finished.size(), 1);
        // finished carries the choice as its only argument.
        QCOMPARE(finished.at(0).at(0).value<Choice>(), choice);
        QVERIFY(!sheet->isShown());
        QVERIFY(!sheet->isBusy());
        // busyChanged fires once on and once off for a run that prints. None finishes without ever
        // becoming busy.
        QCOMPARE(busy.size(), choice == Choice::None ? 0 : 2);
    }

    // The jobs carry the real documents at the roll width, whatever format the dialog proposes.
    void jobsPrintTheRealDocuments()
    {
        auto service = std::make_shared<RecordingPrintService>();
        auto sheet = shownSheet(service, 58);
        awaitTask(sheet->chooseTask(Choice::Both));
        QCOMPARE(service->jobs().size(), 2);

        const QString receipt = write(service->jobs().at(0).pdf);
        const QString receiptText = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), receipt, QStringLiteral("-")});
        // The receipt is expected to show the order id's first eight characters in capitals, the
        // 1250 total as £12.50, and each line's name.
        for (const char *piece : {"Receipt 0F8FAD5B", "TOTAL", "£12.50", "Café Latte", "Carrot cake"})
            QVERIFY2(receiptText.contains(QString::fromUtf8(piece)), qPrintable(receiptText));

        const QString kitchen = write(service->jobs().at(1).pdf);
        const QString kitchenText = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), kitchen, QStringLiteral("-")});
        // The ticket shows a shorter capitalised id and dish names in capitals, with no prices at
        // all.
        QVERIFY2(kitchenText.contains(QStringLiteral("#0F8FAD")), qPrintable(kitchenText));
        QVERIFY2(kitchenText.contains(QStringLiteral("CARROT CAKE")), qPrintable(kitchenText));
        QVERIFY2(!kitchenText.contains(QStringLiteral("£")), qPrintable(kitchenText));

        // 58 mm is 58 / 25.4 × 72 ≈ 164.4 points. The check expects pdfinfo to report a width of
        // 164 for both files, far from A4's 595.
        const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
        for (const QString &path : {receipt, kitchen}) {
            const QString info = run(QStringLiteral("pdfinfo"), {path});
            const auto match = size.match(info);
            QVERIFY2(match.hasMatch(), qPrintable(info));
            QCOMPARE(match.captured(1).toDouble(), 164.0); // 58 mm, not A4
        }
    }

    // A split's share lines are no dishes: the ticket leaves them off, and a sale of shares
    // alone offers no ticket at all.
    void shareLinesStayOutOfTheKitchen_data()
    {
        QTest::addColumn<bool>("withDish");
        QTest::addColumn<bool>("hasTable");
        QTest::addColumn<bool>("offered");
        QTest::newRow("a share and a dish") << true << true << true;
        QTest::newRow("shares only") << false << true << false;
        QTest::newRow("no table") << true << false << false;
    }
    void shareLinesStayOutOfTheKitchen()
    {
        QFETCH(bool, withDish);
        QFETCH(bool, hasTable);
        QFETCH(bool, offered);
        ReceiptDetail detail = sale();
        ReceiptLine share;
        share.name = QStringLiteral("Share 1 of 3");
        share.unitPriceMinor = 417;
        share.taxPercentage = 20;
        share.shareOfBill = true;
        // A second share with zero price and zero tax, so that a free, untaxed share is kept off
        // the ticket as well.
        ReceiptLine zeroRated = share;
        zeroRated.unitPriceMinor = 0;
        zeroRated.taxPercentage = 0;
        detail.lines = {share, zeroRated};
        if (withDish)
            detail.lines << sale().lines.back();

        auto service = std::make_shared<RecordingPrintService>();
        PrintReceiptSheetController sheet(service);
        // Starting from the demo sale, which has dishes, the offer is on whenever hasTable is set.
        // Swapping in the share lines then shows whether the offer turns off.
        sheet.setReceiptDetail(sale());
        sheet.setHasTable(hasTable);
        QSignalSpy offer(&sheet, &PrintReceiptSheetController::hasTableChanged);
        sheet.setReceiptDetail(detail);
        QCOMPARE(sheet.isKitchenTicketOffered(), offered);
        QCOMPARE(sheet.property("kitchenTicketOffered").toBool(), offered);
        // hasTableChanged also signals the offer. It fires once, and only when the offer flips
        // from on to off, that is, with a table and no dish.
        QCOMPARE(offer.size(), hasTable && !withDish ? 1 : 0);
        QCOMPARE(kitchen_ticket_document::kitchenLines(detail).size(), withDish ? 1 : 0);

        sheet.open();
        // When the ticket is offered, it prints and closes the sheet, so the Both that follows
        // lands on a hidden sheet and adds no job. When it is not offered, both choices are
        // ignored and the sheet stays up.
        awaitTask(sheet.chooseTask(Choice::KitchenTicket));
        awaitTask(sheet.chooseTask(Choice::Both));
        if (!offered) {
            QVERIFY(service->jobs().isEmpty());
            QVERIFY(sheet.isShown());
            return;
        }
        QCOMPARE(service->jobs().size(), 1);
        const QString ticket = write(service->jobs().at(0).pdf);
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ticket, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("CARROT CAKE")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("SHARE")), qPrintable(text));
    }

    // "Both" waits for the receipt's dialog to close before the kitchen ticket's opens, and
    // every tap meanwhile is ignored.
    void bothRunsOneJobAtATime()
    {
        auto service = std::make_shared<GatedPrintService>();
        auto sheet = shownSheet(service);
        QSignalSpy finished(sheet.get(), &PrintReceiptSheetController::finished);

        // choose starts the run without waiting, and the gate holds the receipt job at its start.
        sheet->choose(Choice::Both);
        QVERIFY(sheet->isBusy());
        QCOMPARE(service->events, QStringList{QStringLiteral("start Receipt")});

        // Taps made while the sheet is busy are ignored. chooseTask returns at once, leaving only
        // the receipt job started and finished unsent.
        for (Choice tap : {Choice::CustomerReceipt, Choice::KitchenTicket, Choice::Both, Choice::None})
            sheet->choose(tap);
        awaitTask(sheet->chooseTask(Choice::CustomerReceipt));
        QCOMPARE(service->events, QStringList{QStringLiteral("start Receipt")});
        QVERIFY(finished.isEmpty());
        QVERIFY(sheet->isShown());

        // Each emit ends the one job then open. The kitchen ticket starts only after the receipt
        // has ended.
        Q_EMIT service->released();
        QTRY_COMPARE(service->events, (QStringList{QStringLiteral("start Receipt"), QStringLiteral("end Receipt"),
                                                   QStringLiteral("start Kitchen ticket")}));
        QVERIFY(sheet->isBusy());
        QVERIFY(finished.isEmpty());

        Q_EMIT service->released();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<Choice>(), Choice::Both);
        QCOMPARE(service->events.last(), QStringLiteral("end Kitchen ticket"));
        QCOMPARE(service->mostOpen, 1);
        QVERIFY(!sheet->isBusy());
        QVERIFY(!sheet->isShown());
    }

    // A sheet that was never opened ignores every choice and dismissal: it starts no job, gives no
    // answer and never turns busy.
    void tapsOnAHiddenSheetAreIgnored()
    {
        auto service = std::make_shared<RecordingPrintService>();
        PrintReceiptSheetController sheet(service);
        sheet.setReceiptDetail(sale());
        QSignalSpy finished(&sheet, &PrintReceiptSheetController::finished);
        awaitTask(sheet.chooseTask(Choice::CustomerReceipt));
        sheet.choose(Choice::None);
        sheet.dismiss();
        QVERIFY(service->jobs().isEmpty());
        QVERIFY(finished.isEmpty());
        QVERIFY(!sheet.isBusy());
    }

    // Dragged away mid-run: the answer is None at once, the run still finishes, and neither it nor
    // a later showing of the same sheet is closed by the old run.
    void dismissedDuringARunClosesNothingMore()
    {
        auto service = std::make_shared<GatedPrintService>();
        auto sheet = shownSheet(service);
        QSignalSpy finished(sheet.get(), &PrintReceiptSheetController::finished);

        sheet->choose(Choice::CustomerReceipt);
        QVERIFY(sheet->isBusy());
        // Dismissing answers None at once, even though the receipt job is still held.
        sheet->dismiss();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<Choice>(), Choice::None);
        QVERIFY(!sheet->isShown());

        sheet->open();
        QVERIFY(sheet->isBusy()); // the first run's dialog is still open
        // The new showing's tap is ignored because the old run still keeps the sheet busy.
        sheet->choose(Choice::KitchenTicket);
        QCOMPARE(service->events, QStringList{QStringLiteral("start Receipt")});

        Q_EMIT service->released();
        // The old run ends without sending a second finished and without closing the new showing.
        QTRY_VERIFY(!sheet->isBusy());
        QCOMPARE(service->events, (QStringList{QStringLiteral("start Receipt"), QStringLiteral("end Receipt")}));
        QCOMPARE(finished.size(), 1);
        QVERIFY(sheet->isShown());
    }

    void failureKeepsTheSheetOpen_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::newRow("failing plug-in") << true;
        QTest::newRow("no print service") << false;
    }
    void failureKeepsTheSheetOpen()
    {
        QFETCH(bool, withService);
        // A failing service is made for both rows. When null is passed instead, this service's job
        // list stays empty.
        auto service = std::make_shared<FailingPrintService>();
        auto sheet = shownSheet(withService ? service : nullptr);
        QSignalSpy finished(sheet.get(), &PrintReceiptSheetController::finished);
        QSignalSpy busy(sheet.get(), &PrintReceiptSheetController::busyChanged);

        // Both stops at the failed receipt. No answer is sent, the sheet stays shown, and busy
        // goes on and off once.
        awaitTask(sheet->chooseTask(Choice::Both));
        QVERIFY(finished.isEmpty());
        QVERIFY(sheet->isShown());
        QVERIFY(!sheet->isBusy());
        QCOMPARE(busy.size(), 2);
        // The kitchen ticket never follows a failed receipt job.
        QCOMPARE(service->jobs().size(), withService ? 1 : 0);

        // Staff can still choose "No receipt".
        sheet->choose(Choice::None);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<Choice>(), Choice::None);
    }

    void paperChip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        // Of these rows only 58 gives 58mm. Both 80 and 76 show 80mm.
        QTest::newRow("58") << 58 << QStringLiteral("58mm");
        QTest::newRow("80") << 80 << QStringLiteral("80mm");
        QTest::newRow("other") << 76 << QStringLiteral("80mm");
    }
    void paperChip()
    {
        QFETCH(int, width);
        QFETCH(QString, text);
        PrintReceiptSheetController sheet;
        // documentChanged must fire once for the one branding set.
        QSignalSpy changed(&sheet, &PrintReceiptSheetController::documentChanged);
        // The way QML hands it over.
        sheet.setBrandingValue(QVariant::fromValue(branding(width)));
        QCOMPARE(sheet.paperText(), text);
        QCOMPARE(sheet.receiptBranding().paperWidthMm, width);
        QCOMPARE(changed.size(), 1);
    }

    void previewShowsTheReceiptPages()
    {
        auto sheet = shownSheet(std::make_shared<RecordingPrintService>(), 58);
        // Opening the sheet starts the preview, so before the task is awaited it is loading and
        // has no pages.
        QVERIFY(sheet->isPreviewLoading());
        QVERIFY(sheet->previewPages().isEmpty());
        awaitTask(sheet->previewTask());
        QVERIFY(!sheet->isPreviewLoading());
        const QStringList pages = sheet->previewPages();
        QCOMPARE(pages.size(), 1);
        // Each page arrives as a PNG data URL. The prefix is cut off and the rest is
        // base64-decoded.
        const QString prefix = QStringLiteral("data:image/png;base64,");
        QVERIFY(pages[0].startsWith(prefix));
        const QImage image = QImage::fromData(QByteArray::fromBase64(pages[0].mid(prefix.size()).toLatin1()), "PNG");
        QVERIFY(!image.isNull());
        // The image width is the 164-point roll width times previewScale, rounded. The image is
        // taller than it is wide, as a receipt roll is.
        QCOMPARE(image.width(), qRound(164 * PrintReceiptSheetController::previewScale));
        QVERIFY(image.height() > image.width());
    }
};

QTEST_MAIN(TestPrintReceiptSheet)
#include "tst_print_receipt_sheet.moc"
