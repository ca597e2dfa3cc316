/*
 * Tests the floor-plan screens against a signed-in till: TablesPage alone, inside the shell, and
 * the TablePicker dialog. Bills are made through the order repository and parked on tables, and
 * the till's test server supplies the plan, either the demo venue or one written in a test. The
 * checks cover tile size, colour and amounts for free, occupied and part-paid tables, the bill
 * sheet's recall and transfer, the shell's Table section, drawing only the tiles in sight on a
 * large plan, the page for an empty plan, names that must not be cut short, and how the picker
 * answers. Teardown waits for any plan load to finish first.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "ui/theme/pos_colors.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <memory>

using qmltest::findNamed;

namespace {

// The harness uses this as its clickable test, so click() only acts on items actually on screen.
bool shown(QObject *object)
{
    return qmltest::shownOnScreen(object);
}

// Price is in minor units: 1250 gives the £12.50 that table 4's tile shows.
Product wine(qint64 priceMinor)
{
    Product p;
    p.pluId = 101;
    p.name = QStringLiteral("House red");
    p.priceMinor = priceMinor;
    p.taxPercentage = 20.0;
    return p;
}

} // namespace

class TestTablesPage : public QmlScreenTest
{
    Q_OBJECT

public:
    TestTablesPage() : QmlScreenTest({.till = Till::SignedIn, .clickable = shown}) {}

private:
    // Puts the Material theme bindings ahead of the given QML, so the screen under test draws in
    // the app's theme colours.
    bool load(const QByteArray &body)
    {
        return loadWindow(1100, 760,
                          " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                          " Material.primary: PosTheme.brand; Material.accent: PosTheme.brand\n"
                          " Material.foreground: PosTheme.scheme.onSurface; color: PosTheme.background\n"
                          + body);
    }

    // Each call opens a new order, adds one wine line at the given price and parks the order on
    // the table, returning its id.
    QString billOn(qint64 tableNumber, qint64 priceMinor)
    {
        OrderRepository &orders = context().orderRepository();
        const QString id = result(orders.openOrder());
        result(orders.addLine(id, wine(priceMinor)));
        result(context().tableRepository().park(id, tableNumber));
        return id;
    }

    // Reads the order straight from the database, so a transfer is checked in storage, not only on
    // screen.
    std::optional<qint64> tableOf(const QString &orderId)
    {
        return result(context().database().run(
                          [orderId](Connection &c) { return OrderRepository::orderIn(c, orderId); }))
            .tableNumber;
    }

    // Waits until the floor plan is neither loading nor waiting to retry before the harness is
    // torn down.
    void tearDown() override
    {
        // A plan load still under way would come back after the harness is gone.
        AsyncLoad *plan = context().scope()->floorPlan();
        QTRY_VERIFY(!plan->isLoading() && !plan->isRetryPending());
    }

private slots:
    // The demo venue's rooms, a bill on table 4, and what a tap on a free and an occupied table does.
    void theTablesScreen()
    {
        const QString bill = billOn(4, 1250);
        const QString current = result(context().orderRepository().openOrder());
        // The page's recall is recorded in the root's recalled property, and its messages go to a
        // SnackBar the test can read.
        QVERIFY(load("property string recalled\n"
                     "TablesPage { objectName: \"page\"; anchors.fill: parent; currentOrderId: \""
                     + current.toUtf8() + "\"\n onRecall: orderId => recalled = orderId\n"
                     " onMessage: (text, durationMs) => messageBar.show(text, durationMs) }\n"
                     "SnackBar { id: messageBar; objectName: \"messageBar\" }\n"));

        // Once the plan has loaded, the placeholder and spinner are gone and the room tabs are
        // shown.
        QTRY_VERIFY(shown(named(QStringLiteral("tablesPlan"))));
        QVERIFY(!shown(named(QStringLiteral("tablesPlaceholder"))));
        QVERIFY(!shown(named(QStringLiteral("tablesSpinner"))));
        QVERIFY(shown(named(QStringLiteral("tablesTabs"))));
        QCOMPARE(textOf(QStringLiteral("tablesTab0")), QStringLiteral("Main Room"));
        QCOMPARE(textOf(QStringLiteral("tablesTab1")), QStringLiteral("Terrace"));
        QVERIFY(shown(named(QStringLiteral("tablesRefresh"))));

        QObject *window1 = named(QStringLiteral("tableTile_1"));
        QVERIFY(shown(window1));
        QCOMPARE(window1->property("labelText").toString(), QStringLiteral("Window"));
        QCOMPARE(window1->property("detailText").toString(), QStringLiteral("4 seats"));
        const QColor idle = window1->property("color").value<QColor>();
        // The tile may be drawn in the dark or the light theme, so either theme's idle colour is
        // accepted.
        QVERIFY(idle == PosColors::of(true).posIdle || idle == PosColors::of(false).posIdle);

        auto *booth = qobject_cast<QQuickItem *>(named(QStringLiteral("tableTile_4")));
        QTRY_VERIFY(booth->property("occupied").toBool());
        QCOMPARE(booth->property("detailText").toString(), QStringLiteral("\u00a312.50"));
        // An occupied table takes the brand colour and shows its bill's total in place of its seat
        // count.
        QTRY_COMPARE(booth->property("color").value<QColor>(), QColor::fromRgb(Pos::brand));
        // A 4 by 2 table, 6 pixels short of its grid cells.
        const double unit = named(QStringLiteral("tablesRoom0"))->property("unit").toDouble();
        // The unit is the room's pixels per grid cell. With a unit of 20, table 4 is 74 by 34
        // pixels and sits at y 60.
        QVERIFY(unit >= 12 && unit <= 64);
        QCOMPARE(booth->width(), 4 * unit - 6);
        QCOMPARE(booth->height(), 2 * unit - 6);
        QCOMPARE(booth->y(), 3 * unit);
        // Table 3 is round.
        auto *round = qobject_cast<QQuickItem *>(named(QStringLiteral("tableTile_3")));
        // A radius of half the width draws the tile as a circle.
        QCOMPARE(round->property("radius").toDouble(), round->width() / 2);
        screenshot(QStringLiteral("tables-screen"));

        // A free table with an empty bill.
        click(QStringLiteral("tableTile_1"));
        QTRY_VERIFY(named(QStringLiteral("messageBar"))->property("opened").toBool());
        // The current order is empty, so tapping a free table gives a message rather than parking
        // anything.
        QCOMPARE(textOf(QStringLiteral("messageBar")), QStringLiteral("Ring up some items first."));

        // The bill on table 4: recalled to the till.
        click(QStringLiteral("tableTile_4"));
        QObject *sheet = named(QStringLiteral("tablesBillSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The heading joins the table number and the bill's total; it changes form once something
        // has been paid (see the part-paid test).
        QCOMPARE(textOf(QStringLiteral("tablesBillHeading")), QStringLiteral("Table 4 \u2014 \u00a312.50"));
        QCOMPARE(textOf(QStringLiteral("tablesRecallChoice")), QStringLiteral("Recall to till"));
        QCOMPARE(textOf(QStringLiteral("tablesTransferChoice")), QStringLiteral("Transfer to another table"));
        QCOMPARE(textOf(QStringLiteral("tablesSplitChoice")), QStringLiteral("Split bill"));
        screenshot(QStringLiteral("tables-bill-sheet"));
        click(QStringLiteral("tablesRecallChoice"));
        // Choosing recall sends the bill's id through onRecall and closes the sheet.
        QTRY_COMPARE(root()->property("recalled").toString(), bill);
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // ... and moved to table 5 through the number dialog.
        click(QStringLiteral("tableTile_4"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        click(QStringLiteral("tablesTransferChoice"));
        QObject *dialog = named(QStringLiteral("tablesNumberDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Transfer to table"));
        QObject *field = named(QStringLiteral("numberDialogField"));
        // The key press below goes to whatever has focus, so the field must have active focus
        // first.
        QTRY_VERIFY(field->property("activeFocus").toBool());
        QTest::keyClick(window(), '5');
        QCOMPARE(field->property("text").toString(), QStringLiteral("5"));
        click(QStringLiteral("numberDialogOk"));
        // The move is checked in storage first, then on screen: table 5 becomes occupied and table
        // 4 shows its seat count again.
        QTRY_COMPARE(tableOf(bill), std::optional<qint64>(5));
        QTRY_VERIFY(named(QStringLiteral("tableTile_5"))->property("occupied").toBool());
        QTRY_VERIFY(!booth->property("occupied").toBool());
        QCOMPARE(booth->property("detailText").toString(), QStringLiteral("6 seats"));
    }

    // A bill part paid at the till: its tile shows what it still owes, with what was paid so far
    // underneath where the tile has room, and so does its sheet's heading.
    void aPartPaidBillShowsWhatItStillOwes()
    {
        const QString bill = billOn(4, 1250);
        // £5.00 cash against the £12.50 bill leaves £7.50 owing, which the tile shows as its
        // amount.
        result(context().tenderRepository().add(bill, TenderKind::cash, 500));
        QVERIFY(load("TablesPage { anchors.fill: parent }\n"));
        QTRY_VERIFY(shown(named(QStringLiteral("tablesPlan"))));
        QObject *booth = named(QStringLiteral("tableTile_4"));
        QTRY_COMPARE(booth->property("detailText").toString(), QStringLiteral("\u00a37.50"));
        QTRY_VERIFY(shown(named(QStringLiteral("paid_tableTile_4"))));
        QCOMPARE(textOf(QStringLiteral("paid_tableTile_4")), QStringLiteral("\u00a35.00 paid so far"));
        // Only tiles whose bills have payments show the paid line; table 1 has none.
        QVERIFY(!shown(named(QStringLiteral("paid_tableTile_1"))));
        screenshot(QStringLiteral("tables-part-paid"));

        click(QStringLiteral("tableTile_4"));
        QTRY_VERIFY(named(QStringLiteral("tablesBillSheet"))->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("tablesBillHeading")),
                 QStringLiteral("Table 4 \u2014 \u00a37.50 to pay (\u00a35.00 paid so far)"));

        // More money taken reaches the tile while the screen is up.
        result(context().tenderRepository().add(bill, TenderKind::cash, 250));
        QTRY_COMPARE(booth->property("detailText").toString(), QStringLiteral("\u00a35.00"));
        QTRY_COMPARE(textOf(QStringLiteral("paid_tableTile_4")), QStringLiteral("\u00a37.50 paid so far"));
    }

    // The shell's Table section is this screen: it gets the current order, and its recall makes
    // the bill current in the Sale section.
    void theShellsTableSection()
    {
        const QString bill = billOn(4, 1250);
        QVERIFY(loadProgram(QSize(1280, 800)));
        QQuickWindow *shellWindow = window();
        ShellController *shell = nullptr;
        // The shell is found by searching the item tree, and the test waits until it has an order
        // so currentOrderId can be compared.
        QTRY_VERIFY((shell = qmltest::findInItems<ShellController>(shellWindow->contentItem())) && shell->hasOrder());
        shell->goTo(QStringLiteral("Table"));
        QObject *page = nullptr;
        QTRY_VERIFY((page = findNamed(shellWindow->contentItem(), QStringLiteral("tablesPage"))));
        // The page takes the shell's current order.
        QCOMPARE(page->property("currentOrderId").toString(), shell->currentOrderId());
        QTRY_VERIFY(findNamed(page, QStringLiteral("tableTile_4"))
                    && findNamed(page, QStringLiteral("tableTile_4"))->property("occupied").toBool());

        QObject *controller = page->property("controller").value<QObject *>();
        // Calls recallBill on the page's controller directly, as a tap on the sheet would end up
        // doing.
        QVERIFY(QMetaObject::invokeMethod(controller, "recallBill", Q_ARG(QString, bill)));
        QTRY_COMPARE(shell->currentOrderId(), bill);
        // Recalling switches the shell to its Sale section and removes the tables page.
        QCOMPARE(shell->sectionLabel(), QStringLiteral("Sale"));
        QTRY_VERIFY(!findNamed(shellWindow->contentItem(), QStringLiteral("tablesPage")));
    }

    // Three rooms of a thousand tables: only the room on show has tiles, and only those in or
    // near sight; scrolling brings the far ones in, another tab brings its own room.
    void aLargePlanDrawsOnlyWhatIsInSight()
    {
        Json rooms = Json::array();
        for (int r = 0; r < 3; ++r) {
            Json tables = Json::array();
            for (int i = 0; i < 1000; ++i) {
                // Table i of room r is numbered (r+1)*10000+i and laid out in 40 columns, 5 cells
                // apart, each 2 by 2; table 999 sits at x 195, y 120, the far corner.
                tables.push_back(Json{{"table_number", (r + 1) * 10000 + i}, {"pos_x", (i % 40) * 5},
                                      {"pos_y", (i / 40) * 5}, {"width", 2}, {"height", 2}});
            }
            rooms.push_back(Json{{"name", "Room " + std::to_string(r + 1)}, {"tables", tables}});
        }
        // The served plan is replaced before the page loads, so the first fetch already returns
        // the three large rooms.
        till().server.floor() = rooms;
        QVERIFY(load("TablesPage { anchors.fill: parent }\n"));
        QTRY_VERIFY(shown(named(QStringLiteral("tablesPlan"))));
        // Walks the whole item tree and collects the number after the ten-character "tableTile_"
        // prefix of each tile found.
        const auto tiles = [this] {
            QList<qint64> numbers;
            QList<QQuickItem *> pending{window()->contentItem()};
            while (!pending.isEmpty()) {
                QQuickItem *at = pending.takeLast();
                if (at->objectName().startsWith(QLatin1String("tableTile_")))
                    numbers << at->objectName().mid(10).toLongLong();
                pending << at->childItems();
            }
            return numbers;
        };
        QTRY_VERIFY(!tiles().isEmpty());
        QList<qint64> drawn = tiles();
        // Fewer than 600 of the room's 1000 tiles may exist, and all of them must come from room 1
        // (10000 to 10999).
        QVERIFY2(drawn.size() < 600, qPrintable(QString::number(drawn.size())));
        for (const qint64 number : drawn)
            QVERIFY(number >= 10000 && number < 11000);
        QVERIFY(drawn.contains(10000));
        // The far corner of the room is out of sight until the plan is scrolled there.
        QVERIFY(!drawn.contains(10999));
        QQuickItem *plan = item(QStringLiteral("tablesRoom0"));
        // Scrolls the room to its bottom-right end by setting the content position to the content
        // size less the view size.
        plan->setProperty("contentX", plan->property("contentWidth").toDouble() - plan->width());
        plan->setProperty("contentY", plan->property("contentHeight").toDouble() - plan->height());
        QTRY_VERIFY(tiles().contains(10999));
        // After scrolling, the first table has left sight and its tile is no longer drawn.
        QVERIFY(!tiles().contains(10000));
        QVERIFY(shown(named(QStringLiteral("tableTile_10999"))));

        // The third tab is Room 3, numbered from 30000.
        click(QStringLiteral("tablesTab2"));
        QTRY_VERIFY(tiles().contains(30000));
        const auto onlyRoom3 = [&tiles] {
            const QList<qint64> now = tiles();
            return std::all_of(now.cbegin(), now.cend(), [](qint64 n) { return n >= 30000; });
        };
        // Retried until every tile drawn belongs to room 3, so the first room's tiles must be
        // gone.
        QTRY_VERIFY(onlyRoom3());
        QVERIFY(shown(named(QStringLiteral("tableTile_30000"))));
    }

    void aPlanWithoutTablesShowsTheInformationPage()
    {
        // One room with no tables counts as no plan, so the information page is shown in place of
        // the plan.
        till().server.floor() = Json::array({Json{{"name", "Bar"}, {"tables", Json::array()}}});
        QVERIFY(load("TablesPage { anchors.fill: parent }\n"));
        QTRY_VERIFY(shown(named(QStringLiteral("tablesPlaceholder"))));
        QVERIFY(!shown(named(QStringLiteral("tablesPlan"))));
        QCOMPARE(textOf(QStringLiteral("placeholderTitle")), QStringLiteral("Tables"));
        QCOMPARE(textOf(QStringLiteral("placeholderBody")),
                 QStringLiteral("No floor plan has been drawn yet. Lay out your rooms and tables in the back office "
                                "and they will appear here."));
        // The information page offers no action button.
        QVERIFY(!shown(named(QStringLiteral("placeholderAction"))));
    }

    // The named tables of the demo room read whole on the phone's Tables screen and in the
    // picker: a small table's name gets smaller rather than cut short.
    void everyTablesNameIsWhole_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::newRow("phone's Tables screen") << false;
        QTest::newRow("table picker") << true;
    }
    void everyTablesNameIsWhole()
    {
        QFETCH(bool, picker);
        if (picker) {
            QVERIFY(load("TablePicker { objectName: \"picker\" }\n"));
            QVERIFY(QMetaObject::invokeMethod(named(QStringLiteral("picker")), "show"));
            QTRY_VERIFY(named(QStringLiteral("picker"))->property("opened").toBool());
        } else {
            const QString current = result(context().orderRepository().openOrder());
            QVERIFY(load("TablesPage { objectName: \"page\"; anchors.fill: parent; currentOrderId: \""
                         + current.toUtf8() + "\" }\n"));
            // The page is shrunk to a phone's size, where the tiles and their names are smallest.
            window()->resize(390, 844);
        }
        QTRY_VERIFY(shown(named(QStringLiteral("tableTile_1"))));
        // Gives the labels time to fit their text, and polishes the item tree, before truncated is
        // read.
        QTest::qWait(200);
        qmltest::polishTree(window()->contentItem());
        screenshot(picker ? QStringLiteral("table-picker-names") : QStringLiteral("tables-phone-names"));
        // Tables 1, 4 and 6 of the demo room; a missing label fails the row with the table's
        // number.
        for (const char *table : {"1", "4", "6"}) {
            QObject *label = named(QStringLiteral("tableName_%1").arg(QLatin1String(table)));
            QVERIFY2(label, table);
            QVERIFY2(!label->property("truncated").toBool(),
                     qPrintable(label->property("text").toString() + QStringLiteral(" is cut")));
        }
    }

    // Only a free table can be picked; a booked one says why and the dialog stays.
    void thePickerPicksOnlyFreeTables()
    {
        billOn(4, 1250);
        QVERIFY(load("TablePicker { objectName: \"picker\"; property var answer: undefined; property int answers: 0\n"
                     " onFinished: tableNumber => { answer = tableNumber; answers++ } }\n"));
        QObject *picker = named(QStringLiteral("picker"));
        QVERIFY(QMetaObject::invokeMethod(picker, "show"));
        QTRY_VERIFY(picker->property("opened").toBool());
        // The picker opens at a fixed 720 by 560, showing the plan with its tabs and no number
        // field.
        QCOMPARE(picker->property("width").toDouble(), 720.0);
        QCOMPARE(picker->property("height").toDouble(), 560.0);
        QTRY_VERIFY(shown(named(QStringLiteral("tablePickerPlan"))));
        QVERIFY(!shown(named(QStringLiteral("tablePickerEntry"))));
        QVERIFY(shown(named(QStringLiteral("tablePickerTabs"))));

        QObject *booth = named(QStringLiteral("tableTile_4"));
        QTRY_VERIFY(booth->property("occupied").toBool());
        // Occupied tables are dimmed to 0.75 opacity; free ones stay fully opaque.
        QCOMPARE(booth->property("opacity").toDouble(), 0.75);
        QCOMPARE(named(QStringLiteral("tableTile_2"))->property("opacity").toDouble(), 1.0);
        screenshot(QStringLiteral("table-picker"));

        click(QStringLiteral("tableTile_4"));
        QTRY_VERIFY(named(QStringLiteral("tablePickerSnackBar"))->property("opened").toBool());
        // A booked table is refused with its name in the message; the picker stays open and
        // finished is not emitted.
        QCOMPARE(textOf(QStringLiteral("tablePickerSnackBar")), QStringLiteral("Table Booth already has a bill on it."));
        QVERIFY(picker->property("opened").toBool());
        QCOMPARE(picker->property("answers").toInt(), 0);

        click(QStringLiteral("tableTile_2"));
        // A free table finishes the picker once, with that table's number, and closes it.
        QTRY_COMPARE(picker->property("answers").toInt(), 1);
        QCOMPARE(picker->property("answer").toLongLong(), 2);
        QTRY_VERIFY(!picker->property("visible").toBool());
    }

    void withoutAPlanTheNumberIsTyped()
    {
        // An empty room list gives the typed-number entry, with the field focused.
        till().server.floor() = Json::array();
        QVERIFY(load("TablePicker { objectName: \"picker\"; property var answer: undefined; property int answers: 0\n"
                     " onFinished: tableNumber => { answer = tableNumber; answers++ } }\n"));
        QObject *picker = named(QStringLiteral("picker"));
        QVERIFY(QMetaObject::invokeMethod(picker, "show"));
        QTRY_VERIFY(shown(named(QStringLiteral("tablePickerEntry"))));
        QCOMPARE(textOf(QStringLiteral("tablePickerMessage")), QStringLiteral("No floor plan has been drawn yet."));
        QObject *field = named(QStringLiteral("tablePickerField"));
        QTRY_VERIFY(field->property("activeFocus").toBool());
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Table number"));
        screenshot(QStringLiteral("table-picker-typed"));
        // The surrounding spaces are dropped, so " 12 " answers 12.
        field->setProperty("text", QStringLiteral(" 12 "));
        click(QStringLiteral("tablePickerSave"));
        QTRY_COMPARE(picker->property("answers").toInt(), 1);
        QCOMPARE(picker->property("answer").toLongLong(), 12);
        QTRY_VERIFY(!picker->property("visible").toBool());

        // Text that is not a whole number closes it with nothing.
        QVERIFY(QMetaObject::invokeMethod(picker, "show"));
        QTRY_VERIFY(picker->property("opened").toBool());
        // Opening the picker again clears the field.
        QCOMPARE(field->property("text").toString(), QString());
        field->setProperty("text", QStringLiteral("12b"));
        click(QStringLiteral("tablePickerSave"));
        QTRY_COMPARE(picker->property("answers").toInt(), 2);
        // "12b" still finishes the picker, bringing answers to 2, but the answer it gives is
        // empty.
        QVERIFY(picker->property("answer").isNull());
    }
};

QTEST_MAIN(TestTablesPage)
#include "tst_tables_page.moc"
