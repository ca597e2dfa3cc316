#pragma once

#include "ui/theme/pos_colors.h"
#include "ui/theme/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Everything one brightness of the till's look needs: the seeded colour roles, the till's own
// surfaces and the colours of screen, dialog and top bar.
class PosThemeData
{
    Q_GADGET
    QML_VALUE_TYPE(posThemeData)
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
    Q_PROPERTY(ColorScheme scheme MEMBER scheme CONSTANT)
    Q_PROPERTY(PosColors colors MEMBER colors CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor dialogBackground MEMBER dialogBackground CONSTANT)
    Q_PROPERTY(QColor topBar MEMBER topBar CONSTANT)
    Q_PROPERTY(QColor onTopBar MEMBER onTopBar CONSTANT)
    Q_PROPERTY(QColor hint MEMBER hint CONSTANT)
    Q_PROPERTY(QColor modalDim MEMBER modalDim CONSTANT)
    Q_PROPERTY(QColor disabledFill MEMBER disabledFill CONSTANT)
    Q_PROPERTY(QColor onDisabledFill MEMBER onDisabledFill CONSTANT)

public:
    bool isDark = false;
    ColorScheme scheme;
    PosColors colors;
    QColor background;       // behind every screen
    QColor dialogBackground; // dialogs and sheets
    QColor topBar;           // top bars: no shadow
    QColor onTopBar;         // their text and icons
    QColor hint;             // hints and secondary text
    QColor modalDim;         // over the screen behind a dialog or sheet: darkens it
    QColor disabledFill;     // a filled button that cannot be pressed
    QColor onDisabledFill;   // its label and icon

    bool operator==(const PosThemeData &other) const = default;
};

// The theme of one brightness, seeded from the brand colour.
PosThemeData buildPosTheme(bool dark);
