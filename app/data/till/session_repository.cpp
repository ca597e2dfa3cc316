/*
 * Keeps the till session table and builds X and Z reports from the closed orders of the current
 * session. currentIn finds the open session or opens a new one. reportIn sums the session's
 * orders, then adds payments by method and line gross by department. zReportIn reports the
 * session, closes it with the next Z number and opens a new one with the same opening float, all
 * inside one transaction. The public methods pass this work to m_db.run and get a future back;
 * each one fixes its read or close time when it is called.
 */
#include "data/till/session_repository.h"

#include "core/checked_arithmetic.h"
#include "core/errors.h"
#include "data/pricing/line_gross.h"
#include "platform/clock.h"

#include <QUuid>
#include <algorithm>
#include <limits>

namespace {

const ColumnDesc &sessionColumn(const char *name)
{
    // Looks up a column of the till sessions table by name.
    return AppDatabase::tillSessions().column(QString::fromLatin1(name));
}

const ColumnDesc &orderColumn(const char *name)
{
    return AppDatabase::orders().column(QString::fromLatin1(name));
}

// The closed orders stamped with the session.
Filter closedOrdersOf(const QString &sessionId)
{
    return Filter::equals(orderColumn("session_id"), sessionId)
           && Filter::equals(orderColumn("status"), QStringLiteral("closed"));
}

QString selectList(const QList<QPair<QString, const char *>> &items)
{
    QStringList list;
    for (const auto &[expression, name] : items)
        list << expression + QStringLiteral(" AS \"") + QLatin1String(name) + QLatin1Char('"');
    return list.join(QStringLiteral(", "));
}

// SELECT items FROM the session's closed orders joined to a table of their rows (lines or
// payments). Every item comes from the index by session and the table's index by order, so no
// row of either table is read; with byOrder the rows of one order come together.
QString sessionJoinSelect(const TableDesc &table, const QList<QPair<QString, const char *>> &items, const Filter &where,
                          bool byOrder)
{
    return QStringLiteral("SELECT ") + selectList(items) + QStringLiteral(" FROM ") + AppDatabase::orders().quotedName()
           + QStringLiteral(" JOIN ") + table.quotedName() + QStringLiteral(" ON ")
           + qualified(table.column(QStringLiteral("order_id"))) + QStringLiteral(" = ") + qualified(orderColumn("id"))
           + QStringLiteral(" WHERE ") + where.sql()
           + (byOrder ? QStringLiteral(" ORDER BY ") + qualified(orderColumn("id")) : QString());
}

QString rowidOf(const TableDesc &table)
{
    // The rowid is qualified by table name, so it stays unambiguous in the join.
    return table.quotedName() + QStringLiteral(".rowid");
}

// A name's pence and the position (a rowid) at which it was first met.
struct FirstMet
{
    qint64 amountMinor = 0;
    // Starts at the largest value so the first add always sets it.
    qint64 first = std::numeric_limits<qint64>::max();

