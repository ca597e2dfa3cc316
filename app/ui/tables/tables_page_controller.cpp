/*
 * Carries out the Tables screen's actions and sizes its plans. A tap either offers an occupied
 * table's bill through billChosen or parks the current bill on a free table. Transfers and splits
 * go straight to the table repository. Every park, move or split runs through the ScreenTask owned
 * here, whose busy state and failure text are passed on as busyChanged and message.
 */
#include "ui/tables/tables_page_controller.h"

#include "core/money.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"

#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Far beyond any split the repository accepts, so its own refusal names the limit.
int waysFrom(qint64 number)
{
    // For example, a typed 5000000000 becomes 2147483647 instead of wrapping around.
    return int(std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double extent(double value)
{
    // Infinite, NaN, zero or negative sizes all count as 0.
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

// What a tap on a free table came to.
enum class Parking { Parked, NoLines, NotSaved };

// Parks the bill when it has lines, unless the screen went while they were read. A bill the
// repository refuses fails with its refusal.
QCoro::Task<Parking> parkRungUpBill(QPointer<AppContext> context, QPointer<QObject> screen, QString orderId,
                                    qint64 tableNumber)
{
    try {
        // Lines are read before anything is written, so an order with nothing rung up is never
        // parked.
        QFuture<std::vector<OrderLine>> reading = context->orderRepository().linesOf(orderId);
        const std::vector<OrderLine> lines = co_await reading;
        // This is checked before the screen, so NoLines is returned even when the screen has gone.
        if (lines.empty())
            co_return Parking::NoLines;
        if (!context || !screen)
            co_return Parking::NotSaved;
        QFuture<void> parking = context->tableRepository().park(orderId, tableNumber);
        co_await parking;
    } catch (const StoreError &) {
        // A store failure has no message of its own here; the plan shows the table as it is.
        co_return Parking::NotSaved;
    }
    // Reached only when the park's future finished without a StoreError.
    co_return Parking::Parked;
}

} // namespace

TablesPageController::TablesPageController(QObject *parent)
    : FloorPlanController(parent), m_task(new ScreenTask(this))
{
    // The task's busy state and failure text are passed on under this screen's own signals.
    connect(m_task, &ScreenTask::busyChanged, this, &TablesPageController::busyChanged);
    connect(m_task, &ScreenTask::failed, this, &TablesPageController::showMessage);
}

bool TablesPageController::isBusy() const
{
    return m_task->busy();
}

void TablesPageController::showMessage(const QString &text)
{
    Q_EMIT message(text, messageMs);
}

void TablesPageController::setCurrentOrderId(const QString &orderId)
{
    if (orderId == m_currentOrderId)
        return;
    m_currentOrderId = orderId;
    Q_EMIT currentOrderIdChanged();
}

QString TablesPageController::failureText() const
{
    // The lead on one line, then the plan's own error text on the next.
    return failureLead + QLatin1Char('\n') + errorText();
}

PlanGeometry TablesPageController::planFor(int columns, int rows, double width, double height)
{
    const double cols = std::max(1, columns);
    const double rws = std::max(1, rows);
    const double w = extent(width);
    double scale = w / (cols * gridUnit);
    // Only a positive infinite height leaves the fit to the width; for example, 10 columns in 800
    // wide give 800/400 = 2 before clampScale. A zero or NaN height becomes 0 through extent and
    // bounds the scale.
    if (!(std::isinf(height) && height > 0))
        scale = std::min(scale, extent(height) / (rws * gridUnit));
    PlanGeometry g;
    g.scale = clampScale(scale);
    g.unit = gridUnit * g.scale;
    g.canvasWidth = std::max(w, cols * g.unit);
    // The height is the rows at the chosen unit plus canvasFoot, not the area's height, unlike the
    // width.
    g.canvasHeight = rws * g.unit + canvasFoot;
    return g;
}

PlanGeometry TablesPageController::geometry(int columns, int rows, double width, double height) const
{
    return planFor(columns, rows, width, height);
}

QString TablesPageController::billHeading(qint64 tableNumber, qint64 totalMinor, qint64 paidMinor)
{
    const QString heading = QStringLiteral("Table ") + QString::number(tableNumber) + QStringLiteral(" \u2014 ");
    // With nothing paid the full total shows; otherwise the remainder is floored at 0, so an
    // overpaid bill shows nothing to pay.
    if (paidMinor <= 0)
        return heading + money(totalMinor);
    // A bill paid in part: what it still owes.
    return heading + money(std::max<qint64>(0, totalMinor - paidMinor)) + QStringLiteral(" to pay (")
        + paidSoFarText(paidMinor) + QLatin1Char(')');
}

QString TablesPageController::savedMessage(qint64 tableNumber)
{
    return QStringLiteral("Saved to table ") + QString::number(tableNumber) + QLatin1Char('.');
}

QString TablesPageController::splitMessage(int bills)
{
    return QStringLiteral("Split into ") + QString::number(bills) + QStringLiteral(" bills.");
}

void TablesPageController::tapTable(qint64 tableNumber)
{
    tapTableTask(tableNumber);
}

void TablesPageController::recallBill(const QString &orderId)
{
    // An empty id emits nothing.
    if (!orderId.isEmpty())
        Q_EMIT recall(orderId);
}

void TablesPageController::transferBill(const QString &orderId, const QString &typedNumber)
{
    transferTask(orderId, typedNumber);
}

void TablesPageController::splitBill(const QString &orderId, const QString &typedWays)
{
    splitTask(orderId, typedWays);
}

QCoro::Task<> TablesPageController::tapTableTask(qint64 tableNumber)
{
    // An occupied table offers the bill orderOn gives, headed with its price and payments as they
    // stand at the tap.
    if (const std::optional<Order> order = orderOn(tableNumber)) {
        Q_EMIT billChosen({{QStringLiteral("orderId"), order->id},
                           {QStringLiteral("tableNumber"), tableNumber},
                           {QStringLiteral("headingText"),
                            billHeading(tableNumber, pricedBill(order->id).totalMinor(), paidOn(order->id))}});
        co_return;
    }
    // A free table takes the current bill.
    auto parking = parkCurrent(tableNumber);
    co_await parking;
}

QCoro::Task<> TablesPageController::parkCurrent(qint64 tableNumber)
{
    const QPointer<AppContext> context = appContext();
    if (!context)
        co_return;
    // Copied now, so a change of currentOrderId during the run does not change which bill is
    // parked.
    const QString orderId = m_currentOrderId;
    auto parkingRun = m_task->run([context, screen = QPointer<QObject>(this), orderId, tableNumber] {
        return parkRungUpBill(context, screen, orderId, tableNumber);
    });
    // NotSaved, or no result from the task, shows no message here.
    const std::optional<Parking> parking = co_await parkingRun;
    if (parking == Parking::Parked)
        showMessage(savedMessage(tableNumber));
    else if (parking == Parking::NoLines)
        showMessage(emptyOrderMessage);
}

QCoro::Task<> TablesPageController::transferTask(QString orderId, QString typedNumber)
{
    const QPointer<AppContext> context = appContext();
    // Text that is not a whole number, an empty id or no context ends the task without any
    // message.
    const std::optional<qint64> number = wholeNumber(typedNumber);
    if (!number || orderId.isEmpty() || !context)
        co_return;
    auto moving = m_task->run(
        [context, orderId, table = *number] { return context->tableRepository().transfer(orderId, table); });
    co_await moving;
}

QCoro::Task<> TablesPageController::splitTask(QString orderId, QString typedWays)
{
    const QPointer<AppContext> context = appContext();
    const std::optional<qint64> ways = wholeNumber(typedWays);
    if (!ways || orderId.isEmpty() || !context)
        co_return;
    // The shares divide the bill as it is priced, promotions taken off.
    const BasketTotals priced = pricedBill(orderId);
    // The discount as a whole and the part of it on lines are passed separately, both from the
    // pricing at the moment of the split.
    const qint64 offers = priced.discountMinor();
    // waysFrom keeps a huge typed count inside int, so the repository's own refusal reports it.
    auto splitting = m_task->run([context, orderId, count = waysFrom(*ways), offers, onLines = priced.lineOffersMinor()] {
        return context->tableRepository().splitEvenly(orderId, count, offers, onLines);
    });
    const std::optional<QStringList> bills = co_await splitting;
    // The message counts the bill ids the repository returned.
    if (bills)
        showMessage(splitMessage(int(bills->size())));
}
