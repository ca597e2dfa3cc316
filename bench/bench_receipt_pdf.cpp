// A 40-line receipt PDF with a logo, a Code 128 barcode and a QR code, built cold (the font set
// read again first) and warm, beside an empty page with the same fonts. Goal: well under 50 ms.

#include "bench_support.h"

#include "printing/receipt_document.h"

#include <QBuffer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <exception>

namespace {

// Runs a task to its end and returns its value or rethrows; the document tasks finish at once,
// the loop is only there in case one ever waits.
template<typename T> QCoro::Task<> runInto(QCoro::Task<T> task, std::optional<T> *value, std::exception_ptr *error,
                                           bool *done, QEventLoop *loop)
{
    // Exceptions are stored rather than left to escape the coroutine, so finish can rethrow them
    // on the caller's stack.
    try {
        *value = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    // This only matters if finish reached exec; a task that completed at once has already set
    // done, and the loop is never entered.
    loop->quit();
}

template<typename T> T finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // runner stays in scope until finish returns, so the coroutine frame that writes value, error
    // and done outlives the wait.
    auto runner = runInto(std::move(task), &value, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    // value is set whenever error is empty, because runInto assigns it before done is set.
    return std::move(*value);
}

// The logo is drawn in memory and saved as PNG bytes, so the benchmark needs no image file on
// disk.
QByteArray logoPng()
{
    QImage image(480, 160, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 160);
    gradient.setColorAt(0, QColor(20, 60, 120));
    gradient.setColorAt(1, QColor(200, 80, 40));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(10, 10, 460, 140), 30, 30);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(80, 80), 45, 45);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ReceiptDetail sale()
{
    ReceiptDetail detail;
    detail.order.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    detail.order.closedAt = QDateTime(QDate(2025, 2, 3), QTime(14, 5));
    detail.order.tableNumber = 12;
    detail.order.covers = 4;
    detail.order.clerkName = QStringLiteral("Ann");
    detail.order.customerName = QStringLiteral("Zoë Example");
    detail.order.pointsEarned = 42;
    detail.order.pointsBalance = 310;
    qint64 total = 0;
    // Forty lines: every fifth has a long accented name, every third has quantity 2, every seventh
    // has a note, and tax cycles 0, 5, 20, 20.
    for (int i = 0; i < 40; ++i) {
        ReceiptLine line;
        line.name = i % 5 == 0 ? QStringLiteral("Café crème brûlée with a rather long name %1").arg(i + 1)
                               : QStringLiteral("Item %1").arg(i + 1);
        line.quantity = i % 3 == 0 ? 2 : 1;
        line.unitPriceMinor = 150 + (i * 37 % 20) * 40;
        line.taxPercentage = i % 4 == 0 ? 0 : (i % 4 == 1 ? 5 : 20);
        if (i % 7 == 0)
            line.note = QStringLiteral("no onions, extra hot");
        // total is the sum of price times quantity before discount and service; for i = 3 it adds
        // 590 * 2 = 1180.
        total += qint64(line.unitPriceMinor * line.quantity);
        detail.lines.append(line);
    }
    detail.order.discountMinor = 250;
    detail.order.serviceMinor = 300;
    // The order total is total - 250 + 300; the card takes 2000 less and the cash 2500, so the
    // tenders come to 500 more than the total.
    detail.order.totalMinor = total - 250 + 300;
    detail.order.taxMinor = total / 7;
    detail.payments = {ReceiptTender{QStringLiteral("card"), detail.order.totalMinor - 2000},
                       ReceiptTender{QStringLiteral("cash"), 2500}};
    return detail;
}

Branding branding()
{
    Branding b = Branding::defaults();
    b.venueName = QStringLiteral("The Bench & Anchor");
    b.addressLine1 = QStringLiteral("1 Quay Street");
    b.addressLine2 = QStringLiteral("Harbourside");
    b.city = QStringLiteral("Bristol");
    b.postcode = QStringLiteral("BS1 4XX");
    b.phone = QStringLiteral("0117 000 0000");
    b.website = QStringLiteral("bench-anchor.example");
    b.vatNumber = QStringLiteral("GB123456789");
    b.companyNumber = QStringLiteral("01234567");
    b.headerNote = QStringLiteral("Free Wi-Fi: ask at the bar");
    b.footerNote = QStringLiteral("Service is optional");
    b.socialLine = QStringLiteral("@benchanchor");
    b.showQr = true;
    b.qrUrl = QStringLiteral("https://bench-anchor.example/review?venue=12&ref=receipt");
    b.showBarcode = true;
    b.showLogo = true;
    b.showVatBreakdown = true;
    b.logoBytes = logoPng();
    return b;
}

struct Setup
{
    ReceiptDetail detail = sale();
    Branding brand = branding();
};

const Setup &setup()
{
    // Built once on first use, so building the sale and drawing the logo are never inside a timed
    // iteration.
    static const Setup instance;
    return instance;
}

QByteArray receipt()
{
    const Setup &s = setup();
    // A result that does not begin with %PDF throws, and timed turns that into a skipped benchmark
    // instead of a misleading time.
    QByteArray pdf = finish(buildReceiptPdf(s.detail, QStringLiteral("Fallback"), s.brand));
    if (!pdf.startsWith("%PDF"))
        throw std::runtime_error("the receipt is not a PDF");
    return pdf;
}

// The page the receipt sits on, with nothing on it: the same writer, the same fonts loaded.
QByteArray emptyPage()
{
    // Loading the same fonts makes the empty page pay the same font cost as the receipt, so the
    // pair differs by the receipt's content alone.
    const ReceiptFonts fonts = finish(ReceiptFonts::load());
    benchmark::DoNotOptimize(fonts.unicode);
    DocumentBuilder doc(80 * kPointsPerMm, 5 * kPointsPerMm);
    const DocumentLayout layout = doc.finish();
    QByteArray pdf = renderPdf(layout, QStringLiteral("Receipt 0F8FAD5B"));
    if (!pdf.startsWith("%PDF"))
        throw std::runtime_error("the empty page is not a PDF");
    return pdf;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For warm runs, one untimed build before the loop fills the font cache; for cold runs, the cache
// is cleared at the start of every iteration.
template<typename Build> void timed(benchmark::State &state, bool cold, Build build)
{
    try {
        if (!cold)
            build(); // loads the fonts once before timing
        qint64 bytes = 0;
        for (auto _ : state) {
            if (cold)
                ReceiptFonts::resetCache();
            const auto start = std::chrono::steady_clock::now();
            const QByteArray pdf = build();
            state.SetIterationTime(secondsSince(start));
            // Only the last iteration's size is kept, which assumes each build gives the same PDF.
            bytes = pdf.size();
        }
        state.counters["pdf_bytes"] = double(bytes);
    } catch (const std::exception &error) {
        // Any failure ends the benchmark as skipped, with the exception's message, instead of
        // aborting the process.
        state.SkipWithError(error.what());
    }
}

void receiptCold(benchmark::State &state) { timed(state, true, receipt); }
void receiptWarm(benchmark::State &state) { timed(state, false, receipt); }
void emptyCold(benchmark::State &state) { timed(state, true, emptyPage); }
void emptyWarm(benchmark::State &state) { timed(state, false, emptyPage); }

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the benchmark runs without a display, but leaves any
    // platform already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Created after the benchmark library has taken its flags, and before the first receipt does
    // any font or painting work.
    QGuiApplication app(argc, argv);

    // The very first receipt of the process also pays for the font database itself.
    double firstMs = -1;
    try {
        const auto start = std::chrono::steady_clock::now();
        // Timed once by hand before any benchmark runs, since only the first build of the process
        // also loads the font database.
        receipt();
        firstMs = secondsSince(start) * 1e3;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the first receipt failed: %s\n", error.what());
        return 1;
    }

    // Manual time means only the spans passed to SetIterationTime count, which leaves out the
    // cache reset of cold runs.
    for (auto *b : {benchmark::RegisterBenchmark("Receipt40/cold", receiptCold),
                    benchmark::RegisterBenchmark("Receipt40/warm", receiptWarm),
                    benchmark::RegisterBenchmark("EmptyPage/cold", emptyCold),
                    benchmark::RegisterBenchmark("EmptyPage/warm", emptyWarm)})
        b->Unit(benchmark::kMillisecond)->UseManualTime();

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::printSummaryHeader("Receipt PDF (40 lines, logo, Code 128, QR)");
    // Each receipt figure is set against the empty page of the same kind, with a 25 ms limit.
    bench::printPair(reporter, "Receipt40/cold", "EmptyPage/cold", "well under 50 ms (<= 25 ms)", std::nullopt, 25.0);
    bench::printPair(reporter, "Receipt40/warm", "EmptyPage/warm", "well under 50 ms (<= 25 ms)", std::nullopt, 25.0);
    std::printf("first receipt of the process (font database cold too): %.3f ms\n", firstMs);
    benchmark::Shutdown();
    return 0;
}
