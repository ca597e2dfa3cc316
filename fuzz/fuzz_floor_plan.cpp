// The floor plan: the back office's answer and the copy kept in the "floor_plan:" preference.
#include "core/json.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "core/server_text.h"
#include "data/floor/floor_room.h"
#include "data/floor/prefs_floor_cache.h"
#include "platform/preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    if (const std::optional<Json> json = parseJson(bytes)) {
        try {
            const QList<FloorRoom> rooms = FloorRoom::listFromJson(*json);
            // Every table lies inside the grid, and its label is clean.
            for (const FloorRoom &room : rooms) {
                FUZZ_CHECK(room.name == server_text::line(room.name));
                for (const FloorTable &t : room.tables) {
                    FUZZ_CHECK(t.width >= 1 && t.width <= FloorTable::kMaxSpan);
                    FUZZ_CHECK(t.height >= 1 && t.height <= FloorTable::kMaxSpan);
                    FUZZ_CHECK(t.posX >= 0 && t.posX + t.width <= FloorTable::kGridUnits);
                    FUZZ_CHECK(t.posY >= 0 && t.posY + t.height <= FloorTable::kGridUnits);
                    FUZZ_CHECK(!t.label || *t.label == server_text::line(*t.label));
                }
            }
            // What the cache writes reads back the same.
            FUZZ_CHECK(FloorRoom::listFromJson(FloorRoom::listToJson(rooms)) == rooms);
            MemoryPreferences preferences;
            PrefsFloorCache cache(preferences, QStringLiteral("office@demo-venue.test"));
            cache.save(rooms);
            FUZZ_CHECK(cache.load() == rooms);
        } catch (const TillError &) {
        }
    }
    // Whatever the entry holds, the cache gives a plan or nothing.
    MemoryPreferences preferences;
    preferences.setString(PrefsFloorCache::keyFor(QStringLiteral("a@b")), QString::fromUtf8(bytes));
    PrefsFloorCache(preferences, QStringLiteral("a@b")).load();
    return 0;
}
