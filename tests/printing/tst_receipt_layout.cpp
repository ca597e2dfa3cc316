/*
 * Checks receipt_document and kitchen_ticket_document by reading back the flat list of DrawItems
 * each layout produces, rather than rendering pixels. initTestCase loads the shared ReceiptFonts
 * set once. Every later test starts from basic(), changes a few ReceiptDetail or Branding fields,
 * lays out a page and inspects it with texts, textItem, tagged and bounds. The assertions cover
 * the order of text items, their fonts and colours, and geometry in points, where one millimetre
 * is 72 / 25.4 pt. Data-driven slots pair with a _data table that is read through QFETCH and
 * QTEST.
 */
#include "fakes/await_task.h"
#include <QBuffer>
#include <QFileInfo>
#include <QTest>
#include <limits>

#include "core/errors.h"
#include "printing/kitchen_ticket_document.h"
#include "printing/receipt_document.h"

namespace {

// Keeps only text items, in the order the layout emitted them, so tests can compare reading order;
// rules, bands, boxes and bars are dropped.
QStringList texts(const DocumentLayout &layout)
{
    QStringList out;
    for (const DrawItem &item : layout.items) {
        if (item.kind == DrawItem::Kind::Text)
            out << item.text;
    }
    return out;
}

// Returns the first text item whose text matches exactly, so where a string appears several times
// (the same amount on a line, on TOTAL and on a tender row) only the earliest copy is reachable;
// callers dereference the result directly and so rely on the text being present.
std::optional<DrawItem> textItem(const DocumentLayout &layout, const QString &text)
{
    for (const DrawItem &item : layout.items) {
        if (item.kind == DrawItem::Kind::Text && item.text == text)
            return item;
    }
    return std::nullopt;
}

// Collects every item of any kind whose tag matches; a drawing such as the barcode or QR code
// comes back as many items, which bounds() then merges into one rect.
QList<DrawItem> tagged(const DocumentLayout &layout, const QString &tag)
{
    QList<DrawItem> out;
    for (const DrawItem &item : layout.items) {
        if (item.tag == tag)
            out << item;
    }
    return out;
}

// Unites the rects of the given items, seeding the union with the first one; an empty list yields
// a null QRectF, which qrCode relies on to tell that nothing was drawn.
QRectF bounds(const QList<DrawItem> &items)
{
    QRectF r;
    for (const DrawItem &item : items)
        r = r.isNull() ? item.rect : r.united(item.rect);
    return r;
}

// The texts appear in this order (others may lie between them).
bool inOrder(const QStringList &all, const QStringList &wanted, QString *missing)
{
    // Each wanted text is searched only after the previous match, so a text listed twice must
    // occur twice; the three £9.00 entries in defaultBrandingPage need three separate £9.00 items
    // in that order. On failure the first text not found is written to missing for the message.
    qsizetype from = 0;
    for (const QString &text : wanted) {
        const qsizetype at = all.indexOf(text, from);
        if (at < 0) {
            *missing = text;
            return false;
        }
        from = at + 1;
    }
    return true;
}

// Encodes a solid red RGB image of the given pixel size as PNG bytes in memory, which gives the
// logo tests real image data with a known aspect ratio.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a sale line whose unitPriceMinor is in pence and whose VAT rate defaults to 20 percent,
// so line("Tea", 1, 900) is one item at £9.00 at that rate.
ReceiptLine line(const QString &name, double quantity, qint64 unit, double rate = 20)
{
    ReceiptLine l;
    l.name = name;
    l.quantity = quantity;
    l.unitPriceMinor = unit;
    l.taxPercentage = rate;
    return l;
}

// Baseline receipt that every test modifies: one line of 900 pence at 20 percent, a total of 900,
// VAT of 150 and a single card payment of 900. The VAT agrees with the line, since 900 / 1.2 = 750
// net leaves 150, which is why the default page shows a 20% row of £7.50 and £1.50. The closing
// time fixes the Date and Time rows, and the order id feeds the receipt and ticket numbers.
ReceiptDetail basic()
{
    ReceiptDetail d;
    d.order.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    d.order.totalMinor = 900;
    d.order.taxMinor = 150;
    d.order.closedAt = QDateTime(QDate(2025, 2, 3), QTime(9, 7));
    d.lines = {line(QStringLiteral("Tea"), 1, 900)};
    d.payments = {ReceiptTender{QStringLiteral("card"), 900}};
    return d;
}

// Grey that the layouts use for secondary text, such as the address, the per-unit price, the VAT
// rate cells and the kitchen ticket number.
const QColor kDarkGrey(97, 97, 97);

} // namespace

// QtTest runs initTestCase before the other private slots, so every test can rely on m_fonts
// having been loaded there.
class TestReceiptLayout : public QObject
{
    Q_OBJECT

    ReceiptFonts m_fonts;
    // Default-constructed font set, used to exercise the path where only built-in fonts exist and
    // text is reduced to the characters they can draw.
    const ReceiptFonts m_builtIn{};

    // Lays out a receipt with the loaded fonts and a fixed fallback venue string; that string is
    // printed uppercased at the top of any page whose branding names no venue.
    DocumentLayout receipt(const ReceiptDetail &d, const Branding &b = Branding::defaults()) const
    {
        return receipt_document::layout(d, QStringLiteral("office@venue.test"), b, m_fonts);
    }

private slots:
    void initTestCase()
    {
        // QFINDTESTDATA locates one font file relative to the test sources, and only its directory
        // is kept as the asset root.
        const QString root = QFileInfo(QFINDTESTDATA("../../assets/fonts/OpenSans-Regular.ttf")).absolutePath();
        QVERIFY(!root.isEmpty());
        ReceiptFonts::setAssetRoot(root);
        // The cache is reset after the root changes so that the load which follows starts from an
        // empty cache; awaitTask blocks until the asynchronous load finishes, and the unicode
        // check makes the run fail early if the fonts were not found.
        ReceiptFonts::resetCache();
        m_fonts = awaitTask(ReceiptFonts::load());
        QVERIFY(m_fonts.unicode);
    }

    // Checks the small formatting helpers from which both layouts build their texts.
    void helpers()
    {
        using namespace receipt_document;
        // The receipt number drops the hyphens and uppercases the id, here keeping eight
        // characters; a shorter id such as "ab-c" comes out whole as ABC.
        QCOMPARE(receiptNumber(QStringLiteral("0f8fad5b-d9cb-469f")), QStringLiteral("0F8FAD5B"));
        QCOMPARE(receiptNumber(QStringLiteral("ab-c")), QStringLiteral("ABC"));
        // Known tender codes map to display words regardless of case ("CASH" and "card" are
        // capitalised, "account" becomes On account), an empty method prints Payment, and other
        // words such as deposit get an initial capital.
        QCOMPARE(tenderLabel(QStringLiteral("CASH")), QStringLiteral("Cash"));
        QCOMPARE(tenderLabel(QStringLiteral("card")), QStringLiteral("Card"));
        QCOMPARE(tenderLabel(QStringLiteral("Voucher")), QStringLiteral("Voucher"));
        QCOMPARE(tenderLabel(QStringLiteral("account")), QStringLiteral("On account"));
        QCOMPARE(tenderLabel(QString()), QStringLiteral("Payment"));
        // The screen's words for a gift card.
        QCOMPARE(tenderLabel(QStringLiteral("giftCARD")), QStringLiteral("Gift card"));
        QCOMPARE(tenderLabel(QStringLiteral("deposit")), QStringLiteral("Deposit"));
        // Whole quantities print without decimals and fractional ones with two, so 0.5 reads 0.50
        // and 12.5 reads 12.50; negative values keep their sign.
        QCOMPARE(numberText(2), QStringLiteral("2"));
        QCOMPARE(numberText(20), QStringLiteral("20"));
        QCOMPARE(numberText(0.5), QStringLiteral("0.50"));
        QCOMPARE(numberText(12.5), QStringLiteral("12.50"));
        QCOMPARE(numberText(-1), QStringLiteral("-1"));
        // The kitchen ticket number is a hash sign followed by the first six characters of the
        // uppercased id.
        QCOMPARE(kitchen_ticket_document::ticketNumber(QStringLiteral("0f8fad5b-d9cb")), QStringLiteral("#0F8FAD"));
    }

