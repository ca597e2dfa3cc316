/*
 * Drives the tables' floor plan. It follows the current session scope's floor-plan load (or an
 * override set by setFloorPlan), the table bills watched through the table repository, the scope's
 * promotions and the catalogue's products. follow() re-wires these whenever the context or scope
 * changes. updatePlan() derives the plan state, error text and the rooms that have tables, and
 * emits planChanged only on a change. reprice() prices each table bill with BillPricing, sums what
 * each table owes and has paid, and emits occupancyChanged only when occupancy, owed or paid
 * amounts differ. The remaining members are helpers for labels, tiles, grid geometry and QML value
 * maps.
 */
#include "ui/tables/floor_plan_controller.h"

#include "core/errors.h"
#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/pricing/bill_pricing.h"
#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Grid extents from the server are not trusted to stay inside an int.
int extentOf(const FloorRoom &room, bool columns)
{
    // Starts at 1, so a room without tables still gives a one-cell grid. Edges are added in 64
    // bits and capped at INT_MAX; for example, posX 3 with width 2 gives an edge of 5.
    qint64 most = 1;
    for (const FloorTable &table : room.tables) {
        const qint64 edge = columns ? qint64(table.posX) + table.width : qint64(table.posY) + table.height;
        most = std::max(most, edge);
    }
    return int(std::min<qint64>(most, std::numeric_limits<int>::max()));
}

} // namespace

FloorPlanController::FloorPlanController(QObject *parent) : QObject(parent) {}

FloorPlanController::~FloorPlanController() = default;

void FloorPlanController::setAppContext(AppContext *context)
{
    // The same context needs no re-wiring and no signal.
    if (m_context == context)
        return;
    if (m_scopeConnection)
        disconnect(m_scopeConnection);
    if (m_productsConnection)
        disconnect(m_productsConnection);
    // Cancels the bills watch on the old context's repository, so follow() opens a fresh one on
    // the new context.
    m_parked.cancel();
    m_context = context;
    if (m_context) {
        m_scopeConnection = connect(m_context, &AppContext::scopeChanged, this, &FloorPlanController::follow);
        CatalogueStore &catalogue = m_context->catalogueStore();
        m_productsConnection = connect(&catalogue, &CatalogueStore::productsChanged, this, &FloorPlanController::reprice);
        // Connected before watchProducts(), so any productsChanged it leads to reaches reprice().
        catalogue.watchProducts();
    }
    Q_EMIT appContextChanged();
    follow();
}

void FloorPlanController::setFloorPlan(AsyncValue<QList<FloorRoom>> *plan)
{
    m_planOverride = plan;
    // A null plan drops the override, and the scope's own plan load is used again.
    m_overridden = plan != nullptr;
    follow();
}

void FloorPlanController::follow()
{
    PlanLoad *plan = nullptr;
    if (m_overridden)
        plan = m_planOverride;
    else if (m_context && m_context->scope())
        plan = m_context->scope()->floorPlan();
    // A new scope brings a different load object, which is re-connected; an unchanged one keeps
    // its single connection instead of gaining a second.
    if (plan != m_plan || !m_planConnection) {
        if (m_planConnection)
            disconnect(m_planConnection);
        m_plan = plan;
        if (plan) {
            m_planConnection = connect(plan, &AsyncLoad::changed, this, &FloorPlanController::updatePlan);
            plan->watch();
        }
    }
    // The promotions link is rebuilt each time, since the scope may be new.
    if (m_promotionsConnection)
        disconnect(m_promotionsConnection);
    if (m_context && m_context->scope())
        m_promotionsConnection =
            connect(m_context->scope(), &SessionScope::promotionsChanged, this, &FloorPlanController::reprice);
    // One bills watch per context, kept across scope changes.
    if (m_context && !m_parked.active()) {
        m_parked = m_context->tableRepository().watchTableBills(
            this, [this](std::vector<TableBill> bills) { setBills(std::move(bills)); },
            // A failed read keeps the last list: the tables stay as they were drawn.
            [](const QString &) {});
    }
    // Both run every time, so the view catches up with the new scope's values at once.
    reprice();
    updatePlan();
}

