/*
 * Runs the sale screen for one order. A database watch yields Snapshots of the order, its lines,
 * the parked table bills and the tenders. rebuildBills prices each new snapshot with BillPricing
 * into the bill, the table chips, the bill view and the basket rows. The controller owns the
 * product grid, line editor and void action and passes the app context on to them. Product taps
 * and receipt long presses become repository writes run beside others, while covers, discount,
 * notes, parking and customer go through write(), which runs one at a time. Signals ask the shell
 * for dialogs, pages and a new or switched order.
 */
#include "ui/sale/sale_controller.h"

#include "core/errors.h"
#include "core/kept_run.h"
#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "ui/common/module_url.h"
#include "ui/context/app_context.h"
#include "ui/context/session_scope.h"

#include <QCoroFuture>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>

namespace {

// Put between the line-discount text and the notes in a basket row's detail.
const QString kDetailSeparator = QStringLiteral("  \u2022  ");

// Refusals of the store (a finished bill, a bill without lines, a discount out of range) and a
// store that could not keep the write carry the text staff see; any other failure shows nothing.
QCoro::Task<> refusalsOnly(QFuture<void> future)
{
    // Only the two refusal kinds reach the ScreenTask as failures. Any other exception is
    // swallowed, so the awaiting task ends normally and shows no message.
    try {
        co_await future;
    } catch (const TillError &) {
        throw;
    } catch (const PlainWordsError &) {
        throw;
    } catch (...) {
    }
}

} // namespace

const QList<SaleController::Action> &SaleController::saleActions()
{
    // The list order is the order of the action buttons in actionRows. Only void gives a colour
    // here.
    static const QList<Action> actions{
        {QStringLiteral("void"), QStringLiteral("Void"), QStringLiteral("block"), voidColour},
        {QStringLiteral("saveTable"), QStringLiteral("Save Table"), QStringLiteral("table_restaurant")},
        {QStringLiteral("covers"), QStringLiteral("Covers"), QStringLiteral("people")},
        {QStringLiteral("customer"), QStringLiteral("Customer"), QStringLiteral("person")},
        {QStringLiteral("discount"), QStringLiteral("Discount"), QStringLiteral("percent")},
        {QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("edit_note")},
        {QStringLiteral("noSale"), QStringLiteral("No Sale"), QStringLiteral("point_of_sale")},
        {QStringLiteral("print"), QStringLiteral("Print"), QStringLiteral("print")},
        {QStringLiteral("lastBill"), QStringLiteral("Last Bill"), QStringLiteral("receipt_long")},
    };
    return actions;
}

SaleController::SaleController(QObject *parent)
    : QObject(parent),
      m_grid(new ProductGridController(this)),
      m_chipModel(new RowModel<Chip>(this)),
      m_basket(new RowModel<BasketRow>(this)),
      m_billView(new BillView(this)),
      m_lineEditor(new LineEditorController(this)),
      m_void(new VoidAction(this)),
      m_task(new ScreenTask(this))
{
    receipt()->setEmptyMessage(receiptEmptyText);
    receipt()->setLineTapEnabled(true);
    receipt()->setLineLongPressEnabled(true);
    // Receipt rows are found by line id, and the row index is ignored: a tap opens the line
    // editor.
    connect(receipt(), &LiveReceiptModel::lineTapped, this,
            [this](int, const QString &lineId) { openLine(lineId); });
    // A long press removes the line, with the same guards as removeLine.
    connect(receipt(), &LiveReceiptModel::lineLongPressed, this,
            [this](int, const QString &lineId) { removeLine(lineId); });
    // The shell opens the fresh order itself once it sees the void.
    connect(m_grid, &ProductGridController::productTapped, this, &SaleController::addProduct);
    connect(m_void, &VoidAction::reasonWanted, this, &SaleController::voidReasonWanted);
    connect(m_void, &VoidAction::refused, this, &SaleController::voidRefused);
    connect(m_task, &ScreenTask::busyChanged, this, &SaleController::busyChanged);
    connect(m_task, &ScreenTask::failed, this, [this](const QString &text) {
        // Empty failure texts show no message.
        if (!text.isEmpty())
            Q_EMIT message(text, messageMs);
    });
    // Promotions run by the time of day: the bill follows the clock.
    m_clockTick.setInterval(std::chrono::minutes(1));
    connect(&m_clockTick, &QTimer::timeout, this, &SaleController::repriceBills);
    m_clockTick.start();
}

