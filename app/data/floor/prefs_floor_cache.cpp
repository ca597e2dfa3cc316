/*
 * Keeps the floor plan as compact JSON in one preference string per office. Reading it back treats
 * a missing or unreadable entry as no plan at all.
 */
#include "data/floor/prefs_floor_cache.h"

#include "core/json.h"
#include "core/errors.h"
#include "platform/preferences.h"

PrefsFloorCache::PrefsFloorCache(Preferences &preferences, QString office)
    : m_preferences(preferences), m_key(keyFor(office))
{
}

QString PrefsFloorCache::keyFor(const QString &office)
{
    // For example, office "main" gives the key "floor_plan:main", and an empty office gives just
    // "floor_plan:".
    return QStringLiteral("floor_plan:") + office;
}

QList<FloorRoom> PrefsFloorCache::load() const
{
    const std::optional<QString> entry = m_preferences.getString(m_key);
    if (!entry)
        return {};
    const std::optional<Json> json = parseJson(entry->toUtf8());
    if (!json)
        return {};
    try {
        return FloorRoom::listFromJson(*json);
    } catch (const TillError &) {
        return {};
    }
}

void PrefsFloorCache::save(const QList<FloorRoom> &rooms)
{
    m_preferences.setString(m_key, dumpCompact(FloorRoom::listToJson(rooms)));
}
