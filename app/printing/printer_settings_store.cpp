/*
 * Keeps the whole printer list as compact JSON text in a single preference string.
 */
#include "printing/printer_settings_store.h"

#include "core/json.h"
#include "platform/preferences.h"

PrinterSettingsStore::PrinterSettingsStore(Preferences &preferences) : m_preferences(preferences) {}

QCoro::Task<PrinterSettings> PrinterSettingsStore::load()
{
    const std::optional<QString> stored = m_preferences.getString(QString::fromLatin1(kKey));
    if (!stored || stored->isEmpty())
        co_return PrinterSettings{};
    const std::optional<Json> json = parseJson(stored->toUtf8());
    if (!json)
        co_return PrinterSettings{};
    // A record of the wrong shape throws from fromJson and is caught here, so the terminal starts
    // with no printers rather than failing to load.
    try {
        co_return PrinterSettings::fromJson(*json);
    } catch (const std::exception &) {
        co_return PrinterSettings{};
    }
}

QCoro::Task<> PrinterSettingsStore::save(PrinterSettings settings)
{
    m_preferences.setString(QString::fromLatin1(kKey), dumpCompact(settings.toJson()));
    co_return;
}
