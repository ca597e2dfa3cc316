/*
 * Drives the Functions screen: trigger() turns a tile's action string into a coroutine or a signal
 * for the shell. Saving to a table takes two steps: saveToTableTask checks that the bill has lines
 * and emits tableRequested, then saveToTypedTable runs parkTask on the typed number. Reprinting
 * runs reprintLast. Saving and parking share m_saving, reprinting uses m_reprinting, and both feed
 * busyChanged. Each coroutine holds QPointers to the controller and context and checks them after
 * its awaits, because the screen can go away while work is pending.
 */
#include "ui/management/functions_page_controller.h"

#include "core/errors.h"
#include "data/orders/order_repository.h"
#include "data/orders/receipt_repository.h"
#include "data/orders/table_repository.h"
#include "platform/print_service.h"
#include "printing/receipt_document.h"
#include "ui/common/screen_task.h"
#include "ui/context/receipt_history.h"
#include "ui/context/session_scope.h"
#include "ui/management/receipt_dialog_controller.h"
#include "ui/tables/floor_plan_controller.h"

#include <QCoroFuture>
#include <QVariantMap>

namespace {

// Reads the order's lines through the database's run and gives true when there is at least one.
// The order id is a by-value parameter, so the coroutine frame keeps its own copy.
QCoro::Task<bool> billHasLines(AppContext *context, QString orderId)
{
    QFuture<std::vector<OrderLine>> reading =
        context->database().run([orderId](Connection &c) { return OrderRepository::linesIn(c, orderId); });
    const std::vector<OrderLine> lines = co_await reading;
    co_return !lines.empty();
}

// Finishes when the repository's park future does.
QCoro::Task<> park(AppContext *context, QString orderId, qint64 tableNumber)
{
    QFuture<void> parking = context->tableRepository().park(orderId, tableNumber);
    co_await parking;
}

// Prints the first receipt of the history's present list; false when the list is empty. The list
// and the receipt are the history's, so a short drop of the network is waited out. What it needs
// travels by value, and the job starts only while the screen is still shown.
QCoro::Task<bool> reprintLast(QPointer<AppContext> context, QPointer<QObject> screen)
{
    auto listing = context->receiptHistory()->currentList();
    const QList<ReceiptSummary> receipts = co_await listing;
    if (receipts.isEmpty())
        co_return false;
    // Once the list has loaded, a context or screen that has gone gives true, so the caller shows
    // no "No receipts" message for a list that was not empty.
    if (!context || !screen)
        co_return true;
    // The printer, office and branding are taken before the next await, so nothing after it reads
    // the context.
    const std::shared_ptr<PrintService> printer = context->printService();
    const QString office = context->office();
    const Branding branding = ReceiptDialogController::reprintBranding(context);
    auto reading = context->receiptHistory()->currentDetail(receipts.constFirst().id);
    const ReceiptDetail receipt = co_await reading;
    // The screen closed while the receipt was loading, so no print job is started.
    if (!screen)
        co_return true;
    // A missing print service is thrown rather than returned as false, so it is never reported as
    // "no receipts".
    if (!printer)
        throw PlainError(QStringLiteral("Printing is not available."));
    const QString venue = office.isEmpty() ? FunctionsPageController::fallbackVenue : office;
    // The layout ignores the proposed page format: the receipt keeps its roll width.
    auto job = printer->print(PrintService::defaultJobName, [receipt, venue, branding](const QPageLayout &) {
        return buildReceiptPdf(receipt, venue, branding);
    });
    co_await job;
    co_return true;
}

} // namespace

// Built once and reused. Each action string must match one of trigger's branches, and the list
// order is the order of the tiles on screen.
const QList<FunctionsPageController::Tile> &FunctionsPageController::tileTable()
{
    static const QList<Tile> tiles{
        {QStringLiteral("saveToTable"), QStringLiteral("Save to Table"), QStringLiteral("table_restaurant"),
         0xFF1E9184, QStringLiteral("Park this bill against a table so you can start another.")},
        {QStringLiteral("reprint"), QStringLiteral("Reprint Last Receipt"), QStringLiteral("receipt_long"), 0xFF2E3A8C,
         QStringLiteral("Print another copy of the most recent sale.")},
        {QStringLiteral("noSale"), QStringLiteral("No Sale (Open Drawer)"), QStringLiteral("point_of_sale"), 0xFFF5B301,
         QStringLiteral("Open the cash drawer without ringing up a sale.")},
        {QStringLiteral("xReport"), QStringLiteral("X Report"), QStringLiteral("refresh"), 0xFF4BA3F5,
         QStringLiteral("Read the current period's takings without closing it.")},
        {QStringLiteral("zReport"), QStringLiteral("Z Report"), QStringLiteral("clock_lock"), 0xFFE8412C,
         QStringLiteral("Close the trading period and reset the totals.")},
        {QStringLiteral("receipts"), QStringLiteral("Receipts"), QStringLiteral("history"), 0xFF3FBBD6,
         QStringLiteral("Browse and reprint any earlier sale.")},
        {QStringLiteral("tables"), QStringLiteral("Tables"), QStringLiteral("grid"), 0xFFA435B0,
         QStringLiteral("Recall a parked bill, transfer or split it.")},
    };
    return tiles;
}

