#include "platform/settings_preferences.h"

#include "core/errors.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SettingsPreferences::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("preferences.ini"));
}

namespace {

// The folder and the file are made private before QSettings first reads the file.
const QString &madePrivate(const QString &filePath)
{
    if (private_files::makeFolder(QFileInfo(filePath).absolutePath()))
        private_files::makeFile(filePath);
    return filePath;
}

} // namespace

SettingsPreferences::SettingsPreferences(const QString &filePath)
    : m_settings(madePrivate(filePath), QSettings::IniFormat)
{
}

QString SettingsPreferences::storedKey(const QString &key)
{
    // Lower-case letters, digits and a few marks stay; everything else (upper case included)
    // becomes "^" and four hex digits, so no stored key holds a letter whose case could be
    // folded, and "/" cannot open a group.
    QString stored;
    stored.reserve(key.size());
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
            || u == '.' || u == ':' || u == '@';
        if (kept)
            stored += c;
        else
            stored += QStringLiteral("^%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return stored;
}

std::optional<QString> SettingsPreferences::getString(const QString &key) const
{
    const QVariant value = m_settings.value(storedKey(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void SettingsPreferences::setString(const QString &key, const QString &value)
{
    m_settings.setValue(storedKey(key), value);
    flush();
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings.remove(storedKey(key));
    flush();
}

void SettingsPreferences::flush()
{
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        throw PlainError(QStringLiteral("Could not save the terminal's settings."));
}
