#pragma once

#include "ui/theme/pos_colors.h"
#include "ui/theme/pos_theme_data.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The look of the till for QML: the current theme (dark until the root says otherwise, so an
// unloaded theme mode shows dark), the fixed colours and the colour helpers. One per engine.
class PosTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark WRITE setIsDark NOTIFY themeChanged)
    Q_PROPERTY(PosThemeData current READ current NOTIFY themeChanged)
    Q_PROPERTY(ColorScheme scheme READ scheme NOTIFY themeChanged)
    Q_PROPERTY(PosColors colors READ colors NOTIFY themeChanged)
    Q_PROPERTY(QColor background READ background NOTIFY themeChanged)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor hint READ hint NOTIFY themeChanged)
    Q_PROPERTY(QColor modalDim READ modalDim NOTIFY themeChanged)
    Q_PROPERTY(QColor disabledFill READ disabledFill NOTIFY themeChanged)
    Q_PROPERTY(QColor onDisabledFill READ onDisabledFill NOTIFY themeChanged)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor brandTint READ brandTint CONSTANT)
    Q_PROPERTY(QColor darkBar READ darkBar CONSTANT)
    Q_PROPERTY(QColor onDarkBar READ onDarkBar CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)

public:
    explicit PosTheme(QObject *parent = nullptr);

    bool isDark() const { return m_current.isDark; }
    void setIsDark(bool dark);

    const PosThemeData &current() const { return m_current; }
    ColorScheme scheme() const { return m_current.scheme; }
    PosColors colors() const { return m_current.colors; }
    QColor background() const { return m_current.background; }
    QColor dialogBackground() const { return m_current.dialogBackground; }
    QColor hint() const { return m_current.hint; }
    QColor modalDim() const { return m_current.modalDim; }
    QColor disabledFill() const { return m_current.disabledFill; }
    QColor onDisabledFill() const { return m_current.onDisabledFill; }

    static QColor seed() { return QColor::fromRgba(Pos::seed); }
    static QColor brand() { return QColor::fromRgba(Pos::brand); }
    static QColor brandTint() { return QColor::fromRgba(Pos::brandTint); }
    static QColor darkBar() { return QColor::fromRgba(Pos::darkBar); }
    static QColor onDarkBar() { return QColor(Qt::white); }
    static QColor red() { return QColor::fromRgba(Pos::red); }
    static QColor green() { return QColor::fromRgba(Pos::green); }
    static QColor amber() { return QColor::fromRgba(Pos::amber); }

    // The theme of either brightness, whatever is current.
    Q_INVOKABLE PosThemeData themeFor(bool dark) const;
    // A department's colour (see Pos::categoryColor).
    Q_INVOKABLE QColor categoryColor(const QString &name) const;
    // The colour of hex text, or undefined in QML when the text is none.
    Q_INVOKABLE QVariant parseColor(const QVariant &text) const;
    // Text on an opaque fill whose text colour no rule fixes (see Pos::readableOn).
    Q_INVOKABLE QColor readableOn(const QColor &fill) const;
    // The colour at the given opacity (0..1), for tinted boxes.
    Q_INVOKABLE QColor alpha(const QColor &color, qreal opacity) const;
    // PosLayout's class of a width.
    Q_INVOKABLE int layoutForWidth(qreal width) const;

Q_SIGNALS:
    void themeChanged();

private:
    PosThemeData m_light;
    PosThemeData m_dark;
    PosThemeData m_current;
};
