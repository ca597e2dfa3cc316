/*
 * Checks SessionRepository::reportIn figure by figure against a reference built here. generate
 * fills a fresh database from a fixed seed, and reference::reportIn sums each session's closed
 * orders, payments and lines in C++ to form a TillReport. The single test compares the two reports
 * for every session, including the one still open. It then checks that the X and Z reports agree
 * with each other. Rows are written in shuffled order, so both sides must keep per-method and
 * per-department entries in rowid order for the lists to match.
 */
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "data/orders/order_repository.h"
#include "data/till/session_repository.h"

#include <algorithm>
#include <cstdlib>

// The X and Z reports read a session's figures with a few queries over the indexes. This test
// keeps the reports' first form, which loaded every closed order, payment and line of the session
// and the whole catalogue, as the reference, and compares the two figure by figure on a file of a
// few thousand varied orders.
namespace reference {

// Starts from a value-initialised T and lets fromSqlRequired fill it from the row's value under
// the column's name.
template<typename T> T read(const SqlRow &row, const ColumnDesc &column)
{
    T value{};
    records::fromSqlRequired(row.value(column.name), value, column);
    return value;
}

const ColumnDesc &orderColumn(const char *name)
{
    return AppDatabase::orders().column(QString::fromLatin1(name));
}

// Each column is qualified by its table but aliased to its own quoted name, so read can find it by
// column name. The join to orders lets the order filter apply to child rows and drops children
// whose order does not exist. Ordering by the child's rowid makes first-met order follow write
// order.
QString joinedSelect(const TableDesc &table, const QList<const ColumnDesc *> &columns, const Filter &where)
{
    QStringList list;
    for (const ColumnDesc *column : columns)
        list << qualified(*column) + QStringLiteral(" AS ") + column->quoted();
    return QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table.quotedName()
           + QStringLiteral(" JOIN ") + AppDatabase::orders().quotedName() + QStringLiteral(" ON ")
           + qualified(table.column(QStringLiteral("order_id"))) + QStringLiteral(" = ") + qualified(orderColumn("id"))
           + QStringLiteral(" WHERE ") + where.sql() + QStringLiteral(" ORDER BY ") + OrderTerm::rowid(table).sql();
}

// Per-order sums needed to work out change: the order's total and gratuity, all its payments and
// its cash payments.
struct OrderFigures
{
    qint64 totalMinor = 0;
    qint64 gratuityMinor = 0;
    qint64 paidMinor = 0;
    qint64 cashMinor = 0;
};

TillReport reportIn(Connection &c, const TillSession &session)
{
    TillReport report;
    report.zNumber = session.zNumber;
    report.openedAt = session.openedAt;
    report.openingFloatMinor = session.openingFloatMinor;

    // Only closed orders of this session count; void, parked and open bills, and orders of other
    // sessions or of none, are left out.
    const Filter where = Filter::equals(orderColumn("session_id"), session.id)
                         && Filter::equals(orderColumn("status"), QStringLiteral("closed"));
    const TableDesc &orders = AppDatabase::orders();
    const ColumnDesc &orderId = orderColumn("id");
    const ColumnDesc &orderTotal = orderColumn("total_minor");
    const ColumnDesc &orderDiscount = orderColumn("discount_minor");
    const ColumnDesc &orderTax = orderColumn("tax_minor");
    const ColumnDesc &orderGratuity = orderColumn("gratuity_minor");
    QStringList orderList;
    for (const ColumnDesc *column : {&orderId, &orderTotal, &orderDiscount, &orderTax, &orderGratuity})
        orderList << qualified(*column) + QStringLiteral(" AS ") + column->quoted();
    const auto orderRows = c.query(QStringLiteral("SELECT ") + orderList.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                       + orders.quotedName() + QStringLiteral(" WHERE ") + where.sql()
                                       + QStringLiteral(" ORDER BY ") + OrderTerm::rowid(orders).sql(),
                                   where.binds());
    // With no closed orders the report carries only the session's own figures, and every sum stays
    // zero.
    if (orderRows.empty())
        return report;

    QHash<QString, OrderFigures> figures;
    for (const SqlRow &row : orderRows) {
        const qint64 total = read<qint64>(row, orderTotal);
        report.totalMinor += total;
        report.discountMinor += read<qint64>(row, orderDiscount);
        report.taxMinor += read<qint64>(row, orderTax);
        const qint64 gratuity = read<qint64>(row, orderGratuity);
        report.gratuityMinor += gratuity;
        figures.insert(read<QString>(row, orderId), OrderFigures{total, gratuity, 0, 0});
    }
    report.orderCount = qint64(orderRows.size());

    const TableDesc &payments = AppDatabase::payments();
    const ColumnDesc &paymentOrder = payments.column(QStringLiteral("order_id"));
    const ColumnDesc &method = payments.column(QStringLiteral("method"));
    const ColumnDesc &amount = payments.column(QStringLiteral("amount_minor"));
    const QString cash = QString::fromLatin1(TillReport::kCashMethod);
    // Payments reach byMethod in rowid order under their stored method name; the cash comparison
    // below is case-sensitive.
    for (const SqlRow &row : c.query(joinedSelect(payments, {&paymentOrder, &method, &amount}, where), where.binds())) {
        const QString name = read<QString>(row, method);
        const qint64 amountMinor = read<qint64>(row, amount);
        report.byMethod.add(name, amountMinor);
        // Each joined payment belongs to an order read above, so this lookup lands on its figures.
        OrderFigures &order = figures[read<QString>(row, paymentOrder)];
        order.paidMinor += amountMinor;
        if (name == cash)
            order.cashMinor += amountMinor;
    }
    for (const OrderFigures &order : std::as_const(figures)) {
        // Change on an order is what was paid beyond total plus gratuity, but no more than came in
        // cash and never negative. Total 1000 with card 800 and cash 500 gives over 300 and change
        // 300; card 1500 alone gives min(0, 500) = 0.
        const qint64 over = order.paidMinor - order.totalMinor - order.gratuityMinor;
        report.changeGivenMinor += std::max<qint64>(0, std::min(order.cashMinor, over));
    }

    QHash<qint64, QString> departments;
    // The whole catalogue is loaded to map each PLU to a department; a missing name becomes
    // kOtherDepartment, while an empty name stays its own entry.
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
        // A line whose PLU is not in the catalogue also falls under kOtherDepartment.
        report.byDepartment.add(departments.value(line.pluId, other), lineGrossMinor(line));
    }
    return report;
}

} // namespace reference

