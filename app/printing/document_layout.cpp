/*
 * Builds a single-column roll document as a list of draw items in points, and renders it to a
 * one-page PDF. DocumentBuilder keeps a vertical cursor m_y that starts at the top margin. measure
 * wraps text using a QPdfWriter on a throwaway buffer, so its widths match the final writer's.
 * place turns the measured lines into text items, and finish sizes the page to the cursor plus the
 * bottom margin. renderPdf replays the items in order onto a real QPdfWriter, so later items paint
 * over earlier ones.
 */
#include "printing/document_layout.h"

#include "core/errors.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <cmath>

namespace {

// Painter units are points: the writer runs at 72 dots per inch.
constexpr int kResolution = 72;

// Appends one paragraph's lines to block and grows block.height; block.width grows only through
// laid-out lines, so an empty paragraph adds height but no width.
void layoutParagraph(const QString &text, const QFont &font, qreal maxWidth, QPaintDevice *device,
                     TextBlock &block)
{
    // An empty paragraph, such as the blank between two "\n", still takes one line's height but
    // has no text.
    if (text.isEmpty()) {
        const QFontMetricsF metrics(font, device);
        block.lines.append({QString(), 0, metrics.ascent(), metrics.ascent() + metrics.descent()});
        block.height += metrics.ascent() + metrics.descent();
        return;
    }
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Clamped to 1 so that a zero or negative column still gives each line a positive width.
        line.setLineWidth(std::max<qreal>(maxWidth, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        QString lineText = text.mid(line.textStart(), line.textLength());
        // Trailing spaces left at a wrap point are dropped from the stored text, so they are never
        // drawn.
        while (!lineText.isEmpty() && lineText.back().isSpace())
            lineText.chop(1);
        block.lines.append({lineText, line.naturalTextWidth(), line.ascent(), line.height()});
        block.width = std::max(block.width, line.naturalTextWidth());
    }
    layout.endLayout();
    block.height += y;
}

} // namespace

DocumentBuilder::DocumentBuilder(qreal pageWidth, qreal margin)
    : m_pageWidth(pageWidth), m_margin(margin), m_y(margin), m_sink(std::make_unique<QBuffer>())
{
    m_sink->open(QIODevice::WriteOnly);
    m_metrics = std::make_unique<QPdfWriter>(m_sink.get());
    m_metrics->setResolution(kResolution);
}

DocumentBuilder::~DocumentBuilder() = default;

TextBlock DocumentBuilder::measure(const QString &text, const QFont &font, qreal maxWidth) const
{
    TextBlock block;
    block.font = font;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs)
        layoutParagraph(paragraph, font, maxWidth, m_metrics.get(), block);
    return block;
}

void DocumentBuilder::place(const TextBlock &block, qreal x, qreal top, qreal width, TextAlign align,
                            const QColor &color, const QString &tag)
{
    qreal y = top;
    for (const TextBlock::Line &line : block.lines) {
        // An empty line creates no item but still moves y down by its height.
        if (!line.text.isEmpty()) {
            qreal lineX = x;
            // Centre places a 40-point line in a 100-point width at x + 30; Right places it at x +
            // 60.
            if (align == TextAlign::Centre)
                lineX = x + (width - line.width) / 2;
            else if (align == TextAlign::Right)
                lineX = x + width - line.width;
            DrawItem item;
            item.kind = DrawItem::Kind::Text;
            item.rect = QRectF(lineX, y, line.width, line.height);
            item.text = line.text;
            item.font = block.font;
            item.baseline = line.ascent;
            item.color = color;
            item.tag = tag;
            m_items.append(item);
        }
        y += line.height;
    }
}

void DocumentBuilder::paragraph(const QString &text, const QFont &font, const QColor &color,
                                TextAlign align, qreal indent, const QString &tag)
{
    // The indent narrows the wrap width and shifts the left edge, so the paragraph's right edge
    // stays at the column's right.
    const qreal width = contentWidth() - indent;
    const TextBlock block = measure(text, font, width);
    place(block, left() + indent, m_y, width, align, color, tag);
    m_y += block.height;
}

void DocumentBuilder::rect(const QRectF &r, const QColor &color, const QString &tag)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Rect;
    item.rect = r;
    item.color = color;
    item.tag = tag;
    m_items.append(item);
}

void DocumentBuilder::border(const QRectF &r, qreal width, const QColor &color, const QString &tag)
{
    // The top and bottom bars span the full width, and the side bars fill only the height between
    // them, so no corner is painted twice: a 20 x 10 rect with width 1 gives side bars 8 high.
    rect(QRectF(r.left(), r.top(), r.width(), width), color, tag);
    rect(QRectF(r.left(), r.bottom() - width, r.width(), width), color, tag);
    rect(QRectF(r.left(), r.top() + width, width, r.height() - 2 * width), color, tag);
    rect(QRectF(r.right() - width, r.top() + width, width, r.height() - 2 * width), color, tag);
}

void DocumentBuilder::image(const QRectF &r, const QImage &img, const QString &tag)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Image;
    item.rect = r;
    item.image = img;
    item.tag = tag;
    m_items.append(item);
}

DocumentLayout DocumentBuilder::finish()
{
    DocumentLayout layout;
    // The page height is the cursor plus the margin: a cursor at 300 with a 14-point margin gives
    // a 314-point page.
    layout.pageSize = QSizeF(m_pageWidth, m_y + m_margin);
    layout.items = m_items;
    return layout;
}

QByteArray renderPdf(const DocumentLayout &layout, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("TilomaEPOS"));
        // The writer keeps whole points; round the height up so nothing at the foot is cut.
        const QSizeF size(layout.pageSize.width(), std::ceil(layout.pageSize.height()));
        const QPageLayout page(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                               QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                               QMarginsF(0, 0, 0, 0));
        if (!writer.setPageLayout(page))
            throw PlainError(QStringLiteral("The document's page could not be set up."));
        QPainter painter;
        if (!painter.begin(&writer))
            throw PlainError(QStringLiteral("The document could not be written."));
        for (const DrawItem &item : layout.items) {
            switch (item.kind) {
            case DrawItem::Kind::Rect:
                painter.fillRect(item.rect, item.color);
                break;
            case DrawItem::Kind::Image:
                painter.drawImage(item.rect, item.image);
                break;
            case DrawItem::Kind::Text:
                painter.setFont(item.font);
                painter.setPen(item.color);
                painter.drawText(QPointF(item.rect.left(), item.rect.top() + item.baseline), item.text);
                break;
            }
        }
        // end() reports whether the writer finished; the writer's scope closes before the buffer
        // does, so all bytes are in place when they are returned.
        if (!painter.end())
            throw PlainError(QStringLiteral("The document could not be written."));
    }
    buffer.close();
    return bytes;
}
