#include "ui/theme/pos_theme_data.h"

#include <algorithm>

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
    theme.disabledFill.setAlphaF(0.12f);
    theme.onDisabledFill = theme.scheme.onSurface;
    theme.onDisabledFill.setAlphaF(0.38f);
    const TonalPalette cash(TonalPalette::lchOf(QColor::fromRgba(Pos::green)).h, 36.0);
    theme.cashContainer = cash.tone(dark ? 30 : 90);
    theme.onCashContainer = cash.tone(dark ? 90 : 10);
    return theme;
}

namespace {

QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto at = [t](float a, float b) { return a + static_cast<float>(t) * (b - a); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()),
                            at(from.blueF(), to.blueF()), at(from.alphaF(), to.alphaF()));
}

} // namespace

PosThemeData blendPosTheme(const PosThemeData &from, const PosThemeData &to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t >= 1.0)
        return to;
    static constexpr QColor ColorScheme::*schemeColors[] = {
        &ColorScheme::primary, &ColorScheme::onPrimary, &ColorScheme::primaryContainer,
        &ColorScheme::onPrimaryContainer, &ColorScheme::secondary, &ColorScheme::onSecondary,
        &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer, &ColorScheme::tertiary,
        &ColorScheme::onTertiary, &ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer,
        &ColorScheme::error, &ColorScheme::onError, &ColorScheme::errorContainer, &ColorScheme::onErrorContainer,
        &ColorScheme::surface, &ColorScheme::onSurface, &ColorScheme::surfaceVariant,
        &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceDim, &ColorScheme::surfaceBright,
        &ColorScheme::surfaceContainerLowest, &ColorScheme::surfaceContainerLow, &ColorScheme::surfaceContainer,
        &ColorScheme::surfaceContainerHigh, &ColorScheme::surfaceContainerHighest, &ColorScheme::outline,
        &ColorScheme::outlineVariant, &ColorScheme::inverseSurface, &ColorScheme::onInverseSurface,
        &ColorScheme::inversePrimary, &ColorScheme::shadow, &ColorScheme::scrim};
    static constexpr QColor PosColors::*surfaceColors[] = {&PosColors::posSurface, &PosColors::posIdle,
                                                            &PosColors::posLine, &PosColors::posTotals,
                                                            &PosColors::posActionBar, &PosColors::posRail};
    static constexpr QColor PosThemeData::*themeColors[] = {
        &PosThemeData::background, &PosThemeData::dialogBackground, &PosThemeData::topBar,
        &PosThemeData::onTopBar, &PosThemeData::hint, &PosThemeData::modalDim, &PosThemeData::disabledFill,
        &PosThemeData::onDisabledFill, &PosThemeData::cashContainer, &PosThemeData::onCashContainer};

    PosThemeData blended = to;
    for (const auto member : schemeColors)
        blended.scheme.*member = mix(from.scheme.*member, to.scheme.*member, t);
    for (const auto member : surfaceColors)
        blended.colors.*member = mix(from.colors.*member, to.colors.*member, t);
    for (const auto member : themeColors)
        blended.*member = mix(from.*member, to.*member, t);
    return blended;
}
