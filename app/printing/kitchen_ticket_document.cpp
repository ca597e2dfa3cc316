/*
 * Lays out a kitchen ticket for an order and renders it to a PDF. The ticket runs from a black
 * band, the table or takeaway heading, the time and date and the optional covers, clerk and
 * customer, through one row per item with a boxed quantity and an optional shaded note, to an
 * optional boxed order note and a short ticket number. Each section measures its text, places it,
 * and moves the builder's cursor below its tallest part.
 */
#include "printing/kitchen_ticket_document.h"

#include "printing/receipt_document.h"

#include <QLocale>

namespace kitchen_ticket_document {

namespace {

const QColor kDarkGrey(97, 97, 97);
const QColor kNoteGrey(224, 224, 224);

struct Sizes
{
    qreal pageWidth;
    qreal margin;
    qreal base;
    qreal band;
    qreal takeaway;
    qreal table;
    qreal quantityBox;
};

Sizes sizesFor(int paperWidthMm)
{
    // Any paper width other than 58 gets the 80 mm sizes.
    if (paperWidthMm == 58)
        return {58 * kPointsPerMm, 3.5 * kPointsPerMm, 9, 13, 15, 18, 22};
    return {80 * kPointsPerMm, 5 * kPointsPerMm, 11, 16, 19, 24, 26};
}

void rule(DocumentBuilder &doc)
{
    doc.space(4);
    doc.rect(QRectF(doc.left(), doc.y(), doc.contentWidth(), 1.2), Qt::black, QStringLiteral("rule"));
    doc.space(1.2);
    doc.space(4);
}

} // namespace

// Drops hyphens, upper-cases the rest and keeps six characters: "ab12-cd34" becomes "#AB12CD".
QString ticketNumber(const QString &orderId)
{
    QString number = orderId;
    number.remove(QLatin1Char('-'));
    return QLatin1Char('#') + number.toUpper().left(6);
}

QList<ReceiptLine> kitchenLines(const ReceiptDetail &detail)
{
    QList<ReceiptLine> lines;
    for (const ReceiptLine &line : detail.lines) {
        // Lines flagged as a share of the bill are left off the ticket; the remaining lines keep
        // their order.
        if (!line.shareOfBill)
            lines.append(line);
    }
    return lines;
}

DocumentLayout layout(const ReceiptDetail &detail, const Branding &branding, const ReceiptFonts &fonts)
{
    const Sizes s = sizesFor(branding.paperWidthMm);
    const ReceiptSummary &order = detail.order;
    DocumentBuilder doc(s.pageWidth, s.margin);
    auto font = [&](qreal size, bool bold = false) { return fonts.font(size, bold); };
    auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };

    // Band.
    {
        QFont bandFont = font(s.band, true);
        bandFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        // The band is the text height plus 4 points of padding above and below, filled black, with
        // the text in white.
        const TextBlock block = doc.measure(fonts.safeText(QStringLiteral("KITCHEN")), bandFont, doc.contentWidth());
        const qreal top = doc.y();
        doc.rect(QRectF(doc.left(), top, doc.contentWidth(), 4 + block.height + 4), Qt::black, QStringLiteral("band"));
        doc.place(block, doc.left(), top + 4, doc.contentWidth(), TextAlign::Centre, Qt::white);
        doc.advanceTo(top + 4 + block.height + 4);
    }
    doc.space(5);

    // An order with no table number prints as takeaway, in a smaller font than a table heading.
    if (!order.tableNumber)
        doc.paragraph(QStringLiteral("TAKEAWAY"), font(s.takeaway, true), Qt::black, TextAlign::Centre);
    else
        doc.paragraph(QStringLiteral("TABLE ") + QString::number(*order.tableNumber), font(s.table, true), Qt::black,
                      TextAlign::Centre);
    doc.space(3);

    {
        // The C locale keeps the time and date format the same whatever the system locale.
        const QLocale english = QLocale::c();
        const qreal half = doc.contentWidth() / 2;
        const TextBlock time =
            doc.measure(english.toString(order.closedAt, QStringLiteral("HH:mm")), font(s.base, true), half);
        const TextBlock date =
            doc.measure(english.toString(order.closedAt, QStringLiteral("dd/MM/yy")), font(s.base - 2), half);
        const qreal top = doc.y();
        // Time and date sit side by side in equal halves, each centred vertically on the taller of
        // the two.
        const qreal height = std::max(time.height, date.height);
        doc.place(time, doc.left(), top + (height - time.height) / 2, half, TextAlign::Left, Qt::black);
        doc.place(date, doc.right() - half, top + (height - date.height) / 2, half, TextAlign::Right, Qt::black);
        doc.advanceTo(top + height);
    }
    // The covers line is left out when the value is absent, zero or less.
    if (order.covers && *order.covers > 0)
        doc.paragraph(QStringLiteral("Covers: ") + QString::number(*order.covers), font(s.base - 1), Qt::black,
                      TextAlign::Left);
    if (present(order.clerkName))
        doc.paragraph(fonts.safeText(QStringLiteral("Ordered by ") + *order.clerkName), font(s.base - 2), Qt::black,
                      TextAlign::Left);
    if (present(order.customerName))
        doc.paragraph(fonts.safeText(*order.customerName), font(s.base - 1, true), Qt::black, TextAlign::Left);
    rule(doc);

