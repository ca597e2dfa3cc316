/*
 * Tests the row and change records: equality and hashing of row records, the column values they
 * would write, their JSON and text forms, the absent, present and null states that change records
 * keep per field with their insert forms, and how booleans and dates become SQL values.
 */
#include <QTest>

#include "core/json.h"
#include "data/local/records.h"

// Row records and change records: column values, JSON and text forms, equality and hashing.
class TestRecords : public QObject
{
    Q_OBJECT

    static Order sampleOrder()
    {
        // Only id, status and creation time are set; every other field keeps its default, which
        // the tests below rely on for null columns.
        Order order;
        order.id = QStringLiteral("o1");
        order.status = QStringLiteral("open");
        order.createdAt = QDateTime::fromSecsSinceEpoch(1714564800);
        return order;
    }

private slots:
    void rowEqualityAndHash()
    {
        const Order a = sampleOrder();
        Order b = sampleOrder();
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.notes = QString();
        QVERIFY(!(a == b)); // null and empty text differ
        b = sampleOrder();
        b.createdAt = b.createdAt.toUTC(); // same instant, other time spec
        QVERIFY(!(a == b));

        // Equality and hashing of doubles treat 0.0 and -0.0 as the same value, but a NaN quantity
        // never equals another.
        OrderLine x;
        x.quantity = 0.0;
        OrderLine y = x;
        y.quantity = -0.0;
        QCOMPARE(x, y);
        QCOMPARE(qHash(x), qHash(y));
        x.quantity = y.quantity = std::nan("");
        QVERIFY(!(x == y));
    }

    void rowColumnValuesLeaveOutNulls()
    {
        // Columns whose value is null are left out entirely, and the first entry is the id column.
        const auto values = sampleOrder().columnValues();
        QStringList names;
        for (const auto &entry : values)
            names << entry.first;
        QVERIFY(!names.contains(QStringLiteral("closed_at")));
        QVERIFY(!names.contains(QStringLiteral("table_number")));
        QCOMPARE(names.first(), QStringLiteral("id"));
        QVERIFY(names.contains(QStringLiteral("created_at")));
    }

    void rowJsonForm()
    {
        // The JSON form names every field in camelCase, writing null for unset optional texts and
        // 20.0 rather than 20 for a double.
        Product product;
        product.pluId = 7;
        product.name = QStringLiteral("Tea");
        product.taxPercentage = 20.0;
        const Json json = product.toJson();
        QCOMPARE(QString::fromStdString(json.dump()),
                 QStringLiteral("{\"pluId\":7,\"name\":\"Tea\",\"departmentName\":null,\"groupName\":null,"
                                "\"accountingCode\":null,\"priceMinor\":0,\"taxPercentage\":20.0,\"stockQuantity\":0.0,"
                                "\"buttonPosition\":null,\"buttonColor\":null,\"printerRoute\":null,\"emoji\":null,"
                                "\"imageUrl\":null}"));
        OutboxEntry entry;
        entry.createdAt = QDateTime::fromSecsSinceEpoch(1714564800);
        // Times are given in milliseconds since the epoch: 1714564800 seconds become
        // 1714564800000.
        QCOMPARE(entry.toJson()["createdAt"].get<qint64>(), 1714564800000LL);
        MixMatchDeal deal;
        deal.active = false;
        QVERIFY(deal.toJson()["active"].is_boolean());
        QCOMPARE(sampleOrder().toJson()["closedAt"].is_null(), true);
    }

    void rowTextForm()
    {
        Payment payment;
        payment.id = QStringLiteral("p1");
        payment.orderId = QStringLiteral("o1");
        payment.method = QStringLiteral("cash");
        payment.amountMinor = 250;
        // A local time is printed as date and time with milliseconds.
        payment.takenAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
        QCOMPARE(payment.toString(),
                 QStringLiteral("Payment(id: p1, orderId: o1, method: cash, amountMinor: 250, takenAt: 2024-05-01 12:00:00.000)"));
        Product product;
        product.taxPercentage = 20.0;
        // A whole double keeps one decimal place, and an unset optional text prints as null.
        QVERIFY(product.toString().contains(QStringLiteral("taxPercentage: 20.0,")));
        QVERIFY(product.toString().contains(QStringLiteral("emoji: null,")));
        OrderLine line;
        // 0.1 prints in its shortest form rather than with the binary rounding digits.
        line.quantity = 0.1;
        QVERIFY(line.toString().contains(QStringLiteral("quantity: 0.1,")));
    }

    void changeRecordStates()
    {
        // A fresh change record has every field absent, so it writes no columns.
        OrdersCompanion change;
        QVERIFY(change.columnValues().isEmpty());
        change.notes = Value<QString>::null();
        change.tableNumber = qint64(4);
        const auto values = change.columnValues();
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0].first, QStringLiteral("table_number")); // field order, not assignment order
        QCOMPARE(std::get<qint64>(values[0].second), 4);
        QCOMPARE(values[1].first, QStringLiteral("notes"));
        QVERIFY(isNull(values[1].second));

        OrdersCompanion same;
        same.tableNumber = qint64(4);
        same.notes = Value<QString>::null();
        // Equality and hashing cover each field's state and value alike.
        QCOMPARE(change, same);
        QCOMPARE(qHash(change), qHash(same));
        // A present empty text is not the same as a present null.
        same.notes = QString();
        QVERIFY(!(change == same));

        QVERIFY(change.toString().startsWith(QStringLiteral("OrdersCompanion(id: absent, status: absent, tableNumber: present(4)")));
        QVERIFY(change.toString().endsWith(QStringLiteral("rowid: absent)")));
        QVERIFY(change.toString().contains(QStringLiteral("notes: present(null)")));
    }

    void insertFormsMakeRequiredPresent()
    {
        // The insert form takes the required columns and marks exactly these present, in field
        // order.
        const auto line = OrderLinesCompanion::insert(QStringLiteral("l1"), QStringLiteral("o1"), 3, QStringLiteral("Tea"), 250);
        QStringList names;
        for (const auto &entry : line.columnValues())
            names << entry.first;
        QCOMPARE(names, (QStringList{"id", "order_id", "plu_id", "name", "unit_price_minor"}));
        // checkWrite returns no complaints for these columns as an insert into the order-lines
        // table.
        QVERIFY(checkWrite(OrderLine::table(), line.columnValues(), true).isEmpty());
        // A deal's insert form takes two required columns; a dining table's takes none, so nothing
        // is present.
        QCOMPARE(MixMatchDealsCompanion::insert(QStringLiteral("Any 3"), 500).columnValues().size(), 2);
        QVERIFY(DiningTablesCompanion::insert().columnValues().isEmpty());
    }

    void booleanAndDateConversion()
    {
        // Booleans are stored as the integers 1 and 0.
        QCOMPARE(std::get<qint64>(records::toSql(true)), 1);
        QCOMPARE(std::get<qint64>(records::toSql(false)), 0);
        const QDateTime withMillis(QDate(2024, 5, 1), QTime(12, 0, 0, 900));
        // Dates are stored as whole seconds, so the 900 milliseconds are dropped.
        QCOMPARE(std::get<qint64>(records::toSql(withMillis)), withMillis.toSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
