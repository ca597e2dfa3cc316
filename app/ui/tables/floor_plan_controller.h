#pragma once

#include "data/floor/floor_room.h"
#include "data/local/app_database.h"
#include "data/orders/table_repository.h"
#include "data/pricing/basket_totals.h"
#include "ui/context/app_context.h"
#include "ui/context/async_load.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

// What one table's tile shows at this moment.
struct TableTile
{
    qint64 tableNumber = 0;
    QString labelText;
    // The seats of a free table, what an occupied one still owes.
    QString detailText;
    bool occupied = false;
    bool circle = false;
    // The bill offered for the table; empty when it is free.
    QString orderId;
    // Every unfinished bill on the table together, as priced, less what was paid on them.
    qint64 owedMinor = 0;
    // What was paid on them so far, and its text ("" while nothing was).
    qint64 paidMinor = 0;
    QString paidText;
};

// Where a room's plan stands in its area, in logical pixels.
struct PlanGeometry
{
    double scale = 1.0;
    double unit = 40.0;
    double canvasWidth = 0;
    double canvasHeight = 0;
};

// The venue's floor plan as both table screens draw it: the rooms that have tables, and which
// tables hold a bill and what each still owes (from the live list of bills on tables, priced with
// BillPricing as the sale screen prices them). The plan comes from the session scope's
// floor-plan load, followed across session changes.
class FloorPlanController : public QObject
{
    Q_OBJECT
    // Named, so that QML can hold either table screen's controller by this type.
    QML_ELEMENT
    QML_UNCREATABLE("Use TablesPageController or TablePickerController")
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY planChanged)
    Q_PROPERTY(bool failed READ isFailed NOTIFY planChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY planChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY planChanged)
    // The failure's own text while the plan cannot be loaded.
    Q_PROPERTY(QString errorText READ errorText NOTIFY planChanged)
    // The rooms with tables, in the plan's order: {name, columns, rows}; their tables are drawn
    // through FloorTileModel.
    Q_PROPERTY(QVariantList rooms READ roomsValue NOTIFY planChanged)
    Q_PROPERTY(bool showTabs READ showTabs NOTIFY planChanged)
    // Table number (as text) to {orderId, totalText, paidText} for every table that holds a bill:
    // what the table still owes, and what was paid on it so far ("" while nothing was).
    Q_PROPERTY(QVariantMap occupancy READ occupancyValue NOTIFY occupancyChanged)

public:
    enum class PlanState { Loading, Failed, Empty, Ready };
    Q_ENUM(PlanState)

    static constexpr double gridUnit = 40.0;
    static constexpr double minScale = 0.3;
    static constexpr double maxScale = 1.6;
    // Left free between neighbouring tables.
    static constexpr double tableGap = 6.0;

    explicit FloorPlanController(QObject *parent = nullptr);
    ~FloorPlanController() override;

    // The repositories and the session scope come from here. The context must outlive this.
    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    // Draws this load instead of the session scope's plan (tests and tools); null follows the
    // scope again. Not owned.
    void setFloorPlan(AsyncValue<QList<FloorRoom>> *plan);

    PlanState planState() const { return m_state; }
    bool isLoading() const { return m_state == PlanState::Loading; }
    bool isFailed() const { return m_state == PlanState::Failed; }
    bool isEmpty() const { return m_state == PlanState::Empty; }
    bool isReady() const { return m_state == PlanState::Ready; }
    QString errorText() const { return m_errorText; }
    // Only rooms that have tables.
    const QList<FloorRoom> &rooms() const { return m_rooms; }
    bool showTabs() const { return m_rooms.size() >= 2; }

    // The bill offered for a table now, if any: with two on one table, the later in the list.
    std::optional<Order> orderOn(qint64 tableNumber) const;
    const QHash<qint64, Order> &occupied() const { return m_occupied; }
    // A bill on a table as priced now; every figure 0 for a bill on no table.
    BasketTotals pricedBill(const QString &orderId) const;
    // What the unfinished bills on the table still owe together; 0 for a free table.
    qint64 owedMinor(qint64 tableNumber) const;
    // What was paid on them so far (their kept tenders).
    qint64 paidMinor(qint64 tableNumber) const;
    // What was paid so far on one bill on a table.
    qint64 paidOn(const QString &orderId) const;
    // "£6.00 paid so far"; "" for nothing paid.
    static QString paidSoFarText(qint64 paidMinor);
    // Every tile of a room with tables, in the plan's order; none for an index out of range.
    QList<TableTile> tiles(int roomIndex) const;
    TableTile tileFor(const FloorTable &table) const;

    // One table as QML reads it: {tableNumber, labelText, seatsText, circle, posX, posY, width,
    // height}.
    static QVariantMap tableValue(const FloorTable &table);
    // The table's label, or its number when it has none.
    static QString labelOf(const FloorTable &table);
    static QString seatsText(int seats);
    // Columns and rows of a room's grid: the furthest table edge, at least 1 each.
    static int columnsOf(const FloorRoom &room);
    static int rowsOf(const FloorRoom &room);
    // A table's place on a plan with units of this size.
    static QRectF tableRect(const FloorTable &table, double unit);
    Q_INVOKABLE static QRectF tableRect(int posX, int posY, int width, int height, double unit);
    // The room's plan in an area of this size (the rules differ per screen).
    virtual PlanGeometry geometry(int columns, int rows, double width, double height) const = 0;
    // For QML: {scale, unit, canvasWidth, canvasHeight}.
    Q_INVOKABLE QVariantMap planGeometry(int columns, int rows, double width, double height) const;

    // A whole number from the trimmed text, or none.
    static std::optional<qint64> wholeNumber(const QString &text);
    static double clampScale(double scale);

    // Fetches the plan again.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void appContextChanged();
    void planChanged();
    void occupancyChanged();

private:
    void follow();
    void updatePlan();
    void setBills(std::vector<TableBill> bills);
    void reprice();

    QVariantList roomsValue() const;
    QVariantMap occupancyValue() const;

    using PlanLoad = AsyncValue<QList<FloorRoom>>;
    QPointer<AppContext> m_context;
    // The load drawn now, and the one given in place of the scope's.
    QPointer<PlanLoad> m_plan;
    QPointer<PlanLoad> m_planOverride;
    bool m_overridden = false;
    QMetaObject::Connection m_planConnection;
    QMetaObject::Connection m_scopeConnection;
    QMetaObject::Connection m_promotionsConnection;
    QMetaObject::Connection m_productsConnection;
    LiveSubscription m_parked;
    std::vector<TableBill> m_bills;
    QHash<QString, BasketTotals> m_priced;
    QHash<qint64, qint64> m_owed;
    QHash<qint64, qint64> m_paid;
    QHash<QString, qint64> m_paidBills;
    PlanState m_state = PlanState::Loading;
    QString m_errorText;
    QList<FloorRoom> m_rooms;
    QHash<qint64, Order> m_occupied;
};
