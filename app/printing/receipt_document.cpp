/*
 * Lays out a customer receipt for 58 or 80 mm roll paper and renders it to PDF. layout works down
 * the page: logo, venue block, date rows, items, adjustments, total band, tenders, VAT, points,
 * note, footer and codes. It drives a DocumentBuilder through the private ReceiptLayout helper,
 * which holds the sizes for the paper width and formats rows, rules and symbols. Amounts are the
 * server's figures in minor units; their sums use checked arithmetic, and an overflow throws
 * PlainError. VAT is split by rate through VatSpread.
 */
#include "printing/receipt_document.h"

#include "core/checked_arithmetic.h"
#include "core/english_date.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/rounding.h"
#include "data/pricing/vat_spread.h"
#include "printing/barcode_matrix.h"

#include <QLocale>
#include <cmath>

namespace receipt_document {

namespace {

const QColor kDarkGrey(97, 97, 97);
const QColor kRuleGrey(158, 158, 158);
const QColor kBandGrey(238, 238, 238);
const QColor kPoweredGrey(117, 117, 117);

// Page width and margin in points and the font sizes for one paper width; logoBox is the box a
// logo is fitted into, and code128 is the barcode's drawn size.
struct Sizes
{
    qreal pageWidth;
    qreal margin;
    qreal base;
    qreal venue;
    qreal total;
    qreal footer;
    QSizeF logoBox;
    QSizeF code128;
};

Sizes sizesFor(int paperWidthMm)
{
    // Any width other than 58 gets the 80 mm sizes, matching the printer config's own fallback.
    if (paperWidthMm == 58)
        return {58 * kPointsPerMm, 3.5 * kPointsPerMm, 7.5, 11, 11, 9, {110, 38}, {120, 30}};
    return {80 * kPointsPerMm, 5 * kPointsPerMm, 8.5, 13, 12.5, 10, {150, 48}, {160, 30}};
}

// Sums of the server's figures: one that pence cannot hold refuses the receipt rather than
// printing a wrapped amount.
[[noreturn]] void amountsOutOfRange()
{
    throw PlainError(QStringLiteral("A receipt's amounts are out of range."));
}

// checked::add and checked::subtract call amountsOutOfRange instead of wrapping, so an overflowing
// sum refuses the whole receipt.
qint64 plus(qint64 a, qint64 b)
{
    return checked::add(a, b, amountsOutOfRange);
}

qint64 minus(qint64 a, qint64 b)
{
    return checked::subtract(a, b, amountsOutOfRange);
}

qint64 lineAmount(const ReceiptLine &line)
{
    // Price times quantity, rounded half away from zero: 250 × 1.5 gives 375, and 333 × 0.5 gives
    // 166.5, which prints as 167.
    const std::optional<qint64> amount =
        rounding::roundHalfAway(static_cast<double>(line.unitPriceMinor) * line.quantity);
    // An empty rounding result refuses the receipt rather than printing a guessed amount.
    if (!amount)
        throw PlainError(QStringLiteral("A receipt line's amount is out of range."));
    return *amount;
}

class ReceiptLayout
{
public:
    // Wraps one DocumentBuilder; the fonts are held by reference, so they must outlive the layout.
    ReceiptLayout(const Sizes &sizes, const ReceiptFonts &fonts)
        : m_sizes(sizes), m_fonts(fonts), m_doc(sizes.pageWidth, sizes.margin)
    {
    }

    QFont font(qreal size, bool bold = false, bool italic = false) const
    {
        return m_fonts.font(size, bold, italic);
    }
    QFont small() const { return font(m_sizes.base - 1); }
    // Passes text through the fonts' safeText before it is measured or drawn; names, notes and
    // branding text from outside go through here.
    QString safe(const QString &text) const { return m_fonts.safeText(text); }