void FloorPlanController::updatePlan()
{
    PlanState state = PlanState::Loading;
    QString errorText;
    QList<FloorRoom> rooms;
    if (m_plan) {
        // An error wins over any value the load still holds.
        if (m_plan->status() == AsyncLoad::Status::Error) {
            state = PlanState::Failed;
            // The till's one way of showing a failure's text.
            errorText = ::failureText(m_plan->error());
        } else if (m_plan->value()) {
            // While a refresh runs the plan already drawn stays.
            for (const FloorRoom &room : *m_plan->value()) {
                // Rooms without tables are dropped, so a plan whose rooms are all empty shows as
                // Empty; no plan, or no value yet, stays Loading.
                if (!room.tables.isEmpty())
                    rooms.append(room);
            }
            state = rooms.isEmpty() ? PlanState::Empty : PlanState::Ready;
        }
    }
    if (state == m_state && errorText == m_errorText && rooms == m_rooms)
        return;
    m_state = state;
    m_errorText = errorText;
    m_rooms = rooms;
    Q_EMIT planChanged();
}

void FloorPlanController::setBills(std::vector<TableBill> bills)
{
    m_bills = std::move(bills);
    reprice();
}

void FloorPlanController::reprice()
{
    const SessionScope *scope = m_context ? m_context->scope() : nullptr;
    // A static empty list gives pricing something to reference when there is no context.
    static const std::vector<Product> none;
    const BillPricing pricing(scope ? scope->promotions() : QList<Promotion>{},
                              BillPricing::scopesOf(m_context ? m_context->catalogueStore().products() : none));
    QHash<qint64, Order> occupied;
    QHash<QString, BasketTotals> priced;
    QHash<qint64, qint64> owed;
    QHash<qint64, qint64> paid;
    QHash<QString, qint64> paidBills;
    for (const TableBill &bill : m_bills) {
        // A bill without a table number takes no tile and adds to no sums.
        if (!bill.order.tableNumber)
            continue;
        const qint64 table = *bill.order.tableNumber;
        // Two bills on one table: the later one in the list is offered.
        occupied.insert(table, bill.order);
        const BasketTotals totals = pricing.price(bill.order, bill.lines);
        priced.insert(bill.order.id, totals);
        // A bill paid in part owes the rest; one paid beyond its amount owes nothing.
        owed[table] += std::max<qint64>(0, totals.totalMinor() - bill.paidMinor);
        if (bill.paidMinor > 0) {
            paid[table] += bill.paidMinor;
            paidBills.insert(bill.order.id, bill.paidMinor);
        }
    }
    // Per-bill totals and payments are stored even when no tile-level value changed, and they do
    // not trigger occupancyChanged.
    m_priced = priced;
    m_paidBills = paidBills;
    if (occupied == m_occupied && owed == m_owed && paid == m_paid)
        return;
    m_occupied = occupied;
    m_owed = owed;
    m_paid = paid;
    Q_EMIT occupancyChanged();
}

BasketTotals FloorPlanController::pricedBill(const QString &orderId) const
{
    // An unknown order id yields a default-constructed BasketTotals.
    return m_priced.value(orderId);
}

qint64 FloorPlanController::owedMinor(qint64 tableNumber) const
{
    return m_owed.value(tableNumber, 0);
}

qint64 FloorPlanController::paidMinor(qint64 tableNumber) const
{
    return m_paid.value(tableNumber, 0);
}

qint64 FloorPlanController::paidOn(const QString &orderId) const
{
    return m_paidBills.value(orderId, 0);
}

QString FloorPlanController::paidSoFarText(qint64 paidMinor)
{
    // Zero or a negative amount gives empty text, so the tile shows no paid line.
    return paidMinor > 0 ? money(paidMinor) + QStringLiteral(" paid so far") : QString();
}

std::optional<Order> FloorPlanController::orderOn(qint64 tableNumber) const
{
    const auto it = m_occupied.constFind(tableNumber);
    if (it == m_occupied.constEnd())
        return std::nullopt;
    return *it;
}

TableTile FloorPlanController::tileFor(const FloorTable &table) const
{
    TableTile tile;
    tile.tableNumber = table.tableNumber;
    tile.labelText = labelOf(table);
    tile.circle = table.isCircle();
    // An occupied tile shows what the table owes; a free one shows its seat count.
    if (const std::optional<Order> order = orderOn(table.tableNumber)) {
        tile.occupied = true;
        tile.orderId = order->id;
        tile.owedMinor = owedMinor(table.tableNumber);
        tile.detailText = money(tile.owedMinor);
        tile.paidMinor = paidMinor(table.tableNumber);
        tile.paidText = paidSoFarText(tile.paidMinor);
    } else {
        tile.detailText = seatsText(table.seats);
    }
    return tile;
}

