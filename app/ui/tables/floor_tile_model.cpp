/*
 * Keeps a list model of one room's tables that lie near the viewport, held as ascending indices
 * into the controller's table list for that room. A new controller or room index, or the
 * controller's planChanged, rebuilds every row with a model reset. A new viewport or active flag
 * goes through cull, which removes and inserts only the runs of rows that differ. data maps each
 * row back to its table and asks the controller for the map QML reads.
 */
#include "ui/tables/floor_tile_model.h"

#include "ui/tables/floor_plan_controller.h"

FloorTileModel::FloorTileModel(QObject *parent) : QAbstractListModel(parent) {}

void FloorTileModel::setController(FloorPlanController *controller)
{
    if (m_controller == controller)
        return;
    // Drop the old controller's link first, so a plan change there no longer rebuilds these rows.
    if (m_planConnection)
        disconnect(m_planConnection);
    m_controller = controller;
    if (controller)
        m_planConnection = connect(controller, &FloorPlanController::planChanged, this, &FloorTileModel::reload);
    Q_EMIT controllerChanged();
    reload();
}

void FloorTileModel::setRoomIndex(int index)
{
    if (m_roomIndex == index)
        return;
    m_roomIndex = index;
    Q_EMIT roomIndexChanged();
    reload();
}

void FloorTileModel::setViewport(const QRectF &viewport)
{
    if (m_viewport == viewport)
        return;
    m_viewport = viewport;
    Q_EMIT viewportChanged();
    cull();
}

void FloorTileModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    cull();
}

int FloorTileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant FloorTileModel::data(const QModelIndex &index, int role) const
{
    const QList<FloorTable> *tables = roomTables();
    // A stored index past the room's current tables gives no data rather than reading out of
    // range.
    if (!index.isValid() || index.row() >= count() || role != TableRole || !tables ||
        m_shown.at(index.row()) >= tables->size())
        return {};
    return FloorPlanController::tableValue(tables->at(m_shown.at(index.row())));
}

QHash<int, QByteArray> FloorTileModel::roleNames() const
{
    return {{TableRole, QByteArrayLiteral("table")}};
}

QList<qint64> FloorTileModel::tableNumbers() const
{
    QList<qint64> numbers;
    // Each row is read back through data, so a row with no data counts as table 0.
    for (int row = 0; row < count(); ++row)
        numbers.append(data(index(row), TableRole).toMap().value(QStringLiteral("tableNumber")).toLongLong());
    return numbers;
}

const QList<FloorTable> *FloorTileModel::roomTables() const
{
    // No controller, or a room index below zero or past the last room, means no room and so no
    // rows.
    if (!m_controller || m_roomIndex < 0 || m_roomIndex >= m_controller->rooms().size())
        return nullptr;
    return &m_controller->rooms().at(m_roomIndex).tables;
}

void FloorTileModel::reload()
{
    // A full reset rather than cull: after a plan change the stored indices refer to the old table
    // list and cannot be matched row by row.
    beginResetModel();
    m_shown = inSight();
    endResetModel();
    Q_EMIT countChanged();
}

std::vector<int> FloorTileModel::inSight() const
{
    std::vector<int> shown;
    const QList<FloorTable> *tables = roomTables();
    // An inactive model, a missing room or a viewport without positive width and height holds no
    // rows.
    if (!m_active || !tables || !m_viewport.isValid())
        return shown;
    // Half a screen more on every side, so a short scroll finds its tiles already made.
    const QRectF near = m_viewport.adjusted(-m_viewport.width() / 2, -m_viewport.height() / 2, m_viewport.width() / 2,
                                            m_viewport.height() / 2);
    for (int i = 0; i < tables->size(); ++i) {
        const FloorTable &t = tables->at(i);
        // For example, a viewport at (10,10) sized 20 by 10 widens to (0,5) sized 40 by 20, so a
        // table at (38,4) sized 2 by 2 still overlaps it and is kept.
        if (near.intersects(QRectF(t.posX, t.posY, t.width, t.height)))
            shown.push_back(i);
    }
    return shown;
}

void FloorTileModel::cull()
{
    const std::vector<int> wanted = inSight();
    // The same rows as now: no signals at all.
    if (wanted == m_shown)
        return;
    // Both lists ascend: one walk over them finds each run of rows to take out or put in.
    const std::vector<int> old = m_shown;
    size_t i = 0;
    size_t j = 0;
    // row is the position in m_shown as edited so far, and old is a copy because m_shown changes
    // during the walk.
    int row = 0;
    while (i < old.size() || j < wanted.size()) {
        // A table in both lists keeps its row and delegate.
        if (i < old.size() && j < wanted.size() && old[i] == wanted[j]) {
            ++i;
            ++j;
            ++row;
        } else if (j >= wanted.size() || (i < old.size() && old[i] < wanted[j])) {
            // Old indices below the next wanted one have left sight; they are removed at row, and
            // row stays put because the rows after them move up.
            const size_t from = i;
            while (i < old.size() && (j >= wanted.size() || old[i] < wanted[j]))
                ++i;
            const int gone = int(i - from);
            beginRemoveRows({}, row, row + gone - 1);
            m_shown.erase(m_shown.begin() + row, m_shown.begin() + row + gone);
            endRemoveRows();
        } else {
            // For example, old {1,2,5} and wanted {2,5,7}: row 0 is removed, 2 and 5 match, then 7
            // is inserted at row 2.
            const size_t from = j;
            while (j < wanted.size() && (i >= old.size() || wanted[j] < old[i]))
                ++j;
            const int added = int(j - from);
            beginInsertRows({}, row, row + added - 1);
            m_shown.insert(m_shown.begin() + row, wanted.begin() + qsizetype(from), wanted.begin() + qsizetype(j));
            endInsertRows();
            row += added;
        }
    }
    // Emitted once, after every run has been applied.
    Q_EMIT countChanged();
}
