/*
 * Exercises RowModel, a list model whose roles come from a row type's roles() tuple and whose
 * setRows updates the existing rows in place. Rows are written as short strings, which itemsOf
 * turns into Item values and specOf turns back, so the tables can state before and after lists
 * compactly. The tests count the insert, remove, move and data-change signals that a single
 * setRows emits. They also check that no reset or layout change is used and that persistent
 * indexes follow their rows.
 */
#include "ui/common/row_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Item
{
    QString key;
    QString text;

    // Roles are numbered from Qt::UserRole in tuple order, as rolesAreNamedOnce checks: key, then
    // text, then loud, which is computed from text rather than stored.
    static auto roles()
    {
        return std::tuple{rowRole("key", &Item::key), rowRole("text", &Item::text),
                          rowRole("loud", [](const Item &item) { return item.text.toUpper(); })};
    }
    // Defaulted, so two rows are equal when both key and text match.
    bool operator==(const Item &) const = default;
};

// "b" is the row b with no text, "b:x" the row b reading x.
QList<Item> itemsOf(const QStringList &spec)
{
    QList<Item> items;
    for (const QString &each : spec) {
        // indexOf gives -1 when there is no colon, and left(-1) is the whole string, so "b"
        // becomes key b with null text; "b:x" gives colon 1, key b and text x.
        const qsizetype colon = each.indexOf(u':');
        items << Item{each.left(colon), colon < 0 ? QString() : each.mid(colon + 1)};
    }
    return items;
}

QStringList specOf(const QList<Item> &items)
{
    QStringList spec;
    for (const Item &item : items)
        spec << (item.text.isEmpty() ? item.key : item.key + u':' + item.text);
    return spec;
}

int rowsIn(const QSignalSpy &spy)
{
    int rows = 0;
    for (const QList<QVariant> &signal : spy)
        rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
    return rows;
}

} // namespace

class TestRowModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rolesAreNamedOnce()
    {
        RowModel<Item> model;
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.size(), 3);
        QCOMPARE(names.value(Qt::UserRole), QByteArray("key"));
        QCOMPARE(names.value(Qt::UserRole + 2), QByteArray("loud"));
        model.setRows(itemsOf({QStringLiteral("a:tea")}));
        QCOMPARE(model.data(model.index(0), Qt::UserRole + 1).toString(), QStringLiteral("tea"));
        QCOMPARE(model.data(model.index(0), Qt::UserRole + 2).toString(), QStringLiteral("TEA"));
        // Roles outside the three named ones, DisplayRole included, give an invalid variant.
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(0), Qt::UserRole + 3).isValid());
        QCOMPARE(row_roles::mapOf(model.rows().at(0)), (QVariantMap{{QStringLiteral("key"), QStringLiteral("a")},
                                                                    {QStringLiteral("text"), QStringLiteral("tea")},
                                                                    {QStringLiteral("loud"), QStringLiteral("TEA")}}));
    }

    void updatesRowByRow_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("changed");

        // Splitting with SkipEmptyParts makes keys("") an empty list.
        const auto keys = [](const char *spec) { return QString::fromUtf8(spec).split(u' ', Qt::SkipEmptyParts); };
        // The inserted and removed columns count rows across all signals, while moves and changed
        // count signals. In the all at once row, b is removed, e is inserted, and d is moved to
        // the front with its text changed: one of each.
        QTest::newRow("unchanged") << keys("a b:x c") << keys("a b:x c") << 0 << 0 << 0 << 0;
        QTest::newRow("first rows") << keys("") << keys("a b") << 2 << 0 << 0 << 0;
        QTest::newRow("appended") << keys("a b") << keys("a b c") << 1 << 0 << 0 << 0;
        QTest::newRow("inserted at the front") << keys("a b") << keys("x a b") << 1 << 0 << 0 << 0;
        QTest::newRow("a run inserted between") << keys("a b") << keys("a x y b") << 2 << 0 << 0 << 0;
        QTest::newRow("removed between") << keys("a b c") << keys("a c") << 0 << 1 << 0 << 0;
        QTest::newRow("removed apart") << keys("a b c d e") << keys("b d") << 0 << 3 << 0 << 0;
        QTest::newRow("all removed") << keys("a b") << keys("") << 0 << 2 << 0 << 0;
        QTest::newRow("one changed") << keys("a b:x c") << keys("a b:y c") << 0 << 0 << 0 << 1;
        QTest::newRow("last to the front") << keys("a b c") << keys("c a b") << 0 << 0 << 1 << 0;
        QTest::newRow("swapped") << keys("a b") << keys("b a") << 0 << 0 << 1 << 0;
        QTest::newRow("reversed") << keys("a b c d") << keys("d c b a") << 0 << 0 << 3 << 0;
        QTest::newRow("moved and changed") << keys("a b c") << keys("c:x a b") << 0 << 0 << 1 << 1;
        QTest::newRow("all at once") << keys("a b c d") << keys("d:x a e c") << 1 << 1 << 1 << 1;
        QTest::newRow("every row new") << keys("a b") << keys("c d") << 2 << 2 << 0 << 0;
        // With a key repeated, the extra a is dropped; in the moved case, one a goes, c comes in,
        // and one move puts b and the kept a in order.
        QTest::newRow("a key twice before") << keys("a a b") << keys("a b") << 0 << 1 << 0 << 0;
        QTest::newRow("a key twice, moved") << keys("a b a") << keys("b a c") << 1 << 1 << 1 << 0;
    }

    void updatesRowByRow()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moves);
        QFETCH(int, changed);

        RowModel<Item> model;
        model.setRows(itemsOf(before));
        // Attached after the first setRows, so it checks the model's consistency through the
        // update under test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Persistent indexes are taken before the update; a model that moved rows without
        // signalling it would leave them pointing at the wrong rows.
        QList<std::pair<QString, QPersistentModelIndex>> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append({model.rows().at(row).key, QPersistentModelIndex(model.index(row))});

        QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy movedSpy(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layoutSpy(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy countSpy(&model, &RowModelBase::countChanged);

        model.setRows(itemsOf(after));

        QCOMPARE(specOf(model.rows()), after);
        QCOMPARE(model.count(), int(after.size()));
        QCOMPARE(rowsIn(insertedSpy), inserted);
        QCOMPARE(rowsIn(removedSpy), removed);
        QCOMPARE(movedSpy.count(), moves);
        QCOMPARE(changedSpy.count(), changed);
        QCOMPARE(resetSpy.count(), 0);
        QCOMPARE(layoutSpy.count(), 0);
        // countChanged fires only when the row count differs, so the swapped and every row new
        // cases emit none.
        QCOMPARE(countSpy.count(), before.size() == after.size() ? 0 : 1);
        // A view's delegate for a kept row stays on that row.
        for (const auto &[key, index] : kept) {
            // Indexes of removed rows become invalid and are skipped.
            if (index.isValid())
                QCOMPARE(model.data(index, Qt::UserRole).toString(), key);
        }
    }

    // One more line on a long bill touches one row and no other.
    void oneMoreRowOfMany()
    {
        QStringList keys;
        // 200 rows, line0 to line199, all with empty text.
        for (int i = 0; i < 200; ++i)
            keys << QStringLiteral("line%1").arg(i);
        RowModel<Item> model;
        model.setRows(itemsOf(keys));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);

        keys << QStringLiteral("line200");
        model.setRows(itemsOf(keys));
        QCOMPARE(insertedSpy.count(), 1);
        // The new row lands at 200, after the last existing one, and nothing else is touched.
        QCOMPARE(insertedSpy.front().at(1).toInt(), 200);
        QCOMPARE(changedSpy.count(), 0);
        QCOMPARE(removedSpy.count(), 0);

        // Row 120 keeps its key and gains the text two, so it must be updated in place rather than
        // removed and inserted again.
        keys[120] = QStringLiteral("line120:two");
        model.setRows(itemsOf(keys));
        QCOMPARE(changedSpy.count(), 1);
        QCOMPARE(changedSpy.front().at(0).value<QModelIndex>().row(), 120);
        // Only the roles that read differently: the text and what is made of it, not the key.
        QCOMPARE(changedSpy.front().at(2).value<QList<int>>(), (QList<int>{Qt::UserRole + 1, Qt::UserRole + 2}));
        QCOMPARE(insertedSpy.count(), 1);

        // Lines taken off the end and from the middle at once: a run removed at each place.
        keys.removeLast();
        // The list held 201 lines, so rows 200 and 50 to 52 go: four rows in two runs.
        keys.remove(50, 3);
        // setRows returns true when it changed something; the repeated call below with the same
        // rows returns false.
        QVERIFY(model.setRows(itemsOf(keys)));
        QCOMPARE(specOf(model.rows()), keys);
        QCOMPARE(removedSpy.count(), 2);
        QCOMPARE(rowsIn(removedSpy), 4);
        QCOMPARE(insertedSpy.count(), 1);
        QVERIFY(!model.setRows(itemsOf(keys)));
    }
};

QTEST_GUILESS_MAIN(TestRowModel)
#include "tst_row_model.moc"