    void add(qint64 amount, qint64 at);
};

[[noreturn]] void reportTooLarge()
{
    // Thrown when a report sum cannot be held, which ends the whole report.
    throw TillError(QStringLiteral("The report's figures are too large to add up."));
}

qint64 sumOf(qint64 a, qint64 b)
{
    // reportTooLarge is passed to checked::add as the action to take on overflow.
    return checked::add(a, b, reportTooLarge);
}

void FirstMet::add(qint64 amount, qint64 at)
{
    amountMinor = sumOf(amountMinor, amount);
    // Keeps the earliest position at which the name was met.
    first = std::min(first, at);
}

// The totals in the order in which their names were first met.
OrderedTotals inFirstMetOrder(const QHash<QString, FirstMet> &totals)
{
    QList<QPair<qint64, QString>> names;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        names.append({it->first, it.key()});
    // Pairs sort by first position and then by name, so the report lists names in the order they
    // first appear in the rows.
    std::sort(names.begin(), names.end());
    OrderedTotals ordered;
    for (const auto &[first, name] : std::as_const(names))
        ordered.add(name, totals.value(name).amountMinor);
    return ordered;
}

// Each method's payments, and the cash handed back as change: per order, what was paid beyond
// its total and its gratuity (kept by the venue, not handed back), never more than the cash
// itself (card overpayments stay card). Cash is recorded whole, change included.
void addPayments(Connection &c, const Filter &where, TillReport &report)
{
    const TableDesc &payments = AppDatabase::payments();
    // Rows come grouped by order so that each order's paid and cash sums can be closed on a change
    // of order.
    const QString sql = sessionJoinSelect(payments,
                                          {{rowidOf(AppDatabase::orders()), "order"},
                                           {qualified(orderColumn("total_minor")), "total"},
                                           {qualified(orderColumn("gratuity_minor")), "gratuity"},
                                           {qualified(payments.column(QStringLiteral("method"))), "method"},
                                           {qualified(payments.column(QStringLiteral("amount_minor"))), "amount"},
                                           {rowidOf(payments), "at"}},
                                          where, true);
    const QString cash = QString::fromLatin1(TillReport::kCashMethod);
    QHash<QString, FirstMet> byMethod;
    // -1 means no order yet, so the first call to closeOrder adds nothing.
    qint64 order = -1;
    qint64 total = 0;
    qint64 paid = 0;
    qint64 cashPaid = 0;
    auto closeOrder = [&] {
        // Example: a total of 2000 plus a 200 gratuity, paid by card 1000 and cash 1500, gives
        // over = 2500 - 2200 = 300, so the change is 300. With only 100 in cash, only 100 would
        // count.
        const qint64 over = checked::subtract(paid, total, reportTooLarge);
        if (order >= 0)
            report.changeGivenMinor = sumOf(report.changeGivenMinor, std::max<qint64>(0, std::min(cashPaid, over)));
    };
    int orderAt = -1, totalAt = -1, gratuityAt = -1, methodAt = -1, amountAt = -1, firstAt = -1;
    c.queryEach(sql, where.binds(), [&](const ResultRow &row) {
        // Column positions are looked up once, on the first row, and reused for the rest.
        if (orderAt < 0) {
            orderAt = row.column("order");
            totalAt = row.column("total");
            gratuityAt = row.column("gratuity");
            methodAt = row.column("method");
            amountAt = row.column("amount");
            firstAt = row.column("at");
        }
        // A new order id first closes the previous order's sums.
        if (row.integer(orderAt) != order) {
            closeOrder();
            order = row.integer(orderAt);
            // The gratuity is added to the total, so it is never counted as change.
            total = sumOf(row.integer(totalAt), row.integer(gratuityAt));
            paid = 0;
            cashPaid = 0;
        }
        const QString method = row.text(methodAt);
        const qint64 amountMinor = row.integer(amountAt);
        // Every payment counts whole under its method, cash change included.
        byMethod[method].add(amountMinor, row.integer(firstAt));
        paid = sumOf(paid, amountMinor);
        // Only the method text TillReport::kCashMethod counts towards cash paid.
        if (method == cash)
            cashPaid = sumOf(cashPaid, amountMinor);
    });
    // Closes the last order, which no change of id ever reaches.
    closeOrder();
    report.byMethod = inFirstMetOrder(byMethod);
}

// The gross of the lines by the department of their product ("Other" when it has none or is no
// longer in the table), each line rounded on its own.
void addDepartments(Connection &c, const Filter &where, TillReport &report)
{
    const TableDesc &lines = AppDatabase::orderLines();
    const QString sql = sessionJoinSelect(lines,
                                          {{qualified(lines.column(QStringLiteral("plu_id"))), "plu"},
                                           {qualified(lines.column(QStringLiteral("quantity"))), "quantity"},
                                           {qualified(lines.column(QStringLiteral("unit_price_minor"))), "price"},
                                           {rowidOf(lines), "at"}},
                                          where, false);
    QHash<qint64, FirstMet> byPlu;
    int pluAt = -1, quantityAt = -1, priceAt = -1, firstAt = -1;
    c.queryEach(sql, where.binds(), [&](const ResultRow &row) {
        if (pluAt < 0) {
            pluAt = row.column("plu");
            quantityAt = row.column("quantity");
            priceAt = row.column("price");
            firstAt = row.column("at");
        }
        // Sums the line gross worked out by lineGrossMinor from price and quantity, per product
        // id.
        byPlu[row.integer(pluAt)].add(lineGrossMinor(row.integer(priceAt), row.real(quantityAt)), row.integer(firstAt));
    });

    const TableDesc &products = AppDatabase::products();
    const QString departmentSql = QStringLiteral("SELECT ") + qualified(products.column(QStringLiteral("department_name")))
                                  + QStringLiteral(" AS \"department\" FROM ") + products.quotedName()
                                  + QStringLiteral(" WHERE ") + qualified(products.column(QStringLiteral("plu_id")))
                                  + QStringLiteral(" = ?");
    const QString other = QString::fromLatin1(TillReport::kOtherDepartment);
    QHash<QString, FirstMet> byDepartment;
    // One department look-up per distinct product, not one per line.
    for (auto it = byPlu.cbegin(); it != byPlu.cend(); ++it) {
        QString department = other;
        c.queryEach(departmentSql, {it.key()}, [&](const ResultRow &row) {
            // No row, or a null department, leaves "Other"; if there are several rows, the last
            // non-null one wins.
            if (!row.isNull(0))
                department = row.text(0);
        });
        // Products of one department merge, keeping the earliest position found among them.
        byDepartment[department].add(it->amountMinor, it->first);
    }
    report.byDepartment = inFirstMetOrder(byDepartment);
}

} // namespace

// The clock may be null, in which case the system's current time is used.
SessionRepository::SessionRepository(AppDatabase &database, const Clock *clock) : m_db(database), m_clock(clock) {}

