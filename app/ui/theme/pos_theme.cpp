/*
 * Presents the till's theme to QML as a singleton object. Both brightness themes are built once,
 * when the object is constructed. setIsDark copies one of them into m_current and notifies every
 * theme-dependent property through a single signal. The other methods pass their work to Pos and
 * PosLayout.
 */
#include "ui/theme/pos_theme.h"

#include "ui/theme/pos_layout.h"

#include <algorithm>

PosTheme::PosTheme(QObject *parent)
    : QObject(parent), m_light(buildPosTheme(false)), m_dark(buildPosTheme(true)), m_current(m_dark)
{
}

void PosTheme::setIsDark(bool dark)
{
    // m_current starts as the dark theme, so setting dark at start-up emits nothing.
    if (dark == m_current.isDark)
        return;
    m_current = dark ? m_dark : m_light;
    Q_EMIT themeChanged();
}

PosThemeData PosTheme::themeFor(bool dark) const
{
    return dark ? m_dark : m_light;
}

QColor PosTheme::categoryColor(const QString &name) const
{
    return Pos::categoryColor(name);
}

QVariant PosTheme::parseColor(const QVariant &text) const
{
    // Anything that is not a string, such as a null value or a number, gives an invalid QVariant.
    if (!text.isValid() || text.isNull() || text.metaType().id() != QMetaType::QString)
        return {};
    const std::optional<QColor> color = Pos::parseColor(text.toString());
    return color ? QVariant::fromValue(*color) : QVariant();
}

QColor PosTheme::readableOn(const QColor &fill) const
{
    return Pos::readableOn(fill);
}

QColor PosTheme::alpha(const QColor &color, qreal opacity) const
{
    QColor tinted = color;
    // Scales the existing alpha rather than replacing it. Opacity 0.5 on a colour with alpha 0.8
    // gives 0.4.
    tinted.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)) * color.alphaF());
    return tinted;
}

int PosTheme::layoutForWidth(qreal width) const
{
    return PosLayout::forWidth(width);
}