SaleController::~SaleController() = default;

void SaleController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    if (m_context) {
        disconnect(m_context, nullptr, this, nullptr);
        disconnect(&m_context->catalogueStore(), nullptr, this, nullptr);
    }
    m_context = context;
    // The child controllers get the same context, including a null one, before this controller
    // rewires its own signals.
    m_grid->setAppContext(context);
    m_lineEditor->setAppContext(context);
    m_void->setAppContext(context);
    if (m_context) {
        connect(m_context, &AppContext::scopeChanged, this, &SaleController::attachScope);
        // The products' departments and groups are what promotions on the bill are found by.
        connect(&m_context->catalogueStore(), &CatalogueStore::productsChanged, this, [this] {
            rebuildScopes();
            repriceBills();
        });
        // The deals only name the bill's savings.
        connect(&m_context->catalogueStore(), &CatalogueStore::dealsChanged, this, &SaleController::rebuildBills);
        m_context->catalogueStore().watchDeals();
    }
    // Order matters: scopes first, then attachScope's repricing, then watchOrder resets the
    // snapshot and restarts the query for the new context.
    rebuildScopes();
    attachScope();
    watchOrder();
    Q_EMIT appContextChanged();
}

void SaleController::attachScope()
{
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = m_context ? m_context->scope() : nullptr;
    if (m_scope)
        connect(m_scope, &SessionScope::promotionsChanged, this, &SaleController::repriceBills);
    m_billView->setScope(m_scope);
    repriceBills();
}

void SaleController::setOrderId(const QString &orderId)
{
    if (orderId == m_orderId)
        return;
    m_orderId = orderId;
    watchOrder();
    Q_EMIT orderIdChanged();
}

void SaleController::watchOrder()
{
    // The old watch is cancelled, then the snapshot and loaded flag are reset and the bills
    // rebuilt, so the screen shows an empty bill until the first result arrives.
    m_watch.cancel();
    m_loaded = false;
    m_snapshot = Snapshot();
    rebuildBills();
    if (!m_context || m_orderId.isEmpty())
        return;
    // Copied by value because the query runs on the store's thread and must not read m_orderId.
    const QString orderId = m_orderId;
    // The last result, kept by the store's thread, the only one that runs the query: a tap
    // changes one line, and the screen gets the others as the objects it holds already.
    auto last = std::make_shared<Snapshot>();
    m_watch = m_context->database().watch<Snapshot>(
        {AppDatabase::orders().name(), AppDatabase::orderLines().name(), AppDatabase::tenders().name()},
        [orderId, last](Connection &c) {
            Snapshot snapshot;
            snapshot.order =
                c.selectSingleOrNull<Order>({&AppDatabase::orders(), OrderRepository::byOrder(orderId), {}, {}});
            snapshot.lines = OrderRepository::linesIn(c, orderId);
            snapshot.parked = TableRepository::parkedWithLinesIn(c);
            snapshot.tenders = TenderRepository::keptIn(c);
            // Unchanged parts are made to take the earlier result's values before this result
            // becomes the new earlier one.
            snapshot.shareUnchanged(*last);
            *last = snapshot;
            return snapshot;
        },
        this, [this](Snapshot snapshot) { onSnapshot(std::move(snapshot)); },
        // Errors are not shown: what is missing counts as none.
        [this](const QString &) { onSnapshot(Snapshot()); });
}

void SaleController::onSnapshot(Snapshot snapshot)
{
    // A write elsewhere (another bill, the sync's marks) runs the query again: what did not
    // change is not priced and shown again.
    if (m_loaded && snapshot == m_snapshot)
        return;
    m_snapshot = std::move(snapshot);
    m_loaded = true;
    rebuildBills();
}

