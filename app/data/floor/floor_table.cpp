#include "data/floor/floor_table.h"

#include "core/json.h"
#include "core/strict_json.h"

#include <limits>

using namespace strict_json;

namespace {

// Grid units and seats: JSON integers that fit an int.
int gridInteger(const Json &object, const char *key, int fallback)
{
    const qint64 value = integer(object, key, fallback);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        unreadable();
    return static_cast<int>(value);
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
    t.label = optionalText(json, "label");
    t.posX = gridInteger(json, "pos_x", t.posX);
    t.posY = gridInteger(json, "pos_y", t.posY);
    t.width = gridInteger(json, "width", t.width);
    t.height = gridInteger(json, "height", t.height);
    t.shape = optionalText(json, "shape").value_or(t.shape);
    t.seats = gridInteger(json, "seats", t.seats);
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
