/*
 * Encodes bytes as Code 128 or QR with zint and turns the result into a BarcodeMatrix of dark and
 * light cells; darkRects then converts the matrix into rectangles for drawing. encode owns the
 * zint symbol through a unique_ptr with a deleter that frees it. It unpacks zint's bit rows into a
 * row-major vector and hands that to fromCells, which yields an empty matrix when the sizes
 * disagree.
 */
#include "printing/barcode_matrix.h"

#include <memory>
#include <zint.h>

namespace {

struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

std::optional<BarcodeMatrix> encode(int symbology, const QByteArray &data, int option1)
{
    if (data.isEmpty())
        return std::nullopt;
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return std::nullopt;
    symbol->symbology = symbology;
    // DATA_MODE encodes the bytes as given, with no character-set conversion; show_hrt 0 leaves
    // out the human-readable text.
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    if (option1 >= 0)
        symbol->option_1 = option1;
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                   static_cast<int>(data.size()));
    // Codes at or above ZINT_ERROR are failures; lower codes are warnings, and the symbol is still
    // used.
    if (rc >= ZINT_ERROR || symbol->rows <= 0 || symbol->width <= 0)
        return std::nullopt;
    // zint keeps the modules as packed bits: at most 200 rows of 1152 columns.
    if (symbol->rows > 200 || symbol->width > 144 * 8)
        return std::nullopt;
    std::vector<bool> cells(static_cast<size_t>(symbol->rows) * static_cast<size_t>(symbol->width));
    for (int r = 0; r < symbol->rows; ++r) {
        for (int c = 0; c < symbol->width; ++c)
            cells[static_cast<size_t>(r) * static_cast<size_t>(symbol->width) + static_cast<size_t>(c)] =
                ((symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1) != 0;
    }
    return BarcodeMatrix::fromCells(symbol->rows, symbol->width, std::move(cells));
}

} // namespace

BarcodeMatrix BarcodeMatrix::fromCells(int rows, int width, std::vector<bool> cells)
{
    BarcodeMatrix matrix;
    // A mismatched size or a non-positive dimension leaves the default 0 x 0 matrix with no cells.
    if (rows > 0 && width > 0 && cells.size() == static_cast<size_t>(rows) * static_cast<size_t>(width)) {
        matrix.rows = rows;
        matrix.width = width;
        matrix.m_cells = std::move(cells);
    }
    return matrix;
}

bool BarcodeMatrix::isDark(int row, int column) const
{
    if (row < 0 || row >= rows || column < 0 || column >= width)
        return false;
    return m_cells[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
}

std::optional<BarcodeMatrix> BarcodeMatrix::code128(const QByteArray &data)
{
    return encode(BARCODE_CODE128, data, -1);
}

std::optional<BarcodeMatrix> BarcodeMatrix::qrCode(const QByteArray &data)
{
    return encode(BARCODE_QRCODE, data, 1); // option_1 1 is error correction level L
}

QList<QRectF> BarcodeMatrix::darkRects(const QRectF &target) const
{
    QList<QRectF> rects;
    if (rows <= 0 || width <= 0)
        return rects;
    const qreal moduleWidth = target.width() / width;
    const qreal moduleHeight = target.height() / rows;
    for (int r = 0; r < rows; ++r) {
        int c = 0;
        // Adjacent dark cells in a row merge into one rectangle: a row dark at columns 2, 3 and 4
        // gives one rectangle three modules wide, starting at column 2.
        while (c < width) {
            if (!isDark(r, c)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < width && isDark(r, c))
                ++c;
            rects.append(QRectF(target.left() + start * moduleWidth, target.top() + r * moduleHeight,
                                (c - start) * moduleWidth, moduleHeight));
        }
    }
    return rects;
}
