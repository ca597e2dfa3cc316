/*
 * Keeps bills on numbered tables in the local database: it parks, recalls and moves them, splits
 * one into even shares, and reads which bills occupy tables. The static *In forms work on a given
 * Connection, and those that write wrap their steps in a transaction on it. The QFuture forms hand
 * the same work to AppDatabase. A bill occupies a table while it has a table number and is open or
 * parked. Splitting reads the bill's lines and reductions, shares its charge over its VAT rates
 * and fits the shares' VAT to the bill's. It then writes new open bills with share lines and voids
 * the original.
 */
#include "data/orders/table_repository.h"

#include "data/orders/order_repository.h"
#include "data/orders/split_share.h"
#include "data/orders/tender_repository.h"
#include "data/pricing/vat_spread.h"
#include "core/checked_arithmetic.h"
#include "core/rounding.h"

#include <QPromise>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <limits>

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

// Reads at most one line (limit 1), only to learn whether the order has any.
bool hasLines(Connection &c, const QString &orderId)
{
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

// Closed and void bills are finished: parking or recalling one would bring it back to a table.
void refuseFinished(Connection &c, const QString &orderId, const QString &message)
{
    // An order that is not found passes this check; only a found order whose status is closed or
    // void is refused.
    const std::optional<Order> order =
        c.selectSingleOrNull<Order>({&AppDatabase::orders(), OrderRepository::byOrder(orderId), {}, {}});
    if (order && (order->status == QLatin1String("closed") || order->status == QLatin1String("void")))
        throw BillStateError(message);
}

void checkWays(int ways)
{
    // Two up to maxSplitWays (20) ways are allowed. A count of 1 or less gets the default message,
    // and 21 or more gets the message that names the limit.
    if (ways < 2)
        throw SplitWaysError();
    if (ways > TableRepository::maxSplitWays)
        throw SplitWaysError(QStringLiteral("A bill can be split at most %1 ways.").arg(TableRepository::maxSplitWays));
}

// What the bill's lines are worth per VAT rate once the reductions that lie on them are off (as
// VatSpread shares a bill by), rates in the order they first appear.
struct RateShare
{
    // Rates are grouped by exact equality of this value, so two percentages that differ at all are
    // kept as separate rates.
    double taxPercentage;
    qint64 valueMinor;
};

// Passed as the failure action to the checked arithmetic, so any overflow while sharing ends the
// split with this message.
[[noreturn]] void tooLargeToSplit()
{
    throw TillError(QStringLiteral("The bill is too large to split."));
}

// Adds each line's gross, less the reduction at the same position, into its rate and into
// *totalValue. A reduction counts only on a line with positive gross and is clamped to 0..gross,
// so a refund line counts at its full negative gross. A line past the end of reductionsMinor
// counts at its gross. Example: 600 at 20% with a reduction of 100, plus 400 at 0%, gives {20:
// 500, 0: 400} and a total of 900.
std::vector<RateShare> valueByRate(const std::vector<OrderLine> &lines, const std::vector<qint64> &reductionsMinor,
                                   qint64 *totalValue)
{
    std::vector<RateShare> rates;
    *totalValue = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const OrderLine &line = lines[i];
        const qint64 gross = lineGrossMinor(line);
        const qint64 own = gross > 0 && i < reductionsMinor.size() ? std::clamp<qint64>(reductionsMinor[i], 0, gross) : 0;
        const qint64 value = gross - own;
        *totalValue = checked::add(*totalValue, value, tooLargeToSplit);
        auto it = std::find_if(rates.begin(), rates.end(),
                               [&](const RateShare &r) { return r.taxPercentage == line.taxPercentage; });
        if (it == rates.end())
            rates.push_back({line.taxPercentage, value});
        else
            it->valueMinor = checked::add(it->valueMinor, value, tooLargeToSplit);
    }
    return rates;
}

// A bill's amount shared over the rates in proportion to their value. The later rates are cut
// towards zero and the first takes what is left, so the parts add up to the amount exactly.
std::vector<qint64> shareByRate(qint64 amount, const std::vector<RateShare> &rates, qint64 totalValue)
{
    std::vector<qint64> parts(rates.size(), 0);
    // With no rates, as for a bill without lines, there are no parts.
    if (parts.empty())
        return parts;
    qint64 rest = amount;
    // Example: amount 334 over rates valued 600 and 400 (total 1000). The second rate gets 334 *
    // 400 / 1000 = 133.6, cut to 133, and the first gets 334 - 133 = 201.
    for (size_t r = 1; r < rates.size(); ++r) {
        // When the total value is 0, every later rate keeps 0 and the first rate takes the whole
        // amount.
        if (totalValue != 0) {
            // Lines of both signs can give a part beyond the amount itself.
            const __int128 scaled = static_cast<__int128>(amount) * rates[r].valueMinor / totalValue;
            // The product is formed in 128 bits, so amount times value cannot overflow before the
            // division; only the quotient must fit in qint64.
            if (scaled > std::numeric_limits<qint64>::max() || scaled < std::numeric_limits<qint64>::min())
                tooLargeToSplit();
            parts[r] = static_cast<qint64>(scaled);
        }
        rest = checked::subtract(rest, parts[r], tooLargeToSplit);
    }
    parts[0] = rest;
    return parts;
}

