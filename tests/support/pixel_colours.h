#pragma once

// Readings of drawn pixels: the fill of an area and how far its text stands out from it.

#include "ui/theme/pos_colors.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <algorithm>

namespace pixels {

// The colour most pixels of the picture have: a button's fill, a screen's ground.
inline QColor commonest(const QImage &picture)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y) | 0xFF000000;
            const int count = ++counts[pixel];
            if (count > bestCount) {
                best = pixel;
                bestCount = count;
            }
        }
    }
    return QColor::fromRgb(best);
}

// The contrast with the commonest colour of the pixel that stands out most from it: how well a
// label reads on its fill.
inline double inkContrast(const QImage &picture)
{
    const QColor fill = commonest(picture);
    double most = 1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            most = std::max(most, Pos::contrastRatio(QColor::fromRgb(picture.pixel(x, y) | 0xFF000000), fill));
    }
    return most;
}

} // namespace pixels
