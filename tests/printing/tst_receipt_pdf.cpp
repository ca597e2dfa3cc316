/*
 * Builds receipt and kitchen-ticket PDFs from fixed sale data, writes each to a temporary file and
 * checks it with command-line PDF and barcode tools. Page size, extracted text, embedded fonts,
 * images and decoded barcodes are each compared against expected values. Each test builds its
 * document, saves it through write(), then reads it back through run() or scan(). The font asset
 * root set in initTestCase is shared by every test that loads fonts, so a test that changes it
 * must restore it.
 */
#include "core/json.h"
#include "fakes/await_task.h"
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/json.h"
#include "printing/kitchen_ticket_document.h"
#include "printing/receipt_document.h"

// Real documents written to disk and read back with poppler's and zbar's tools.
namespace {

// The first of the pieces the text does not hold in that order after the ones before it; empty
// when it holds them all.
QString firstMissing(const QString &text, const QStringList &pieces)
{
    // Each piece is searched for only after the end of the previous match, so the pieces must
    // appear in this order. For example, text "A B C" with pieces {"A","C","B"} finds A at 0 and C
    // at 4, then finds no B after 5 and returns "B".
    qsizetype from = 0;
    for (const QString &piece : pieces) {
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0)
            return piece;
        from = at + piece.size();
    }
    return {};
}

} // namespace

