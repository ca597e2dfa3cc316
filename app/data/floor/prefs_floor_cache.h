#pragma once

#include "data/floor/floor_cache.h"

#include <QString>

class Preferences;

// The floor-plan cache in one preference entry per office, "floor_plan:" + office.
class PrefsFloorCache : public FloorCache
{
public:
    // preferences is not owned and must outlive the cache.
    PrefsFloorCache(Preferences &preferences, const QString &office);

    static QString keyFor(const QString &office);

    // An entry that is missing or does not read as a plan gives an empty list.
    QList<FloorRoom> load() const override;
    void save(const QList<FloorRoom> &rooms) override;

private:
    Preferences &m_preferences;
    QString m_key;
};
