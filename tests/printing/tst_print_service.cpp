/*
 * Tests the print service through a recording fake, and the path that sends a receipt PDF's pages
 * to a QPrinter. The fake's print takes a job name and a coroutine callback that, given a proposed
 * page layout, produces PDF bytes; the fake records each job with its name, bytes and a cancelled
 * flag. In cancelling mode it records the job without calling the callback. The last tests render
 * a 58 mm receipt, print it to a PDF file through printPdfPages, and read the page size back with
 * the external pdfinfo program.
 */
#include "fakes/await_task.h"
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/errors.h"
#include "fakes/recording_print_service.h"
#include "printing/dialog_print_service.h"
#include "printing/receipt_document.h"

class TestPrintService : public QObject
{
    Q_OBJECT

    static ReceiptDetail sale()
    {
        // One closed order with one line at 500 minor units, enough for buildReceiptPdf to produce
        // a one-page receipt.
        ReceiptDetail d;
        d.order.id = QStringLiteral("abcdef12-3456");
        d.order.totalMinor = 500;
        d.order.closedAt = QDateTime(QDate(2025, 1, 1), QTime(12, 0));
        ReceiptLine l;
        l.name = QStringLiteral("Soup");
        l.unitPriceMinor = 500;
        d.lines = {l};
        return d;
    }

private slots:
    void recordsJobsWithProposedFormat()
    {
        RecordingPrintService service;
        QList<QPageLayout> asked;
        awaitTask(service.print(QStringLiteral("Receipt ABCDEF12"), [&](QPageLayout format) -> QCoro::Task<QByteArray> {
            asked << format;
            co_return QByteArray("%PDF-fake");
        }));
        QCOMPARE(asked.size(), 1);
        // The fake proposes A4 as the layout it hands the callback.
        QCOMPARE(asked[0].pageSize().id(), QPageSize::A4);
        QCOMPARE(service.jobs().size(), 1);
        QCOMPARE(service.jobs()[0].name, QStringLiteral("Receipt ABCDEF12"));
        QCOMPARE(service.jobs()[0].pdf, QByteArray("%PDF-fake"));
        QVERIFY(!service.jobs()[0].cancelled);
    }

    void cancelledJobNeverLaysOut()
    {
        RecordingPrintService service;
        service.setCancelling(true);
        bool called = false;
        awaitTask(service.print(QStringLiteral("Kitchen"), [&](QPageLayout) -> QCoro::Task<QByteArray> {
            called = true;
            co_return QByteArray();
        }));
        // A cancelled job never calls the callback but is still recorded, flagged as cancelled.
        QVERIFY(!called);
        QCOMPARE(service.jobs().size(), 1);
        QVERIFY(service.jobs()[0].cancelled);
    }

    void failingLayoutFailsTheJob()
    {
        RecordingPrintService service;
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(service.print(QStringLiteral("Broken"),
            [](QPageLayout) -> QCoro::Task<QByteArray> {
                throw PlainError(QStringLiteral("layout failed"));
                // The unreachable co_return makes the lambda a coroutine, so the throw surfaces
                // when the task is awaited rather than when print is called.
                co_return QByteArray();
            })));
        // The job that failed in layout is still recorded.
        QCOMPARE(service.jobs().size(), 1);
    }

    // The real print path minus the dialog: a QPrinter writing PDF gets the roll page size.
    void pagesKeepTheDocumentSize()
    {
        QTemporaryDir dir;
        const QString fonts = QFileInfo(QFINDTESTDATA("../../assets/fonts/OpenSans-Regular.ttf")).absolutePath();
        // Points the font loader at the repository's fonts and clears its cache so this PDF uses
        // them; the last lines restore the default.
        ReceiptFonts::setAssetRoot(fonts);
        ReceiptFonts::resetCache();
        Branding branding = Branding::defaults();
        branding.paperWidthMm = 58;
        const QByteArray pdf = awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"), branding));

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString out = dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(out);
        // The printer is set to A4, yet the page written must keep the receipt's own size.
        printer.setPageSize(QPageSize(QPageSize::A4));
        printPdfPages(pdf, printer);

        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {out});
        // Waits at most 20 s; pdfinfo is looked up on PATH.
        QVERIFY(info.waitForFinished(20000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const auto match = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        // The width must read 164 points; the height only has to pass 200, and the receipt must
        // stay on one page.
        QCOMPARE(match.captured(1).toDouble(), 164.0);
        QVERIFY(match.captured(2).toDouble() > 200);
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        ReceiptFonts::setAssetRoot(QString::fromLatin1(ReceiptFonts::kDefaultAssetRoot));
        ReceiptFonts::resetCache();
    }

    void unreadableBytesFail()
    {
        QTemporaryDir dir;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("x.pdf")));
        // printPdfPages throws PlainError on bytes it cannot read as a PDF.
        QVERIFY_THROWS_EXCEPTION(PlainError, printPdfPages(QByteArray("not a pdf"), printer));
    }
};

QTEST_MAIN(TestPrintService)
#include "tst_print_service.moc"