// Every test renders a real document, so the pdfinfo, pdftotext, pdffonts, pdfimages, pdftoppm and
// zbarimg programs must be on the path.
class TestReceiptPdf : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Kept so a test that points the fonts elsewhere can restore the real root afterwards.
    QString m_fontRoot;
    // Numbers the written files, so each document in a run gets its own path and none overwrites
    // another.
    int m_fileCount = 0;

    // The sale's figures are consistent: 2 × 325 + 600 gives the 1250 total, 1250 / 6 rounds to
    // the 208 of VAT included at 20 %, and 2000 in cash leaves 750 change. The cake sets no
    // quantity, and the text tests expect it to print as 1.
    static ReceiptDetail sale()
    {
        ReceiptDetail detail;
        detail.order.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        detail.order.totalMinor = 1250;
        detail.order.taxMinor = 208;
        detail.order.closedAt = QDateTime(QDate(2025, 2, 3), QTime(14, 5));
        detail.order.tableNumber = 12;
        detail.order.clerkName = QStringLiteral("Ann");
        ReceiptLine latte;
        latte.name = QStringLiteral("Café Latte");
        latte.quantity = 2;
        latte.unitPriceMinor = 325;
        latte.taxPercentage = 20;
        latte.note = QStringLiteral("extra hot");
        ReceiptLine cake;
        cake.name = QStringLiteral("Carrot cake");
        cake.unitPriceMinor = 600;
        cake.taxPercentage = 20;
        detail.lines = {latte, cake};
        detail.payments = {ReceiptTender{QStringLiteral("cash"), 2000}};
        return detail;
    }

    QString write(const QByteArray &pdf)
    {
        // The numbering runs doc1.pdf, doc2.pdf and so on inside the temporary directory, which is
        // removed with the test object.
        const QString path = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(++m_fileCount));
        QFile file(path);
        // A short or failed write returns an empty path, and the tool run on it then produces
        // output that none of the checks accept.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return QString();
        return path;
    }

    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // Only stdout is read. A tool that hangs for 20 s yields a marker text that no expected
        // piece or pattern matches, so the test fails instead of stalling.
        if (!process.waitForFinished(20000))
            return QStringLiteral("<timed out>");
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static QSizeF pageSize(const QString &path)
    {
        // pdfinfo reports the first page as "Page size: W x H pts". If that line does not match,
        // an empty size is returned, and its zero width fails the width check.
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        const QRegularExpression re(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
        const auto match = re.match(info);
        if (!match.hasMatch())
            return QSizeF();
        return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
    }

    // Decoded symbols as "TYPE:data" lines, from a 300 dpi render.
    QStringList scan(const QString &path)
    {
        // With -singlefile, pdftoppm writes exactly prefix.png and adds no page number, which is
        // the name zbarimg is then given.
        const QString prefix = path + QStringLiteral("-page");
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), path, prefix});
        const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), prefix + QStringLiteral(".png")});
        // An empty list means zbarimg decoded nothing.
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        // Every written file lives in this directory, so nothing else can run without it.
        QVERIFY(m_dir.isValid());
        // QFINDTESTDATA locates the font file relative to the test source, and the directory
        // holding it becomes the asset root.
        m_fontRoot = QFileInfo(QFINDTESTDATA("../../assets/fonts/OpenSans-Regular.ttf")).absolutePath();
        QVERIFY(!m_fontRoot.isEmpty());
        ReceiptFonts::setAssetRoot(m_fontRoot);
        // The cache is cleared so the next load reads fonts from this root and not from any
        // earlier one.
        ReceiptFonts::resetCache();
    }

    void pageSizeFollowsPaper_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("kitchen");
        QTest::addColumn<double>("width");
        // Widths are the paper width in points, mm / 25.4 × 72: 80 mm gives 226.77 and 58 mm gives
        // 164.41.
        QTest::newRow("receipt 80") << 80 << false << 226.77;
        QTest::newRow("receipt 58") << 58 << false << 164.41;
        QTest::newRow("kitchen 80") << 80 << true << 226.77;
        QTest::newRow("kitchen 58") << 58 << true << 164.41;
    }
    void pageSizeFollowsPaper()
    {
        QFETCH(int, paper);
        QFETCH(bool, kitchen);
        QFETCH(double, width);
        Branding branding = Branding::defaults();
        branding.paperWidthMm = paper;
        // Both document kinds go through the same checks, so a paper width must size the ticket
        // exactly as it sizes the receipt.
        const QByteArray pdf = kitchen ? awaitTask(buildKitchenTicketPdf(sale(), branding))
                                       : awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"), branding));
        const QString path = write(pdf);
        const QSizeF size = pageSize(path);
        // The writer keeps whole points.
        QVERIFY2(qAbs(size.width() - width) <= 0.5, qPrintable(QString::number(size.width())));
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        // However long the content, the document must stay on a single page.
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        // As tall as the layout says.
        const ReceiptFonts fonts = awaitTask(ReceiptFonts::load());
        // The layout is computed again with the same inputs, so the page must be at least its
        // height and at most 1.01 pt taller, allowing for whole-point rounding.
        const DocumentLayout layout = kitchen ? kitchen_ticket_document::layout(sale(), branding, fonts)
                                              : receipt_document::layout(sale(), QStringLiteral("Tiloma"), branding, fonts);
        QVERIFY(size.height() >= layout.pageSize.height());
        QVERIFY(size.height() < layout.pageSize.height() + 1.01);
    }

    void receiptTextReadsBack()
    {
        Branding branding = Branding::defaults();
        branding.venueName = QStringLiteral("The Corner Café");
        branding.addressLine1 = QStringLiteral("1 High Street");
        branding.postcode = QStringLiteral("AB1 2CD");
        branding.vatNumber = QStringLiteral("GB123456789");
        // The address, postcode and VAT number are set so the header lines have values to print.
        // The venue name is expected back in capitals.
        const QString path = write(awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"), branding)));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        // The expected values follow from sale(): 2 × £3.25 = £6.50, total £12.50, £20.00 cash
        // gives £7.50 change, and the receipt number is the order id's first eight characters in
        // upper case.
        const QStringList expected = {
            QStringLiteral("THE CORNER CAFÉ"), QStringLiteral("1 High Street"), QStringLiteral("AB1 2CD"),
            QStringLiteral("VAT No GB123456789"), QStringLiteral("Mon 3 Feb 2025"), QStringLiteral("14:05"),
            QStringLiteral("Served by"), QStringLiteral("2 Café Latte"), QStringLiteral("£6.50"),
            QStringLiteral("@ £3.25 each"), QStringLiteral("* extra hot"), QStringLiteral("1 Carrot cake"),
            QStringLiteral("TOTAL"), QStringLiteral("£12.50"), QStringLiteral("Cash"), QStringLiteral("£20.00"),
            QStringLiteral("Change"), QStringLiteral("£7.50"), QStringLiteral("VAT ANALYSIS"),
            QStringLiteral("20%"), QStringLiteral("Thank you for your custom"), QStringLiteral("Receipt 0F8FAD5B"),
            QStringLiteral("Powered by TILOMA EPOS")};
        const QString missing = firstMissing(text, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" missing in:\n") + text));
    }

    // The till's receipt names each saving as the screen did, and a gift card as the screen calls
    // it; each figure in the discount's place above the total.
    void namedSavingsReadBack()
    {
        ReceiptDetail detail = sale();
        // £12.50 of goods: £0.65 off by a deal, £5.00 of points, a £1.00 voucher.
        detail.order.totalMinor = 1250 - 565 - 100;
        // 565 is the sum of the two named savings, 65 + 500, so the named rows together account
        // for the whole discount.
        detail.order.discountMinor = 565;
        detail.order.voucherMinor = 100;
        detail.order.voucherCode = QStringLiteral("SPRING10");
        detail.order.pointsRedeemed = 500;
        detail.order.savings = {{QStringLiteral("Lunch deal"), 65}, {QStringLiteral("Points redeemed"), 500}};
        detail.payments = {ReceiptTender{QStringLiteral("giftcard"), 400}, ReceiptTender{QStringLiteral("cash"), 185}};
        const QString path = write(awaitTask(buildReceiptPdf(detail, QStringLiteral("Tiloma"), Branding::defaults())));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        const QStringList expected = {QStringLiteral("Subtotal"), QStringLiteral("£12.50"),
                                      QStringLiteral("Lunch deal"), QStringLiteral("-£0.65"),
                                      QStringLiteral("Points redeemed"), QStringLiteral("-£5.00"),
                                      QStringLiteral("Voucher SPRING10"), QStringLiteral("-£1.00"),
                                      QStringLiteral("TOTAL"), QStringLiteral("£5.85"),
                                      QStringLiteral("Gift card"), QStringLiteral("£4.00"),
                                      QStringLiteral("Cash"), QStringLiteral("£1.85")};
        const QString missing = firstMissing(text, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" missing in:\n") + text));
        // The tender "giftcard" must print as "Gift card", and no line may start with a generic
        // "Discount" label when named savings exist.
        QVERIFY2(!text.contains(QStringLiteral("Giftcard")), qPrintable(text));
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("^\\s*Discount\\b"), QRegularExpression::MultilineOption)),
                 qPrintable(text));
    }

    // A discounted bill's analysis shows the VAT it charged, not the VAT of its full prices.
    void discountedVatAnalysisReadsBack()
    {
        ReceiptDetail detail = sale();
        ReceiptLine crisps;
        crisps.name = QStringLiteral("Crisps");
        crisps.unitPriceMinor = 125;
        // Crisps set no tax percentage, and the figures below treat them as 0 %.
        detail.lines = {detail.lines.front(), crisps};
        // 6.50 at 20 % and 1.25 at 0 %, 1.00 off: 5.66 of the 6.75 at 20 % holds 0.94 VAT.
        detail.order.discountMinor = 100;
        detail.order.totalMinor = 675;
        detail.order.taxMinor = 94;
        detail.payments = {ReceiptTender{QStringLiteral("card"), 675}};
        Branding branding = Branding::defaults();
        const QString path = write(awaitTask(buildReceiptPdf(detail, QStringLiteral("Tiloma"), branding)));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        // The analysis row is read as rate, net, VAT, so the two captures must be £4.72 and £0.94.
        const QRegularExpression row(QStringLiteral("20%\\s+(\\S+)\\s+(\\S+)"));
        const QRegularExpressionMatch match = row.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QCOMPARE(match.captured(1), QStringLiteral("£4.72"));
        QCOMPARE(match.captured(2), QStringLiteral("£0.94"));
        // £1.08 is 650 / 6, the VAT on the undiscounted price, and it must not appear anywhere.
        QVERIFY2(!text.contains(QStringLiteral("£1.08")), qPrintable(text));
    }

    // A receipt from the back office whose voucher code carries a right-to-left override prints
    // the code as it reads, not turned round.
    void historyVoucherCodePrintsAsItReads()
    {
        // The parsed order sets no tax_minor, so VAT has to come from the lines: 2 × 625 = 1250
        // less 100 off gives the 1150 total.
        const Json answer = Json::parse(
            R"({"order":{"id":"r-7","total_minor":1150,"discount_minor":100,"voucher_minor":100,)"
            R"("voucher_code":"\u202eSPRING10\u202c"},)"
            R"("lines":[{"name":"Carrot cake","quantity":2,"unit_price_minor":625,"tax_percentage":20}],)"
            R"("payments":[{"method":"cash","amount_minor":1150}]})");
        const ReceiptDetail detail = ReceiptDetail::fromJson(answer);
        const QString path = write(awaitTask(buildReceiptPdf(detail, QStringLiteral("Tiloma"), Branding::defaults())));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        const QString missing =
            firstMissing(text, {QStringLiteral("Voucher SPRING10"), QStringLiteral("-£1.00"), QStringLiteral("TOTAL")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" missing in:\n") + text));
        // The reversed spelling of the code must not appear, so the override characters may not
        // turn the text round.
        QVERIFY2(!text.contains(QStringLiteral("01GNIRPS")), qPrintable(text));
    }

    // A receipt from the back office without "tax_minor" still holds VAT: its lines give it, as
    // the analysis or as the one VAT row.
    void vatWithoutTheReceiptsFigure_data()
    {
        QTest::addColumn<bool>("breakdown");
        QTest::addColumn<QString>("expected");
        // 6.50 at 20 % and 1.25 at 0 %, 1.00 off: 5.66 at 20 % holds 0.94.
        QTest::newRow("analysis") << true << QStringLiteral("20%\\s+£4\\.72\\s+£0\\.94");
        // With showVatBreakdown off, the same 0.94 appears on a single "VAT included" row instead
        // of in the rate table.
        QTest::newRow("one row") << false << QStringLiteral("VAT included\\s+£0\\.94");
    }
    void vatWithoutTheReceiptsFigure()
    {
        QFETCH(bool, breakdown);
        QFETCH(QString, expected);
        // No tax_minor is given here either, so the 0.94 can only come from the lines and the
        // discount.
        const ReceiptDetail detail = ReceiptDetail::fromJson(Json::parse(R"({
            "order": {"id": "r9", "total_minor": 675, "discount_minor": 100},
            "lines": [{"name": "Café Latte", "quantity": 2, "unit_price_minor": 325, "tax_percentage": 20},
                      {"name": "Crisps", "unit_price_minor": 125, "tax_percentage": 0}],
            "payments": [{"method": "card", "amount_minor": 675}]})"));
        Branding branding = Branding::defaults();
        branding.showVatBreakdown = breakdown;
        const QString path = write(awaitTask(buildReceiptPdf(detail, QStringLiteral("Tiloma"), branding)));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY2(text.contains(QRegularExpression(expected)), qPrintable(text));
        // Any £0.00 in the text fails the test, so no VAT figure may be printed as zero.
        QVERIFY2(!text.contains(QStringLiteral("£0.00")), qPrintable(text));
    }

    void fontsAreEmbedded()
    {
        // This receipt uses the builder's default branding, so embedding is also checked without
        // an explicit Branding.
        const QString receipt = write(awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"))));
        const QString ticket = write(awaitTask(buildKitchenTicketPdf(sale(), Branding::defaults())));
        for (const QString &path : {receipt, ticket}) {
            const QStringList lines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // pdffonts prints two header lines before its rows, so more than two lines means at
            // least one font is listed.
            QVERIFY2(lines.size() > 2, qPrintable(lines.join(QLatin1Char('\n'))));
            bool openSans = false;
            for (const QString &line : lines.mid(2)) {
                const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                QVERIFY2(columns.size() >= 5, qPrintable(line));
                // name type [encoding...] emb sub uni object ID: emb is the fifth column from the end.
                QCOMPARE(columns.at(columns.size() - 5), QStringLiteral("yes"));
                // At least one font in each document must be OpenSans from the asset root.
                openSans = openSans || line.contains(QLatin1String("OpenSans"));
            }
            QVERIFY2(openSans, qPrintable(lines.join(QLatin1Char('\n'))));
        }
    }

    void barcodesDecode_data()
    {
        QTest::addColumn<int>("paper");
        QTest::newRow("80 mm") << 80;
        QTest::newRow("58 mm") << 58;
    }
    void barcodesDecode()
    {
        QFETCH(int, paper);
        Branding branding = Branding::defaults();
        branding.paperWidthMm = paper;
        branding.showQr = true;
        // The non-ASCII character in the address checks that the QR payload survives encoding and
        // is decoded back exactly.
        branding.qrUrl = QStringLiteral("https://example.test/review?venue=12&x=Ä");
        const QString path = write(awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"), branding)));
        const QStringList symbols = scan(path);
        // The Code 128 symbol must hold the same eight-character receipt number the text shows, on
        // both paper widths.
        QVERIFY2(symbols.contains(QStringLiteral("CODE-128:0F8FAD5B")), qPrintable(symbols.join(QLatin1Char('|'))));
        QVERIFY2(symbols.contains(QStringLiteral("QR-Code:") + branding.qrUrl), qPrintable(symbols.join(QLatin1Char('|'))));
    }

    void noSymbolsWhenTurnedOff()
    {
        Branding branding = Branding::defaults();
        branding.showBarcode = false;
        branding.showQr = true; // no address: no QR
        const QString path = write(awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"), branding)));
        // With the barcode turned off and no QR address, zbarimg must decode no symbol at all.
        QCOMPARE(scan(path), QStringList());
    }

    void kitchenTicketReadsBack()
    {
        ReceiptDetail detail = sale();
        detail.order.note = QStringLiteral("Allergy: nuts");
        const QString path = write(awaitTask(buildKitchenTicketPdf(detail, Branding::defaults())));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        const QStringList expected = {QStringLiteral("KITCHEN"), QStringLiteral("TABLE 12"), QStringLiteral("14:05"),
                                      QStringLiteral("03/02/25"), QStringLiteral("Ordered by Ann"),
                                      QStringLiteral("CAFÉ LATTE"), QStringLiteral(">> EXTRA HOT"),
                                      QStringLiteral("CARROT CAKE"), QStringLiteral("ORDER NOTE"),
                                      QStringLiteral("Allergy: nuts"), QStringLiteral("#0F8FAD")};
        const QString missing = firstMissing(text, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" missing in:\n") + text));
        QVERIFY(!text.contains(QLatin1String("£")));
    }

    void logoIsPainted()
    {
        // A 300 × 100 image is used so its size can be recognised in the pdfimages listing.
        QImage logo(300, 100, QImage::Format_RGB32);
        logo.fill(Qt::black);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(logo.save(&buffer, "PNG"));
        const Branding branding = Branding::defaults().withLogoBytes(png);
        const QString path = write(awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"), branding)));
        const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
        // pdfimages -list prints width then height, so "300 100" shows the logo was embedded at
        // its own pixel size.
        QVERIFY2(images.contains(QRegularExpression(QStringLiteral("\\b300\\s+100\\b"))), qPrintable(images));
    }

    void builtInFontsFallBack()
    {
        QTemporaryDir empty;
        // An empty directory has no font files, which forces the builder onto its built-in fonts.
        ReceiptFonts::setAssetRoot(empty.path());
        ReceiptFonts::resetCache();
        const QString path = write(awaitTask(buildReceiptPdf(sale(), QStringLiteral("Tiloma"))));
        // The real root is restored before any check runs, because a failing QVERIFY returns at
        // once and would otherwise leave later tests without fonts.
        ReceiptFonts::setAssetRoot(m_fontRoot);
        ReceiptFonts::resetCache();
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        // Without the loaded fonts the pound sign is written as "GBP", while accented letters such
        // as é still print.
        QVERIFY2(text.contains(QLatin1String("GBP 12.50")), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("£")));
        QVERIFY2(text.contains(QStringLiteral("Café Latte")), qPrintable(text));
    }
};

QTEST_MAIN(TestReceiptPdf)
#include "tst_receipt_pdf.moc"