// For 12 this gives "Saved to table 12.".
QString FunctionsPageController::savedMessage(qint64 tableNumber)
{
    return QStringLiteral("Saved to table ") + QString::number(tableNumber) + QLatin1Char('.');
}

FunctionsPageController::FunctionsPageController(QObject *parent)
    : QObject(parent), m_tiles(new RowModel<Tile>(this)), m_saving(new ScreenTask(this)),
      m_reprinting(new ScreenTask(this))
{
    m_tiles->setRows(tileTable());
    // Both tasks feed one signal, so the saving and reprinting properties are re-read whenever
    // either task changes.
    connect(m_saving, &ScreenTask::busyChanged, this, &FunctionsPageController::busyChanged);
    connect(m_reprinting, &ScreenTask::busyChanged, this, &FunctionsPageController::busyChanged);
}

void FunctionsPageController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

void FunctionsPageController::setOrderId(const QString &orderId)
{
    if (m_orderId == orderId)
        return;
    m_orderId = orderId;
    Q_EMIT orderIdChanged();
}

bool FunctionsPageController::isSaving() const
{
    return m_saving->busy();
}

bool FunctionsPageController::isReprinting() const
{
    return m_reprinting->busy();
}

void FunctionsPageController::trigger(const QString &action)
{
    // An unknown action does nothing. X and Z both only ask the shell for the reports section.
    if (action == QLatin1String("saveToTable"))
        saveToTableTask();
    else if (action == QLatin1String("reprint"))
        reprintTask();
    else if (action == QLatin1String("noSale"))
        Q_EMIT message(drawerMessage, 0);
    else if (action == QLatin1String("xReport") || action == QLatin1String("zReport"))
        Q_EMIT reports();
    else if (action == QLatin1String("receipts"))
        Q_EMIT receipts();
    else if (action == QLatin1String("tables"))
        Q_EMIT tables();
}

void FunctionsPageController::saveToTypedTable(const QString &typed)
{
    parkTask(typed);
}

QCoro::Task<> FunctionsPageController::saveToTableTask()
{
    const QPointer<FunctionsPageController> self(this);
    const QPointer<AppContext> context = m_context;
    if (!context || m_orderId.isEmpty())
        co_return;
    // The id is copied before the await, so a later setOrderId cannot change which bill is
    // checked.
    const QString orderId = m_orderId;
    // A failed read shows nothing: the bill keeps its state.
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto reading = m_saving->run([context, orderId] { return billHasLines(context.data(), orderId); });
    const std::optional<bool> hasLines = co_await reading;
    if (!self || !hasLines)
        co_return;
    // An empty bill gets a message; otherwise the shell asks for the table, and its answer comes
    // back through saveToTypedTable.
    if (!*hasLines)
        Q_EMIT message(emptyBillMessage, 0);
    else
        Q_EMIT tableRequested();
}

QCoro::Task<> FunctionsPageController::parkTask(QString typed)
{
    const QPointer<FunctionsPageController> self(this);
    const QPointer<AppContext> context = m_context;
    // A typed text that is not a whole number does nothing.
    const std::optional<qint64> tableNumber = FloorPlanController::wholeNumber(typed);
    if (!context || !tableNumber || m_orderId.isEmpty())
        co_return;
    // The id and number are copied, so the bill parked is the one that was current when Save was
    // pressed.
    const QString orderId = m_orderId;
    const qint64 number = *tableNumber;
    // Parking is one transaction: a failure leaves the bill as it was, and nothing is shown.
    auto parking = m_saving->run([context, orderId, number] { return park(context.data(), orderId, number); });
    const bool parked = co_await parking;
    if (!self || !parked)
        co_return;
    // Reports the table number, then asks the shell to move to the Tables section.
    Q_EMIT message(savedMessage(number), 0);
    Q_EMIT tables();
}

QCoro::Task<> FunctionsPageController::reprintTask()
{
    const QPointer<FunctionsPageController> self(this);
    const QPointer<AppContext> context = m_context;
    // Without a context nothing runs and no message is shown.
    if (!context)
        co_return;
    // A list or receipt that cannot be loaded, or a failed print, shows nothing.
    auto printing = m_reprinting->run(
        [context, screen = QPointer<QObject>(this)] { return reprintLast(context, screen); });
    const std::optional<bool> printed = co_await printing;
    // Only an empty list gives false. A failure (nullopt) and a finished print (true) both show
    // nothing.
    if (self && printed == false)
        Q_EMIT message(noReceiptsMessage, 0);
}