void SaleController::Snapshot::shareUnchanged(const Snapshot &before)
{
    // When the order is unchanged, the earlier value is taken.
    if (order && before.order && *order == *before.order)
        order = before.order;
    shareKept(lines, before.lines);
    // Parked bills are matched by id. A bill that is new since the last result keeps its queried
    // values.
    for (auto &bill : parked) {
        const QString &id = bill.first.id;
        const auto was = std::find_if(before.parked.begin(), before.parked.end(),
                                      [&id](const auto &shown) { return shown.first.id == id; });
        if (was == before.parked.end())
            continue;
        if (bill.first == was->first)
            bill.first = was->first;
        shareKept(bill.second, was->second);
    }
}

std::vector<Tender> SaleController::Snapshot::tendersOn(const QString &orderId) const
{
    std::vector<Tender> on;
    // Keeps the snapshot's order of the tenders.
    std::copy_if(tenders.begin(), tenders.end(), std::back_inserter(on),
                 [&orderId](const Tender &tender) { return tender.orderId == orderId; });
    return on;
}

BillPricing SaleController::pricing() const
{
    // Built afresh on each call from the scope's promotions (none without a scope), the product
    // scopes and the catalogue's deals.
    BillPricing bills(m_scope ? m_scope->promotions() : QList<Promotion>{}, m_productScopes);
    if (m_context)
        bills.setDeals(m_context->catalogueStore().deals());
    return bills;
}

bool SaleController::isFinished() const
{
    // No order counts as not finished. Only the statuses "closed" and "void" finish a bill.
    return m_snapshot.order
        && (m_snapshot.order->status == QLatin1String("closed") || m_snapshot.order->status == QLatin1String("void"));
}

// ---- Rules ----

QList<SaleController::Chip> SaleController::chipsFor(const Snapshot &snapshot, const QString &orderId,
                                                     const BillPricing &pricing, std::optional<qint64> currentTotalMinor,
                                                     const Snapshot *pricedBefore, const QList<Chip> &chipsBefore)
{
    const auto currentTotal = [&] {
        // Computed only when needed. rebuildBills passes the current bill's total, so that bill is
        // not priced twice.
        return currentTotalMinor ? *currentTotalMinor : pricing.price(snapshot.order, snapshot.lines).totalMinor();
    };
    // A bill on a table that is as it was when the chips before were priced keeps its amount.
    const auto totalOf = [&](const Order &bill, const std::vector<OrderLine> &lines) {
        // The earlier amount is reused only when no reprice was asked for, a chip for the bill
        // exists, and the earlier snapshot had the same bill with equal lines. After a clock tick,
        // pricedBefore is null and every bill is priced again.
        if (pricedBefore) {
            const auto &parkedBefore = pricedBefore->parked;
            const auto was = std::find_if(parkedBefore.begin(), parkedBefore.end(),
                                          [&](const auto &shown) { return shown.first.id == bill.id; });
            const auto chip = std::find_if(chipsBefore.begin(), chipsBefore.end(),
                                           [&](const Chip &shown) { return shown.orderId == bill.id; });
            if (was != parkedBefore.end() && chip != chipsBefore.end() && was->first == bill && was->second == lines)
                return chip->amountMinor;
        }
        return pricing.price(bill, lines).totalMinor();
    };
    // Each bill's amount less what was taken on it.
    QHash<QString, qint64> paid;
    for (const Tender &tender : snapshot.tenders) {
        // Pending tenders do not count. The kept amounts are summed per order id.
        if (!TenderRepository::isPending(tender))
            paid[tender.orderId] += TenderRepository::keptMinor(tender);
    }
    QList<Chip> chips;
    const bool parked = std::any_of(snapshot.parked.begin(), snapshot.parked.end(),
                                    [&](const auto &bill) { return bill.first.id == orderId; });
    // The current order gets its own chip first only when it is not parked. A parked current order
    // appears in its place among the table bills, marked selected.
    if (!parked) {
        Chip current;
        current.orderId = orderId;
        const std::optional<qint64> table = snapshot.order ? snapshot.order->tableNumber : std::nullopt;
        current.label = table ? QStringLiteral("Table ") + QString::number(*table) : QStringLiteral("Current");
        current.amountMinor = currentTotal();
        current.paidMinor = paid.value(orderId);
        current.selected = true;
        chips << current;
    }
    for (const auto &[bill, lines] : snapshot.parked) {
        Chip chip;
        chip.orderId = bill.id;
        // A parked bill with no table number is labelled "Table 0".
        chip.label = QStringLiteral("Table ") + QString::number(bill.tableNumber.value_or(0));
        chip.amountMinor = bill.id == orderId ? currentTotal() : totalOf(bill, lines);
        chip.paidMinor = paid.value(bill.id);
        chip.selected = bill.id == orderId;
        chips << chip;
    }
    return chips;
}

