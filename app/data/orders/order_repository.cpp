/*
 * Keeps a bill's order row, lines and payments in the local store and queues the records the back
 * office receives. The public methods wrap their work in m_db.transaction or m_db.run. The static
 * In functions take an open Connection, so other transactions such as BillCloser's can reuse them.
 * Each change that affects the figures ends in recalculateFrom, which rewrites the stored
 * subtotal, discount, tax and total from the lines. Closing and full settling end in enqueueIn,
 * and edits on closed or void orders are refused through unfinishedOrderRow.
 */
#include "data/orders/order_repository.h"

#include "data/orders/order_records.h"
#include "data/orders/outbox_repository.h"
#include "data/orders/split_share.h"
#include "data/orders/tender_repository.h"
#include "data/orders/stored_discount.h"
#include "data/pricing/vat_spread.h"
#include "core/checked_arithmetic.h"
#include "core/money.h"
#include "core/rounding.h"
#include "platform/clock.h"

#include <QUuid>

namespace {

QString newId()
{
    // A fresh UUID without braces, used for orders, lines, payments and outbox entries alike.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const ColumnDesc &ordersColumn(const char *name)
{
    return AppDatabase::orders().column(QString::fromLatin1(name));
}

const ColumnDesc &linesColumn(const char *name)
{
    return AppDatabase::orderLines().column(QString::fromLatin1(name));
}

// Matches the order as well as the line id, so a line id belonging to another order changes
// nothing.
Filter lineOfOrder(const QString &orderId, const QString &lineId)
{
    return Filter::equals(linesColumn("id"), lineId) && Filter::equals(linesColumn("order_id"), orderId);
}

// Used as the overflow handler for checked::add, so an overflowing bill becomes a till error
// instead of a wrapped sum.
[[noreturn]] void billTooLarge()
{
    throw TillError(QStringLiteral("The bill is too large to work out."));
}

void checkDiscount(qint64 discountMinor)
{
    if (discountMinor < 0)
        throw DiscountError(QStringLiteral("A discount cannot be below zero."));
    // The accepted range is 0 to rounding::kMaxSafeMinor; 0 itself passes and clears a discount.
    if (discountMinor > static_cast<qint64>(rounding::kMaxSafeMinor))
        throw DiscountError(QStringLiteral("That discount is too large."));
}

} // namespace

OrderRepository::OrderRepository(AppDatabase &database, const Clock *clock) : m_db(database), m_clock(clock) {}

Filter OrderRepository::byOrder(const QString &orderId)
{
    return Filter::equals(ordersColumn("id"), orderId);
}

Order OrderRepository::orderIn(Connection &c, const QString &orderId)
{
    return c.selectSingle<Order>({&AppDatabase::orders(), byOrder(orderId), {}, {}});
}

std::vector<OrderLine> OrderRepository::linesIn(Connection &c, const QString &orderId)
{
    // Ordered by rowid, so lines come back in the order they were added, and positions match the
    // per-line reduction vectors built from them.
    return c.select<OrderLine>({&AppDatabase::orderLines(), Filter::equals(linesColumn("order_id"), orderId),
                                {OrderTerm::rowid(AppDatabase::orderLines())}, {}});
}

std::vector<Payment> OrderRepository::paymentsIn(Connection &c, const QString &orderId)
{
    const TableDesc &payments = AppDatabase::payments();
    // By rowid, so payments keep the order they were written in, which the record and the receipt
    // follow.
    return c.select<Payment>({&payments, Filter::equals(payments.column(QStringLiteral("order_id")), orderId),
                              {OrderTerm::rowid(payments)}, {}});
}

qint64 OrderRepository::amountPaidIn(Connection &c, const QString &orderId)
{
    qint64 paid = 0;
    // Counts only payment rows, not tenders still held on the bill.
    for (const Payment &payment : paymentsIn(c, orderId))
        paid += payment.amountMinor;
    return paid;
}

namespace {

// The stored totals of the order from its lines as they are now; order is its row as read in this
// transaction (a change to its lines alone changes no column of it).
void recalculateFrom(Connection &c, const Order &order)
{
    const QString &orderId = order.id;
    const std::vector<OrderLine> lines = OrderRepository::linesIn(c, orderId);

    qint64 subtotal = 0;
    for (const OrderLine &line : lines)
        subtotal += lineGrossMinor(line);
    // Worked out from the order row, its lines and subtotal, and MixMatchEngine::fromStore(c).
    // byLineMinor is the per-line part passed on to the VAT spread.
    const StoredDiscount parts = StoredDiscount::of(order, lines, subtotal, MixMatchEngine::fromStore(c));
    // Example: subtotal 1000 with 1200 taken clamps the discount to 1000, leaving a total of 0; a
    // negative take becomes 0.
    const qint64 discount = rounding::clampRange(parts.takenMinor(), 0, subtotal);
    const qint64 total = std::max<qint64>(0, subtotal - discount);

    OrdersCompanion totals;
    totals.subtotalMinor = subtotal;
    totals.discountMinor = discount;
    totals.taxMinor = spreadVatMinor(order, lines, subtotal, total, parts.byLineMinor);
    totals.totalMinor = total;
    // Only the four figures set here are filled in on the companion written back.
    c.update(totals, OrderRepository::byOrder(orderId));
}

// The order's row, refused with FinishedBillError when it is closed or void; none when it is missing.
std::optional<Order> unfinishedOrderRow(Connection &c, const QString &orderId)
{
    // A missing order returns empty rather than throwing, so each caller decides what absence
    // means.
    std::optional<Order> order = c.selectSingleOrNull<Order>({&AppDatabase::orders(), OrderRepository::byOrder(orderId), {}, {}});
    if (!order)
        return order;
    if (order->status == QLatin1String("closed"))
        throw FinishedBillError(QStringLiteral("This bill is closed and can no longer be changed."));
    if (order->status == QLatin1String("void"))
        throw FinishedBillError(QStringLiteral("This bill has been voided and can no longer be changed."));
    return order;
}

} // namespace

void OrderRepository::recalculateIn(Connection &c, const QString &orderId)
{
    // Reads the row fresh, for callers that may have changed the order row itself before
    // recalculating.
    recalculateFrom(c, orderIn(c, orderId));
}

void OrderRepository::refuseFinishedIn(Connection &c, const QString &orderId)
{
    // Only the refusal matters here; a missing order passes.
    unfinishedOrderRow(c, orderId);
}

void OrderRepository::addLineIn(Connection &c, const QString &orderId, const Product &product)
{
    // Read once: the line written below changes no column of the order row.
    const std::optional<Order> order = unfinishedOrderRow(c, orderId);
    // The order's existing lines of the same product, oldest first by rowid.
    std::vector<OrderLine> same = c.select<OrderLine>(
        {&AppDatabase::orderLines(),
         Filter::equals(linesColumn("order_id"), orderId) && Filter::equals(linesColumn("plu_id"), product.pluId),
         {OrderTerm::rowid(AppDatabase::orderLines())}, {}});
    // A split's share line is a part of a bill, not this product: another unit of it would charge
    // the share again.
    same = split_share::goodsOf(same);
    // The earliest goods line of this product gets one more unit, so a quantity of 2 becomes 3.
    // Only when there is none is a new line of quantity 1 inserted, at the product's current price
    // and tax.
    if (!same.empty()) {
        OrderLinesCompanion more;
        more.quantity = same.front().quantity + 1.0;
        c.update(more, Filter::equals(linesColumn("id"), same.front().id));
    } else {
        auto line = OrderLinesCompanion::insert(newId(), orderId, product.pluId, product.name, product.priceMinor);
        line.quantity = 1.0;
        line.taxPercentage = product.taxPercentage;
        line.notes = Value<QString>::null();
        line.lineDiscountMinor = qint64(0);
        c.insert(line);
    }
    // The row read at the start still holds here, sparing a second read; with no row,
    // recalculateIn reads the order again.
    if (order)
        recalculateFrom(c, *order);
    else
        recalculateIn(c, orderId); // no such order: refused there as before
}

void OrderRepository::enqueueIn(Connection &c, const QString &orderId)
{
    const Order order = orderIn(c, orderId);
    // Built from the order, lines and payments as stored at this moment, so it must run after the
    // closing or settling update.
    const QString payload = order_records::orderRecord(order, linesIn(c, orderId), paymentsIn(c, orderId));
    // An unsent record of the same order is brought up to date rather than queued twice under one
    // idempotency key, which the server would drop as a duplicate.
    if (OutboxRepository::rewriteIn(c, QStringLiteral("order"), orderId, payload))
        return;
    OutboxRepository::queueIn(c, newId(), QStringLiteral("order"), orderId, payload);
}

void OrderRepository::settleIn(Connection &c, const QString &orderId, const QString &method, qint64 amountMinor,
                               const QString &sessionId)
{
    const Order before = orderIn(c, orderId);
    if (before.status == QLatin1String("void"))
        throw TillError(QStringLiteral("This bill has been voided and cannot take a payment."));
    if (before.status == QLatin1String("closed"))
        throw TillError(QStringLiteral("This bill has already been closed and cannot take another payment."));
    // Inserted before the coverage check, so a part payment is kept and the bill stays open.
    c.insert(PaymentsCompanion::insert(newId(), orderId, method, amountMinor));
    const Order order = orderIn(c, orderId);
    // Gratuity plays no part here: the bill closes once payments reach the stored total. For
    // example, a total of 2000 with 1500 paid stays open until another 500 arrives.
    if (amountPaidIn(c, orderId) < order.totalMinor)
        return;
    OrdersCompanion close;
    close.status = QStringLiteral("closed");
    close.closedAt = QDateTime::currentDateTime();
    close.sessionId = sessionId;
    c.update(close, byOrder(orderId));
    // Queued only once the bill is closed; a part payment sends nothing.
    enqueueIn(c, orderId);
}

std::optional<QString> OrderRepository::voidRefusalFor(const std::vector<Tender> &tenders)
{
    // A bill with no tenders may be voided.
    if (tenders.empty())
        return std::nullopt;
    QStringList taken;
    qint64 unconfirmedMinor = 0;
    for (const Tender &tender : tenders) {
        // Pending tenders are summed apart and never listed as taken.
        if (TenderRepository::isPending(tender)) {
            unconfirmedMinor += tender.amountMinor;
            continue;
        }
        const std::optional<TenderKind> kind = tenderKindNamed(tender.kind);
        // A kind this build does not know keeps its stored name in the list.
        taken << (kind ? tenderKindLabel(*kind) : tender.kind) + QLatin1Char(' ')
                     + money(TenderRepository::keptMinor(tender));
    }
    // Every tender is still pending, so the refusal names the unconfirmed card total instead.
    if (taken.isEmpty())
        return QStringLiteral("A card payment of %1 on this bill has not been confirmed, so the bill cannot be voided: "
                              "the customer may have been charged. Check it on the payment screen first.")
            .arg(money(unconfirmedMinor));
    // At least one tender is taken. The message gives TenderRepository::takenMinor over all
    // tenders and each taken tender's kept amount.
    return QStringLiteral("%1 has been taken on this bill (%2), so it cannot be voided. Press PAY, then take the rest "
                          "of the bill, or undo the payments there and give the money back.")
        .arg(money(TenderRepository::takenMinor(tenders)), taken.join(QStringLiteral(", ")));
}

void OrderRepository::voidOrderIn(Connection &c, const QString &orderId, const QString &reason, qint64 voidedAtMicros,
                                  std::optional<qint64> shownTotalMinor)
{
    // Read before the lines and figures are cleared below, so the void record carries the bill as
    // it was.
    const Order order = orderIn(c, orderId);
    // Money taken on the bill would vanish with it: its tenders are the bill's until it is paid.
    if (const std::optional<QString> refusal = voidRefusalFor(TenderRepository::tendersIn(c, orderId)))
        throw TakenMoneyError(*refusal);
    // A bill with a zero total queues no void record. When shownTotalMinor is given it replaces
    // the stored total as the voided amount, so a screen showing 1250 against a stored 1200 sends
    // 1250.
    if (order.totalMinor > 0) {
        const QString payload =
            order_records::voidRecord(newId(), order, reason, voidedAtMicros, shownTotalMinor.value_or(order.totalMinor));
        OutboxRepository::queueIn(c, newId(), QStringLiteral("void"), orderId, payload);
    }
    // Lines are deleted and every figure zeroed, so a voided order keeps only its row, marked
    // void.
    c.deleteWhere(AppDatabase::orderLines(), Filter::equals(linesColumn("order_id"), orderId));
    OrdersCompanion cleared;
    cleared.status = QStringLiteral("void");
    cleared.subtotalMinor = qint64(0);
    cleared.manualDiscountMinor = qint64(0);
    cleared.discountMinor = qint64(0);
    cleared.taxMinor = qint64(0);
    cleared.totalMinor = qint64(0);
    c.update(cleared, byOrder(orderId));
}

QFuture<QString> OrderRepository::openOrder()
{
    return m_db.run([](Connection &c) {
        // The id is made here and returned, so the caller can address the new order; table number
        // and clerk start as null.
        QString id = newId();
        auto order = OrdersCompanion::insert(id);
        order.tableNumber = Value<qint64>::null();
        order.clerkPin = Value<QString>::null();
        c.insert(order);
        return id;
    });
}

QFuture<void> OrderRepository::addLine(QString orderId, Product product)
{
    return m_db.transaction([orderId = std::move(orderId), product = std::move(product)](Connection &c) {
        addLineIn(c, orderId, product);
    });
}

QFuture<void> OrderRepository::setLineQuantity(QString orderId, QString lineId, double quantity)
{
    return m_db.transaction([orderId = std::move(orderId), lineId = std::move(lineId), quantity](Connection &c) {
        // Checked before the order is read, so an unusable quantity writes nothing.
        if (!rounding::isSafe(quantity))
            throw TillError(QStringLiteral("That quantity cannot be used."));
        refuseFinishedIn(c, orderId);
        // Zero or below removes the line rather than storing that quantity.
        if (quantity <= 0.0) {
            c.deleteWhere(AppDatabase::orderLines(), lineOfOrder(orderId, lineId));
        } else {
            OrderLinesCompanion change;
            change.quantity = quantity;
            c.update(change, lineOfOrder(orderId, lineId));
        }
        recalculateIn(c, orderId);
    });
}

QFuture<void> OrderRepository::setLineDiscount(QString orderId, QString lineId, qint64 discountMinor)
{
    return m_db.transaction([orderId = std::move(orderId), lineId = std::move(lineId), discountMinor](Connection &c) {
        checkDiscount(discountMinor);
        refuseFinishedIn(c, orderId);
        OrderLinesCompanion change;
        change.lineDiscountMinor = discountMinor;
        c.update(change, lineOfOrder(orderId, lineId));
        recalculateIn(c, orderId);
    });
}

QFuture<void> OrderRepository::setLineNote(QString lineId, QString note)
{
    return m_db.transaction([lineId = std::move(lineId), note = std::move(note)](Connection &c) {
        // No order id is passed, so the line is looked up to find its order for the refusal. When
        // no such line exists, the update below matches nothing.
        const std::optional<OrderLine> line = c.selectSingleOrNull<OrderLine>(
            {&AppDatabase::orderLines(), Filter::equals(linesColumn("id"), lineId), {}, 1});
        if (line)
            refuseFinishedIn(c, line->orderId);
        OrderLinesCompanion change;
        // An empty note is stored as null, unlike the order's notes.
        change.notes = note.isEmpty() ? Value<QString>::null() : Value<QString>(note);
        c.update(change, Filter::equals(linesColumn("id"), lineId));
    });
}

QFuture<void> OrderRepository::removeLine(QString orderId, QString lineId)
{
    return m_db.transaction([orderId = std::move(orderId), lineId = std::move(lineId)](Connection &c) {
        refuseFinishedIn(c, orderId);
        c.deleteWhere(AppDatabase::orderLines(), lineOfOrder(orderId, lineId));
        recalculateIn(c, orderId);
    });
}

QFuture<void> OrderRepository::setNotes(QString orderId, QString notes)
{
    return m_db.transaction([orderId = std::move(orderId), notes = std::move(notes)](Connection &c) {
        refuseFinishedIn(c, orderId);
        OrdersCompanion change;
        // Cleared is the empty text, which the record sends as "" rather than null.
        change.notes = Value<QString>(notes);
        c.update(change, byOrder(orderId));
    });
}

QFuture<void> OrderRepository::setCovers(QString orderId, std::optional<qint64> covers)
{
    return m_db.transaction([orderId = std::move(orderId), covers](Connection &c) {
        refuseFinishedIn(c, orderId);
        OrdersCompanion change;
        change.covers = covers;
        c.update(change, byOrder(orderId));
    });
}

QFuture<void> OrderRepository::applyDiscount(QString orderId, qint64 discountMinor)
{
    return m_db.transaction([orderId = std::move(orderId), discountMinor](Connection &c) {
        checkDiscount(discountMinor);
        refuseFinishedIn(c, orderId);
        OrdersCompanion change;
        // Sets the manual discount only; recalculateIn then recomputes the stored discount and the
        // other figures.
        change.manualDiscountMinor = discountMinor;
        c.update(change, byOrder(orderId));
        recalculateIn(c, orderId);
    });
}

QFuture<void> OrderRepository::attachCustomer(QString orderId, QString customerId, QString customerName,
                                              QString discountType, qint64 discountValue)
{
    return m_db.transaction([orderId = std::move(orderId), customerId = std::move(customerId),
                             customerName = std::move(customerName), discountType = std::move(discountType),
                             discountValue](Connection &c) {
        refuseFinishedIn(c, orderId);
        OrdersCompanion change;
        // An empty id or name is stored as null. The discount type and value are stored as given,
        // and the figures are then recalculated.
        change.customerId = customerId.isEmpty() ? Value<QString>::null() : Value<QString>(customerId);
        change.customerName = customerName.isEmpty() ? Value<QString>::null() : Value<QString>(customerName);
        change.customerDiscountType = discountType;
        change.customerDiscountValue = discountValue;
        c.update(change, byOrder(orderId));
        recalculateIn(c, orderId);
    });
}

QFuture<std::vector<OrderLine>> OrderRepository::linesOf(QString orderId)
{
    return m_db.run([orderId = std::move(orderId)](Connection &c) { return linesIn(c, orderId); });
}

QFuture<std::optional<OrderLine>> OrderRepository::lineOf(QString orderId, QString lineId)
{
    return m_db.run([orderId = std::move(orderId), lineId = std::move(lineId)](Connection &c) -> std::optional<OrderLine> {
        // A linear scan of the order's lines; empty when the id is not among them, including when
        // it belongs to another order.
        for (const OrderLine &line : linesIn(c, orderId)) {
            if (line.id == lineId)
                return line;
        }
        return std::nullopt;
    });
}

QFuture<void> OrderRepository::settle(QString orderId, QString method, qint64 amountMinor, QString sessionId)
{
    return m_db.transaction([orderId = std::move(orderId), method = std::move(method), amountMinor,
                             sessionId = std::move(sessionId)](Connection &c) {
        settleIn(c, orderId, method, amountMinor, sessionId);
    });
}

QFuture<void> OrderRepository::voidOrder(QString orderId, QString reason, std::optional<qint64> shownTotalMinor)
{
    // Taken in microseconds before the transaction, from m_clock or the system clock, so the void
    // record's time is the moment the void was asked for.
    const qint64 now = m_clock ? m_clock->nowMicroseconds() : SystemClock().nowMicroseconds();
    return m_db.transaction(
        [orderId = std::move(orderId), reason = std::move(reason), now, shownTotalMinor](Connection &c) {
            voidOrderIn(c, orderId, reason, now, shownTotalMinor);
        });
}

LiveSubscription OrderRepository::watchOrder(const QString &orderId, QObject *context, std::function<void(Order)> onOrder,
                                             const std::function<void(QString)> &onError)
{
    // Watches only the orders table and rereads this one order with orderIn on each change.
    return m_db.watch<Order>({AppDatabase::orders().name()}, [orderId](Connection &c) { return orderIn(c, orderId); },
                             context, std::move(onOrder), onError);
}

qint64 spreadVatMinor(const Order &stored, const std::vector<OrderLine> &lines, qint64 subtotalMinor,
                      qint64 totalMinor, const std::vector<qint64> &reductionsMinor)
{
    // A split-off order whose subtotal and total still match its stored figures keeps the tax it
    // was stored with. Any change spreads VAT over the lines again against the new total.
    if (stored.splitFromOrderId && subtotalMinor == stored.subtotalMinor && totalMinor == stored.totalMinor)
        return stored.taxMinor;
    return VatSpread::of(lines, totalMinor, reductionsMinor).vatMinor();
}

std::vector<qint64> OrderRepository::lineReductionsIn(Connection &c, const Order &order,
                                                      const std::vector<OrderLine> &lines,
                                                      const QHash<QString, qint64> &lineOffersMinor)
{
    qint64 subtotal = 0;
    for (const OrderLine &line : lines) {
        // A checked sum of the lines' gross; overflow throws through billTooLarge.
        subtotal = checked::add(subtotal, lineGrossMinor(line), billTooLarge);
    }
    std::vector<qint64> reductions =
        StoredDiscount::of(order, lines, subtotal, MixMatchEngine::fromStore(c)).byLineMinor;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Offers are looked up by line id. A missing id gives 0 and a negative offer counts as 0,
        // while offers for ids not among the lines are ignored. Example: a stored reduction of 150
        // plus an offer of 200 gives 350 on that line.
        const qint64 offer = std::max<qint64>(lineOffersMinor.value(lines[i].id), 0);
        reductions[i] = checked::add(reductions[i], offer, billTooLarge);
    }
    return reductions;
}

