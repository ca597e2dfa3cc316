#include "data/till/session_repository.h"

#include "data/orders/order_repository.h"
#include "platform/clock.h"

#include <QUuid>
#include <algorithm>

namespace {

const ColumnDesc &sessionColumn(const char *name)
{
    return AppDatabase::tillSessions().column(QString::fromLatin1(name));
}

const ColumnDesc &orderColumn(const char *name)
{
    return AppDatabase::orders().column(QString::fromLatin1(name));
}

template<typename T> T read(const SqlRow &row, const ColumnDesc &column)
{
    T value{};
    records::fromSqlRequired(row.value(column.name), value, column);
    return value;
}

// The closed orders stamped with the session.
Filter closedOrdersOf(const QString &sessionId)
{
    return Filter::equals(orderColumn("session_id"), sessionId)
           && Filter::equals(orderColumn("status"), QStringLiteral("closed"));
}

// SELECT the given columns of table joined to its closed orders, in the table's insertion order.
QString joinedSelect(const TableDesc &table, const QList<const ColumnDesc *> &columns, const Filter &where)
{
    QStringList list;
    for (const ColumnDesc *column : columns)
        list << qualified(*column) + QStringLiteral(" AS ") + column->quoted();
    return QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
           + table.quotedName() + QStringLiteral(" JOIN ") + AppDatabase::orders().quotedName()
           + QStringLiteral(" ON ") + qualified(table.column(QStringLiteral("order_id"))) + QStringLiteral(" = ")
           + qualified(orderColumn("id")) + QStringLiteral(" WHERE ") + where.sql() + QStringLiteral(" ORDER BY ")
           + OrderTerm::rowid(table).sql();
}

struct OrderFigures
{
    qint64 totalMinor = 0;
    qint64 paidMinor = 0;
    qint64 cashMinor = 0;
};

} // namespace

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
        if (auto found = t.selectSingleOrNull<TillSession>(open))
            return *found;
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto row = TillSessionsCompanion::insert(id);
        row.openingFloatMinor = qint64(0);
        t.insert(row);
        return t.selectSingle<TillSession>({&sessions, Filter::equals(sessionColumn("id"), id), {}, {}});
    });
}

