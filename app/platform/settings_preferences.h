#pragma once

#include "platform/preferences.h"

#include <QSettings>

// Preferences in an INI file. Keys are escaped so that their case survives on systems whose INI
// handling ignores it ("floor_plan:" + office must not merge two offices).
class SettingsPreferences : public Preferences
{
public:
    // The file "preferences.ini" in the per-user application-support folder.
    static QString defaultFilePath();

    explicit SettingsPreferences(const QString &filePath = defaultFilePath());

    std::optional<QString> getString(const QString &key) const override;
    // Written through to the file at once; throws PlainError when it cannot be written.
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QString filePath() const { return m_settings.fileName(); }
    // The key as stored in the file.
    static QString storedKey(const QString &key);

private:
    void flush();

    mutable QSettings m_settings;
};
