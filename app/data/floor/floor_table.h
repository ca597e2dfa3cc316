#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// One table of the floor plan: its number, place and size in grid units of its room, shape and
// seats.
struct FloorTable
{
    // A room's grid is this many units each way (some 100 m at the usual half metre a unit), and
    // a table spans at most kMaxSpan of them: no table lies outside the plan or covers it.
    static constexpr int kGridUnits = 200;
    static constexpr int kMaxSpan = 40;

    qint64 tableNumber = 0;
    std::optional<QString> label;
    int posX = 0;
    int posY = 0;
    int width = 2;
    int height = 2;
    QString shape = QStringLiteral("rect");
    int seats = 4;

    bool isCircle() const { return shape == QLatin1String("circle"); }

    // "table_number" is required; the whole number keys must hold JSON integers. Anything else
    // makes the plan unreadable (PlainError). Places and sizes are brought inside the grid.
    static FloorTable fromJson(const Json &json);
    // The cache's written form, keys in their fixed order.
    Json toJson() const;

    bool operator==(const FloorTable &other) const = default;
};
