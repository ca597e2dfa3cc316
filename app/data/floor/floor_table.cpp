#include "data/floor/floor_table.h"

#include "core/json.h"
#include "core/rounding.h"
#include "core/strict_json.h"
#include "core/server_text.h"

#include <limits>

using namespace strict_json;

namespace {

// Grid units and seats: JSON integers that fit an int.
int intValue(const Json &object, const char *key, int fallback)
{
    const qint64 value = integer(object, key, fallback);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        unreadable();
    return static_cast<int>(value);
}

// A place or size in grid units, brought inside [lo, hi]: a table out of the grid is moved to its
// edge rather than dropped, so a bill on it can still be reached.
int gridInteger(const Json &object, const char *key, int fallback, int lo, int hi)
{
    return static_cast<int>(rounding::clampRange(intValue(object, key, fallback), lo, hi));
}

} // namespace

FloorTable FloorTable::fromJson(const Json &json)
{
    if (!json.is_object())
        unreadable();
    FloorTable t;
    const Json *number = present(json, "table_number");
    if (!number)
        unreadable();
    t.tableNumber = integer(*number);
    t.label = server_text::line(optionalText(json, "label"));
    t.width = gridInteger(json, "width", t.width, 1, kMaxSpan);
    t.height = gridInteger(json, "height", t.height, 1, kMaxSpan);
    t.posX = gridInteger(json, "pos_x", t.posX, 0, kGridUnits - t.width);
    t.posY = gridInteger(json, "pos_y", t.posY, 0, kGridUnits - t.height);
    t.shape = optionalText(json, "shape").value_or(t.shape);
    t.seats = intValue(json, "seats", t.seats);
    return t;
}

Json FloorTable::toJson() const
{
    Json json = Json::object();
    json["table_number"] = tableNumber;
    json["label"] = label ? Json(toStdString(*label)) : Json(nullptr);
    json["pos_x"] = posX;
    json["pos_y"] = posY;
    json["width"] = width;
    json["height"] = height;
    json["shape"] = toStdString(shape);
    json["seats"] = seats;
    return json;
}
