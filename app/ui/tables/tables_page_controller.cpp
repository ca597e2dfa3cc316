#include "ui/tables/tables_page_controller.h"

#include "core/money.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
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
    return int(std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double extent(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

} // namespace

TablesPageController::TablesPageController(QObject *parent) : FloorPlanController(parent) {}

void TablesPageController::setCurrentOrderId(const QString &orderId)
{
    if (orderId == m_currentOrderId)
        return;
    m_currentOrderId = orderId;
    Q_EMIT currentOrderIdChanged();
}

void TablesPageController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QString TablesPageController::failureText() const
{
    return failureLead + QLatin1Char('\n') + errorText();
}

PlanGeometry TablesPageController::planFor(int columns, int rows, double width, double height)
{
    const double cols = std::max(1, columns);
    const double rws = std::max(1, rows);
    const double w = extent(width);
    double scale = w / (cols * gridUnit);
    if (!(std::isinf(height) && height > 0))
        scale = std::min(scale, extent(height) / (rws * gridUnit));
    PlanGeometry g;
    g.scale = clampScale(scale);
    g.unit = gridUnit * g.scale;
    g.canvasWidth = std::max(w, cols * g.unit);
    g.canvasHeight = rws * g.unit + canvasFoot;
    return g;
}

PlanGeometry TablesPageController::geometry(int columns, int rows, double width, double height) const
{
    return planFor(columns, rows, width, height);
}

QString TablesPageController::billHeading(qint64 tableNumber, qint64 totalMinor)
{
    return QStringLiteral("Table ") + QString::number(tableNumber) + QStringLiteral(" \u2014 ") + money(totalMinor);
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
    if (const std::optional<Order> order = orderOn(tableNumber)) {
        Q_EMIT billChosen({{QStringLiteral("orderId"), order->id},
                           {QStringLiteral("tableNumber"), tableNumber},
                           {QStringLiteral("headingText"), billHeading(tableNumber, order->totalMinor)}});
        co_return;
    }
    auto parking = parkCurrent(tableNumber);
    co_await parking;
}

QCoro::Task<> TablesPageController::parkCurrent(qint64 tableNumber)
{
    QPointer<AppContext> context = appContext();
    if (!context || m_busy)
        co_return;
    QPointer<TablesPageController> self(this);
    const QString orderId = m_currentOrderId;
    setBusy(true);
    bool hasLines = false;
    bool parked = false;
    std::optional<QString> refusal;
    try {
        auto reading = context->database().run(
            [orderId](Connection &c) { return OrderRepository::linesIn(c, orderId); });
        const std::vector<OrderLine> lines = co_await reading;
        hasLines = !lines.empty();
        if (hasLines && self && context) {
            auto parking = context->tableRepository().park(orderId, tableNumber);
            co_await parking;
            parked = true;
        }
    } catch (const BillStateError &error) {
        refusal = error.message();
    } catch (...) {
        // A store failure has no message of its own here; the plan shows the table as it is.
    }
    if (!self)
        co_return;
    setBusy(false);
    if (refusal)
        Q_EMIT message(*refusal, messageMs);
    else if (parked)
        Q_EMIT message(savedMessage(tableNumber), messageMs);
    else if (!hasLines)
        Q_EMIT message(emptyOrderMessage, messageMs);
}

QCoro::Task<> TablesPageController::transferTask(QString orderId, QString typedNumber)
{
    QPointer<AppContext> context = appContext();
    const std::optional<qint64> number = wholeNumber(typedNumber);
    if (!number || orderId.isEmpty() || !context || m_busy)
        co_return;
    QPointer<TablesPageController> self(this);
    setBusy(true);
    std::optional<QString> refusal;
    try {
        auto moving = context->tableRepository().transfer(orderId, *number);
        co_await moving;
    } catch (const TableOccupiedError &error) {
        refusal = error.message();
    } catch (...) {
    }
    if (!self)
        co_return;
    setBusy(false);
    if (refusal)
        Q_EMIT message(*refusal, messageMs);
}

QCoro::Task<> TablesPageController::splitTask(QString orderId, QString typedWays)
{
    QPointer<AppContext> context = appContext();
    const std::optional<qint64> ways = wholeNumber(typedWays);
    if (!ways || orderId.isEmpty() || !context || m_busy)
        co_return;
    QPointer<TablesPageController> self(this);
    setBusy(true);
    std::optional<QString> text;
    try {
        auto splitting = context->tableRepository().splitEvenly(orderId, waysFrom(*ways));
        const QStringList bills = co_await splitting;
        text = splitMessage(int(bills.size()));
    } catch (const SplitWaysError &error) {
        text = error.message();
    } catch (const BillStateError &error) {
        text = error.message();
    } catch (...) {
    }
    if (!self)
        co_return;
    setBusy(false);
    if (text)
        Q_EMIT message(*text, messageMs);
}
