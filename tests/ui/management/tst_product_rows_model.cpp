/*
 * Tests a list model that takes a shared vector of products plus a display order. The tests check
 * that swapping one delivery for another is reported as row removals, insertions and changes,
 * never as a reset. The helpers store each delivery in reverse with a positions vector that maps
 * rows to stored indices, read the shown PLUs back row by row, and flatten dataChanged ranges into
 * row numbers. QAbstractItemModelTester watches every update for inconsistent signals. Further
 * checks cover a bulk stock change collapsing into one range and the role names matching rowOf and
 * field.
 */
#include "ui/management/product_rows_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

using Products = ProductRowsModel::Products;
using Stock = QHash<qint64, double>; // stock by PLU

// Price and button position both follow the PLU, and stock defaults to 1, so between two
// deliveries only the stock map makes a kept product differ.
Product product(qint64 plu, double stock = 1)
{
    Product p;
    p.pluId = plu;
    p.name = QStringLiteral("Product %1").arg(plu);
    p.priceMinor = 100 + plu;
    p.stockQuantity = stock;
    p.buttonPosition = plu;
    return p;
}

// A delivery of these products (each with the stock given, or 1), shown in the order given.
std::pair<Products, std::vector<qsizetype>> delivery(const QList<qint64> &plus, const Stock &stock = {})
{
    std::vector<Product> list;
    std::vector<qsizetype> positions;
    // Stored in reverse, so positions and rows differ.
    for (qsizetype i = plus.size() - 1; i >= 0; --i)
        list.push_back(product(plus.at(i), stock.value(plus.at(i), 1)));
    // Row i reads stored index size-1-i. For example, PLUs {1,2,3} are stored as {3,2,1} with
    // positions {2,1,0}, so row 0 reads index 2, which is PLU 1.
    for (qsizetype i = 0; i < plus.size(); ++i)
        positions.push_back(plus.size() - 1 - i);
    return {std::make_shared<const std::vector<Product>>(std::move(list)), std::move(positions)};
}

// Reads the PLU role of each row in turn, so comparing with a list checks both content and order.
QList<qint64> shown(const ProductRowsModel &model)
{
    QList<qint64> plus;
    for (int row = 0; row < model.rowCount(); ++row)
        plus << model.data(model.index(row), ProductRowsModel::PluIdRole).toLongLong();
    return plus;
}

// Each dataChanged call carries its top and bottom indices, and every row in that inclusive range
// is listed. An expected {0,3} therefore proves two separate reports, since one range from 0 to 3
// would give {0,1,2,3}.
QList<int> rowsOf(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &call : spy) {
        const QModelIndex first = call.at(0).toModelIndex();
        const QModelIndex last = call.at(1).toModelIndex();
        for (int row = first.row(); row <= last.row(); ++row)
            rows << row;
    }
    return rows;
}

} // namespace