    void centred(const QString &text, const QFont &f, const QColor &color = Qt::black,
                 const QString &tag = QString())
    {
        m_doc.paragraph(text, f, color, TextAlign::Centre, 0, tag);
    }
    void centredSmall(const QString &text) { centred(text, small(), kDarkGrey); }

    // Label on the left and value on the right of one line; a size of 0 means the base size for
    // the paper.
    void row(const QString &label, const QString &value, bool bold = false, qreal size = 0)
    {
        const QFont f = font(size > 0 ? size : m_sizes.base, bold);
        constexpr qreal gap = 6;
        const qreal width = m_doc.contentWidth();
        TextBlock valueBlock = m_doc.measure(value, f, width);
        // A value too wide for the line leaves the label a third of it and wraps.
        qreal valueWidth = valueBlock.width;
        // With a 200-point line and a 180-point value, only 14 points would remain for the label,
        // under a third (66.7). So the value is rewrapped into 127.3 points and the label gets
        // 66.7.
        if (width - valueWidth - gap < width / 3) {
            valueWidth = width - gap - width / 3;
            valueBlock = m_doc.measure(value, f, valueWidth);
        }
        const qreal labelWidth = width - valueWidth - gap;
        const TextBlock labelBlock = m_doc.measure(label, f, labelWidth);
        m_doc.space(0.8);
        const qreal top = m_doc.y();
        m_doc.place(labelBlock, m_doc.left(), top, labelWidth, TextAlign::Left, Qt::black);
        m_doc.place(valueBlock, m_doc.right() - valueWidth, top, valueWidth, TextAlign::Right, Qt::black);
        // The row advances by the taller of its two blocks, so a wrapped label or value never
        // overlaps the next row.
        m_doc.advanceTo(top + std::max(labelBlock.height, valueBlock.height));
        m_doc.space(0.8);
    }

    void rule(bool heavy = false)
    {
        // Three points above and below, plus the rule's own height, keep rules evenly spaced
        // whether heavy or light.
        m_doc.space(3);
        const qreal height = heavy ? 1.1 : 0.5;
        m_doc.rect(QRectF(m_doc.left(), m_doc.y(), m_doc.contentWidth(), height),
                   heavy ? QColor(Qt::black) : kRuleGrey, heavy ? QStringLiteral("heavy rule") : QStringLiteral("rule"));
        m_doc.space(height);
        m_doc.space(3);
    }

