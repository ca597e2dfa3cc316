/*
 * Renders each page of PDF bytes as a PNG data URL. The bytes go through a temporary file into
 * QPdfDocument, and each page is drawn at the requested scale onto a white RGB image, then encoded
 * as base64. The scale is capped so that a page's longer side stays within a pixel limit. render
 * runs this on a worker thread, and previewOf chains it after a document-building task, turning
 * any thrown failure into an empty list.
 */
#include "printing/pdf_page_renderer.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace {

// This caps a page's longer side in pixels. At scale 2, a roll 226 points wide and 8000 long would
// need 16000 pixels, so it is drawn at 1.5 instead, giving 339 by 12000.
constexpr double kMaxPreviewPixels = 12000;

} // namespace

namespace pdf_page_renderer {

QStringList pngDataUrls(const QByteArray &pdf, double scale)
{
    QStringList pages;
    // QPdfDocument loads a file at once; from a device it may finish later.
    QTemporaryFile file;
    // A short write or a failed flush gives no pages, rather than a truncated document.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return pages;
    file.close();
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None)
        return pages;
    // One unreadable or unencodable page empties the whole result, so callers get every page or
    // none.
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        if (!(points.width() > 0) || !(points.height() > 0))
            return {};
        const double pageScale = std::min(scale, kMaxPreviewPixels / std::max(points.width(), points.height()));
        const QSize pixels(std::max(1, int(std::lround(points.width() * pageScale))),
                           std::max(1, int(std::lround(points.height() * pageScale))));
        const QImage rendered = document.render(page, pixels);
        if (rendered.isNull())
            return {};
        // The page comes back transparent.
        QImage image(rendered.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.drawImage(0, 0, rendered);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return {};
        pages << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    return pages;
}

QCoro::Task<QStringList> render(QByteArray pdf, double scale)
{
    QFuture<QStringList> rendering = QtConcurrent::run(pngDataUrls, pdf, scale);
    const QStringList pages = co_await rendering;
    co_return pages;
}

QCoro::Task<QStringList> previewOf(QCoro::Task<QByteArray> document, double scale)
{
    try {
        const QByteArray pdf = co_await document;
        auto rendering = render(pdf, scale);
        const QStringList pages = co_await rendering;
        co_return pages;
    } catch (...) {
        co_return QStringList{};
    }
}

} // namespace pdf_page_renderer