    // What the goods were charged (TOTAL less service), spread over the lines as the bill's
    // recalculation spreads it; the VAT column adds up to the receipt's VAT.
    void vatAnalysis_data()
    {
        // Each row gives the lines, the order's total, service and tax in pence, and the expected
        // rates (the map keys, ascending) with the net and VAT for each rate. Line prices include
        // VAT, so a rate's net is its gross share less its VAT.
        QTest::addColumn<QList<ReceiptLine>>("lines");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("service");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<QList<qint64>>("nets");
        QTest::addColumn<QList<qint64>>("vats");
        const QList<ReceiptLine> mixed{line(QStringLiteral("a"), 1, 120, 20), line(QStringLiteral("b"), 2, 105, 5),
                                       line(QStringLiteral("c"), 1, 500, 0), line(QStringLiteral("d"), 1, 240, 20),
                                       line(QStringLiteral("e"), 1, 225, 12.5)};
        // Line sums equal the total of 1295, so each rate keeps its own gross. 5 percent holds 2 ×
        // 105 = 210, giving 200 net and 10 VAT. 12.5 percent holds 225, giving 200 and 25. 20
        // percent holds 120 + 240 = 360, giving 300 and 60. The zero-rated 500 makes no row, and
        // 10 + 25 + 60 = 95, which is the tax.
        QTest::newRow("undiscounted") << mixed << qint64(1295) << qint64(0) << qint64(95)
                                      << QList<double>{5, 12.5, 20} << QList<qint64>{200, 200, 300}
                                      << QList<qint64>{10, 25, 60};
        // 2 x 3.50 at 20 % and 1.25 at 0 %, 1.00 off: 6.15 of the 7.25 is at 20 %, VAT 1.03.
        const QList<ReceiptLine> discounted{line(QStringLiteral("Beer"), 2, 350, 20),
                                            line(QStringLiteral("Crisps"), 1, 125, 0)};
        // Goods worth 825 were charged 725, so the 20 percent share is 725 × 700 / 825 ≈ 615; its
        // VAT is the receipt's 103 and its net is 615 − 103 = 512. The zero-rated crisps again get
        // no row.
        QTest::newRow("discounted") << discounted << qint64(725) << qint64(0) << qint64(103) << QList<double>{20}
                                    << QList<qint64>{512} << QList<qint64>{103};
        // A total of 800 with 75 of service leaves the same 725 of goods, so the analysis matches
        // the discounted row: service is removed before the charge is spread.
        QTest::newRow("service is not goods") << discounted << qint64(800) << qint64(75) << qint64(103)
                                              << QList<double>{20} << QList<qint64>{512} << QList<qint64>{103};
        // With nothing charged, the 20 percent row is still listed at zero net and zero VAT, so a
        // rate present on the lines keeps its row.
        QTest::newRow("paid in full by reductions") << discounted << qint64(0) << qint64(0) << qint64(0)
                                                    << QList<double>{20} << QList<qint64>{0} << QList<qint64>{0};
        // A share of a split bill holds the VAT the split gave it, a penny under its own lines'.
        QTest::newRow("split share") << QList<ReceiptLine>{line(QStringLiteral("Share 3 of 3"), 1, 107, 20),
                                                           line(QStringLiteral("Share 3 of 3"), 1, 466, 0)}
                                     << qint64(573) << qint64(0) << qint64(17) << QList<double>{20}
                                     << QList<qint64>{90} << QList<qint64>{17};
    }
    // Overwrites the baseline's lines and amounts with the row's values, then splits the ordered
    // map returned by vatAnalysis into parallel net and VAT lists so that each can be compared
    // with QTEST.
    void vatAnalysis()
    {
        QFETCH(QList<ReceiptLine>, lines);
        QFETCH(qint64, total);
        QFETCH(qint64, service);
        QFETCH(qint64, tax);
        ReceiptDetail d = basic();
        d.lines = lines;
        d.order.totalMinor = total;
        d.order.serviceMinor = service;
        d.order.taxMinor = tax;
        // In the split-share row the 20 percent line grosses 107. The expected VAT is the
        // receipt's 17 rather than roughly 18 (107 / 6) worked from the line itself, and the net
        // is 107 − 17 = 90.
        const auto analysis = receipt_document::vatAnalysis(d);
        QList<qint64> nets;
        QList<qint64> vats;
        for (const auto &entry : analysis) {
            nets << entry.first;
            vats << entry.second;
        }
        // keys() come back in ascending rate order, so each expected rate list is sorted as well.
        QTEST(analysis.keys(), "rates");
        QTEST(nets, "nets");
        QTEST(vats, "vats");
    }

    void defaultBrandingPage()
    {
        const DocumentLayout page = receipt(basic());
        // With default branding the paper is 80 mm, which is 80 × 72 / 25.4 ≈ 226.77 pt wide.
        QCOMPARE(page.pageSize.width(), 80 * 72 / 25.4);
        const QStringList all = texts(page);
        QString missing;
        // Expected reading order of the default receipt. Unlisted texts may sit between these, and
        // the failure message shows the missing text together with the whole list joined by bars.
        QVERIFY2(inOrder(all,
                         {QStringLiteral("OFFICE@VENUE.TEST"), QStringLiteral("Date"), QStringLiteral("Mon 3 Feb 2025"),
                          QStringLiteral("Time"), QStringLiteral("09:07"), QStringLiteral("1  Tea"),
                          QStringLiteral("£9.00"), QStringLiteral("TOTAL"), QStringLiteral("£9.00"),
                          QStringLiteral("Card"), QStringLiteral("£9.00"), QStringLiteral("VAT ANALYSIS"),
                          QStringLiteral("Rate"), QStringLiteral("Net"), QStringLiteral("VAT"), QStringLiteral("20%"),
                          QStringLiteral("£7.50"), QStringLiteral("£1.50"), QStringLiteral("Thank you for your custom"),
                          QStringLiteral("Receipt 0F8FAD5B"), QStringLiteral("Powered by TILOMA EPOS")},
                         &missing),
                 qPrintable(missing + QStringLiteral(" in ") + all.join(QLatin1Char('|'))));
        // With no discount, voucher or service there is no Subtotal row; a payment equal to the
        // total gives no Change row; and the VAT analysis replaces the single VAT included row.
        QVERIFY(!all.contains(QStringLiteral("Subtotal")));
        QVERIFY(!all.contains(QStringLiteral("Change")));
        QVERIFY(!all.contains(QStringLiteral("VAT included")));
        // By default the logo and QR code are absent but the barcode is drawn.
        QVERIFY(tagged(page, QStringLiteral("logo")).isEmpty());
        QVERIFY(tagged(page, QStringLiteral("qr")).isEmpty());
        QVERIFY(!tagged(page, QStringLiteral("barcode")).isEmpty());
        // Rules: header, info, lines, VAT; then the heavy one.
        QCOMPARE(tagged(page, QStringLiteral("rule")).size(), 4);
        QCOMPARE(tagged(page, QStringLiteral("heavy rule")).size(), 1);
        // Nothing leaves the column between the margins, and the page ends 10 pt + margin below.
        const qreal margin = 5 * 72 / 25.4;
        qreal bottom = 0;
        for (const DrawItem &item : page.items) {
            QVERIFY2(item.rect.left() >= margin - 0.01 && item.rect.right() <= page.pageSize.width() - margin + 0.01,
                     qPrintable(item.text + item.tag));
            bottom = std::max(bottom, item.rect.bottom());
        }
        // The page height is derived from its content: the lowest item's bottom, plus 10 pt, plus
        // the margin.
        QVERIFY(qAbs(page.pageSize.height() - (bottom + 10 + margin)) < 0.01);
    }

