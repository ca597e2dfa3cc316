#include "ui/theme/pos_colors.h"

#include <QHash>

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
    static const QHash<QString, QRgb> table = {
        {QStringLiteral("tea"), 0xFF1E9184},      {QStringLiteral("wines"), 0xFFA435B0},
        {QStringLiteral("spirits"), 0xFF2E3A8C},  {QStringLiteral("cocktails"), 0xFFF4633A},
        {QStringLiteral("coffee"), 0xFF8D5524},   {QStringLiteral("bottles"), 0xFF2E9E5B},
        {QStringLiteral("food"), 0xFFF4633A},
    };
    return QColor::fromRgba(table.value(name.toLower(), defaultCategory));
}

std::optional<QColor> parseColor(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QString hex = *text;
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        hex.remove(hash, 1);
    hex = hex.trimmed();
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
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(static_cast<QRgb>(value & 0xFFFFFFFFu));
}

} // namespace Pos
