#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Preferences;

// Holds the theme mode (system, light or dark) and keeps it in the preference "theme_mode".
// Loading until build() has read the stored mode; screens show the dark theme meanwhile.
class ThemeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application context owns the theme controller")
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY modeChanged)
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY systemDarkChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)

    static inline const QString preferenceKey = QStringLiteral("theme_mode");

    // preferences must outlive the controller. Nothing is read until build().
    explicit ThemeController(Preferences &preferences, QObject *parent = nullptr);

    // The mode named exactly (case matters); nullopt for any other text.
    static std::optional<Mode> modeNamed(const QString &name);
    static QString nameOf(Mode mode);

    // Reads "theme_mode": the mode of that name, or dark when none is stored or the text names
    // none. Once only; after set() it keeps the mode that was set.
    Q_INVOKABLE void build();
    // Publishes the mode at once, then stores its name. A store that cannot be written keeps
    // the published mode for this run and shows nothing.
    Q_INVOKABLE void set(ThemeController::Mode mode);

    bool isLoaded() const { return m_loaded; }
    // Dark while loading.
    Mode mode() const { return m_mode; }
    // The platform's own preference, used by the system mode (the host keeps it current).
    bool systemDark() const { return m_systemDark; }
    void setSystemDark(bool dark);
    // Whether screens draw in the dark theme now.
    bool isDark() const;

Q_SIGNALS:
    void modeChanged();
    void systemDarkChanged();
    void darkChanged();

private:
    void publish(Mode mode);

    Preferences &m_preferences;
    bool m_loaded = false;
    Mode m_mode = Mode::Dark;
    bool m_systemDark;
};