QString SaleController::basketTextFor(qsizetype lines)
{
    // 0 gives "0 items", 1 gives "1 item" and 3 gives "3 items".
    if (lines == 1)
        return QStringLiteral("1 item");
    return QString::number(lines) + QStringLiteral(" items");
}

SaleController::BasketRow SaleController::basketRowFor(const OrderLine &line, const std::optional<PricedLine> &priced)
{
    // Without a priced line, a PricedLine is made from the line's own name, quantity, unit price
    // and tax, and is formatted as a receipt row would be.
    return basketRowFor(line, LiveReceiptModel::lineRowFor(priced ? *priced
                                                                  : PricedLine(line.id, line.pluId, line.name,
                                                                               line.quantity, line.unitPriceMinor,
                                                                               line.taxPercentage)));
}

SaleController::BasketRow SaleController::basketRowFor(const OrderLine &line, const LiveReceiptModel::LineRow &shown)
{
    // The line discount is the bill's "Discount" row, so it is named here and not taken off the
    // amount a second time.
    BasketRow row;
    row.lineId = line.id;
    row.title = line.name;
    row.subtitle = quantityText(line.quantity) + QStringLiteral(" \u00d7 ") + money(line.unitPriceMinor);
    QStringList detail;
    // Only a positive line discount is named.
    if (line.lineDiscountMinor > 0)
        detail << QStringLiteral("Line discount -") + money(line.lineDiscountMinor);
    if (line.notes && !line.notes->isEmpty())
        detail << *line.notes;
    row.detail = detail.join(kDetailSeparator);
    return withShownAmount(std::move(row), shown);
}

QList<SaleController::BasketRow> SaleController::basketRowsFor(const std::vector<OrderLine> &lines,
                                                               const QList<LiveReceiptModel::LineRow> &shown,
                                                               const std::vector<OrderLine> &linesBefore,
                                                               const QList<BasketRow> &rowsBefore)
{
    // The basket's rows take the amounts and offers of the receipt's, row for row: the bill's
    // lines are priced and worked into texts once. The texts of a line that is the same as before
    // are kept, so a tap works out the row of its own line only.
    const qsizetype count = qsizetype(lines.size());
    // Receipt rows are used only when there is one per line. Otherwise, and for any row whose id
    // differs, the row is built from the line alone.
    const bool aligned = shown.size() == count;
    const KeptRun kept = keptRun(linesBefore, lines);
    QList<BasketRow> rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const OrderLine &line = lines[size_t(i)];
        if (!aligned || shown.at(i).lineId != line.id) {
            rows << basketRowFor(line);
            continue;
        }
        // This gives the row's earlier index when the line lies in the kept run. The index is
        // checked against rowsBefore, and even a kept row takes this receipt's amount and offer.
        const std::optional<qsizetype> was = kept.before(i, count);
        rows << (was && *was < rowsBefore.size() ? withShownAmount(rowsBefore.at(*was), shown.at(i))
                                                 : basketRowFor(line, shown.at(i)));
    }
    return rows;
}