TillReport SessionRepository::reportIn(Connection &c, const TillSession &session)
{
    TillReport report;
    report.zNumber = session.zNumber;
    report.openedAt = session.openedAt;
    report.openingFloatMinor = session.openingFloatMinor;

    const Filter where = closedOrdersOf(session.id);
    const TableDesc &orders = AppDatabase::orders();
    const ColumnDesc &orderId = orderColumn("id");
    const ColumnDesc &orderTotal = orderColumn("total_minor");
    const ColumnDesc &orderDiscount = orderColumn("discount_minor");
    const ColumnDesc &orderTax = orderColumn("tax_minor");
    QStringList orderList;
    for (const ColumnDesc *column : {&orderId, &orderTotal, &orderDiscount, &orderTax})
        orderList << qualified(*column) + QStringLiteral(" AS ") + column->quoted();
    const auto orderRows = c.query(QStringLiteral("SELECT ") + orderList.join(QStringLiteral(", "))
                                       + QStringLiteral(" FROM ") + orders.quotedName() + QStringLiteral(" WHERE ")
                                       + where.sql() + QStringLiteral(" ORDER BY ") + OrderTerm::rowid(orders).sql(),
                                   where.binds());
    if (orderRows.empty())
        return report;

    QHash<QString, OrderFigures> figures;
    figures.reserve(qsizetype(orderRows.size()));
    for (const SqlRow &row : orderRows) {
        const qint64 total = read<qint64>(row, orderTotal);
        report.totalMinor += total;
        report.discountMinor += read<qint64>(row, orderDiscount);
        report.taxMinor += read<qint64>(row, orderTax);
        figures.insert(read<QString>(row, orderId), OrderFigures{total, 0, 0});
    }
    report.orderCount = qint64(orderRows.size());

    const TableDesc &payments = AppDatabase::payments();
    const ColumnDesc &paymentOrder = payments.column(QStringLiteral("order_id"));
    const ColumnDesc &method = payments.column(QStringLiteral("method"));
    const ColumnDesc &amount = payments.column(QStringLiteral("amount_minor"));
    const QString cash = QString::fromLatin1(TillReport::kCashMethod);
    for (const SqlRow &row : c.query(joinedSelect(payments, {&paymentOrder, &method, &amount}, where), where.binds())) {
        const QString name = read<QString>(row, method);
        const qint64 amountMinor = read<qint64>(row, amount);
        report.byMethod.add(name, amountMinor);
        OrderFigures &order = figures[read<QString>(row, paymentOrder)];
        order.paidMinor += amountMinor;
        if (name == cash)
            order.cashMinor += amountMinor;
    }
    // Cash is recorded whole, change included; what went back out of the drawer is what was paid
    // beyond the total, and never more than the cash itself (card overpayments stay card).
    for (const OrderFigures &order : std::as_const(figures)) {
        const qint64 over = order.paidMinor - order.totalMinor;
        report.changeGivenMinor += std::max<qint64>(0, std::min(order.cashMinor, over));
    }

    QHash<qint64, QString> departments;
    for (const Product &product : c.select<Product>({&AppDatabase::products(), {}, {}, {}}))
        departments.insert(product.pluId, product.departmentName.value_or(QString::fromLatin1(TillReport::kOtherDepartment)));
    const TableDesc &lines = AppDatabase::orderLines();
    const ColumnDesc &plu = lines.column(QStringLiteral("plu_id"));
    const ColumnDesc &quantity = lines.column(QStringLiteral("quantity"));
    const ColumnDesc &unitPrice = lines.column(QStringLiteral("unit_price_minor"));
    const QString other = QString::fromLatin1(TillReport::kOtherDepartment);
    for (const SqlRow &row : c.query(joinedSelect(lines, {&plu, &quantity, &unitPrice}, where), where.binds())) {
        OrderLine line;
        line.pluId = read<qint64>(row, plu);
        line.quantity = read<double>(row, quantity);
        line.unitPriceMinor = read<qint64>(row, unitPrice);
        report.byDepartment.add(departments.value(line.pluId, other), lineGrossMinor(line));
    }
    return report;
}

TillReport SessionRepository::xReportIn(Connection &c)
{
    return c.transaction([](Connection &t) { return reportIn(t, currentIn(t)); });
}

qint64 SessionRepository::nextZNumberIn(Connection &c)
{
    const SqlValue highest = c.max(sessionColumn("z_number"));
    if (const auto *number = std::get_if<qint64>(&highest))
        return *number + 1;
    return 1;
}

TillReport SessionRepository::zReportIn(Connection &c, const QDateTime &closedAt)
{
    return c.transaction([&closedAt](Connection &t) {
        const TillSession session = currentIn(t);
        const TillReport report = reportIn(t, session);
        const qint64 number = nextZNumberIn(t);

        TillSessionsCompanion close;
        close.closedAt = closedAt;
        close.zNumber = number;
        t.update(close, Filter::equals(sessionColumn("id"), session.id));

        auto next = TillSessionsCompanion::insert(QUuid::createUuid().toString(QUuid::WithoutBraces));
        next.openingFloatMinor = session.openingFloatMinor;
        t.insert(next);
        return report.withZNumber(number);
    });
}

QFuture<TillSession> SessionRepository::current()
{
    return m_db.run([](Connection &c) { return currentIn(c); });
}

QFuture<TillReport> SessionRepository::xReport()
{
    return m_db.run([](Connection &c) { return xReportIn(c); });
}

QFuture<TillReport> SessionRepository::zReport()
{
    const QDateTime closedAt = m_clock ? m_clock->now() : QDateTime::currentDateTime();
    return m_db.run([closedAt](Connection &c) { return zReportIn(c, closedAt); });
}
