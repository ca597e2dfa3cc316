/*
 * Runs a print job by showing the system print dialog, then asking the layout function for PDF
 * bytes using the chosen page layout, then painting each PDF page onto the printer as an image.
 * printPdfPages writes the bytes to a temporary file so that QPdfDocument can load them. Before
 * each page is drawn, the printer is set to that PDF page's own size with no margins.
 */
#include "printing/dialog_print_service.h"

#include "core/errors.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <cmath>

namespace {

// Thermal roll printers print at about 200 dots per inch; more only costs memory on long rolls.
constexpr qreal kMaxRenderDpi = 300;

QPageLayout pageLayoutFor(const QSizeF &points)
{
    return QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

} // namespace

DialogPrintService::DialogPrintService(QWidget *dialogParent) : m_parent(dialogParent) {}

QCoro::Task<> DialogPrintService::print(QString jobName, LayoutFunction layout)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    {
        QPrintDialog dialog(&printer, m_parent.data());
        dialog.setWindowTitle(jobName);
        // exec(): the native dialogs of some systems have no non-blocking form.
        if (dialog.exec() != QDialog::Accepted)
            co_return;
    }
    const QByteArray pdf = co_await layout(printer.pageLayout());
    printPdfPages(pdf, printer);
}

void printPdfPages(const QByteArray &pdf, QPrinter &printer)
{
    // QPdfDocument loads a file synchronously; from a device it may load later.
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw PlainError(QStringLiteral("The document could not be prepared for printing."));
    file.close();
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() <= 0)
        throw PlainError(QStringLiteral("The document could not be read for printing."));

    printer.setFullPage(true);
    // The first page's layout is set before painting begins; each later page gets its layout just
    // before newPage.
    printer.setPageLayout(pageLayoutFor(document.pagePointSize(0)));
    QPainter painter;
    if (!painter.begin(&printer))
        throw PlainError(QStringLiteral("The printer could not be started."));
    const qreal dpi = std::min<qreal>(printer.resolution(), kMaxRenderDpi);
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        if (page > 0) {
            printer.setPageLayout(pageLayoutFor(points));
            printer.newPage();
        }
        // Rendering is capped at 300 dpi: an 80 mm page of 226.77 points renders 945 pixels wide
        // even on a 600 dpi printer, and drawImage then stretches it to the printer's full
        // resolution.
        const QSize pixels(std::max(1, qRound(points.width() * dpi / 72)),
                           std::max(1, qRound(points.height() * dpi / 72)));
        const QImage image = document.render(page, pixels);
        const qreal scale = printer.resolution() / 72.0;
        painter.drawImage(QRectF(0, 0, points.width() * scale, points.height() * scale), image);
    }
    painter.end();
}