SaleController::BasketRow SaleController::withShownAmount(BasketRow row, const LiveReceiptModel::LineRow &shown)
{
    // The amount and the offer as the live receipt shows them.
    row.amountText = shown.amountText;
    row.hasOffer = shown.hasOffer;
    row.offerName = shown.offerName;
    row.offerAmountText = shown.offerAmountText;
    return row;
}

std::optional<qint64> SaleController::coversFrom(const QString &text)
{
    bool ok = false;
    // Trimmed base-10 whole numbers: " 12 " gives 12 and "-3" gives -3, while "4.5" or "" gives
    // nullopt.
    const qint64 covers = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return covers;
}

std::optional<qint64> SaleController::discountFrom(const QString &text)
{
    // Parsed by the line editor's discount rule.
    return LineEditorController::discountMinorFor(text);
}

QString SaleController::notWiredText(const QString &subject)
{
    return subject + QStringLiteral(" is not wired up yet.");
}

QString SaleController::customerNotice(const TillCustomer &customer)
{
    return customer.name + QStringLiteral(" attached \u2014 ") + customer.discountLabel() + QStringLiteral(" applied.");
}

QUrl SaleController::paymentPage()
{
    // Resolved once and kept for the life of the program.
    static const QUrl page = moduleUrl(QStringLiteral("ui/payment/PaymentPage.qml"));
    return page;
}

// ---- What the screen shows ----

void SaleController::rebuildScopes()
{
    static const std::vector<Product> none;
    // Without a context, scopes are built from an empty product list.
    m_productScopes = BillPricing::scopesOf(m_context ? m_context->catalogueStore().products() : none);
}

void SaleController::repriceBills()
{
    // Makes the next rebuild price every chip afresh; rebuildBills clears the flag at its end.
    m_repriceChips = true;
    rebuildBills();
}

void SaleController::rebuildBills()
{
    const BillPricing bills = pricing();
    m_bill = bills.price(m_snapshot.order, m_snapshot.lines);
    const std::vector<Tender> kept = m_snapshot.tendersOn(m_orderId);
    m_paidMinor = TenderRepository::takenMinor(kept);
    // There are no chips without an order. m_shown is the snapshot the current chips were built
    // from, so a chip's amount can be kept when its bill is unchanged.
    m_chipModel->setRows(m_orderId.isEmpty() ? QList<Chip>{}
                                             : chipsFor(m_snapshot, m_orderId, bills, m_bill.totalMinor(),
                                                        m_repriceChips ? nullptr : &m_shown, m_chipModel->rows()));

    // The money taken on the bill shows under its total, with what is still to pay.
    std::optional<TenderState> tenders;
    // A TenderState starts from the bill at the first non-pending tender that has an entry. With
    // none, it stays empty and the bill view gets no tender part.
    for (const Tender &tender : kept) {
        const std::optional<TenderEntry> entry =
            TenderRepository::isPending(tender) ? std::nullopt : TenderRepository::entryOf(tender);
        if (entry)
            tenders = tenders.value_or(TenderState(m_bill)).addTender(*entry);
    }
    m_billView->show(m_snapshot.order, m_bill.withSavings(bills.savingsOf(m_snapshot.order, m_snapshot.lines, m_bill)),
                     tenders);

    // m_shown.lines is still the earlier snapshot's lines here, which basketRowsFor compares
    // against to keep unchanged rows. m_shown is updated only on the next line.
    m_basket->setRows(basketRowsFor(m_snapshot.lines, receipt()->lineRows(), m_shown.lines, m_basket->rows()));
    m_shown = m_snapshot;
    m_repriceChips = false;
    Q_EMIT billsChanged();
}

QString SaleController::totalText() const
{
    return money(m_bill.totalMinor());
}

QString SaleController::owedText() const
{
    // Never below zero: a total of 1000 with 1200 paid shows as owing 0.
    return money(std::max<qint64>(0, m_bill.totalMinor() - m_paidMinor));
}

QString SaleController::paidText() const
{
    // An empty text when nothing has been paid.
    return m_paidMinor > 0 ? money(m_paidMinor) : QString();
}