Order OrderRepository::closeIn(Connection &c, const BillClosing &closing, const QDateTime &closedAt,
                               const QHash<QString, qint64> &lineOffersMinor)
{
    const Order order = orderIn(c, closing.orderId);
    if (order.status == QLatin1String("closed"))
        throw BillAlreadyClosed();
    if (order.status == QLatin1String("void"))
        throw TillError(QStringLiteral("This bill has been voided and cannot be closed."));
    // BillCloser fills the session in before calling; a direct close with none is refused here.
    if (closing.sessionId.isEmpty())
        throw TillError(QStringLiteral("There is no open till session to close the bill in."));

    const std::vector<OrderLine> lines = linesIn(c, closing.orderId);
    qint64 subtotal = 0;
    for (const OrderLine &line : lines) {
        subtotal = checked::add(subtotal, lineGrossMinor(line), billTooLarge);
    }
    // The amount was worked out from the lines; lines changed since then would be charged wrongly.
    if (closing.subtotalMinor != subtotal)
        throw TillError(QStringLiteral("The bill has changed since it was priced. Open the payment again."));
    // Each figure is checked against its range before any money is summed.
    if (subtotal < 0 || closing.discountMinor < 0 || closing.discountMinor > subtotal || closing.gratuityMinor < 0)
        throw TillError(QStringLiteral("The bill's figures cannot be closed."));
    const qint64 total = subtotal - closing.discountMinor;
    // Example: subtotal 5000, discount 800 and gratuity 500 give a total of 4200 and 4700 due.
    const qint64 due = checked::add(total, closing.gratuityMinor, billTooLarge);

    // Payments already on the bill count towards it and travel in its record.
    qint64 paid = amountPaidIn(c, closing.orderId);
    // Each new payment needs a method and a positive amount. With 2000 already stored and 3000
    // new, paid is 5000 and covers 4700 due; paying over is allowed.
    for (const ClosingPayment &payment : closing.payments) {
        if (payment.method.isEmpty() || payment.amountMinor <= 0)
            throw TillError(QStringLiteral("A payment without a method or an amount cannot be recorded."));
        paid = checked::add(paid, payment.amountMinor,
                            [] { throw TillError(QStringLiteral("The payments are too large to work out.")); });
    }
    if (paid < due)
        throw TillError(QStringLiteral("The payments do not cover the bill."));

    // Written only after every check has passed, so a refused closing inserts no payment.
    for (const ClosingPayment &payment : closing.payments)
        c.insert(PaymentsCompanion::insert(newId(), closing.orderId, payment.method, payment.amountMinor));
    OrdersCompanion closed;
    closed.status = QStringLiteral("closed");
    closed.subtotalMinor = subtotal;
    closed.discountMinor = closing.discountMinor;
    // The tax spread uses reductions that include the screen's line offers, the same ones the
    // receipt shows per line.
    closed.taxMinor =
        spreadVatMinor(order, lines, subtotal, total, lineReductionsIn(c, order, lines, lineOffersMinor));
    closed.totalMinor = total;
    // Gratuity is stored apart; the total stays the goods' charge.
    closed.gratuityMinor = closing.gratuityMinor;
    closed.closedAt = closedAt;
    closed.sessionId = closing.sessionId;
    c.update(closed, byOrder(closing.orderId));
    // Queued after the update, so the record carries the closed figures and the new payments.
    enqueueIn(c, closing.orderId);
    // Reread to return the row as written.
    return orderIn(c, closing.orderId);
}

