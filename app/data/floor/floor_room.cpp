/*
 * Converts rooms and whole floor plans between JSON and FloorRoom and FloorTable values. The
 * reading side is strict about types, and the writing side produces the form the cache stores.
 */
#include "data/floor/floor_room.h"

#include "core/json.h"
#include "core/strict_json.h"
#include "core/server_text.h"

using namespace strict_json;

FloorRoom FloorRoom::fromJson(const Json &json)
{
    if (!json.is_object())
        unreadable();
    FloorRoom room;
    // A missing name keeps the default "Room".
    room.name = server_text::line(optionalText(json, "name").value_or(room.name));
    // A missing "tables" key gives a room with no tables. A value that is present but not an array
    // makes the plan unreadable.
    if (const Json *tables = present(json, "tables")) {
        if (!tables->is_array())
            unreadable();
        for (const Json &table : *tables)
            room.tables.append(FloorTable::fromJson(table));
    }
    return room;
}

Json FloorRoom::toJson() const
{
    Json tableList = Json::array();
    for (const FloorTable &table : tables)
        tableList.push_back(table.toJson());
    Json json = Json::object();
    json["name"] = toStdString(name);
    json["tables"] = std::move(tableList);
    return json;
}

QList<FloorRoom> FloorRoom::listFromJson(const Json &json)
{
    // One unreadable room fails the whole list rather than being dropped.
    if (!json.is_array())
        unreadable();
    QList<FloorRoom> rooms;
    for (const Json &room : json)
        rooms.append(fromJson(room));
    return rooms;
}

Json FloorRoom::listToJson(const QList<FloorRoom> &rooms)
{
    Json json = Json::array();
    for (const FloorRoom &room : rooms)
        json.push_back(room.toJson());
    return json;
}