bool SaleController::canPay() const
{
    // A bill discounted to nothing (a comp) is paid too: the payment page closes it without a
    // tender, so it reaches the back office like any other sale.
    // A bill holding tenders is opened too, without lines: they are undone there.
    return m_snapshot.order && (m_snapshot.order->totalMinor != 0 || hasLines() || !m_snapshot.tendersOn(m_orderId).empty())
        && !isFinished();
}

QVariantList SaleController::actionRows() const
{
    QVariantList rows;
    for (const Action &action : saleActions()) {
        rows << QVariantMap{{QStringLiteral("key"), action.key},
                            {QStringLiteral("label"), action.label},
                            {QStringLiteral("icon"), action.icon},
                            {QStringLiteral("color"), QColor::fromRgba(action.colour)}};
    }
    return rows;
}

// ---- What staff do ----

void SaleController::addProduct(const Product &product)
{
    // Taps are ignored without a context or order, or once the bill is finished.
    if (!m_context || m_orderId.isEmpty() || isFinished())
        return;
    // Taps queue up beside any other write; a failed one leaves the basket as it is and says why.
    QFuture<void> adding = m_context->orderRepository().addLine(m_orderId, product);
    m_task->runBeside([adding]() { return adding; });
}

void SaleController::tapChip(const QString &orderId)
{
    // Tapping the current chip does nothing. The shell does the switch on switchOrder.
    if (orderId.isEmpty() || orderId == m_orderId)
        return;
    Q_EMIT switchOrder(orderId);
}

void SaleController::requestNewOrder()
{
    Q_EMIT newOrder();
}

void SaleController::openLine(const QString &lineId)
{
    // A finished bill's lines do not open, and an id not in the snapshot is ignored.
    if (isFinished())
        return;
    for (const OrderLine &line : m_snapshot.lines) {
        if (line.id == lineId) {
            m_lineEditor->setLine(m_orderId, line);
            Q_EMIT lineEditorWanted();
            return;
        }
    }
}

void SaleController::removeLine(const QString &lineId)
{
    if (!m_context || m_orderId.isEmpty() || isFinished())
        return;
    QFuture<void> removing = m_context->orderRepository().removeLine(m_orderId, lineId);
    m_task->runBeside([removing]() { return removing; });
}

void SaleController::runAction(const QString &key)
{
    if (m_orderId.isEmpty())
        return;
    // The bill's total is passed only once a snapshot has loaded; before that, the void gets
    // nullopt.
    if (key == QLatin1String("void"))
        m_void->trigger(m_orderId, m_loaded ? std::optional<qint64>(m_bill.totalMinor()) : std::nullopt);
    else if (key == QLatin1String("saveTable"))
        Q_EMIT tablePickerWanted();
    else if (key == QLatin1String("covers"))
        Q_EMIT entryWanted(key, coversTitle, true);
    else if (key == QLatin1String("customer"))
        Q_EMIT customerPickerWanted();
    else if (key == QLatin1String("discount"))
        Q_EMIT entryWanted(key, discountTitle, false);
    else if (key == QLatin1String("notes"))
        Q_EMIT entryWanted(key, notesTitle, false);
    else if (key == QLatin1String("noSale"))
        Q_EMIT message(notWiredText(QStringLiteral("Opening the cash drawer")), messageMs);
    else if (key == QLatin1String("print"))
        Q_EMIT message(notWiredText(QStringLiteral("Receipt printing")), messageMs);
    else if (key == QLatin1String("lastBill"))
        Q_EMIT message(notWiredText(QStringLiteral("Reprinting the last bill")), messageMs);
}

void SaleController::pay()
{
    if (!canPay())
        return;
    const QUrl page = paymentPage();
    // With an empty page address, nothing opens.
    if (page.isEmpty())
        return;
    // The shell keeps one full page at a time, so a second tap while it is open does nothing.
    Q_EMIT openPage(page, {{QStringLiteral("orderId"), m_orderId}});
}

