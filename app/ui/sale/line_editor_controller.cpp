/*
 * Backs the sheet for one order line. setLine() or openLineTask() load the line and raise
 * m_generation; the texts come from that copy and from m_qty. Each edit runs one repository write
 * through m_writes, and the Q_INVOKABLE methods only start their Task twins without awaiting them.
 * Quantity edits move m_qty before writing, so taps build on each other. A write that should end
 * the sheet calls requestClose with the generation taken when it began, so a write that finishes
 * after another line was shown, or after the sheet was hidden, closes nothing.
 */
#include "ui/sale/line_editor_controller.h"

#include "core/money.h"
#include "data/orders/order_repository.h"
#include "core/rounding.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"

#include <QCoroFuture>
#include <QLocale>
#include <cmath>

// With no repository passed in, orders() stays null until an AppContext is set, and every edit
// returns without writing.
LineEditorController::LineEditorController(QObject *parent) : QObject(parent), m_writes(new ScreenTask(this)) {}

LineEditorController::LineEditorController(OrderRepository &orders, QObject *parent)
    : QObject(parent), m_orders(&orders), m_writes(new ScreenTask(this))
{
}

void LineEditorController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

void LineEditorController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

OrderRepository *LineEditorController::orders() const
{
    // The context's repository wins over the one given to the constructor.
    if (m_context)
        return &m_context->orderRepository();
    return m_orders;
}

void LineEditorController::setLine(const QString &orderId, const OrderLine &line)
{
    // Raised before anything else so that writes still running for the previous line cannot close
    // the sheet.
    ++m_generation;
    m_hasLine = true;
    m_orderId = orderId;
    m_line = line;
    // The shown quantity starts from the stored one; later taps move m_qty and leave m_line as it
    // was.
    m_qty = line.quantity;
    Q_EMIT lineChanged();
    Q_EMIT quantityChanged();
}

QString LineEditorController::eachText() const
{
    if (!m_hasLine)
        return {};
    return money(m_line.unitPriceMinor) + QStringLiteral(" each");
}

QString LineEditorController::discountText() const
{
    // Empty unless the copied line carries a discount of at least one penny.
    if (!showDiscount())
        return {};
    return QStringLiteral("Discount -") + money(m_line.lineDiscountMinor);
}

QString LineEditorController::discountSubtitle() const
{
    if (!showDiscount())
        return {};
    return QStringLiteral("-") + money(m_line.lineDiscountMinor);
}

QString LineEditorController::amountText() const
{
    if (!m_hasLine)
        return {};
    // The gross before the line's discount, as the receipt behind works it out.
    const auto gross = rounding::roundHalfAway(static_cast<double>(m_line.unitPriceMinor) * m_qty);
    // Example: 250 pence at quantity 1.5 gives 375; at 0.333 it gives 83.25, rounded to 83. No
    // rounded value gives an empty text.
    return gross ? money(*gross) : QString();
}

QString LineEditorController::quantityText(double quantity)
{
    return ::quantityText(quantity);
}

