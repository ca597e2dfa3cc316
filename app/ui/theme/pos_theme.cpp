#include "ui/theme/pos_theme.h"

#include "ui/theme/pos_layout.h"

#include <algorithm>

PosTheme::PosTheme(QObject *parent)
    : QObject(parent), m_light(buildPosTheme(false)), m_dark(buildPosTheme(true)), m_current(m_dark),
      m_change(new QVariantAnimation(this))
{
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_change->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_current = blendPosTheme(m_from, m_current.isDark ? m_dark : m_light, value.toDouble());
        Q_EMIT themeChanged();
    });
}

void PosTheme::setIsDark(bool dark)
{
    if (dark == m_current.isDark)
        return;
    const PosThemeData &target = dark ? m_dark : m_light;
    m_change->stop();
    if (m_changeMs <= 0) {
        m_current = target;
        Q_EMIT themeChanged();
        return;
    }
    // From wherever a change still running had got to.
    m_from = m_current;
    m_current = blendPosTheme(m_from, target, 0.0);
    Q_EMIT themeChanged();
    m_change->setDuration(m_changeMs);
    m_change->start();
}

void PosTheme::setChangeMs(int ms)
{
    ms = std::max(0, ms);
    if (ms == m_changeMs)
        return;
    m_changeMs = ms;
    Q_EMIT changeMsChanged();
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
    tinted.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)) * color.alphaF());
    return tinted;
}

int PosTheme::layoutForWidth(qreal width) const
{
    return PosLayout::forWidth(width);
}
