/*
 * Provides the till's own surface colours for each brightness, looks up department colours by
 * name, and does small colour calculations. relativeLuminance feeds contrastRatio, which
 * readableOn uses to choose white or black text. over blends a translucent colour onto an opaque
 * one. parseColor accepts only text made of hex digits and turns it into a colour.
 */
#include "ui/theme/pos_colors.h"

#include <QHash>

#include <algorithm>
#include <cmath>

PosColors PosColors::of(bool dark)
{
    PosColors colors;
    colors.isDark = dark;
    colors.posSurface = QColor::fromRgba(dark ? 0xFF1C1922 : 0xFFFFFFFF);
    colors.posIdle = QColor::fromRgba(dark ? 0xFF2A2633 : 0xFFECEAEE);
    colors.posLine = QColor::fromRgba(dark ? 0xFF332E3C : 0xFFD9D4DA);
    colors.posTotals = QColor::fromRgba(dark ? 0xFF262230 : 0xFFEDEAEE);
    colors.posActionBar = QColor::fromRgba(dark ? 0xFF0F0D14 : 0xFF16110F);
    colors.posRail = QColor::fromRgba(dark ? 0xFF17141D : 0xFFFAF7FA);
    return colors;
}

namespace Pos {

QColor categoryColor(const QString &name)
{
    // The table is built once, on the first call. Names are lower-cased before lookup, so "Tea"
    // matches "tea". Any name not in the table, empty ones included, gets defaultCategory.
    static const QHash<QString, QRgb> table = {
        {QStringLiteral("tea"), 0xFF1E9184},      {QStringLiteral("wines"), 0xFFA435B0},
        {QStringLiteral("spirits"), 0xFF2E3A8C},  {QStringLiteral("cocktails"), 0xFFF4633A},
        {QStringLiteral("coffee"), 0xFF8D5524},   {QStringLiteral("bottles"), 0xFF2E9E5B},
        {QStringLiteral("food"), 0xFFF4633A},
    };
    return QColor::fromRgba(table.value(name.toLower(), defaultCategory));
}

double relativeLuminance(const QColor &color)
{
    const auto linear = [](float channel) {
        const double c = channel;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Converts to RGB first, so colours held as HSV or another spec still give proper red, green
    // and blue components.
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 term keeps the ratio finite for black. White (1) against black (0) gives 1.05 /
    // 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &top, const QColor &bottom)
{
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    // Only the top colour's alpha is used. The bottom is treated as opaque, and fromRgbF returns
    // an opaque colour. Half-transparent red over white gives (1, 0.5, 0.5).
    const float a = t.alphaF();
    return QColor::fromRgbF(t.redF() * a + b.redF() * (1 - a), t.greenF() * a + b.greenF() * (1 - a),
                            t.blueF() * a + b.blueF() * (1 - a));
}

QColor readableOn(const QColor &fill)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // White wins whenever it reaches the threshold, even if black would contrast more. Below the
    // threshold, whichever of the two contrasts more is chosen.
    if (contrastRatio(white, fill) >= readableContrast)
        return white;
    return contrastRatio(black, fill) > contrastRatio(white, fill) ? black : white;
}

std::optional<QColor> parseColor(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QString hex = *text;
    // Only the first '#' is removed. The text is trimmed after that, so " # A4308F " becomes
    // "A4308F".
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        hex.remove(hash, 1);
    hex = hex.trimmed();
    // Six digits get an "FF" alpha prefix and so become opaque.
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    // Only bare hex digits: no sign, no "0x", nothing a number parser would quietly accept.
    if (hex.isEmpty())
        return std::nullopt;
    for (const QChar c : std::as_const(hex)) {
        const char16_t u = c.unicode();
        const bool digit = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')
            || (u >= u'A' && u <= u'F');
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    // More than sixteen hex digits overflow, which sets ok to false and gives nullopt.
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Only the lowest 32 bits are kept, so from ten digits the last eight become the ARGB value.
    return QColor::fromRgba(static_cast<QRgb>(value & 0xFFFFFFFFu));
}

} // namespace Pos
