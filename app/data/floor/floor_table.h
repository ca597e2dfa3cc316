#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// One table of the floor plan: its number, place and size in grid units of its room, shape and
// seats.
struct FloorTable
{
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
    // makes the plan unreadable (PlainError).
    static FloorTable fromJson(const Json &json);
    // The cache's written form, keys in their fixed order.
    Json toJson() const;

    bool operator==(const FloorTable &other) const = default;
};
