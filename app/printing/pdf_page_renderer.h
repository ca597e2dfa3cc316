#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

// Turns a PDF's pages into images for the on-screen previews of receipts (the print sheet after a
// sale, the receipt dialog of the history).
namespace pdf_page_renderer {

// Preview pixels per PDF point: sharp on a high-density screen without huge images.
inline constexpr double kPreviewScale = 2.0;

// Every page as a PNG data URL on white (roll paper is white on every theme); long rolls are
// scaled down rather than rendered into images no screen can hold. Empty when the bytes cannot
// be read.
QStringList pngDataUrls(const QByteArray &pdf, double scale = kPreviewScale);

// The same on a worker thread.
QCoro::Task<QStringList> render(QByteArray pdf, double scale = kPreviewScale);
// The pages of a document once it is built; none when it cannot be built or read.
QCoro::Task<QStringList> previewOf(QCoro::Task<QByteArray> document, double scale = kPreviewScale);

} // namespace pdf_page_renderer