QList<TableTile> FloorPlanController::tiles(int roomIndex) const
{
    QList<TableTile> out;
    // An out-of-range room index gives an empty list.
    if (roomIndex < 0 || roomIndex >= m_rooms.size())
        return out;
    for (const FloorTable &table : m_rooms.at(roomIndex).tables)
        out.append(tileFor(table));
    return out;
}

QVariantMap FloorPlanController::tableValue(const FloorTable &table)
{
    return {{QStringLiteral("tableNumber"), table.tableNumber}, {QStringLiteral("labelText"), labelOf(table)},
            {QStringLiteral("seatsText"), seatsText(table.seats)}, {QStringLiteral("circle"), table.isCircle()},
            {QStringLiteral("posX"), table.posX},                  {QStringLiteral("posY"), table.posY},
            {QStringLiteral("width"), table.width},                {QStringLiteral("height"), table.height}};
}

QString FloorPlanController::labelOf(const FloorTable &table)
{
    // A missing or empty label falls back to the table number.
    if (table.label && !table.label->isEmpty())
        return *table.label;
    return QString::number(table.tableNumber);
}

QString FloorPlanController::seatsText(int seats)
{
    return QString::number(seats) + QStringLiteral(" seats");
}

int FloorPlanController::columnsOf(const FloorRoom &room)
{
    return extentOf(room, true);
}

int FloorPlanController::rowsOf(const FloorRoom &room)
{
    return extentOf(room, false);
}

QRectF FloorPlanController::tableRect(const FloorTable &table, double unit)
{
    return tableRect(table.posX, table.posY, table.width, table.height, unit);
}

QRectF FloorPlanController::tableRect(int posX, int posY, int width, int height, double unit)
{
    // Position scales by unit, and the size is trimmed by tableGap and clamped at zero. A table 2
    // cells wide at unit 40 spans 80 less tableGap.
    return QRectF(posX * unit, posY * unit, std::max(0.0, width * unit - tableGap),
                  std::max(0.0, height * unit - tableGap));
}

QVariantMap FloorPlanController::planGeometry(int columns, int rows, double width, double height) const
{
    const PlanGeometry g = geometry(columns, rows, width, height);
    return {{QStringLiteral("scale"), g.scale},
            {QStringLiteral("unit"), g.unit},
            {QStringLiteral("canvasWidth"), g.canvasWidth},
            {QStringLiteral("canvasHeight"), g.canvasHeight}};
}

double FloorPlanController::clampScale(double scale)
{
    // std::clamp would pass NaN straight through, so it is mapped to minScale first.
    if (std::isnan(scale))
        return minScale;
    return std::clamp(scale, minScale, maxScale);
}

std::optional<qint64> FloorPlanController::wholeNumber(const QString &text)
{
    bool ok = false;
    // Only base-10 digits after trimming are accepted; "" or "12a" gives nullopt.
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

void FloorPlanController::refresh()
{
    // Whatever the load then reports reaches updatePlan() through the connection made in follow().
    if (m_plan)
        m_plan->invalidate();
}

QVariantList FloorPlanController::roomsValue() const
{
    // The tables themselves reach QML through FloorTileModel, only those in sight.
    QVariantList rooms;
    for (const FloorRoom &room : m_rooms) {
        rooms.append(QVariantMap{{QStringLiteral("name"), room.name},
                                 {QStringLiteral("columns"), columnsOf(room)},
                                 {QStringLiteral("rows"), rowsOf(room)}});
    }
    return rooms;
}

QVariantMap FloorPlanController::occupancyValue() const
{
    QVariantMap occupancy;
    for (auto it = m_occupied.constBegin(); it != m_occupied.constEnd(); ++it) {
        // The keys are decimal strings because QVariantMap keys are strings.
        occupancy.insert(QString::number(it.key()),
                         QVariantMap{{QStringLiteral("orderId"), it->id},
                                     {QStringLiteral("totalText"), money(owedMinor(it.key()))},
                                     {QStringLiteral("paidText"), paidSoFarText(paidMinor(it.key()))}});
    }
    return occupancy;
}