// Builds a future that is already finished and holds the error, so the caller receives the failure
// through the future rather than as a throw.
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
    // The finished-state check, the lines check, the table row and the status change all run in
    // one transaction, so a refused bill is left as it was.
    c.transaction([&](Connection &t) {
        refuseFinished(t, orderId, QStringLiteral("A closed or void bill cannot be parked."));
        // A parked bill without lines would show on no screen yet still hold up sign-out.
        if (t.selectSingleOrNull<Order>({&AppDatabase::orders(), OrderRepository::byOrder(orderId), {}, {}})
            && !hasLines(t, orderId))
            throw BillStateError(TableRepository::emptyBillMessage);
        // Runs before the order is pointed at the number, so a row for that table exists by then.
        ensureTable(t, tableNumber);
        OrdersCompanion parked;
        parked.status = QStringLiteral("parked");
        parked.tableNumber = tableNumber;
        t.update(parked, OrderRepository::byOrder(orderId));
    });
}

void TableRepository::recallIn(Connection &c, const QString &orderId)
{
    c.transaction([&](Connection &t) {
        refuseFinished(t, orderId, QStringLiteral("A closed or void bill cannot be reopened."));
        // Only the status is set, so the bill keeps its table number and still occupies that table
        // as an open bill.
        OrdersCompanion open;
        open.status = QStringLiteral("open");
        t.update(open, OrderRepository::byOrder(orderId));
    });
}

void TableRepository::transferIn(Connection &c, const QString &orderId, qint64 tableNumber)
{
    // The occupancy check comes before the transaction that moves the bill.
    const std::optional<Order> there = orderOnIn(c, tableNumber);
    // The bill that holds the table may be this very bill, so moving a bill to its own table
    // succeeds. A table whose earliest occupying bill has no lines counts as free.
    if (there && there->id != orderId)
        throw TableOccupiedError(tableNumber);
    // The table row is made and the number set together, in a transaction that starts after the
    // check.
    c.transaction([&](Connection &t) {
        ensureTable(t, tableNumber);
        OrdersCompanion moved;
        moved.tableNumber = tableNumber;
        t.update(moved, OrderRepository::byOrder(orderId));
    });
}