QString LineEditorController::exactQuantityText(double quantity)
{
    if (!std::isfinite(quantity))
        return {};
    // Beyond 1e21 the fixed form would spell out digits the number does not hold.
    if (std::floor(quantity) == quantity && std::fabs(quantity) < 1e21)
        return QString::number(quantity, 'f', 0) + QStringLiteral(".0");
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> LineEditorController::parseDecimal(const QString &text)
{
    return rounding::finiteDecimal(text);
}

std::optional<qint64> LineEditorController::discountMinorFor(const QString &text)
{
    const auto pounds = parseDecimal(text);
    if (!pounds)
        return std::nullopt;
    // Example: "2.5" gives 250 pence, and "0.125" gives 12.5, rounded away from zero to 13.
    const std::optional<qint64> pence = rounding::roundHalfAway(*pounds * 100.0);
    // A negative discount would put back what other reductions took off.
    if (pence && *pence < 0)
        return std::nullopt;
    return pence;
}

void LineEditorController::requestClose(quint64 generation)
{
    // A hidden sheet or a newer line drops the request.
    if (m_shown && generation == m_generation)
        Q_EMIT closeRequested();
}

void LineEditorController::openLine(const QString &orderId, const QString &lineId)
{
    // The task is started and left to run; its result is neither awaited nor checked.
    openLineTask(orderId, lineId);
}

void LineEditorController::stepDown()
{
    stepDownTask();
}

void LineEditorController::stepUp()
{
    stepUpTask();
}

void LineEditorController::setQuantity(double quantity)
{
    setQuantityTask(quantity);
}

void LineEditorController::applyExactQuantity(const QString &text)
{
    applyExactQuantityTask(text);
}

void LineEditorController::applyDiscount(const QString &text)
{
    applyDiscountTask(text);
}

void LineEditorController::saveNote(const QString &text)
{
    saveNoteTask(text);
}

void LineEditorController::removeLine()
{
    removeLineTask();
}

QCoro::Task<bool> LineEditorController::openLineTask(QString orderId, QString lineId)
{
    OrderRepository *repo = orders();
    if (!repo)
        co_return false;
    // runBeside runs the read without displacing queued writes. An empty outer optional means the
    // read gave no value; an empty inner one means the order has no such line.
    auto read = m_writes->runBeside([repo, orderId, lineId] { return repo->lineOf(orderId, lineId); });
    const std::optional<std::optional<OrderLine>> found = co_await read;
    if (!found || !*found)
        co_return false;
    // setLine raises the generation, so writes still pending for an earlier line will not close
    // the sheet.
    setLine(orderId, **found);
    Q_EMIT lineLoaded();
    co_return true;
}

QCoro::Task<> LineEditorController::stepDownTask()
{
    // Steps from the shown m_qty rather than the stored one, so 0.5 steps down to -0.5, which
    // setQuantityTask clamps to 0.
    auto set = setQuantityTask(m_qty - 1.0);
    co_await set;
}

QCoro::Task<> LineEditorController::stepUpTask()
{
    auto set = setQuantityTask(m_qty + 1.0);
    co_await set;
}

QCoro::Task<> LineEditorController::setQuantityTask(double quantity)
{
    OrderRepository *repo = orders();
    // No line, no repository or a non-finite quantity changes nothing, not even the shown
    // quantity.
    if (!m_hasLine || !repo || !std::isfinite(quantity))
        co_return;
    // Negative amounts clamp to 0, and the store deletes the line at 0.
    const double x = quantity > 0.0 ? quantity : 0.0;
    // Shown at once, so the next tap steps from it even while this write is queued.
    m_qty = x;
    Q_EMIT quantityChanged();
    const quint64 generation = m_generation;
    // The store deletes the line at 0.
    auto write = m_writes->runBeside(
        [repo, orderId = m_orderId, lineId = m_line.id, x] { return repo->setLineQuantity(orderId, lineId, x); });
    // Only a stored 0 closes the sheet; any other quantity keeps it open for more taps.
    if (co_await write && x == 0.0)
        requestClose(generation);
}

QCoro::Task<> LineEditorController::applyExactQuantityTask(QString text)
{
    const auto quantity = parseDecimal(text);
    if (!quantity)
        co_return;
    auto set = setQuantityTask(*quantity);
    co_await set;
}

QCoro::Task<> LineEditorController::applyDiscountTask(QString text)
{
    OrderRepository *repo = orders();
    const auto pence = discountMinorFor(text);
    if (!m_hasLine || !repo || !pence)
        co_return;
    // Taken before the write so a line shown meanwhile does not inherit this close.
    const quint64 generation = m_generation;
    auto write = m_writes->runBeside([repo, orderId = m_orderId, lineId = m_line.id, pence = *pence] {
        return repo->setLineDiscount(orderId, lineId, pence);
    });
    // Unlike a quantity step, a stored discount ends the sheet.
    if (co_await write)
        requestClose(generation);
}

QCoro::Task<> LineEditorController::saveNoteTask(QString text)
{
    OrderRepository *repo = orders();
    if (!m_hasLine || !repo)
        co_return;
    const quint64 generation = m_generation;
    // An empty note is stored as none.
    auto write =
        m_writes->runBeside([repo, lineId = m_line.id, note = text.trimmed()] { return repo->setLineNote(lineId, note); });
    if (co_await write)
        requestClose(generation);
}

QCoro::Task<> LineEditorController::removeLineTask()
{
    OrderRepository *repo = orders();
    if (!m_hasLine || !repo)
        co_return;
    const quint64 generation = m_generation;
    auto write =
        m_writes->runBeside([repo, orderId = m_orderId, lineId = m_line.id] { return repo->removeLine(orderId, lineId); });
    // A stored removal closes the sheet, since its line no longer exists.
    if (co_await write)
        requestClose(generation);
}