namespace {

QString entriesText(const OrderedTotals &totals)
{
    // Renders totals as name=amount in entry order, so a failed QCOMPARE shows both lists and any
    // difference in order counts as a mismatch.
    QStringList parts;
    for (const auto &[name, amount] : totals.entries())
        parts << name + QLatin1Char('=') + QString::number(amount);
    return parts.join(QStringLiteral(", "));
}

// A deterministic file of varied trade: several sessions; closed, void, parked and open bills;
// lines and payments written in shuffled order, so first-met order is a matter of rowids rather
// than of bills; departments missing, empty, named "Other" or not in the table at all; refunds,
// fractions, overpayments in cash and by card, several tenders, method names that differ only in
// case; lines and payments of bills that do not exist.
struct Generated
{
    // Session ids in creation order, so the test reports each of them.
    QStringList sessions;
    int orders = 0;
};

Generated generate(Connection &c, int orderCount)
{
    // A fixed seed makes the same file on every run, so a failure can be reproduced.
    QRandomGenerator random(20240503);
    // Draws a uniform element of a fixed-size array.
    auto pick = [&](const auto &list) { return list[random.bounded(int(std::size(list)))]; };
    Generated out;
    // Four sessions: the first three are closed with z numbers 1 to 3 and floats of 0, 2500 and
    // 5000; the last stays open with a float of 7500 and no z number.
    for (int s = 0; s < 4; ++s) {
        const QString id = QStringLiteral("session-%1").arg(s);
        auto session = TillSessionsCompanion::insert(id);
        session.openingFloatMinor = qint64(s * 2500);
        if (s < 3) {
            session.closedAt = QDateTime::fromSecsSinceEpoch(1714000000 + s * 86400);
            session.zNumber = qint64(s + 1);
        }
        c.insert(session);
        out.sessions << id;
    }

    const char *departments[] = {"Bar", "Kitchen", "Café ☕", "Other", "", "Retail"};
    for (qint64 plu = 1; plu <= 50; ++plu) {
        auto product = ProductsCompanion::insert(QStringLiteral("Product %1").arg(plu), 100 + plu);
        product.pluId = plu;
        // Every ninth PLU has no department; the rest take departments[plu % 6], so PLU 6 gets
        // Bar, PLU 3 gets Other and PLU 4 gets the empty name.
        if (plu % 9 == 0)
            product.departmentName = Value<QString>::null();
        else
            product.departmentName = QString::fromUtf8(departments[plu % 6]);
        c.insert(product);
    }

    // Five in eight bills are closed, the only status the reports count.
    const char *statuses[] = {"closed", "closed", "closed", "closed", "closed", "void", "parked", "open"};
    const double quantities[] = {1, 1, 2, 0.5, 1.5, 1.0 / 3.0, 3, -1, 0.25, 7, 0.1, 2.675};
    const qint64 prices[] = {0, 1, 99, 333, 450, 1299, -200, 5, 1005, 75};
    const char *methods[] = {"cash", "cash", "card", "card", "gift_card", "voucher", "Cash", "deposit", "loyalty"};

    struct Pending
    {
        // A line or payment held back for shuffling; a is the PLU for a line and the amount for a
        // payment.
        bool line;
        QString orderId;
        qint64 a;
        double quantity;
        QString method;
    };
    std::vector<Pending> rows;
    for (int k = 0; k < orderCount; ++k) {
        const QString id = QStringLiteral("order-%1").arg(k);
        auto order = OrdersCompanion::insert(id);
        const QString status = QString::fromLatin1(pick(statuses));
        order.status = status;
        // Draws 0 to 5; with 4 or 5 the order gets no session, about a third of all bills.
        const int s = random.bounded(6); // 4 and 5: no session
        order.sessionId = s < 4 ? Value<QString>(out.sessions.at(s)) : Value<QString>::null();
        // Totals run from -500 to 5499, so some bills are negative.
        const qint64 total = random.bounded(6000) - 500;
        order.subtotalMinor = total + 40;
        order.discountMinor = qint64(random.bounded(3) == 0 ? 40 : 0);
        order.taxMinor = total / 6;
        order.totalMinor = total;
        // Every fifth order carries a gratuity of an eighth of its total's size; a total of 1234
        // gives 154.
        const qint64 gratuity = k % 5 == 0 ? std::abs(total) / 8 : 0;
        order.gratuityMinor = gratuity;
        c.insert(order);

        // Zero to six lines, each with a PLU from 1 to 55; PLUs 51 to 55 are not in the catalogue.
        for (int j = random.bounded(7); j > 0; --j)
            rows.push_back({true, id, qint64(random.bounded(1, 56)), pick(quantities), {}});
        const int tenders = random.bounded(4);
        for (int j = 0; j < tenders; ++j) {
            const QString method = QString::fromLatin1(pick(methods));
            // A single tender pays total plus gratuity exactly; two or three tenders share it by
            // integer division, which can leave a few pence unpaid.
            qint64 amount = tenders == 1 ? total + gratuity : (total + gratuity) / tenders;
            // One tender in three is rounded up to a multiple of 500: 1234 becomes (1234 + 499) /
            // 500 * 500 = 1500, which is 266 over.
            if (random.bounded(3) == 0)
                amount = (amount + 499) / 500 * 500; // rounded up: change due
            // One tender in ten is negated.
            if (random.bounded(10) == 0)
                amount = -amount;
            rows.push_back({false, id, amount, 0, method});
        }
    }
    // Rows of bills that were never stored.
    rows.push_back({true, QStringLiteral("no-such-order"), 3, 1, {}});
    rows.push_back({false, QStringLiteral("no-such-order"), 700, 0, QStringLiteral("cash")});

    // Shuffling with the same generator keeps the file deterministic while mixing rows of
    // different bills, so rowids, not bills, decide first-met order.
    std::shuffle(rows.begin(), rows.end(), random);
    int n = 0;
    for (const Pending &row : rows) {
        // Row ids are numbered in shuffled order, matching the order of insertion.
        const QString id = QStringLiteral("row-%1").arg(++n);
        if (row.line) {
            auto line = OrderLinesCompanion::insert(id, row.orderId, row.a, QStringLiteral("Line"), pick(prices));
            line.quantity = row.quantity;
            c.insert(line);
        } else {
            c.insert(PaymentsCompanion::insert(id, row.orderId, row.method, row.a));
        }
    }
    out.orders = orderCount;
    return out;
}

} // namespace