TillSession SessionRepository::currentIn(Connection &c)
{
    // One transaction, so the look-up and the opening cannot interleave with another caller's.
    return c.transaction([](Connection &t) {
        const TableDesc &sessions = AppDatabase::tillSessions();
        // Several open rows should not happen; the latest opened counts, insertion order breaking
        // ties within a second.
        const Query open{&sessions, Filter::isNull(sessionColumn("closed_at")),
                         {OrderTerm::desc(sessionColumn("opened_at")), OrderTerm::rowid(sessions, true)}, 1};
        // An open session is returned as found.
        if (auto found = t.selectSingleOrNull<TillSession>(open))
            return *found;
        // Otherwise a session with a fresh id and no opening float is inserted.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto row = TillSessionsCompanion::insert(id);
        row.openingFloatMinor = qint64(0);
        t.insert(row);
        // The new row is read back by its id so the caller gets the stored session.
        return t.selectSingle<TillSession>({&sessions, Filter::equals(sessionColumn("id"), id), {}, {}});
    });
}

TillReport SessionRepository::reportIn(Connection &c, const TillSession &session)
{
    TillReport report;
    report.zNumber = session.zNumber;
    report.openedAt = session.openedAt;
    // These session fields are copied first, so they stand even when no order closed.
    report.openingFloatMinor = session.openingFloatMinor;

    const Filter where = closedOrdersOf(session.id);
    auto sum = [](const char *column) { return QStringLiteral("SUM(") + qualified(orderColumn(column)) + QLatin1Char(')'); };
    // One row of counts and sums over the session's closed orders only.
    const QString sql = QStringLiteral("SELECT ")
                        + selectList({{QStringLiteral("COUNT(*)"), "orders"},
                                      {sum("total_minor"), "total"},
                                      {sum("discount_minor"), "discount"},
                                      {sum("tax_minor"), "tax"},
                                      {sum("gratuity_minor"), "gratuity"}})
                        + QStringLiteral(" FROM ") + AppDatabase::orders().quotedName() + QStringLiteral(" WHERE ")
                        + where.sql();
    c.queryEach(sql, where.binds(), [&](const ResultRow &row) {
        report.orderCount = row.integer(row.column("orders"));
        if (report.orderCount == 0)
            return; // the sums are null
        report.totalMinor = row.integer(row.column("total"));
        report.discountMinor = row.integer(row.column("discount"));
        report.taxMinor = row.integer(row.column("tax"));
        report.gratuityMinor = row.integer(row.column("gratuity"));
    });
    // With no orders, the payment and department totals keep their default values.
    if (report.orderCount == 0)
        return report;
    addPayments(c, where, report);
    addDepartments(c, where, report);
    return report;
}

TillReport SessionRepository::xReportIn(Connection &c)
{
    // Finding (or opening) the session and reporting on it share one transaction.
    return c.transaction([](Connection &t) { return reportIn(t, currentIn(t)); });
}

qint64 SessionRepository::nextZNumberIn(Connection &c)
{
    const SqlValue highest = c.max(sessionColumn("z_number"));
    // The highest Z number across all sessions; with none stored the count starts at 1.
    if (const auto *number = std::get_if<qint64>(&highest))
        return *number + 1;
    return 1;
}

TillReport SessionRepository::zReportIn(Connection &c, const QDateTime &closedAt)
{
    return c.transaction([&closedAt](Connection &t) {
        // If no session is open, currentIn opens an empty one, which is reported on and closed
        // straight away.
        const TillSession session = currentIn(t);
        TillReport report = reportIn(t, session);
        // The report's read time is the close time.
        report.readAt = closedAt;
        // Numbered inside the same transaction as the close, so two closes cannot take the same
        // number through this path.
        const qint64 number = nextZNumberIn(t);

        TillSessionsCompanion close;
        close.closedAt = closedAt;
        close.zNumber = number;
        // Closes the session, matched by its id.
        t.update(close, Filter::equals(sessionColumn("id"), session.id));

        auto next = TillSessionsCompanion::insert(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // The new session starts with the closed session's opening float.
        next.openingFloatMinor = session.openingFloatMinor;
        t.insert(next);
        // session.zNumber was read before the close, so the report is given the new number here.
        return report.withZNumber(number);
    });
}

QFuture<TillSession> SessionRepository::current()
{
    return m_db.run([](Connection &c) { return currentIn(c); });
}

QFuture<TillReport> SessionRepository::xReport()
{
    // The read time is fixed when this is called, not when the database work runs.
    const QDateTime readAt = m_clock ? m_clock->now() : QDateTime::currentDateTime();
    return m_db.run([readAt](Connection &c) {
        TillReport report = xReportIn(c);
        report.readAt = readAt;
        return report;
    });
}

QFuture<TillReport> SessionRepository::zReport()
{
    // The close time is fixed when this is called, not when the database work runs.
    const QDateTime closedAt = m_clock ? m_clock->now() : QDateTime::currentDateTime();
    return m_db.run([closedAt](Connection &c) { return zReportIn(c, closedAt); });
}
