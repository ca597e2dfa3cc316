#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QBuffer;
class QPdfWriter;

// One thing to paint on a document page, in points from the page's top-left corner.
struct DrawItem
{
    enum class Kind { Text, Rect, Image };
    Kind kind = Kind::Text;
    QRectF rect;
    QString text;          // Text: one line, already wrapped
    QFont font;            // Text
    qreal baseline = 0;    // Text: from the rect's top to the baseline
    QColor color = Qt::black; // Text colour or Rect fill
    QImage image;          // Image
    QString tag;           // what the item belongs to ("rule", "band", "barcode", "qr", "logo", ...)
};

// A laid-out single-page roll document.
struct DocumentLayout
{
    QSizeF pageSize; // points
    QList<DrawItem> items;
};

enum class TextAlign { Left, Centre, Right };

// A text wrapped to a width, measured with the PDF writer's own font metrics.
struct TextBlock
{
    struct Line
    {
        QString text;
        qreal width = 0;
        qreal ascent = 0;
        qreal height = 0;
    };
    QList<Line> lines;
    QFont font;
    qreal width = 0;  // widest line
    qreal height = 0; // all lines
};

// Lays a roll document out top to bottom in one column between the margins.
class DocumentBuilder
{
public:
    DocumentBuilder(qreal pageWidth, qreal margin);
    ~DocumentBuilder();
    DocumentBuilder(const DocumentBuilder &) = delete;
    DocumentBuilder &operator=(const DocumentBuilder &) = delete;

    qreal left() const { return m_margin; }
    qreal right() const { return m_pageWidth - m_margin; }
    qreal contentWidth() const { return m_pageWidth - 2 * m_margin; }
    qreal y() const { return m_y; }
    void space(qreal points) { m_y += points; }
    void advanceTo(qreal y) { m_y = y; }

    // Wraps at word boundaries (anywhere when a word is too long); "\n" starts a new line.
    TextBlock measure(const QString &text, const QFont &font, qreal maxWidth) const;
    // Each line aligned within [x, x + width], from top.
    void place(const TextBlock &block, qreal x, qreal top, qreal width, TextAlign align,
               const QColor &color, const QString &tag = QString());
    // A paragraph across the column (less indent) at the cursor; the cursor moves below it.
    void paragraph(const QString &text, const QFont &font, const QColor &color, TextAlign align,
                   qreal indent = 0, const QString &tag = QString());
    void rect(const QRectF &rect, const QColor &color, const QString &tag);
    // A 'width'-wide border drawn inside rect as four bars.
    void border(const QRectF &rect, qreal width, const QColor &color, const QString &tag);
    void image(const QRectF &rect, const QImage &image, const QString &tag);

    // The page as tall as the content plus the bottom margin.
    DocumentLayout finish();

private:
    qreal m_pageWidth;
    qreal m_margin;
    qreal m_y;
    QList<DrawItem> m_items;
    std::unique_ptr<QBuffer> m_sink;
    std::unique_ptr<QPdfWriter> m_metrics;
};

// Points per millimetre.
inline constexpr qreal kPointsPerMm = 72.0 / 25.4;

// Paints the layout as a one-page PDF at its own page size, margins zero, fonts embedded.
// Throws PlainError when the writer cannot paint.
QByteArray renderPdf(const DocumentLayout &layout, const QString &title);
