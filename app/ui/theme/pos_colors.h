#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The till's own surface colours for one theme (the Material palette has no slot for them).
class PosColors
{
    Q_GADGET
    QML_VALUE_TYPE(posColors)
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
    Q_PROPERTY(QColor posSurface MEMBER posSurface CONSTANT)
    Q_PROPERTY(QColor posIdle MEMBER posIdle CONSTANT)
    Q_PROPERTY(QColor posLine MEMBER posLine CONSTANT)
    Q_PROPERTY(QColor posTotals MEMBER posTotals CONSTANT)
    Q_PROPERTY(QColor posActionBar MEMBER posActionBar CONSTANT)
    Q_PROPERTY(QColor posRail MEMBER posRail CONSTANT)

public:
    bool isDark = false;
    QColor posSurface;   // sale screen panels
    QColor posIdle;      // free tables, unselected chips and pills
    QColor posLine;      // thin rules and borders
    QColor posTotals;    // phone basket bar
    QColor posActionBar; // action bar
    QColor posRail;      // navigation rail

    static PosColors of(bool dark);

    bool operator==(const PosColors &other) const = default;
};

// Colours that do not change with the theme, and the readings of colours from text.
namespace Pos {

inline constexpr QRgb seed = 0xFFA4308F;
inline constexpr QRgb brand = 0xFFA4308F;
inline constexpr QRgb brandTint = 0xFFF4E6F2;
inline constexpr QRgb darkBar = 0xFF14121A;
inline constexpr QRgb red = 0xFFE8412C;
inline constexpr QRgb green = 0xFF7CBB3F;
inline constexpr QRgb amber = 0xFFF5B301;
inline constexpr QRgb defaultCategory = 0xFF4BA3F5;

// A department's colour by its name in lower case; unknown names get the default blue.
QColor categoryColor(const QString &name);

// The relative luminance of an sRGB colour (0 black to 1 white), its alpha left aside.
double relativeLuminance(const QColor &color);
// How far apart two opaque colours read, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
// A colour drawn over an opaque one.
QColor over(const QColor &top, const QColor &bottom);
// Text on an opaque fill: white while it stands out enough (4.5 to 1), otherwise black.
QColor readableOn(const QColor &fill);
inline constexpr double readableContrast = 4.5;

// Six hex digits (opaque) or eight (alpha first), with an optional "#"; nullopt otherwise.
// Other lengths are read as a plain number, so "#FFF" is 0x00000FFF (fully transparent).
std::optional<QColor> parseColor(const std::optional<QString> &text);

} // namespace Pos