class TestReportReference : public QObject
{
    Q_OBJECT

private slots:
    void reportsMatchTheReference()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        // The database lives in a temporary folder that is removed when dir goes out of scope.
        AppDatabase db([folder] { return folder; });
        // All 4000 orders and their rows are written in one transaction.
        const Generated file = db.transaction([](Connection &c) { return generate(c, 4000); }).result();

        int compared = 0;
        for (const QString &sessionId : file.sessions) {
            // Both reports are built on the same connection from the same session row.
            const auto [expected, actual] = db.run([sessionId](Connection &c) {
                                                  const TillSession session = c.selectSingle<TillSession>(
                                                      {&AppDatabase::tillSessions(),
                                                       Filter::equals(AppDatabase::tillSessions().column(QStringLiteral("id")), sessionId),
                                                       {},
                                                       {}});
                                                  return std::make_pair(reference::reportIn(c, session),
                                                                        SessionRepository::reportIn(c, session));
                                              }).result();
            const QByteArray where = sessionId.toUtf8();
            // About 4000 x 5/8 closed x 1/6 per session, roughly 417 closed orders, are expected
            // per session; this bound checks that the file still covers enough of each.
            QVERIFY2(expected.orderCount > 300, where.constData()); // a session worth comparing
            // Fields are compared one by one so a failure names the figure; the equality check
            // after them catches any field not listed.
            QCOMPARE(actual.zNumber, expected.zNumber);
            QCOMPARE(actual.openedAt, expected.openedAt);
            QCOMPARE(actual.orderCount, expected.orderCount);
            QCOMPARE(actual.totalMinor, expected.totalMinor);
            QCOMPARE(actual.discountMinor, expected.discountMinor);
            QCOMPARE(actual.taxMinor, expected.taxMinor);
            QCOMPARE(actual.gratuityMinor, expected.gratuityMinor);
            QCOMPARE(entriesText(actual.byMethod), entriesText(expected.byMethod));
            QCOMPARE(entriesText(actual.byDepartment), entriesText(expected.byDepartment));
            QCOMPARE(actual.openingFloatMinor, expected.openingFloatMinor);
            QCOMPARE(actual.changeGivenMinor, expected.changeGivenMinor);
            QCOMPARE(actual.expectedCashMinor(), expected.expectedCashMinor());
            QVERIFY(actual == expected);
            // The file exercises what the rules are about.
            QVERIFY(expected.byMethod.contains(QStringLiteral("Cash")) && expected.byMethod.contains(QStringLiteral("cash")));
            // The empty department name must show up beside Other, kept apart from it.
            QVERIFY(expected.byDepartment.contains(QStringLiteral("Other")) && expected.byDepartment.contains(QString()));
            QVERIFY(expected.changeGivenMinor > 0);
            QVERIFY(expected.gratuityMinor > 0);
            ++compared;
        }
        // All four sessions are compared, the open one included.
        QCOMPARE(compared, 4);

        // The X and Z reports are built the same way.
        const TillReport x = SessionRepository(db).xReport().result();
        const TillReport z = SessionRepository(db).zReport().result();
        QCOMPARE(x.orderCount, z.orderCount);
        QCOMPARE(entriesText(x.byDepartment), entriesText(z.byDepartment));
        // Three closed sessions hold z numbers 1 to 3, and the Z report is expected to carry 4.
        QCOMPARE(z.zNumber, std::optional<qint64>(4));
    }
};

QTEST_GUILESS_MAIN(TestReportReference)
#include "tst_report_reference.moc"