    for (const ReceiptLine &line : kitchenLines(detail)) {
        const qreal top = doc.y();
        // Never wrapped: a quantity wider than its box stays centred on it.
        const TextBlock quantity =
            doc.measure(receipt_document::numberText(line.quantity), font(s.base + 2, true), 1e6);
        // The box is a 1-point border plus 1 point of padding on each side: quantity text 14
        // points high gives a box 18 high.
        const qreal boxHeight = 1 + 1 + quantity.height + 1 + 1;
        const QRectF box(doc.left(), top, s.quantityBox, boxHeight);
        doc.border(box, 1, Qt::black, QStringLiteral("quantity box"));
        doc.place(quantity, box.left() + 1, top + 2, s.quantityBox - 2, TextAlign::Centre, Qt::black);

        // The item text starts 6 points right of the quantity box and wraps in the rest of the
        // column.
        const qreal textLeft = doc.left() + s.quantityBox + 6;
        const qreal textWidth = doc.right() - textLeft;
        const TextBlock name = doc.measure(fonts.safeText(line.name.toUpper()), font(s.base + 1, true), textWidth);
        doc.place(name, textLeft, top, textWidth, TextAlign::Left, Qt::black);
        qreal bottom = top + name.height;
        if (line.note) {
            const qreal noteTop = bottom + 2;
            const TextBlock note = doc.measure(fonts.safeText(QStringLiteral(">> ") + line.note->toUpper()),
                                               font(s.base - 1, true), std::max<qreal>(textWidth - 6, 1));
            // The grey box hugs the widest note line with 3 points at each side and 1.5 above and
            // below; the text was wrapped 6 points narrower so the box stays inside the column.
            const QRectF noteBox(textLeft, noteTop, note.width + 6, 1.5 + note.height + 1.5);
            doc.rect(noteBox, kNoteGrey, QStringLiteral("note box"));
            doc.place(note, textLeft + 3, noteTop + 1.5, note.width, TextAlign::Left, Qt::black);
            bottom = noteBox.bottom();
        }
        // The row ends below whichever is lower, the quantity box or the name and note.
        doc.advanceTo(std::max(box.bottom(), bottom));
        doc.space(4);
    }
    rule(doc);

    if (present(order.note)) {
        const qreal top = doc.y();
        const qreal innerWidth = doc.contentWidth() - 2 - 8;
        const TextBlock heading = doc.measure(QStringLiteral("ORDER NOTE"), font(s.base - 3), innerWidth);
        const TextBlock note = doc.measure(fonts.safeText(*order.note), font(s.base, true), innerWidth);
        // Border 1, padding 4, heading, a 1-point gap, the note, padding 4 and border 1; the text
        // sits 5 points in from the box's left and top.
        const qreal height = 1 + 4 + heading.height + 1 + note.height + 4 + 1;
        doc.border(QRectF(doc.left(), top, doc.contentWidth(), height), 1, Qt::black, QStringLiteral("order note box"));
        doc.place(heading, doc.left() + 5, top + 5, innerWidth, TextAlign::Left, kDarkGrey);
        doc.place(note, doc.left() + 5, top + 5 + heading.height + 1, innerWidth, TextAlign::Left, Qt::black);
        doc.advanceTo(top + height);
        doc.space(4);
    }

    doc.paragraph(ticketNumber(order.id), font(s.base - 3), kDarkGrey, TextAlign::Centre);
    doc.space(10);
    return doc.finish();
}

} // namespace kitchen_ticket_document

QCoro::Task<QByteArray> buildKitchenTicketPdf(ReceiptDetail detail, Branding branding)
{
    const ReceiptFonts fonts = co_await ReceiptFonts::load();
    const DocumentLayout page = kitchen_ticket_document::layout(detail, branding, fonts);
    // The PDF title repeats the ticket number, as in "Kitchen #AB12CD".
    co_return renderPdf(page, QStringLiteral("Kitchen ") + kitchen_ticket_document::ticketNumber(detail.order.id));
}
