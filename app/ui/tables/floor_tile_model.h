#pragma once

#include "data/floor/floor_table.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <vector>

class FloorPlanController;

// The tables of one room that lie in or near the part of the plan on screen, in the plan's order,
// so a room of a thousand tables draws the few dozen in sight. Scrolling inserts and removes rows
// at the edges and keeps every other delegate. One role: each row is the table's map as the
// controller gives it (tableNumber, labelText, seatsText, circle, posX, posY, width, height), which
// delegates read as modelData.
class FloorTileModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FloorPlanController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int roomIndex READ roomIndex WRITE setRoomIndex NOTIFY roomIndexChanged)
    // The part of the room on screen, in grid units.
    Q_PROPERTY(QRectF viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    // A room out of sight (another tab, a page not shown) holds no rows.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TableRole = Qt::UserRole };

    explicit FloorTileModel(QObject *parent = nullptr);

    FloorPlanController *controller() const { return m_controller; }
    void setController(FloorPlanController *controller);
    int roomIndex() const { return m_roomIndex; }
    void setRoomIndex(int index);
    QRectF viewport() const { return m_viewport; }
    void setViewport(const QRectF &viewport);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    int count() const { return int(m_shown.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The table numbers of the rows, in order.
    QList<qint64> tableNumbers() const;

Q_SIGNALS:
    void controllerChanged();
    void roomIndexChanged();
    void viewportChanged();
    void activeChanged();
    void countChanged();

private:
    // The room's plan changed: every row is built again.
    void reload();
    // The rows for the present viewport, against the rows shown.
    void cull();
    std::vector<int> inSight() const;
    // The room's tables; null when the controller has no such room.
    const QList<FloorTable> *roomTables() const;

    QPointer<FloorPlanController> m_controller;
    QMetaObject::Connection m_planConnection;
    int m_roomIndex = 0;
    QRectF m_viewport;
    bool m_active = true;
    // Each row's table, as an index into the room's tables, ascending.
    std::vector<int> m_shown;
};