QStringList TableRepository::splitEvenlyIn(Connection &c, const QString &orderId, int ways, qint64 offersMinor,
                                           const QHash<QString, qint64> &lineOffersMinor)
{
    // Checked here as well, so callers of this form directly are held to the same range as
    // splitEvenly.
    checkWays(ways);
    return c.transaction([&](Connection &t) {
        const Order order = OrderRepository::orderIn(t, orderId);
        // Payments belong to the bill they were taken on; moving its total elsewhere would
        // charge the table twice.
        if (!OrderRepository::paymentsIn(t, orderId).empty() || !TenderRepository::tendersIn(t, orderId).empty())
            throw BillStateError(QStringLiteral("This bill already has payments and cannot be split."));
        // Only a negative offers amount is refused; one above the total is clamped below.
        if (offersMinor < 0)
            throw TillError(QStringLiteral("A promotion cannot add to a bill."));
        // The shares carry the promotions' saving with them: their share lines count towards none.
        const qint64 total = order.totalMinor - rounding::clampRange(offersMinor, 0, order.totalMinor);
        const qint64 share = total / ways;
        // Integer division leaves the remainder to the first bill.
        const qint64 remainder = total - static_cast<qint64>(ways) * share;

        const std::vector<OrderLine> lines = OrderRepository::linesIn(t, orderId);
        // One reduction per line, by position, for valueByRate and spreadVatMinor.
        const std::vector<qint64> reductions = OrderRepository::lineReductionsIn(t, order, lines, lineOffersMinor);
        qint64 totalValue = 0;
        std::vector<RateShare> rates = valueByRate(lines, reductions, &totalValue);
        // With nothing left on any line the gross is all there is to go by, as for the VAT.
        if (totalValue == 0)
            rates = valueByRate(lines, {}, &totalValue);
        // The gross of all lines, with reductions ignored, goes with the reductions to
        // spreadVatMinor to give the bill's VAT.
        qint64 totalGross = 0;
        for (const OrderLine &line : lines) {
            totalGross = checked::add(totalGross, lineGrossMinor(line), tooLargeToSplit);
        }

        // Each share's VAT is what its own lines hold, moved by a penny here and there so that
        // the shares together hold the bill's VAT.
        std::vector<std::vector<qint64>> parts;
        std::vector<qint64> taxes;
        std::vector<double> exactTaxes;
        std::vector<bool> holdsVat;
        for (int i = 0; i < ways; ++i) {
            // The first bill takes the remainder here and again when the bills are written; both
            // loops must give each bill the same amount.
            const qint64 amount = i == 0 ? share + remainder : share;
            // Every share is spread in the whole bill's proportions, so each carries the same mix
            // of rates.
            parts.push_back(shareByRate(amount, rates, totalValue));
            std::vector<VatSpread::Line> shareLines;
            bool taxed = false;
            for (size_t r = 0; r < rates.size(); ++r) {
                shareLines.push_back({parts.back()[r], rates[r].taxPercentage});
                // A share holds VAT when some nonzero part of it is at a positive rate. A share
                // that is all at 0%, or has only zero parts, does not.
                taxed = taxed || (parts.back()[r] != 0 && rates[r].taxPercentage > 0);
            }
            const VatSpread spread = VatSpread::of(shareLines, amount);
            // Each share's rounded VAT and its unrounded VAT are kept by position, so fit can
            // weigh them together with holdsVat.
            taxes.push_back(spread.vatMinor());
            exactTaxes.push_back(spread.exactVat());
            holdsVat.push_back(taxed);
        }
        // The bill's whole VAT from spreadVatMinor is the target that fit brings the shares' taxes
        // to; the result is read back by share index.
        taxes = VatSpread::fit(std::move(taxes), exactTaxes,
                               spreadVatMinor(order, lines, totalGross, total, reductions), holdsVat);

        QStringList ids;
        for (int i = 0; i < ways; ++i) {
            // Each new bill, and each share line, gets a fresh UUID written without braces.
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const qint64 amount = i == 0 ? share + remainder : share;
            const qint64 tax = taxes[size_t(i)];

            // A new bill is open at the original's table under the same clerk and points back to
            // the original through splitFromOrderId. Its subtotal and total both equal its share,
            // and its tax is the fitted figure.
            OrdersCompanion bill = OrdersCompanion::insert(id);
            bill.status = QStringLiteral("open");
            bill.tableNumber = order.tableNumber;
            bill.clerkPin = order.clerkPin;
            bill.splitFromOrderId = order.id;
            bill.subtotalMinor = amount;
            bill.totalMinor = amount;
            bill.taxMinor = tax;
            t.insert(bill);

            const QString name = split_share::lineName(i + 1, ways);
            // One share line is written per VAT rate of the original, even where that rate's part
            // is zero. Each has quantity 1 and no discount of its own, and all the lines of one
            // bill carry the same name.
            for (size_t r = 0; r < rates.size(); ++r) {
                auto line = OrderLinesCompanion::insert(QUuid::createUuid().toString(QUuid::WithoutBraces), id,
                                                        sharePluId, name, parts[size_t(i)][r]);
                line.quantity = 1.0;
                line.taxPercentage = rates[r].taxPercentage;
                line.notes = Value<QString>::null();
                line.lineDiscountMinor = qint64(0);
                t.insert(line);
            }
            ids << id;
        }

        // The original is voided inside the same transaction that wrote the new bills.
        OrdersCompanion voided;
        voided.status = QStringLiteral("void");
        t.update(voided, OrderRepository::byOrder(orderId));
        return ids;
    });
}

std::optional<Order> TableRepository::orderOnIn(Connection &c, qint64 tableNumber)
{
    const TableDesc &orders = AppDatabase::orders();
    // Ordered by creation time, with rowid breaking ties, and limited to one, so only the earliest
    // occupying bill is looked at.
    const std::vector<Order> first =
        c.select<Order>({&orders, occupying() && Filter::equals(ordersColumn("table_number"), tableNumber),
                         {OrderTerm::asc(ordersColumn("created_at")), OrderTerm::rowid(orders)}, 1});
    // When that earliest bill has no lines the table reads as free, even if a later bill on it has
    // lines.
    if (first.empty() || !hasLines(c, first.front().id))
        return std::nullopt;
    return first.front();
}

qint64 TableRepository::billsOnTablesIn(Connection &c)
{
    const TableDesc &orders = AppDatabase::orders();
    // Parked bills count whatever their table number, while open bills count only when they have
    // one. Bills without lines are counted too.
    return c.count(orders, Filter::equals(ordersColumn("status"), QStringLiteral("parked")))
        + c.count(orders, Filter::equals(ordersColumn("status"), QStringLiteral("open"))
                              && Filter::isNotNull(ordersColumn("table_number")));
}

