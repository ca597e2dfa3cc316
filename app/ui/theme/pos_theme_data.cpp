#include "ui/theme/pos_theme_data.h"

PosThemeData buildPosTheme(bool dark)
{
    PosThemeData theme;
    theme.isDark = dark;
    theme.scheme = ColorScheme::fromSeed(QColor::fromRgba(Pos::seed), dark);
    theme.colors = PosColors::of(dark);
    theme.background = QColor::fromRgba(dark ? 0xFF121017 : 0xFFFFFFFF);
    theme.dialogBackground = QColor::fromRgba(dark ? 0xFF1C1922 : 0xFFFFFFFF);
    theme.topBar = QColor::fromRgba(Pos::darkBar);
    theme.onTopBar = QColor(Qt::white);
    theme.hint = theme.scheme.onSurfaceVariant;
    return theme;
}
