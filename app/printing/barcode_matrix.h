#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <optional>
#include <vector>

// The modules of an encoded symbol: rows of dark and light cells, no quiet zone.
class BarcodeMatrix
{
public:
    int rows = 0;
    int width = 0;

    bool isDark(int row, int column) const;

    // Row-major cells; a size that does not match rows x width gives an empty matrix.
    static BarcodeMatrix fromCells(int rows, int width, std::vector<bool> cells);

    // Code 128 of the data (the encoder picks code sets A, B and C); nullopt when it cannot.
    static std::optional<BarcodeMatrix> code128(const QByteArray &data);
    // QR code of the bytes exactly, error correction L; nullopt when the data does not fit.
    static std::optional<BarcodeMatrix> qrCode(const QByteArray &data);

    // Dark runs of each row as rectangles filling target (one row spans target's full height
    // for a one-row symbol).
    QList<QRectF> darkRects(const QRectF &target) const;

private:
    std::vector<bool> m_cells;
};