QCoro::Task<bool> SaleController::write(Write start)
{
    // One write at a time, and none without an order to write to.
    if (!m_context || m_orderId.isEmpty() || m_task->busy())
        co_return false;
    // The write starts now with the current order id. The task only awaits its future through
    // refusalsOnly.
    const QFuture<void> future = start(*m_context, m_orderId);
    auto run = m_task->run([future]() { return refusalsOnly(future); });
    const bool done = co_await run;
    co_return done;
}

void SaleController::parkOn(const QVariant &tableNumber)
{
    // A null or invalid value, or one that is not a number, is ignored.
    if (!tableNumber.isValid() || tableNumber.isNull())
        return;
    bool ok = false;
    const qint64 number = tableNumber.toLongLong(&ok);
    if (ok)
        parkOnTask(number);
}

QCoro::Task<bool> SaleController::parkOnTask(std::optional<qint64> tableNumber)
{
    if (!tableNumber)
        co_return false;
    // Guards the signal after the await, in case the controller was destroyed meanwhile.
    QPointer<SaleController> self(this);
    const qint64 table = *tableNumber;
    // The park itself refuses a bill without lines, whatever this screen has seen of it.
    auto parking = write([table](AppContext &c, const QString &id) { return c.tableRepository().park(id, table); });
    const bool parked = co_await parking;
    if (!self || !parked)
        co_return false;
    // After a successful park, the shell is asked for a fresh order.
    Q_EMIT newOrder();
    co_return true;
}

void SaleController::submitCovers(const QString &text)
{
    submitCoversTask(text);
}

QCoro::Task<bool> SaleController::submitCoversTask(QString text)
{
    const std::optional<qint64> covers = coversFrom(text);
    // Text that does not parse is not written, and the task gives false.
    if (!covers)
        co_return false;
    auto writing = write([covers](AppContext &c, const QString &id) { return c.orderRepository().setCovers(id, covers); });
    const bool done = co_await writing;
    co_return done;
}

void SaleController::submitDiscount(const QString &text)
{
    submitDiscountTask(text);
}

QCoro::Task<bool> SaleController::submitDiscountTask(QString text)
{
    const std::optional<qint64> pence = discountFrom(text);
    if (!pence)
        co_return false;
    const qint64 discount = *pence;
    auto writing =
        write([discount](AppContext &c, const QString &id) { return c.orderRepository().applyDiscount(id, discount); });
    const bool done = co_await writing;
    co_return done;
}

void SaleController::submitNotes(const QString &text)
{
    submitNotesTask(text);
}

QCoro::Task<bool> SaleController::submitNotesTask(QString text)
{
    // Trimmed. An empty result is still written, which clears the notes.
    const QString notes = text.trimmed();
    auto writing = write([notes](AppContext &c, const QString &id) { return c.orderRepository().setNotes(id, notes); });
    const bool done = co_await writing;
    co_return done;
}

void SaleController::attachCustomer(const QVariant &customer)
{
    // An empty QVariant, as from a dismissed customer dialog, does not convert and attaches
    // nothing.
    if (customer.canConvert<TillCustomer>())
        attachCustomerTask(customer.value<TillCustomer>());
}

QCoro::Task<bool> SaleController::attachCustomerTask(std::optional<TillCustomer> customer)
{
    if (!customer)
        co_return false;
    QPointer<SaleController> self(this);
    const TillCustomer chosen = *customer;
    auto writing = write([chosen](AppContext &c, const QString &id) {
        return c.orderRepository().attachCustomer(id, chosen.id, chosen.name, chosen.discountType,
                                                  chosen.discountValue);
    });
    const bool done = co_await writing;
    if (!self || !done)
        co_return false;
    // The notice is shown only for a customer with a discount.
    if (customer->hasDiscount())
        Q_EMIT message(customerNotice(*customer), messageMs);
    co_return true;
}

void SaleController::voidReasonChosen(const QVariant &reason)
{
    // An empty reason counts as the reason dialog being dismissed.
    if (!reason.isValid() || reason.isNull())
        m_void->dialogDismissed();
    else
        m_void->reasonChosen(reason.toString());
}