    void logo(const QByteArray &bytes)
    {
        // A logo that does not decode is left out rather than failing every receipt.
        const QImage image = QImage::fromData(bytes);
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return;
        // The image is fitted inside the logo box, keeping its proportions. A 300 × 60 image in a
        // 150 × 48 box takes min(0.5, 0.8) = 0.5, giving 150 × 30, centred on the line.
        const qreal scale = std::min(m_sizes.logoBox.width() / image.width(),
                                     m_sizes.logoBox.height() / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        m_doc.image(QRectF(m_doc.left() + (m_doc.contentWidth() - size.width()) / 2, m_doc.y(),
                           size.width(), size.height()),
                    image, QStringLiteral("logo"));
        m_doc.space(size.height());
        m_doc.space(5);
    }

    void totalBand(const QString &amount)
    {
        const QFont f = font(m_sizes.total, true);
        // Four points of padding on each side and three above and below the text; the label gets
        // whatever width the amount leaves, but at least one point.
        const qreal inner = m_doc.contentWidth() - 8;
        const TextBlock valueBlock = m_doc.measure(amount, f, inner);
        const TextBlock labelBlock =
            m_doc.measure(QStringLiteral("TOTAL"), f, std::max<qreal>(inner - valueBlock.width - 6, 1));
        const qreal top = m_doc.y();
        const qreal height = 3 + std::max(labelBlock.height, valueBlock.height) + 3;
        m_doc.rect(QRectF(m_doc.left(), top, m_doc.contentWidth(), height), kBandGrey, QStringLiteral("band"));
        m_doc.place(labelBlock, m_doc.left() + 4, top + 3, inner, TextAlign::Left, Qt::black);
        m_doc.place(valueBlock, m_doc.left() + 4, top + 3, inner, TextAlign::Right, Qt::black);
        m_doc.advanceTo(top + height);
    }

    void vatTable(const QMap<double, QPair<qint64, qint64>> &analysis)
    {
        const QFont f = small();
        // The line is split 3:4:4 into rate, net and VAT columns; only the rate column is
        // left-aligned.
        const qreal unit = m_doc.contentWidth() / 11;
        const qreal widths[3] = {3 * unit, 4 * unit, 4 * unit};
        auto line = [&](const QString &rate, const QString &net, const QString &vat) {
            const QString texts[3] = {rate, net, vat};
            const qreal top = m_doc.y();
            qreal x = m_doc.left();
            qreal height = 0;
            for (int i = 0; i < 3; ++i) {
                const TextBlock block = m_doc.measure(texts[i], f, widths[i]);
                m_doc.place(block, x, top, widths[i], i == 0 ? TextAlign::Left : TextAlign::Right, kDarkGrey);
                height = std::max(height, block.height);
                x += widths[i];
            }
            m_doc.advanceTo(top + height);
        };
        line(QStringLiteral("Rate"), QStringLiteral("Net"), QStringLiteral("VAT"));
        // QMap keeps the rates in ascending order, so 5% prints before 20%.
        for (auto it = analysis.constBegin(); it != analysis.constEnd(); ++it)
            line(numberText(it.key()) + QLatin1Char('%'), safe(money(it.value().first)),
                 safe(money(it.value().second)));
    }

    void symbol(const std::optional<BarcodeMatrix> &matrix, const QSizeF &size, const QString &tag)
    {
        // Symbols are centred on the line and drawn as dark rectangles, each carrying the tag.
        const QRectF target(m_doc.left() + (m_doc.contentWidth() - size.width()) / 2, m_doc.y(),
                            size.width(), size.height());
        // Without a matrix the space is still reserved, so the text below it lands in the same
        // place.
        if (matrix) {
            for (const QRectF &bar : matrix->darkRects(target))
                m_doc.rect(bar, Qt::black, tag);
        }
        m_doc.space(size.height());
    }

    DocumentBuilder &doc() { return m_doc; }
    const Sizes &sizes() const { return m_sizes; }

private:
    Sizes m_sizes;
    const ReceiptFonts &m_fonts;
    DocumentBuilder m_doc;
};

} // namespace

QString receiptNumber(const QString &orderId)
{
    // "ab12-cd34-ef" gives "AB12CD34": dashes are removed first, then the first eight characters
    // are kept.
    QString number = orderId;
    number.remove(QLatin1Char('-'));
    return number.toUpper().left(8);
}

QString tenderLabel(const QString &method)
{
    // Matching ignores case; an unknown method is capitalised, so "bank transfer" prints as "Bank
    // transfer".
    const QString lower = method.toLower();
    if (lower == QLatin1String("cash"))
        return QStringLiteral("Cash");
    if (lower == QLatin1String("card"))
        return QStringLiteral("Card");
    if (lower == QLatin1String("voucher"))
        return QStringLiteral("Voucher");
    if (lower == QLatin1String("account"))
        return QStringLiteral("On account");
    // The screen's words for the tenders the till takes.
    if (lower == QLatin1String("giftcard"))
        return QStringLiteral("Gift card");
    if (lower.isEmpty())
        return QStringLiteral("Payment");
    return lower.left(1).toUpper() + lower.mid(1);
}

QString numberText(double value)
{
    // Whole finite values print without decimals, so 3.0 prints as "3"; anything else gets two, so
    // 2.5 prints as "2.50".
    if (std::isfinite(value) && std::floor(value) == value)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 2);
}

namespace {

VatSpread spreadOf(const ReceiptDetail &detail)
{
    // One entry per receipt line: its rounded amount, its tax rate and its reduction.
    std::vector<VatSpread::Line> lines;
    lines.reserve(size_t(detail.lines.size()));
    for (const ReceiptLine &line : detail.lines)
        lines.push_back({lineAmount(line), line.taxPercentage, line.reductionMinor});
    // The goods were charged TOTAL less the service on top of them.
    const qint64 charged = minus(detail.order.totalMinor, detail.order.serviceMinor);
    // VatSpread reports bad figures with TillError, which is turned into the same out-of-range
    // refusal as the sums.
    try {
        const VatSpread spread = VatSpread::of(lines, charged);
        // A receipt that says what VAT it holds keeps that figure; one that does not gets its lines'.
        return detail.order.taxMinor ? spread.fittedTo(*detail.order.taxMinor) : spread;
    } catch (const TillError &) {
        amountsOutOfRange();
    }
}

qint64 vatOf(const VatSpread &spread)
{
    // Reading the VAT total can also raise TillError, which gets the same refusal.
    try {
        return spread.vatMinor();
    } catch (const TillError &) {
        amountsOutOfRange();
    }
}

// Each taxable rate maps to its net and VAT amounts in minor units.
QMap<double, QPair<qint64, qint64>> analysisOf(const VatSpread &spread)
{
    QMap<double, QPair<qint64, qint64>> analysis;
    for (const VatSpread::Rate &rate : spread.rates()) {
        // Zero-rated goods are left out of the analysis table.
        if (rate.taxPercentage > 0)
            analysis.insert(rate.taxPercentage, qMakePair(rate.netMinor(), rate.vatMinor));
    }
    return analysis;
}

} // namespace

QMap<double, QPair<qint64, qint64>> vatAnalysis(const ReceiptDetail &detail)
{
    return analysisOf(spreadOf(detail));
}

DocumentLayout layout(const ReceiptDetail &detail, const QString &fallbackVenueName,
                      const Branding &branding, const ReceiptFonts &fonts)
{
    const ReceiptSummary &order = detail.order;
    ReceiptLayout r(sizesFor(branding.paperWidthMm), fonts);
    DocumentBuilder &doc = r.doc();
    const Sizes &s = r.sizes();
    const QString number = receiptNumber(order.id);
    // Worked out only where it is printed or the receipt gives no VAT of its own.
    const std::optional<VatSpread> spread =
        branding.showVatBreakdown || !order.taxMinor ? std::optional<VatSpread>(spreadOf(detail)) : std::nullopt;
    // spread is read here only when the breakdown is shown, and below only when the receipt has no
    // taxMinor of its own; in both cases the condition above has computed it.
    const QMap<double, QPair<qint64, qint64>> analysis =
        branding.showVatBreakdown ? analysisOf(*spread) : QMap<double, QPair<qint64, qint64>>();
    const qint64 vat = order.taxMinor ? *order.taxMinor : vatOf(*spread);
    auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    auto amount = [&](qint64 minor) { return r.safe(money(minor)); };

    if (branding.showLogo && branding.logoBytes)
        r.logo(*branding.logoBytes);

    QFont venueFont = r.font(s.venue, true);
    venueFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    // An empty branded name falls back to the venue name the caller passed in.
    const QString venue = branding.venueName.isEmpty() ? fallbackVenueName : branding.venueName;
    r.centred(r.safe(venue.toUpper()), venueFont, Qt::black, QStringLiteral("venue"));

    for (const QString &entry : branding.addressLines()) {
        doc.space(1);
        r.centredSmall(r.safe(entry));
    }
    if (!branding.phone.isEmpty())
        r.centredSmall(QStringLiteral("Tel ") + r.safe(branding.phone));
    if (!branding.website.isEmpty())
        r.centredSmall(r.safe(branding.website));
    if (!branding.vatNumber.isEmpty()) {
        doc.space(1);
        r.centredSmall(QStringLiteral("VAT No ") + r.safe(branding.vatNumber));
    }
    if (!branding.headerNote.isEmpty()) {
        doc.space(3);
        r.centredSmall(r.safe(branding.headerNote));
    }
    r.rule();

    const qreal infoSize = s.base - 0.5;
    // QLocale::c() keeps the time format independent of the system locale.
    const QLocale english = QLocale::c();
    r.row(QStringLiteral("Date"), english_date::weekdayDayMonthYear(order.closedAt.date()), false, infoSize);
    r.row(QStringLiteral("Time"), english.toString(order.closedAt, QStringLiteral("HH:mm")), false, infoSize);
    if (order.tableNumber)
        r.row(QStringLiteral("Table"), QString::number(*order.tableNumber), false, infoSize);
    // Covers of zero or fewer are not printed.
    if (order.covers && *order.covers > 0)
        r.row(QStringLiteral("Covers"), QString::number(*order.covers), false, infoSize);
    if (branding.showServedBy && present(order.clerkName))
        r.row(QStringLiteral("Served by"), r.safe(*order.clerkName), false, infoSize);
    if (present(order.customerName))
        r.row(QStringLiteral("Customer"), r.safe(*order.customerName), false, infoSize);
    r.rule();

    for (const ReceiptLine &line : detail.lines) {
        // Quantity, two spaces and the name go on the left, with the rounded line amount on the
        // right; for example "2  Soup" against 900 when each costs 450.
        r.row(r.safe(numberText(line.quantity) + QStringLiteral("  ") + line.name), amount(lineAmount(line)));
        // Any quantity other than one, such as 2 or 0.5, adds the unit price beneath the line,
        // indented 10 points.
        if (line.quantity != 1.0) {
            doc.paragraph(QStringLiteral("@ ") + amount(line.unitPriceMinor) + QStringLiteral(" each"), r.small(),
                          kDarkGrey, TextAlign::Left, 10);
            doc.space(1);
        }
        if (line.note) {
            doc.paragraph(r.safe(QStringLiteral("* ") + *line.note), r.font(s.base - 1, false, true), Qt::black,
                          TextAlign::Left, 10);
            doc.space(1);
        }
    }
    r.rule();

    // The subtotal is total plus discount and voucher, less service: a total of 1100 with a
    // discount of 200, no voucher and service of 100 gives 1200. It appears only when at least one
    // of those adjustments is present.
    if (order.discountMinor > 0 || order.hasVoucher() || order.serviceMinor > 0)
        r.row(QStringLiteral("Subtotal"),
              amount(minus(plus(plus(order.totalMinor, order.discountMinor), order.voucherMinor),
                           order.serviceMinor)));
    if (order.discountMinor > 0) {
        // Each saving under the name the screen gave it, when they make up the discount.
        qint64 named = 0;
        for (const NamedSaving &saving : order.savings)
            named = plus(named, saving.amountMinor);
        // Savings of 150 and 50 against a discount of 200 print as two named rows. Against a
        // discount of 250 they do not add up, so a single Discount row is printed instead.
        if (!order.savings.isEmpty() && named == order.discountMinor) {
            for (const NamedSaving &saving : order.savings)
                r.row(r.safe(saving.label), QStringLiteral("-") + amount(saving.amountMinor));
        } else {
            r.row(QStringLiteral("Discount"), QStringLiteral("-") + amount(order.discountMinor));
        }
    }
    if (order.hasVoucher())
        r.row(present(order.voucherCode) ? QStringLiteral("Voucher ") + r.safe(*order.voucherCode)
                                         : QStringLiteral("Voucher"),
              QStringLiteral("-") + amount(order.voucherMinor));
    if (order.serviceMinor > 0)
        r.row(QStringLiteral("Service"), amount(order.serviceMinor));

    doc.space(2);
    r.totalBand(amount(order.totalMinor));
    doc.space(3);

    // Each tender is a row under its screen label.
    for (const ReceiptTender &payment : detail.payments)
        r.row(tenderLabel(payment.method), amount(payment.amountMinor));
    const std::optional<qint64> change = detail.changeMinor();
    // An empty change amount refuses the receipt like any other out-of-range sum; change is
    // printed in bold, and only when positive.
    if (!change)
        amountsOutOfRange();
    if (*change > 0)
        r.row(QStringLiteral("Change"), amount(*change), true);

    // Without the table, a single VAT-included row appears only when there is VAT to show.
    if (analysis.isEmpty()) {
        if (vat > 0)
            r.row(QStringLiteral("VAT included"), amount(vat), false, s.base - 1);
    } else {
        r.rule();
        doc.paragraph(QStringLiteral("VAT ANALYSIS"), r.small(), kDarkGrey, TextAlign::Left);
        doc.space(1);
        r.vatTable(analysis);
    }

    // The points block appears when anything was earned or redeemed, or when the order carries a
    // balance, even a balance of zero.
    if (order.pointsEarned > 0 || order.pointsRedeemed > 0 || order.pointsBalance) {
        r.rule();
        if (order.pointsRedeemed > 0)
            r.row(QStringLiteral("Points redeemed"), QStringLiteral("-") + QString::number(order.pointsRedeemed),
                  false, infoSize);
        if (order.pointsEarned > 0)
            r.row(QStringLiteral("Points earned"), QString::number(order.pointsEarned), false, infoSize);
        if (order.pointsBalance)
            r.row(QStringLiteral("Points balance"), QString::number(*order.pointsBalance), true, infoSize);
    }

    if (present(order.note)) {
        r.rule();
        doc.paragraph(r.safe(*order.note), r.font(s.base - 1, false, true), Qt::black, TextAlign::Left);
    }

    r.rule(true);
    doc.space(2);
    if (!branding.footerMessage.isEmpty())
        r.centred(r.safe(branding.footerMessage), r.font(s.footer, true));
    if (!branding.footerNote.isEmpty()) {
        doc.space(2);
        r.centredSmall(r.safe(branding.footerNote));
    }
    if (!branding.socialLine.isEmpty()) {
        doc.space(2);
        r.centredSmall(r.safe(branding.socialLine));
    }
    if (branding.showBarcode) {
        doc.space(6);
        // The barcode encodes the same receipt number that is printed below it.
        r.symbol(BarcodeMatrix::code128(number.toUtf8()), s.code128, QStringLiteral("barcode"));
    }
    if (branding.showQr && !branding.qrUrl.isEmpty()) {
        // A link too long for any QR version is left out rather than failing the receipt.
        const std::optional<BarcodeMatrix> qr = BarcodeMatrix::qrCode(branding.qrUrl.toUtf8());
        if (qr) {
            doc.space(5);
            r.symbol(qr, QSizeF(52, 52), QStringLiteral("qr"));
        }
    }
    doc.space(4);
    r.centredSmall(QStringLiteral("Receipt ") + number);
    if (!branding.companyNumber.isEmpty())
        r.centredSmall(QStringLiteral("Co. No ") + r.safe(branding.companyNumber));
    if (branding.showPoweredBy) {
        doc.space(4);
        r.centred(QStringLiteral("Powered by TILOMA EPOS"), r.font(s.base - 1.5), kPoweredGrey);
    }
    // Ten points of blank paper follow the last line.
    doc.space(10);
    return doc.finish();
}

} // namespace receipt_document

QCoro::Task<QByteArray> buildReceiptPdf(ReceiptDetail detail, QString fallbackVenueName, Branding branding)
{
    // The fonts are loaded before layout because every measurement depends on them; the PDF's
    // title carries the receipt number.
    const ReceiptFonts fonts = co_await ReceiptFonts::load();
    const DocumentLayout page = receipt_document::layout(detail, fallbackVenueName, branding, fonts);
    co_return renderPdf(page, QStringLiteral("Receipt ") + receipt_document::receiptNumber(detail.order.id));
}
