/*
 * Keeps bills parked on numbered tables: parking, recalling, moving and splitting orders, finding
 * the bill on a table, and a live list of occupied tables. Each public asynchronous method hands a
 * lambda to AppDatabase::run or AppDatabase::transaction, and that lambda calls the matching
 * static *In form on the connection it is given. The *In forms share the occupying() filter and
 * the hasLines check, so the lookup, the transfer check and the live list agree on which bill
 * holds a table.
 */
#include "data/table_repository.h"

#include "data/order_repository.h"

#include <QPromise>
#include <QSet>
#include <QUuid>

namespace {

const ColumnDesc &ordersColumn(const char *name)
{
    return AppDatabase::orders().column(QString::fromLatin1(name));
}

const ColumnDesc &linesColumn(const char *name)
{
    return AppDatabase::orderLines().column(QString::fromLatin1(name));
}

// An order occupies a table while it carries a table number and is open or parked.
Filter occupying()
{
    return Filter::isNotNull(ordersColumn("table_number"))
        && Filter::in(ordersColumn("status"), {SqlValue(QStringLiteral("open")), SqlValue(QStringLiteral("parked"))});
}

bool hasLines(Connection &c, const QString &orderId)
{
    // The query shape is table, filter, sort terms and limit; a limit of 1 is enough to learn
    // whether any line exists.
    return !c.select<OrderLine>({&AppDatabase::orderLines(), Filter::equals(linesColumn("order_id"), orderId), {}, 1})
                .empty();
}

// Inserts the table's row, or keeps the existing one (its label included).
void ensureTable(Connection &c, qint64 tableNumber)
{
    DiningTablesCompanion table = DiningTablesCompanion::insert();
    table.number = tableNumber;
    c.insertOnConflictUpdate(table);
}

// Builds a future that has already finished with the given exception, so a caller can observe the
// failure without any database work being queued.
template<typename T> QFuture<T> failed(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

} // namespace

TableRepository::TableRepository(AppDatabase &database) : m_db(database) {}

void TableRepository::parkIn(Connection &c, const QString &orderId, qint64 tableNumber)
{
    // Creating the table row and updating the order share one transaction, so the order is never
    // left pointing at a table number that has no row.
    c.transaction([&](Connection &t) {
        ensureTable(t, tableNumber);
        OrdersCompanion parked;
        parked.status = QStringLiteral("parked");
        parked.tableNumber = tableNumber;
        t.update(parked, OrderRepository::byOrder(orderId));
    });
}

void TableRepository::recallIn(Connection &c, const QString &orderId)
{
    // Only the status changes and the table number stays, so a recalled order still satisfies
    // occupying() and keeps its table.
    OrdersCompanion open;
    open.status = QStringLiteral("open");
    c.update(open, OrderRepository::byOrder(orderId));
}

void TableRepository::transferIn(Connection &c, const QString &orderId, qint64 tableNumber)
{
    // The occupancy check comes before the transaction that moves the bill.
    const std::optional<Order> there = orderOnIn(c, tableNumber);
    // A bill that is already on the target table may move there again. A bill without lines never
    // blocks the move, because orderOnIn ignores such bills.
    if (there && there->id != orderId)
        throw TableOccupiedError(tableNumber);
    c.transaction([&](Connection &t) {
        ensureTable(t, tableNumber);
        OrdersCompanion moved;
        moved.tableNumber = tableNumber;
        t.update(moved, OrderRepository::byOrder(orderId));
    });
}

QStringList TableRepository::splitEvenlyIn(Connection &c, const QString &orderId, int ways)
{
    if (ways < 2)
        throw SplitWaysError();
    return c.transaction([&](Connection &t) {
        const Order order = OrderRepository::orderIn(t, orderId);
        const qint64 total = order.totalMinor;
        // Worked example: a total of 1000 split 3 ways gives a share of 333 and a remainder of 1,
        // so the bills are 334, 333 and 333. A negative total truncates toward zero: -1000 gives
        // -334, -333 and -333.
        const qint64 share = total / ways;
        // Integer division leaves the remainder to the first bill.
        const qint64 remainder = total - static_cast<qint64>(ways) * share;

        QStringList ids;
        for (int i = 0; i < ways; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            OrdersCompanion bill = OrdersCompanion::insert(id);
            bill.status = QStringLiteral("open");
            bill.tableNumber = order.tableNumber;
            bill.clerkPin = order.clerkPin;
            bill.splitFromOrderId = order.id;
            const qint64 amount = i == 0 ? share + remainder : share;
            bill.subtotalMinor = amount;
            bill.totalMinor = amount;
            t.insert(bill);
            ids << id;
        }

        // The original order is voided in the same transaction that inserts the new bills, and
        // each new bill points back to it through splitFromOrderId.
        OrdersCompanion voided;
        voided.status = QStringLiteral("void");
        t.update(voided, OrderRepository::byOrder(orderId));
        return ids;
    });
}

std::optional<Order> TableRepository::orderOnIn(Connection &c, qint64 tableNumber)
{
    const TableDesc &orders = AppDatabase::orders();
    const std::vector<Order> first =
        c.select<Order>({&orders, occupying() && Filter::equals(ordersColumn("table_number"), tableNumber),
                         {OrderTerm::asc(ordersColumn("created_at")), OrderTerm::rowid(orders)}, 1});
    if (first.empty() || !hasLines(c, first.front().id))
        return std::nullopt;
    return first.front();
}

std::vector<Order> TableRepository::parkedIn(Connection &c)
{
    const TableDesc &orders = AppDatabase::orders();
    const TableDesc &lines = AppDatabase::orderLines();
    const auto rows = c.selectJoin<Order, OrderLine>(
        {&orders, &lines, &ordersColumn("id"), &linesColumn("order_id"), occupying(),
         {OrderTerm::asc(ordersColumn("table_number")), OrderTerm::rowid(orders), OrderTerm::rowid(lines)}});
    std::vector<Order> out;
    QSet<QString> seen;
    for (const auto &[order, line] : rows) {
        if (seen.contains(order.id))
            continue;
        seen.insert(order.id);
        out.push_back(order);
    }
    return out;
}

QFuture<void> TableRepository::park(QString orderId, qint64 tableNumber)
{
    return m_db.transaction([orderId, tableNumber](Connection &c) { parkIn(c, orderId, tableNumber); });
}

QFuture<void> TableRepository::recall(QString orderId)
{
    return m_db.run([orderId](Connection &c) { recallIn(c, orderId); });
}

QFuture<void> TableRepository::transfer(QString orderId, qint64 tableNumber)
{
    return m_db.run([orderId, tableNumber](Connection &c) { transferIn(c, orderId, tableNumber); });
}

QFuture<QStringList> TableRepository::splitEvenly(QString orderId, int ways)
{
    // The check is repeated here so that a bad count fails before the database is reached.
    if (ways < 2)
        return failed<QStringList>(std::make_exception_ptr(SplitWaysError()));
    return m_db.transaction([orderId, ways](Connection &c) { return splitEvenlyIn(c, orderId, ways); });
}

QFuture<std::optional<Order>> TableRepository::orderOn(qint64 tableNumber)
{
    return m_db.run([tableNumber](Connection &c) { return orderOnIn(c, tableNumber); });
}

LiveSubscription TableRepository::watchParked(QObject *context, std::function<void(std::vector<Order>)> onOrders,
                                              std::function<void(QString)> onError)
{
    // Both table names are listed because parkedIn reads orders and their lines, and a change to
    // either can change the result.
    return m_db.watch<std::vector<Order>>({AppDatabase::orders().name(), AppDatabase::orderLines().name()},
                                          [](Connection &c) { return parkedIn(c); }, context, std::move(onOrders),
                                          std::move(onError));
}
