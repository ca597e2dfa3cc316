#pragma once

#include "data/floor/floor_room.h"

#include <QList>

// Where the last good floor plan is kept for when the back office cannot be reached.
class FloorCache
{
public:
    virtual ~FloorCache() = default;
    // Empty when nothing is kept.
    virtual QList<FloorRoom> load() const = 0;
    virtual void save(const QList<FloorRoom> &rooms) = 0;
};
