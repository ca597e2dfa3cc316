/*
 * Assembles one brightness of the theme. It seeds the colour roles from Pos::seed, adds the till
 * surfaces, and derives hint and disabled colours from roles in that scheme.
 */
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
    theme.modalDim = QColor::fromRgba(dark ? 0x99000000 : 0x80000000);
    // Muted from the text colour, as the toolkit's own disabled buttons are.
    theme.disabledFill = theme.scheme.onSurface;
    // The scheme must be filled in before these lines, because disabledFill and onDisabledFill
    // copy onSurface and only change its alpha.
    theme.disabledFill.setAlphaF(0.12f);
    theme.onDisabledFill = theme.scheme.onSurface;
    theme.onDisabledFill.setAlphaF(0.38f);
    return theme;
}