std::vector<std::pair<Order, std::vector<OrderLine>>> TableRepository::parkedWithLinesIn(Connection &c)
{
    const TableDesc &orders = AppDatabase::orders();
    const TableDesc &lines = AppDatabase::orderLines();
    // Orders are joined to their lines by order id under the occupying filter. They are sorted by
    // table number, then order rowid, then line rowid.
    const auto rows = c.selectJoin<Order, OrderLine>(
        {&orders, &lines, &ordersColumn("id"), &linesColumn("order_id"), occupying(),
         {OrderTerm::asc(ordersColumn("table_number")), OrderTerm::rowid(orders), OrderTerm::rowid(lines)}});
    // A bill's lines come together, in the order they were added, since the rows are sorted by
    // the order first.
    std::vector<std::pair<Order, std::vector<OrderLine>>> out;
    for (const auto &[order, line] : rows) {
        // A new group starts whenever the order id changes; this relies on the sort keeping each
        // order's rows next to each other.
        if (out.empty() || out.back().first.id != order.id)
            out.emplace_back(order, std::vector<OrderLine>{});
        out.back().second.push_back(line);
    }
    return out;
}

std::vector<Order> TableRepository::parkedIn(Connection &c)
{
    std::vector<Order> out;
    // The orders come out in parkedWithLinesIn's order, by table number.
    for (auto &bill : parkedWithLinesIn(c))
        out.push_back(std::move(bill.first));
    return out;
}

std::vector<TableBill> TableRepository::tableBillsIn(Connection &c)
{
    std::vector<TableBill> bills;
    // The money taken is read once for all orders. A bill with no kept tenders gets 0 from
    // QHash::value.
    const QHash<QString, qint64> taken = TenderRepository::takenByOrderIn(c);
    for (auto &[order, lines] : parkedWithLinesIn(c)) {
        TableBill bill;
        bill.lines = std::move(lines);
        // paidMinor is looked up before order is moved from, since the lookup needs order.id.
        bill.paidMinor = taken.value(order.id);
        bill.order = std::move(order);
        bills.push_back(std::move(bill));
    }
    return bills;
}

QFuture<void> TableRepository::park(QString orderId, qint64 tableNumber)
{
    // The id and table number are copied into the lambda, because the work runs later than this
    // call returns.
    return m_db.transaction([orderId = std::move(orderId), tableNumber](Connection &c) {
        parkIn(c, orderId, tableNumber);
    });
}

QFuture<void> TableRepository::recall(QString orderId)
{
    return m_db.transaction([orderId = std::move(orderId)](Connection &c) { recallIn(c, orderId); });
}

QFuture<void> TableRepository::transfer(QString orderId, qint64 tableNumber)
{
    // Uses run rather than transaction because transferIn checks occupancy first and then opens
    // its own transaction.
    return m_db.run([orderId = std::move(orderId), tableNumber](Connection &c) {
        transferIn(c, orderId, tableNumber);
    });
}

QFuture<QStringList> TableRepository::splitEvenly(QString orderId, int ways, qint64 offersMinor,
                                                  QHash<QString, qint64> lineOffersMinor)
{
    try {
        checkWays(ways);
    } catch (const SplitWaysError &) {
        return failed<QStringList>(std::current_exception());
    }
    return m_db.transaction([orderId = std::move(orderId), ways, offersMinor,
                             lineOffersMinor = std::move(lineOffersMinor)](Connection &c) {
        return splitEvenlyIn(c, orderId, ways, offersMinor, lineOffersMinor);
    });
}

QFuture<std::optional<Order>> TableRepository::orderOn(qint64 tableNumber)
{
    // A read only, with no transaction around it.
    return m_db.run([tableNumber](Connection &c) { return orderOnIn(c, tableNumber); });
}

LiveSubscription TableRepository::watchParked(QObject *context, std::function<void(std::vector<Order>)> onOrders,
                                              const std::function<void(QString)> &onError)
{
    // Reruns parkedIn whenever the orders or order lines tables change, and hands each result to
    // onOrders, with errors to onError.
    return m_db.watch<std::vector<Order>>({AppDatabase::orders().name(), AppDatabase::orderLines().name()},
                                          [](Connection &c) { return parkedIn(c); }, context, std::move(onOrders),
                                          onError);
}

LiveSubscription TableRepository::watchTableBills(QObject *context,
                                                  std::function<void(std::vector<TableBill>)> onBills,
                                                  const std::function<void(QString)> &onError)
{
    // Tenders are watched as well, since each bill's paidMinor comes from them.
    return m_db.watch<std::vector<TableBill>>(
        {AppDatabase::orders().name(), AppDatabase::orderLines().name(), AppDatabase::tenders().name()},
        [](Connection &c) { return tableBillsIn(c); }, context, std::move(onBills), onError);
}