class TestProductRowsModel : public QObject
{
    Q_OBJECT

private slots:
    // Rows kept at the head and the tail stay; only changed products are reported.
    void updatesRowByRow_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<Stock>("stock"); // of the second delivery
        // Counted in rows, summed over however many signals carry them.
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<QList<int>>("changed");
        using L = QList<qint64>;
        using S = Stock;
        QTest::newRow("the same") << L{1, 2, 3} << L{1, 2, 3} << S{} << 0 << 0 << QList<int>{};
        QTest::newRow("one stock changed") << L{1, 2, 3} << L{1, 2, 3} << S{{2, 25.5}} << 0 << 0 << QList<int>{1};
        QTest::newRow("two apart changed") << L{1, 2, 3, 4} << L{1, 2, 3, 4} << S{{1, 0}, {4, 0}} << 0 << 0
                                           << QList<int>{0, 3};
        QTest::newRow("one added inside") << L{1, 3} << L{1, 2, 3} << S{} << 0 << 1 << QList<int>{};
        // PLU 3 moves from row 2 to row 1, and its stock change is reported at the new row.
        QTest::newRow("one taken away") << L{1, 2, 3} << L{1, 3} << S{{3, 7}} << 1 << 0 << QList<int>{1};
        QTest::newRow("added at the end") << L{1, 2} << L{1, 2, 3, 4} << S{} << 0 << 2 << QList<int>{};
        QTest::newRow("from none") << L{} << L{1, 2} << S{} << 0 << 2 << QList<int>{};
        QTest::newRow("to none") << L{1, 2} << L{} << S{} << 2 << 0 << QList<int>{};
        // A reversal is expected as every row removed and every row inserted again, not as moves.
        QTest::newRow("another order") << L{1, 2, 3} << L{3, 2, 1} << S{} << 3 << 3 << QList<int>{};
        // Head 1 and tail 4 stay, 2 and 3 go out, 5 and 6 come in, and the tail's stock change is
        // reported at its row in the new delivery, row 3.
        QTest::newRow("a middle replaced") << L{1, 2, 3, 4} << L{1, 5, 6, 4} << S{{4, 9}} << 2 << 2
                                           << QList<int>{3};
    }
    void updatesRowByRow()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(QList<qint64>, after);
        QFETCH(Stock, stock);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        QFETCH(QList<int>, changed);

        ProductRowsModel model;
        // In QtTest mode, any signal sequence that breaks the model's consistency fails this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto [first, firstOrder] = delivery(before);
        model.setRows(first, firstOrder);
        QCOMPARE(shown(model), before);

        // The spies are attached after the first delivery, so they record only what the second
        // setRows emits.
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &ProductRowsModel::countChanged);
        auto [second, secondOrder] = delivery(after, stock);
        model.setRows(second, secondOrder);

        QCOMPARE(shown(model), after);
        int removedRows = 0;
        // The rowsRemoved and rowsInserted arguments are parent, first and last, so each call adds
        // last - first + 1 rows.
        for (const QList<QVariant> &call : removals)
            removedRows += call.at(2).toInt() - call.at(1).toInt() + 1;
        int insertedRows = 0;
        for (const QList<QVariant> &call : insertions)
            insertedRows += call.at(2).toInt() - call.at(1).toInt() + 1;
        QCOMPARE(removedRows, removed);
        QCOMPARE(insertedRows, inserted);
        QCOMPARE(rowsOf(changes), changed);
        QCOMPARE(resets.count(), 0);
        // countChanged is expected exactly once when the row count changes and not at all when it
        // stays the same.
        QCOMPARE(counts.count(), before.size() == after.size() ? 0 : 1);
        // Every row reads the new delivery.
        for (int row = 0; row < model.rowCount(); ++row) {
            const qint64 plu = after.at(row);
            // Even rows not reported as changed must read the second delivery, where any PLU
            // missing from the map has stock 1.
            QCOMPARE(model.productAt(row)->stockQuantity, stock.value(plu, 1));
        }
        // One past the last row yields a null pointer rather than a product.
        QCOMPARE(model.productAt(model.rowCount()), nullptr);
    }

    // A whole catalogue repriced is one report, not one per row.
    void aRunOfChangesIsOneReport()
    {
        ProductRowsModel model;
        QList<qint64> plus;
        Stock stock;
        // 500 products, each moving from stock 1 to stock 3.
        for (qint64 plu = 1; plu <= 500; ++plu) {
            plus << plu;
            stock.insert(plu, 3);
        }
        auto [first, firstOrder] = delivery(plus);
        model.setRows(first, firstOrder);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        auto [second, secondOrder] = delivery(plus, stock);
        model.setRows(second, secondOrder);
        // All 500 changed rows are adjacent, so a single range from row 0 to row 499 is expected.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changes.at(0).at(1).toModelIndex().row(), 499);
    }

    void rolesAreTheRowFields()
    {
        ProductRowsModel model;
        const QHash<int, QByteArray> roles = model.roleNames();
        // rowOf must give one entry per role name, each equal to field for that role. Stock 0 must
        // read "Out".
        const QVariantMap row = ProductRowsModel::rowOf(product(7, 0));
        QCOMPARE(row.size(), roles.size());
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            QCOMPARE(row.value(QString::fromLatin1(it.value())), ProductRowsModel::field(product(7, 0), it.key()));
        QCOMPARE(row.value(QStringLiteral("stockText")).toString(), QStringLiteral("Out"));
    }
};

QTEST_GUILESS_MAIN(TestProductRowsModel)
#include "tst_product_rows_model.moc"