QFuture<Order> OrderRepository::close(BillClosing closing)
{
    // Fixed before the transaction, so the stamp is the moment the close was asked for.
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
    return m_db.transaction([closing = std::move(closing), now](Connection &c) { return closeIn(c, closing, now); });
}

std::optional<QString> OrderRepository::unfinishedOrderIn(Connection &c)
{
    const TableDesc &orders = AppDatabase::orders();
    // Only open orders without a table number are candidates.
    const std::vector<Order> open = c.select<Order>(
        {&orders,
         Filter::equals(ordersColumn("status"), QStringLiteral("open")) && Filter::isNull(ordersColumn("table_number")),
         {OrderTerm::rowid(orders, true)},
         {}});
    // The first candidate holding a line or a tender is returned. Empty open orders are passed
    // over, and none found gives empty.
    for (const Order &order : open) {
        if (c.count(AppDatabase::orderLines(), Filter::equals(linesColumn("order_id"), order.id)) > 0
            || c.count(AppDatabase::tenders(),
                       Filter::equals(AppDatabase::tenders().column(QStringLiteral("order_id")), order.id))
                   > 0)
            return order.id;
    }
    return std::nullopt;
}

QFuture<std::optional<QString>> OrderRepository::unfinishedOrder()
{
    return m_db.run([](Connection &c) { return unfinishedOrderIn(c); });
}
