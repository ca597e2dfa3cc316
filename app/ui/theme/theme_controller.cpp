/*
 * Keeps the user's theme mode (system, light or dark) and works out whether the UI should be dark.
 * build() reads the stored mode once. set() applies a new mode and then stores it. setSystemDark()
 * tracks the platform hint, which matters only in System mode. Both build() and set() go through
 * publish, which emits modeChanged and darkChanged only when something actually changes.
 */
#include "ui/theme/theme_controller.h"

#include "core/errors.h"
#include "platform/preferences.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Qt 6.4 cannot ask the platform for its colour scheme; a dark window palette is the best hint.
bool paletteIsDark()
{
    // Without a QGuiApplication no palette can be read, so the result falls back to light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette palette = QGuiApplication::palette();
    // The palette counts as dark when the window background is darker than the window text.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

} // namespace

ThemeController::ThemeController(Preferences &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_systemDark(paletteIsDark())
{
}

std::optional<ThemeController::Mode> ThemeController::modeNamed(const QString &name)
{
    if (name == QLatin1String("system"))
        return Mode::System;
    if (name == QLatin1String("light"))
        return Mode::Light;
    if (name == QLatin1String("dark"))
        return Mode::Dark;
    return std::nullopt;
}

QString ThemeController::nameOf(Mode mode)
{
    switch (mode) {
    case Mode::System:
        return QStringLiteral("system");
    case Mode::Light:
        return QStringLiteral("light");
    case Mode::Dark:
        break;
    }
    return QStringLiteral("dark");
}

void ThemeController::build()
{
    // Only the first call reads preferences. Later calls leave a mode set by set() unchanged.
    if (m_loaded)
        return;
    std::optional<QString> stored;
    try {
        stored = m_preferences.getString(preferenceKey);
    } catch (const TillError &) {
        // An unreadable store is treated as nothing stored.
    }
    // A missing, unreadable or unknown stored name all fall back to Dark.
    publish(stored ? modeNamed(*stored).value_or(Mode::Dark) : Mode::Dark);
}

void ThemeController::set(Mode mode)
{
    // The theme is published before it is saved, so the UI switches even if storing fails.
    publish(mode);
    try {
        m_preferences.setString(preferenceKey, nameOf(mode));
    } catch (const TillError &) {
        // The mode stays for this run; the theme switch has no failure message.
    }
}

void ThemeController::setSystemDark(bool dark)
{
    if (m_systemDark == dark)
        return;
    const bool wasDark = isDark();
    m_systemDark = dark;
    Q_EMIT systemDarkChanged();
    // darkChanged fires only when the effective brightness flips, which can happen only in System
    // mode.
    if (wasDark != isDark())
        Q_EMIT darkChanged();
}

bool ThemeController::isDark() const
{
    switch (m_mode) {
    case Mode::System:
        return m_systemDark;
    case Mode::Light:
        return false;
    case Mode::Dark:
        break;
    }
    return true;
}

void ThemeController::publish(Mode mode)
{
    const bool wasDark = isDark();
    // The first publish always emits modeChanged, even if the mode equals the member's initial
    // value.
    const bool changed = !m_loaded || m_mode != mode;
    m_loaded = true;
    m_mode = mode;
    if (changed)
        Q_EMIT modeChanged();
    if (wasDark != isDark())
        Q_EMIT darkChanged();
}
