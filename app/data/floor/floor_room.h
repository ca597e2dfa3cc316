#pragma once

#include "data/floor/floor_table.h"
#include "core/json_fwd.h"

#include <QList>
#include <QString>

// One room of the venue's floor plan with its tables.
struct FloorRoom
{
    QString name = QStringLiteral("Room");
    QList<FloorTable> tables;

    // Unreadable rooms or tables throw PlainError.
    static FloorRoom fromJson(const Json &json);
    Json toJson() const;

    // A whole plan: a JSON array of rooms.
    static QList<FloorRoom> listFromJson(const Json &json);
    static Json listToJson(const QList<FloorRoom> &rooms);

    bool operator==(const FloorRoom &other) const = default;
};