    // For each paper width the row gives the page width in pt, the side margin, the base font
    // size, the venue, TOTAL and footer sizes, and the barcode's drawn size. 80 mm gives 226.77 pt
    // with a 5 mm (14.17 pt) margin; 58 mm gives 164.41 pt with a 3.5 mm (9.92 pt) margin.
    void sizesByPaper_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("margin");
        QTest::addColumn<qreal>("base");
        QTest::addColumn<qreal>("venue");
        QTest::addColumn<qreal>("total");
        QTest::addColumn<qreal>("footer");
        QTest::addColumn<QSizeF>("code128");
        QTest::newRow("80 mm") << 80 << 226.77 << 14.17 << 8.5 << 13.0 << 12.5 << 10.0 << QSizeF(160, 30);
        QTest::newRow("58 mm") << 58 << 164.41 << 9.92 << 7.5 << 11.0 << 11.0 << 9.0 << QSizeF(120, 30);
        // A 76 mm setting is expected to produce every 80 mm value.
        QTest::newRow("any other width is 80") << 76 << 226.77 << 14.17 << 8.5 << 13.0 << 12.5 << 10.0 << QSizeF(160, 30);
    }
    void sizesByPaper()
    {
        QFETCH(int, paper);
        QFETCH(qreal, width);
        QFETCH(qreal, margin);
        QFETCH(qreal, base);
        QFETCH(qreal, venue);
        QFETCH(qreal, total);
        QFETCH(qreal, footer);
        QFETCH(QSizeF, code128);
        Branding b = Branding::defaults();
        b.paperWidthMm = paper;
        b.venueName = QStringLiteral("Bistro");
        b.addressLine1 = QStringLiteral("1 High Street");
        ReceiptDetail d = basic();
        // The discount forces a Subtotal row and the points balance forces a points block, so both
        // exist to be measured.
        d.order.discountMinor = 100;
        d.order.pointsBalance = 40;
        const DocumentLayout page = receipt(d, b);
        QVERIFY(qAbs(page.pageSize.width() - width) < 0.01);

        // The venue name is uppercased, bold and centred on the page, and starts at the top margin
        // because no logo is drawn.
        const DrawItem name = *textItem(page, QStringLiteral("BISTRO"));
        QCOMPARE(name.font.pointSizeF(), venue);
        QVERIFY(name.font.bold());
        // Qt keeps letter spacing in 1/64 pt.
        QVERIFY(qAbs(name.font.letterSpacing() - 0.6) <= 1.0 / 64);
        QCOMPARE(name.font.letterSpacingType(), QFont::AbsoluteSpacing);
        QVERIFY(qAbs(name.rect.center().x() - width / 2) < 0.01);
        QVERIFY(qAbs(name.rect.top() - margin) < 0.01);

        const DrawItem address = *textItem(page, QStringLiteral("1 High Street"));
        // Sizes are relative to the paper's base size: the address is base − 1, info rows base −
        // 0.5, lines and Subtotal base. On 80 mm the address is therefore 7.5 pt, and on 58 mm it
        // is 6.5 pt.
        QCOMPARE(address.font.pointSizeF(), base - 1);
        QCOMPARE(address.color, kDarkGrey);
        QCOMPARE(textItem(page, QStringLiteral("Date"))->font.pointSizeF(), base - 0.5);
        QCOMPARE(textItem(page, QStringLiteral("1  Tea"))->font.pointSizeF(), base);
        QCOMPARE(textItem(page, QStringLiteral("1  Tea"))->color, QColor(Qt::black));
        QCOMPARE(textItem(page, QStringLiteral("Subtotal"))->font.pointSizeF(), base);
        QCOMPARE(textItem(page, QStringLiteral("TOTAL"))->font.pointSizeF(), total);
        QVERIFY(textItem(page, QStringLiteral("TOTAL"))->font.bold());
        QCOMPARE(textItem(page, QStringLiteral("Thank you for your custom"))->font.pointSizeF(), footer);
        QCOMPARE(textItem(page, QStringLiteral("Points balance"))->font.pointSizeF(), base - 0.5);
        QVERIFY(textItem(page, QStringLiteral("Points balance"))->font.bold());
        const DrawItem powered = *textItem(page, QStringLiteral("Powered by TILOMA EPOS"));
        QCOMPARE(powered.font.pointSizeF(), base - 1.5);
        QCOMPARE(powered.color, QColor(117, 117, 117));

        // The barcode is many bar items, which bounds() merges into one rect to check size and
        // centring: 160 × 30 pt on 80 mm and 120 × 30 pt on 58 mm.
        const QRectF bars = bounds(tagged(page, QStringLiteral("barcode")));
        QVERIFY(qAbs(bars.width() - code128.width()) < 0.01);
        QVERIFY(qAbs(bars.height() - code128.height()) < 0.01);
        QVERIFY(qAbs(bars.center().x() - width / 2) < 0.01);

        // Exactly one light grey band backs the TOTAL row across the full column. TOTAL is inset 4
        // pt from its left edge, with 3 pt of band above and below the text.
        const QList<DrawItem> bands = tagged(page, QStringLiteral("band"));
        QCOMPARE(bands.size(), 1);
        QCOMPARE(bands[0].color, QColor(238, 238, 238));
        QVERIFY(qAbs(bands[0].rect.width() - (width - 2 * margin)) < 0.01);
        const DrawItem totalText = *textItem(page, QStringLiteral("TOTAL"));
        QVERIFY(qAbs(totalText.rect.left() - (margin + 4)) < 0.01);
        QVERIFY(qAbs(totalText.rect.top() - (bands[0].rect.top() + 3)) < 0.01);
        QVERIFY(qAbs(bands[0].rect.bottom() - (totalText.rect.bottom() + 3)) < 0.01);

        // Plain rules are 0.5 pt grey lines spanning the column; the single heavy rule is 1.1 pt
        // and black.
        for (const DrawItem &rule : tagged(page, QStringLiteral("rule"))) {
            QCOMPARE(rule.rect.height(), 0.5);
            QCOMPARE(rule.color, QColor(158, 158, 158));
            QVERIFY(qAbs(rule.rect.width() - (width - 2 * margin)) < 0.01);
        }
        const DrawItem heavy = tagged(page, QStringLiteral("heavy rule")).first();
        QCOMPARE(heavy.rect.height(), 1.1);
        QCOMPARE(heavy.color, QColor(Qt::black));
    }

    // A row's amount shares the label's top edge and ends at the right margin. Because £9.00 also
    // appears on the TOTAL and tender rows, the loop checks only the copy whose top matches the
    // label, and found proves that such a copy exists.
    void rowPutsValueRightAtTop()
    {
        const DocumentLayout page = receipt(basic());
        const DrawItem label = *textItem(page, QStringLiteral("1  Tea"));
        const qreal margin = 5 * 72 / 25.4;
        QVERIFY(qAbs(label.rect.left() - margin) < 0.01);
        bool found = false;
        for (const DrawItem &item : page.items) {
            if (item.text == QStringLiteral("£9.00") && qAbs(item.rect.top() - label.rect.top()) < 0.01) {
                QVERIFY(qAbs(item.rect.right() - (page.pageSize.width() - margin)) < 0.01);
                found = true;
            }
        }
        QVERIFY(found);
    }

    // A name too wide for one line is split into several text items, each starting at the left
    // margin.
    void longNamesWrapInsideLabel()
    {
        const QString name = QStringLiteral("Extraordinarily long product name that cannot possibly fit on one line");
        ReceiptDetail d = basic();
        d.lines = {line(name, 1, 900)};
        const DocumentLayout page = receipt(d);
        const QString label = QStringLiteral("1  ") + name;
        const qreal margin = 5 * 72 / 25.4;
        QStringList pieces;
        qreal valueLeft = 0;
        for (const DrawItem &item : page.items) {
            // Pieces are text items contained in the full label; the length filter skips very
            // short texts that could occur inside it by chance.
            if (item.kind == DrawItem::Kind::Text && item.text.size() > 3 && label.contains(item.text))
                pieces << item.text;
            // The first £9.00 is the line's own value, since the line comes before the TOTAL and
            // tender rows; its left edge bounds the space the label may use.
            if (item.text == QStringLiteral("£9.00") && valueLeft == 0)
                valueLeft = item.rect.left();
        }
        QVERIFY2(pieces.size() >= 2, qPrintable(pieces.join(QLatin1Char('|'))));
        // Joining the pieces with single spaces must rebuild the label, so breaks fall only at
        // spaces, each break consumes one space, and no text is lost.
        QCOMPARE(pieces.join(QLatin1Char(' ')), label);
        // Every piece of the label stays left of the value with the 6 pt gap.
        for (const QString &piece : pieces) {
            const DrawItem item = *textItem(page, piece);
            QVERIFY(qAbs(item.rect.left() - margin) < 0.01);
            QVERIFY(item.rect.right() <= valueLeft - 6 + 0.01);
        }
    }

    // The quantity and unit price determine the label, the row value and an optional per-unit row.
    void lineRows_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("unit");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("each");
        QTest::newRow("one") << 1.0 << qint64(150) << QStringLiteral("1  Scone") << QStringLiteral("£1.50") << QString();
        QTest::newRow("two") << 2.0 << qint64(150) << QStringLiteral("2  Scone") << QStringLiteral("£3.00")
                             << QStringLiteral("@ £1.50 each");
        // 0.5 × 333 = 166.5 pence prints as £1.67, with the half rounded up; the label shows the
        // quantity as 0.50 and the per-unit row shows the unit price.
        QTest::newRow("half") << 0.5 << qint64(333) << QStringLiteral("0.50  Scone") << QStringLiteral("£1.67")
                              << QStringLiteral("@ £3.33 each");
    }
    void lineRows()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, unit);
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QString, each);
        ReceiptDetail d = basic();
        d.lines = {line(QStringLiteral("Scone"), quantity, unit)};
        // Every row carries a line note so the test can check where the note lands relative to the
        // per-unit row.
        d.lines[0].note = QStringLiteral("warm");
        const DocumentLayout page = receipt(d);
        const QStringList all = texts(page);
        const qsizetype at = all.indexOf(label);
        QVERIFY2(at >= 0, qPrintable(all.join(QLatin1Char('|'))));
        QCOMPARE(all.value(at + 1), value);
        const qreal margin = 5 * 72 / 25.4;
        // Quantity 1 has no per-unit row, so the note follows the value directly; otherwise the
        // per-unit row comes first. Both are 7.5 pt (base 8.5 − 1 on 80 mm) and indented 10 pt
        // from the margin; the per-unit text is grey and the note is italic.
        if (each.isEmpty()) {
            QCOMPARE(all.value(at + 2), QStringLiteral("* warm"));
        } else {
            QCOMPARE(all.value(at + 2), each);
            const DrawItem e = *textItem(page, each);
            QCOMPARE(e.font.pointSizeF(), 7.5);
            QCOMPARE(e.color, kDarkGrey);
            QVERIFY(qAbs(e.rect.left() - (margin + 10)) < 0.01);
            QCOMPARE(all.value(at + 3), QStringLiteral("* warm"));
        }
        const DrawItem note = *textItem(page, QStringLiteral("* warm"));
        QVERIFY(note.font.italic());
        QCOMPARE(note.font.pointSizeF(), 7.5);
        QVERIFY(qAbs(note.rect.left() - (margin + 10)) < 0.01);
    }

    // Each row lists the texts expected between the line's value and TOTAL for one mix of
    // discount, voucher, service and named savings. The subtotal works out as total + discount +
    // voucher − service, for example 1000 + 100 + 200 − 300 = 1000 in the "all" row, so every row
    // prints £10.00 even though the only line is £9.00.
    void adjustments_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("voucher");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("service");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<NamedSaving>>("savings");
        // With nothing to adjust there is no Subtotal row at all.
        QTest::newRow("none") << qint64(900) << qint64(0) << qint64(0) << QString() << qint64(0) << QStringList()
                              << QList<NamedSaving>{};
        // The till's own receipt names each part of the discount, in the discount's place.
        QTest::newRow("named savings")
            << qint64(700) << qint64(300) << qint64(0) << QString() << qint64(0)
            << QStringList{QStringLiteral("Subtotal"), QStringLiteral("£10.00"), QStringLiteral("Meal deal"),
                           QStringLiteral("-£1.50"), QStringLiteral("Points redeemed"), QStringLiteral("-£1.50")}
            << QList<NamedSaving>{{QStringLiteral("Meal deal"), 150}, {QStringLiteral("Points redeemed"), 150}};
        // The single named saving of 150 does not reach the 300 discount, so one Discount row is
        // printed instead; in the row above, the savings sum to exactly 300 and replace it.
        QTest::newRow("savings that do not make up the discount")
            << qint64(700) << qint64(300) << qint64(0) << QString() << qint64(0)
            << QStringList{QStringLiteral("Subtotal"), QStringLiteral("£10.00"), QStringLiteral("Discount"),
                           QStringLiteral("-£3.00")}
            << QList<NamedSaving>{{QStringLiteral("Meal deal"), 150}};
        QTest::newRow("discount") << qint64(900) << qint64(100) << qint64(0) << QString() << qint64(0)
                                  << QStringList{QStringLiteral("Subtotal"), QStringLiteral("£10.00"),
                                                 QStringLiteral("Discount"), QStringLiteral("-£1.00")}
                                  << QList<NamedSaving>{};
        // Service is added to the bill, so it prints without a minus sign, while reductions print
        // as negative amounts.
        QTest::newRow("service") << qint64(1150) << qint64(0) << qint64(0) << QString() << qint64(150)
                                 << QStringList{QStringLiteral("Subtotal"), QStringLiteral("£10.00"),
                                                QStringLiteral("Service"), QStringLiteral("£1.50")}
                                 << QList<NamedSaving>{};
        // Without a code the voucher row reads just Voucher; when a code is given it follows that
        // word.
        QTest::newRow("voucher without code") << qint64(800) << qint64(0) << qint64(200) << QString() << qint64(0)
                                              << QStringList{QStringLiteral("Subtotal"), QStringLiteral("£10.00"),
                                                             QStringLiteral("Voucher"), QStringLiteral("-£2.00")}
                                              << QList<NamedSaving>{};
        // A voucher code with a zero amount still gets its row, printed as −£0.00.
        QTest::newRow("code with zero") << qint64(1000) << qint64(0) << qint64(0) << QStringLiteral("SPRING")
                                        << qint64(0)
                                        << QStringList{QStringLiteral("Subtotal"), QStringLiteral("£10.00"),
                                                       QStringLiteral("Voucher SPRING"), QStringLiteral("-£0.00")}
                                        << QList<NamedSaving>{};
        // All three adjustments appear, in the order discount, voucher, service.
        QTest::newRow("all") << qint64(1000) << qint64(100) << qint64(200) << QStringLiteral("V1") << qint64(300)
                             << QStringList{QStringLiteral("Subtotal"), QStringLiteral("£10.00"),
                                            QStringLiteral("Discount"), QStringLiteral("-£1.00"),
                                            QStringLiteral("Voucher V1"), QStringLiteral("-£2.00"),
                                            QStringLiteral("Service"), QStringLiteral("£3.00")}
                             << QList<NamedSaving>{};
    }
    void adjustments()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, discount);
        QFETCH(qint64, voucher);
        QFETCH(QString, code);
        QFETCH(qint64, service);
        QFETCH(QStringList, expected);
        QFETCH(QList<NamedSaving>, savings);
        ReceiptDetail d = basic();
        d.order.totalMinor = total;
        d.order.discountMinor = discount;
        d.order.savings = savings;
        d.order.voucherMinor = voucher;
        if (!code.isEmpty())
            d.order.voucherCode = code;
        d.order.serviceMinor = service;
        // Paying exactly the total keeps a Change row out of the compared slice.
        d.payments = {ReceiptTender{QStringLiteral("card"), total}};
        const QStringList all = texts(receipt(d));
        // rule holds the index of TOTAL; the slice starts two past the line label so that the
        // line's value is skipped.
        const qsizetype rule = all.indexOf(QStringLiteral("TOTAL"));
        const qsizetype line = all.indexOf(QStringLiteral("1  Tea"));
        // Between the line's value and TOTAL: exactly the expected rows.
        QCOMPARE(all.mid(line + 2, rule - line - 2), expected);
    }

    // Cash is tendered against a total of 1250. Paying 2 × 1000 = 2000 leaves 750, printed as
    // £7.50; paying exactly 1250, or too little at 1000, prints no Change row.
    void changeRow_data()
    {
        QTest::addColumn<QList<qint64>>("payments");
        QTest::addColumn<QString>("change");
        QTest::newRow("change") << QList<qint64>{1000, 1000} << QStringLiteral("£7.50");
        QTest::newRow("exact") << QList<qint64>{1250} << QString();
        QTest::newRow("short") << QList<qint64>{1000} << QString();
    }
    void changeRow()
    {
        QFETCH(QList<qint64>, payments);
        QFETCH(QString, change);
        ReceiptDetail d = basic();
        d.order.totalMinor = 1250;
        d.payments.clear();
        for (qint64 amount : payments)
            d.payments << ReceiptTender{QStringLiteral("cash"), amount};
        const DocumentLayout page = receipt(d);
        const QStringList all = texts(page);
        if (change.isEmpty()) {
            QVERIFY(!all.contains(QStringLiteral("Change")));
            return;
        }
        const qsizetype at = all.indexOf(QStringLiteral("Change"));
        // lastIndexOf is used because each tender prints its own Cash row, and Change must come
        // after all of them; the Change label is bold.
        QVERIFY(at > all.lastIndexOf(QStringLiteral("Cash")));
        QCOMPARE(all.value(at + 1), change);
        QVERIFY(textItem(page, QStringLiteral("Change"))->font.bold());
    }

    // Amounts from the server that no sum of pence can hold refuse the receipt instead of
    // overflowing.
    void extremeAmountsAreRefused_data()
    {
        // Each row makes one of the receipt's sums leave the qint64 range. The subtotal total +
        // discount becomes max + 1. Total − service is taken with total at its minimum. The
        // tenders add up to max + 1. The change, payments − total, is max − (−1).
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        constexpr qint64 least = std::numeric_limits<qint64>::min();
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("service");
        QTest::addColumn<QList<qint64>>("payments");
        QTest::newRow("subtotal above the most") << most << qint64(1) << qint64(0) << QList<qint64>{};
        QTest::newRow("subtotal below the least") << least << qint64(0) << qint64(5) << QList<qint64>{};
        QTest::newRow("payments above the most") << qint64(100) << qint64(0) << qint64(0) << QList<qint64>{most, 1};
        QTest::newRow("change above the most") << qint64(-1) << qint64(0) << qint64(0) << QList<qint64>{most};
    }
    // Any of these overflows must make the layout throw PlainError; QVERIFY_THROWS_EXCEPTION fails
    // if the call returns normally.
    void extremeAmountsAreRefused()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, discount);
        QFETCH(qint64, service);
        QFETCH(QList<qint64>, payments);
        ReceiptDetail d = basic();
        d.order.totalMinor = total;
        d.order.discountMinor = discount;
        d.order.serviceMinor = service;
        d.payments.clear();
        for (qint64 amount : payments)
            d.payments << ReceiptTender{QStringLiteral("cash"), amount};
        QVERIFY_THROWS_EXCEPTION(PlainError, receipt(d));
    }

    void vatTotalsBeyondPenceAreRefused()
    {
        // Each line fits; their sum at one rate does not.
        QList<ReceiptLine> lines;
        // Builds 1300 lines of 2^53 pence, about 9.0 × 10^15 each. Every line fits in qint64, but
        // their sum, about 1.17 × 10^19, is beyond the maximum of about 9.22 × 10^18, so totalling
        // the single rate must raise PlainError.
        for (int i = 0; i < 1300; ++i)
            lines << line(QStringLiteral("Gold bar"), 1, qint64(1) << 53, 20);
        ReceiptDetail d = basic();
        d.lines = lines;
        QVERIFY_THROWS_EXCEPTION(PlainError, receipt_document::vatAnalysis(d));
    }

    // Each row lists the texts expected between TOTAL's value and the receipt number; the footer,
    // barcode and powered-by line are switched off, so only VAT content can remain there.
    void vatBlock_data()
    {
        QTest::addColumn<bool>("analysisOn");
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<QStringList>("expected");
        // With the analysis off, any tax prints a single VAT included row, and with no tax nothing
        // is printed.
        QTest::newRow("off with tax") << false << QList<double>{20} << qint64(200)
                                      << QStringList{QStringLiteral("VAT included"), QStringLiteral("£2.00")};
        QTest::newRow("off without tax") << false << QList<double>{20} << qint64(0) << QStringList();
        // With the analysis on but every line zero-rated, there is no rate row to show: nothing
        // prints when there is no tax, and a non-zero tax falls back to the VAT included row.
        QTest::newRow("on, all zero, no tax") << true << QList<double>{0, 0} << qint64(0) << QStringList();
        QTest::newRow("on, all zero, tax") << true << QList<double>{0} << qint64(50)
                                           << QStringList{QStringLiteral("VAT included"), QStringLiteral("£0.50")};
        // Lines at 20, 5 and 12.5 percent print in ascending rate order. Each line is 120 pence:
        // 120 / 1.05 gives about 114 net and 6 VAT, 120 / 1.125 about 107 and 13, and 120 / 1.2
        // exactly 100 and 20. The VAT adds up to the tax of 39.
        QTest::newRow("on, rates ascending")
            << true << QList<double>{20, 5, 12.5} << qint64(39)
            << QStringList{QStringLiteral("VAT ANALYSIS"), QStringLiteral("Rate"), QStringLiteral("Net"),
                           QStringLiteral("VAT"), QStringLiteral("5%"), QStringLiteral("£1.14"),
                           QStringLiteral("£0.06"), QStringLiteral("12.50%"), QStringLiteral("£1.07"),
                           QStringLiteral("£0.13"), QStringLiteral("20%"), QStringLiteral("£1.00"),
                           QStringLiteral("£0.20")};
    }
    void vatBlock()
    {
        QFETCH(bool, analysisOn);
        QFETCH(QList<double>, rates);
        QFETCH(qint64, tax);
        QFETCH(QStringList, expected);
        Branding b = Branding::defaults();
        b.showVatBreakdown = analysisOn;
        b.footerMessage.clear();
        b.showBarcode = false;
        b.showPoweredBy = false;
        ReceiptDetail d = basic();
        d.order.taxMinor = tax;
        d.lines.clear();
        // Every branch of the price choice below gives 120 pence, so each line costs the same
        // whatever its rate.
        const qint64 amounts[] = {120, 120, 120};
        for (int i = 0; i < rates.size(); ++i)
            d.lines << line(QStringLiteral("L%1").arg(i), 1, rates[i] == 5 ? 120 : (rates[i] == 12.5 ? 120 : amounts[i]),
                            rates[i]);
        // The total equals the sum of the lines, so no discount is spread over the rate shares.
        d.order.totalMinor = 120 * rates.size();
        // With no payments, no tender rows appear after TOTAL.
        d.payments.clear();
        const DocumentLayout page = receipt(d, b);
        const QStringList all = texts(page);
        const qsizetype total = all.indexOf(QStringLiteral("TOTAL"));
        const qsizetype receiptLine = all.indexOf(QStringLiteral("Receipt 0F8FAD5B"));
        // The slice starts two past TOTAL to skip its amount and stops just before the receipt
        // number.
        QCOMPARE(all.mid(total + 2, receiptLine - total - 2), expected);
        if (!expected.isEmpty() && expected.first() == QStringLiteral("VAT included"))
            QCOMPARE(textItem(page, QStringLiteral("VAT included"))->font.pointSizeF(), 7.5);
        if (analysisOn && expected.size() > 2) {
            QCOMPARE(textItem(page, QStringLiteral("12.50%"))->color, kDarkGrey);
            // Rate on the left, amounts right-aligned in the 3 : 4 : 4 columns.
            const qreal margin = 5 * 72 / 25.4;
            // The column is split into 11 units in the ratio 3 : 4 : 4. On 80 mm with a 14.17 pt
            // margin each unit is (226.77 − 28.35) / 11 ≈ 18.04 pt, so Net ends 7 units and VAT
            // ends 11 units from the margin.
            const qreal unit = (80 * 72 / 25.4 - 2 * margin) / 11;
            QVERIFY(qAbs(textItem(page, QStringLiteral("Rate"))->rect.left() - margin) < 0.01);
            QVERIFY(qAbs(textItem(page, QStringLiteral("Net"))->rect.right() - (margin + 7 * unit)) < 0.01);
            QVERIFY(qAbs(textItem(page, QStringLiteral("VAT"))->rect.right() - (margin + 11 * unit)) < 0.01);
        }
    }

    // Each row lists the points texts expected between the card tender and the footer.
    void pointsBlock_data()
    {
        QTest::addColumn<qint64>("earned");
        QTest::addColumn<qint64>("redeemed");
        QTest::addColumn<std::optional<qint64>>("balance");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << qint64(0) << qint64(0) << std::optional<qint64>() << QStringList();
        QTest::newRow("balance only") << qint64(0) << qint64(0) << std::optional<qint64>(1234)
                                      << QStringList{QStringLiteral("Points balance"), QStringLiteral("1234")};
        // Redeemed points print negative and earned points positive, and a balance is shown
        // whenever one is present, even when it is 0; an absent balance prints nothing.
        QTest::newRow("all") << qint64(12) << qint64(50) << std::optional<qint64>(0)
                             << QStringList{QStringLiteral("Points redeemed"), QStringLiteral("-50"),
                                            QStringLiteral("Points earned"), QStringLiteral("12"),
                                            QStringLiteral("Points balance"), QStringLiteral("0")};
    }
    // The VAT analysis is off and the tax is zero, so only points rows can sit between Card and
    // the footer.
    void pointsBlock()
    {
        QFETCH(qint64, earned);
        QFETCH(qint64, redeemed);
        QFETCH(std::optional<qint64>, balance);
        QFETCH(QStringList, expected);
        Branding b = Branding::defaults();
        b.showVatBreakdown = false;
        ReceiptDetail d = basic();
        d.order.taxMinor = 0; // no "VAT included" row between the tenders and the points
        d.order.pointsEarned = earned;
        d.order.pointsRedeemed = redeemed;
        d.order.pointsBalance = balance;
        const DocumentLayout page = receipt(d, b);
        const QStringList all = texts(page);
        const qsizetype card = all.indexOf(QStringLiteral("Card"));
        const qsizetype footer = all.indexOf(QStringLiteral("Thank you for your custom"));
        // The slice skips the card's amount; a non-empty points block also brings its own rule.
        QCOMPARE(all.mid(card + 2, footer - card - 2), expected);
        // Rules: header, info, lines, and one more only with a points block.
        QCOMPARE(tagged(page, QStringLiteral("rule")).size(), expected.isEmpty() ? 3 : 4);
    }

    // Fills every optional header, info and footer field so that their relative order can be fixed
    // in a single list.
    void headerAndFooterTexts()
    {
        Branding b = Branding::defaults();
        b.venueName = QStringLiteral("Bistro");
        b.addressLine1 = QStringLiteral("1 High St");
        // An address line that is only whitespace is left out: the expected list goes from the
        // first address line straight to the city-and-postcode line.
        b.addressLine2 = QStringLiteral("   ");
        b.city = QStringLiteral("Leeds");
        b.postcode = QStringLiteral("LS1 1AA");
        b.phone = QStringLiteral("0113 000");
        b.website = QStringLiteral("bistro.test");
        b.vatNumber = QStringLiteral("GB1");
        b.headerNote = QStringLiteral("Open daily");
        b.footerNote = QStringLiteral("See you soon");
        b.socialLine = QStringLiteral("@bistro");
        b.companyNumber = QStringLiteral("0123");
        b.showServedBy = true;
        ReceiptDetail d = basic();
        // Info rows follow the order table, covers, served by, customer; served by appears only
        // because showServedBy is on.
        d.order.tableNumber = 4;
        d.order.covers = 2;
        d.order.clerkName = QStringLiteral("Ann");
        d.order.customerName = QStringLiteral("Bo");
        d.order.note = QStringLiteral("No onions");
        const DocumentLayout page = receipt(d, b);
        QStringList expected = {QStringLiteral("BISTRO"), QStringLiteral("1 High St"), QStringLiteral("Leeds LS1 1AA"),
                                QStringLiteral("Tel 0113 000"), QStringLiteral("bistro.test"), QStringLiteral("VAT No GB1"),
                                QStringLiteral("Open daily"), QStringLiteral("Date"), QStringLiteral("Mon 3 Feb 2025"),
                                QStringLiteral("Time"), QStringLiteral("09:07"), QStringLiteral("Table"),
                                QStringLiteral("4"), QStringLiteral("Covers"), QStringLiteral("2"),
                                QStringLiteral("Served by"), QStringLiteral("Ann"), QStringLiteral("Customer"),
                                QStringLiteral("Bo"), QStringLiteral("1  Tea")};
        // The opening texts must match exactly, with nothing between them, up to the first sale
        // line.
        QCOMPARE(texts(page).mid(0, expected.size()), expected);
        const QStringList all = texts(page);
        QString missing;
        // The footer texts only need to appear in this order, since other items may sit between
        // them.
        QVERIFY2(inOrder(all,
                         {QStringLiteral("No onions"), QStringLiteral("Thank you for your custom"),
                          QStringLiteral("See you soon"), QStringLiteral("@bistro"), QStringLiteral("Receipt 0F8FAD5B"),
                          QStringLiteral("Co. No 0123"), QStringLiteral("Powered by TILOMA EPOS")},
                         &missing),
                 qPrintable(missing));
        const DrawItem note = *textItem(page, QStringLiteral("No onions"));
        QVERIFY(note.font.italic());
        QCOMPARE(note.font.pointSizeF(), 7.5);
        // The order note sits between its own rule and the heavy rule.
        QVERIFY(note.rect.bottom() < tagged(page, QStringLiteral("heavy rule"))[0].rect.top());
        QVERIFY(note.rect.top() > tagged(page, QStringLiteral("rule")).last().rect.bottom());
    }

    // Rows that hide themselves: covers of 0, the clerk's name when showServedBy is off, an empty
    // customer name, and the table, which basic() never sets.
    void optionalInfoRows()
    {
        Branding b = Branding::defaults();
        b.showServedBy = false;
        ReceiptDetail d = basic();
        d.order.covers = 0;
        d.order.clerkName = QStringLiteral("Ann");
        d.order.customerName = QString();
        const QStringList all = texts(receipt(d, b));
        QVERIFY(!all.contains(QStringLiteral("Covers")));
        QVERIFY(!all.contains(QStringLiteral("Served by")));
        QVERIFY(!all.contains(QStringLiteral("Customer")));
        QVERIFY(!all.contains(QStringLiteral("Table")));
    }

    // On 80 mm the logo box works out as 150 × 48 pt. The image is scaled by the smaller of the
    // two ratios, up or down, keeping its aspect ratio.
    void logoFitsItsBox_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSizeF>("drawn");
        // 300 × 100: min(150 / 300, 48 / 100) = 0.48, giving 144 × 48.
        QTest::newRow("wide, down") << 80 << QSize(300, 100) << QSizeF(144, 48);
        // 10 × 100: 48 / 100 = 0.48 is the smaller ratio, giving 4.8 × 48.
        QTest::newRow("tall, down") << 80 << QSize(10, 100) << QSizeF(4.8, 48);
        // 30 × 6 is scaled up: min(150 / 30 = 5, 48 / 6 = 8) = 5, giving 150 × 30.
        QTest::newRow("small, up") << 80 << QSize(30, 6) << QSizeF(150, 30);
        // On 58 mm, 220 × 38 is halved to 110 × 19, with the width as the limit.
        QTest::newRow("58 mm") << 58 << QSize(220, 38) << QSizeF(110, 19);
    }
    void logoFitsItsBox()
    {
        QFETCH(int, paper);
        QFETCH(QSize, image);
        QFETCH(QSizeF, drawn);
        Branding b = Branding::defaults().withLogoBytes(png(image.width(), image.height()));
        b.paperWidthMm = paper;
        const DocumentLayout page = receipt(basic(), b);
        const QList<DrawItem> logos = tagged(page, QStringLiteral("logo"));
        QCOMPARE(logos.size(), 1);
        QVERIFY(qAbs(logos[0].rect.width() - drawn.width()) < 0.01);
        QVERIFY(qAbs(logos[0].rect.height() - drawn.height()) < 0.01);
        QVERIFY(qAbs(logos[0].rect.center().x() - page.pageSize.width() / 2) < 0.01);
        // The logo is the first item on the page, and the venue name is the second, 5 pt below it.
        QCOMPARE(page.items.first().tag, QStringLiteral("logo"));
        // 5 pt below the logo comes the venue name.
        const DrawItem venue = page.items.at(1);
        QVERIFY(qAbs(venue.rect.top() - (logos[0].rect.bottom() + 5)) < 0.01);
    }

    void logoLeftOut()
    {
        // With showLogo off, the stored logo bytes are ignored.
        Branding hidden = Branding::defaults().withLogoBytes(png(10, 10));
        hidden.showLogo = false;
        QVERIFY(tagged(receipt(basic(), hidden), QStringLiteral("logo")).isEmpty());
        // Bytes that are no image print no logo (and leave no gap) rather than failing.
        const Branding broken = Branding::defaults().withLogoBytes(QByteArray("not an image"));
        const DocumentLayout page = receipt(basic(), broken);
        QVERIFY(tagged(page, QStringLiteral("logo")).isEmpty());
        // Without a logo, the first item starts right at the top margin.
        QVERIFY(qAbs(page.items.first().rect.top() - 5 * 72 / 25.4) < 0.01);
    }

    // A QR code is drawn only when it is enabled, an address is given and the address can be
    // encoded. Five thousand characters exceed any QR capacity, so the code is just left out and
    // the layout does not throw.
    void qrCode_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("on") << true << QStringLiteral("https://venue.test/r") << true;
        QTest::newRow("on, no address") << true << QString() << false;
        QTest::newRow("off") << false << QStringLiteral("https://venue.test/r") << false;
        QTest::newRow("too long for any QR") << true << QString(5000, QLatin1Char('x')) << false;
    }
    void qrCode()
    {
        QFETCH(bool, show);
        QFETCH(QString, url);
        QFETCH(bool, drawn);
        Branding b = Branding::defaults();
        b.showQr = show;
        b.qrUrl = url;
        const DocumentLayout page = receipt(basic(), b);
        const QRectF qr = bounds(tagged(page, QStringLiteral("qr")));
        const DrawItem number = *textItem(page, QStringLiteral("Receipt 0F8FAD5B"));
        const QRectF bars = bounds(tagged(page, QStringLiteral("barcode")));
        // Without a QR code, the receipt number sits 4 pt below the barcode.
        if (!drawn) {
            QVERIFY(qr.isNull());
            QVERIFY(qAbs(number.rect.top() - (bars.bottom() + 4)) < 0.01);
            return;
        }
        QVERIFY(qAbs(qr.width() - 52) < 0.01);
        QVERIFY(qAbs(qr.height() - 52) < 0.01);
        QVERIFY(qAbs(qr.center().x() - page.pageSize.width() / 2) < 0.01);
        // The QR code is 52 pt square, centred on the page and 5 pt below the barcode, and the
        // receipt number follows 4 pt below it.
        QVERIFY(qAbs(qr.top() - (bars.bottom() + 5)) < 0.01);
        QVERIFY(qAbs(number.rect.top() - (qr.bottom() + 4)) < 0.01);
    }

    // When the branding names no venue, the name string passed to layout is printed uppercased as
    // the first text.
    void fallbackVenueName()
    {
        Branding b = Branding::defaults();
        const DocumentLayout page = receipt_document::layout(basic(), QStringLiteral("Tiloma"), b, m_fonts);
        QCOMPARE(texts(page).first(), QStringLiteral("TILOMA"));
    }

    // With the built-in fonts, text is reduced to Latin-1 without the pound and multiplication
    // signs, and amounts carry a GBP prefix instead of £.
    void builtInFontsUseSafeText()
    {
        Branding b = Branding::defaults();
        b.venueName = QStringLiteral("Zoë’s Café ☕");
        ReceiptDetail d = basic();
        d.lines = {line(QStringLiteral("Crème brûlée – 2 × 🍮"), 1, 1250)};
        d.order.totalMinor = 1250;
        const DocumentLayout page = receipt_document::layout(d, QString(), b, m_builtIn);
        const QStringList all = texts(page);
        // Letters such as ë and é survive, the curly apostrophe becomes a straight one, and a
        // character with no substitute becomes ?.
        QCOMPARE(all.first(), QStringLiteral("ZOË'S CAFÉ ?"));
        // The en dash becomes a hyphen and × becomes x.
        QVERIFY2(all.contains(QStringLiteral("1  Crème brûlée - 2 x ?")), qPrintable(all.join(QLatin1Char('|'))));
        QVERIFY(all.contains(QStringLiteral("GBP 12.50")));
        // Every character must be at most 0xFF and must be neither 0xA3 (pound) nor 0xD7
        // (multiplication).
        for (const QString &text : all) {
            for (const QChar ch : text)
                QVERIFY2(ch.unicode() <= 0xFF && ch != QChar(0xA3) && ch != QChar(0xD7), qPrintable(text));
        }
        // The unicode set passes everything through.
        const QStringList unicode = texts(receipt_document::layout(d, QString(), b, m_fonts));
        QCOMPARE(unicode.first(), QStringLiteral("ZOË’S CAFÉ ☕"));
        QVERIFY(unicode.contains(QStringLiteral("1  Crème brûlée – 2 × 🍮")));
    }

    // Every text item takes the loaded theme's base family with hinting turned off.
    void documentFontsComeFromTheSet()
    {
        const DocumentLayout page = receipt(basic());
        for (const DrawItem &item : page.items) {
            if (item.kind == DrawItem::Kind::Text) {
                QCOMPARE(item.font.family(), m_fonts.theme->base.family());
                QCOMPARE(item.font.hintingPreference(), QFont::PreferNoHinting);
            }
        }
    }

    // Kitchen ticket.

    void kitchenSizes_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<qreal>("base");
        QTest::addColumn<qreal>("band");
        QTest::addColumn<qreal>("takeaway");
        QTest::addColumn<qreal>("table");
        QTest::addColumn<qreal>("box");
        // Kitchen ticket sizes for each paper width: base font, band heading, takeaway and table
        // headings, and quantity box width. The margins differ as well, 5 mm on 80 mm paper and
        // 3.5 mm on 58 mm.
        QTest::newRow("80 mm") << 80 << 11.0 << 16.0 << 19.0 << 24.0 << 26.0;
        QTest::newRow("58 mm") << 58 << 9.0 << 13.0 << 15.0 << 18.0 << 22.0;
    }
    void kitchenSizes()
    {
        QFETCH(int, paper);
        QFETCH(qreal, base);
        QFETCH(qreal, band);
        QFETCH(qreal, takeaway);
        QFETCH(qreal, table);
        QFETCH(qreal, box);
        // A default-constructed Branding with only the paper width set.
        Branding b;
        b.paperWidthMm = paper;
        ReceiptDetail d = basic();
        d.order.tableNumber = 12;
        d.order.covers = 3;
        d.order.clerkName = QStringLiteral("Ann");
        d.order.customerName = QStringLiteral("Bo");
        d.lines = {line(QStringLiteral("Flat white"), 3, 300)};
        d.lines[0].note = QStringLiteral("extra hot");
        const DocumentLayout page = kitchen_ticket_document::layout(d, b, m_fonts);
        const qreal margin = (paper == 58 ? 3.5 : 5) * 72 / 25.4;
        const qreal width = paper * 72 / 25.4;
        QVERIFY(qAbs(page.pageSize.width() - width) < 0.01);

        // The whole ticket text in order: band heading, table, time and short date, covers, the
        // clerk, the customer, then quantity, uppercased name and a note prefixed with >>, ending
        // with the ticket number. No prices appear.
        QCOMPARE(texts(page),
                 (QStringList{QStringLiteral("KITCHEN"), QStringLiteral("TABLE 12"), QStringLiteral("09:07"),
                              QStringLiteral("03/02/25"), QStringLiteral("Covers: 3"), QStringLiteral("Ordered by Ann"),
                              QStringLiteral("Bo"), QStringLiteral("3"), QStringLiteral("FLAT WHITE"),
                              QStringLiteral(">> EXTRA HOT"), QStringLiteral("#0F8FAD")}));

        // A black band spans the column, with the heading in white bold with 1.2 pt letter spacing
        // and 4 pt of padding above and below it.
        const DrawItem bandRect = tagged(page, QStringLiteral("band")).first();
        QCOMPARE(bandRect.color, QColor(Qt::black));
        QVERIFY(qAbs(bandRect.rect.width() - (width - 2 * margin)) < 0.01);
        const DrawItem kitchen = *textItem(page, QStringLiteral("KITCHEN"));
        QCOMPARE(kitchen.color, QColor(Qt::white));
        QCOMPARE(kitchen.font.pointSizeF(), band);
        QVERIFY(kitchen.font.bold());
        QVERIFY(qAbs(kitchen.font.letterSpacing() - 1.2) <= 1.0 / 64);
        QVERIFY(qAbs(kitchen.rect.top() - (bandRect.rect.top() + 4)) < 0.01);
        QVERIFY(qAbs(bandRect.rect.bottom() - (kitchen.rect.bottom() + 4)) < 0.01);

        const DrawItem tableText = *textItem(page, QStringLiteral("TABLE 12"));
        QCOMPARE(tableText.font.pointSizeF(), table);
        QVERIFY(tableText.font.bold());
        // The table heading starts 5 pt below the band.
        QVERIFY(qAbs(tableText.rect.top() - (bandRect.rect.bottom() + 5)) < 0.01);
        QVERIFY(textItem(page, QStringLiteral("09:07"))->font.bold());
        QCOMPARE(textItem(page, QStringLiteral("09:07"))->font.pointSizeF(), base);
        QCOMPARE(textItem(page, QStringLiteral("03/02/25"))->font.pointSizeF(), base - 2);
        // The date is right-aligned to the right margin.
        QVERIFY(qAbs(textItem(page, QStringLiteral("03/02/25"))->rect.right() - (width - margin)) < 0.01);
        QCOMPARE(textItem(page, QStringLiteral("Covers: 3"))->font.pointSizeF(), base - 1);
        QCOMPARE(textItem(page, QStringLiteral("Ordered by Ann"))->font.pointSizeF(), base - 2);
        QCOMPARE(textItem(page, QStringLiteral("Bo"))->font.pointSizeF(), base - 1);
        QVERIFY(textItem(page, QStringLiteral("Bo"))->font.bold());

        // The quantity box is four items, merged into one rect whose width is the row's box size;
        // the quantity is centred in it with 2 pt above and below.
        const QRectF boxRect = bounds(tagged(page, QStringLiteral("quantity box")));
        QCOMPARE(tagged(page, QStringLiteral("quantity box")).size(), 4);
        QVERIFY(qAbs(boxRect.width() - box) < 0.01);
        QVERIFY(qAbs(boxRect.left() - margin) < 0.01);
        const DrawItem quantity = *textItem(page, QStringLiteral("3"));
        QCOMPARE(quantity.font.pointSizeF(), base + 2);
        QVERIFY(quantity.font.bold());
        QVERIFY(qAbs(quantity.rect.center().x() - boxRect.center().x()) < 0.01);
        QVERIFY(qAbs(quantity.rect.top() - (boxRect.top() + 2)) < 0.01);
        QVERIFY(qAbs(boxRect.bottom() - (quantity.rect.bottom() + 2)) < 0.01);

        const DrawItem name = *textItem(page, QStringLiteral("FLAT WHITE"));
        QCOMPARE(name.font.pointSizeF(), base + 1);
        QVERIFY(name.font.bold());
        // The item name starts the box width plus 6 pt from the margin, level with the box's top.
        QVERIFY(qAbs(name.rect.left() - (margin + box + 6)) < 0.01);
        QVERIFY(qAbs(name.rect.top() - boxRect.top()) < 0.01);
        const DrawItem noteBox = tagged(page, QStringLiteral("note box")).first();
        QCOMPARE(noteBox.color, QColor(224, 224, 224));
        const DrawItem note = *textItem(page, QStringLiteral(">> EXTRA HOT"));
        QCOMPARE(note.font.pointSizeF(), base - 1);
        QVERIFY(note.font.bold());
        // The light grey note box starts 2 pt under the name, and the note is inset 3 pt from its
        // left edge and 1.5 pt from its top.
        QVERIFY(qAbs(noteBox.rect.top() - (name.rect.bottom() + 2)) < 0.01);
        QVERIFY(qAbs(note.rect.left() - (noteBox.rect.left() + 3)) < 0.01);
        QVERIFY(qAbs(note.rect.top() - (noteBox.rect.top() + 1.5)) < 0.01);

        // There are two rules: the first is 1.2 pt and black, and the second starts 4 + 4 = 8 pt
        // below the note box.
        const QList<DrawItem> rules = tagged(page, QStringLiteral("rule"));
        QCOMPARE(rules.size(), 2);
        QCOMPARE(rules[0].rect.height(), 1.2);
        QCOMPARE(rules[0].color, QColor(Qt::black));
        QVERIFY(qAbs(rules[1].rect.top() - (noteBox.rect.bottom() + 4 + 4)) < 0.01);

        const DrawItem number = *textItem(page, QStringLiteral("#0F8FAD"));
        QCOMPARE(number.font.pointSizeF(), base - 3);
        QCOMPARE(number.color, kDarkGrey);
        QVERIFY(qAbs(number.rect.top() - (rules[1].rect.bottom() + 4)) < 0.01);
        // The ticket number sits 4 pt under the last rule, in grey at base − 3; the page ends 10
        // pt plus the margin below it, as on the receipt.
        QVERIFY(qAbs(page.pageSize.height() - (number.rect.bottom() + 10 + margin)) < 0.01);

        Q_UNUSED(takeaway);
    }

    void kitchenTakeawayAndOptionalLines()
    {
        ReceiptDetail d = basic();
        // Zero covers, an empty clerk name and no customer each drop their row, and a quantity of
        // 0.5 prints as 0.50.
        d.order.covers = 0;
        d.order.clerkName = QString();
        d.lines = {line(QStringLiteral("Soup"), 0.5, 300)};
        const DocumentLayout page = kitchen_ticket_document::layout(d, Branding(), m_fonts);
        QCOMPARE(texts(page), (QStringList{QStringLiteral("KITCHEN"), QStringLiteral("TAKEAWAY"), QStringLiteral("09:07"),
                                           QStringLiteral("03/02/25"), QStringLiteral("0.50"), QStringLiteral("SOUP"),
                                           QStringLiteral("#0F8FAD")}));
        // With no table the heading reads TAKEAWAY, at 19 pt, the same as the 80 mm takeaway size
        // in kitchenSizes_data.
        QCOMPARE(textItem(page, QStringLiteral("TAKEAWAY"))->font.pointSizeF(), 19.0);
        QVERIFY(tagged(page, QStringLiteral("note box")).isEmpty());
        QVERIFY(tagged(page, QStringLiteral("order note box")).isEmpty());
    }

    // The order note comes last before the ticket number, inside a box as wide as the column.
    void kitchenOrderNote()
    {
        ReceiptDetail d = basic();
        d.order.note = QStringLiteral("Birthday – bring candles");
        const DocumentLayout page = kitchen_ticket_document::layout(d, Branding(), m_fonts);
        const QStringList all = texts(page);
        QCOMPARE(all.mid(all.size() - 3),
                 (QStringList{QStringLiteral("ORDER NOTE"), QStringLiteral("Birthday – bring candles"),
                              QStringLiteral("#0F8FAD")}));
        const QRectF box = bounds(tagged(page, QStringLiteral("order note box")));
        const qreal margin = 5 * 72 / 25.4;
        QVERIFY(qAbs(box.width() - (80 * 72 / 25.4 - 2 * margin)) < 0.01);
        const DrawItem heading = *textItem(page, QStringLiteral("ORDER NOTE"));
        QCOMPARE(heading.color, kDarkGrey);
        QCOMPARE(heading.font.pointSizeF(), 8.0);
        // The heading sits 1 + 4 pt below the box's top and the note 1 pt under the heading; the
        // box ends 4 + 1 pt below the note, and the ticket number follows 4 pt below the box.
        QVERIFY(qAbs(heading.rect.top() - (box.top() + 1 + 4)) < 0.01);
        const DrawItem note = *textItem(page, QStringLiteral("Birthday – bring candles"));
        QVERIFY(note.font.bold());
        QCOMPARE(note.font.pointSizeF(), 11.0);
        QVERIFY(qAbs(note.rect.top() - (heading.rect.bottom() + 1)) < 0.01);
        QVERIFY(qAbs(box.bottom() - (note.rect.bottom() + 4 + 1)) < 0.01);
        QVERIFY(qAbs(textItem(page, QStringLiteral("#0F8FAD"))->rect.top() - (box.bottom() + 4)) < 0.01);
    }

    // On the ticket the built-in fonts also replace characters: a symbol with no substitute
    // becomes ?, curly quotes become straight ones, and uppercasing keeps É.
    void kitchenBuiltInFonts()
    {
        ReceiptDetail d = basic();
        d.order.clerkName = QStringLiteral("Zoë ☺");
        d.lines = {line(QStringLiteral("Café “special”"), 1, 300)};
        const QStringList all = texts(kitchen_ticket_document::layout(d, Branding(), m_builtIn));
        QVERIFY2(all.contains(QStringLiteral("Ordered by Zoë ?")), qPrintable(all.join(QLatin1Char('|'))));
        QVERIFY(all.contains(QStringLiteral("CAFÉ \"SPECIAL\"")));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestReceiptLayout)
#include "tst_receipt_layout.moc"
