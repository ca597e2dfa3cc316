#include "support/qml_leak_suppressions.h"
#include "support/qml_test_support.h"
#include "support/till_harness.h"

#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "ui/theme/pos_colors.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QColor>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using qmltest::findNamed;

namespace {

bool shown(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0)
            return false;
    }
    return true;
}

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

class TestTablesPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;

    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_root.get()); }

    QObject *named(const QString &name) const
    {
        QObject *found = findNamed(m_root.get(), name);
        return found ? found : (window() ? findNamed(window()->contentItem(), name) : nullptr);
    }

    QString textOf(const QString &name) const
    {
        QObject *object = named(name);
        return object ? object->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    bool load(const QByteArray &body)
    {
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                               "import TilomaEPOS\n"
                               "ApplicationWindow {\n width: 1100; height: 760; visible: true\n"
                               " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                               " Material.primary: PosTheme.brand; Material.accent: PosTheme.brand\n"
                               " Material.foreground: PosTheme.scheme.onSurface; color: PosTheme.background\n"
                               + body + "}\n";
        QQmlComponent component(m_engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/TestHost.qml")));
        if (component.isError()) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        m_root.reset(component.create());
        return window() && QTest::qWaitForWindowExposed(window());
    }

    static void polish(QQuickItem *item)
    {
        item->ensurePolished();
        for (QQuickItem *child : item->childItems())
            polish(child);
    }

    void click(const QString &name)
    {
        polish(window()->contentItem());
        auto *item = qobject_cast<QQuickItem *>(named(name));
        QVERIFY2(shown(item), qPrintable(name));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }

    QString billOn(qint64 tableNumber, qint64 priceMinor)
    {
        OrderRepository &orders = m_till->context->orderRepository();
        const QString id = result(orders.openOrder());
        result(orders.addLine(id, wine(priceMinor)));
        result(m_till->context->tableRepository().park(id, tableNumber));
        return id;
    }

    std::optional<qint64> tableOf(const QString &orderId)
    {
        return result(m_till->context->database().run(
                          [orderId](Connection &c) { return OrderRepository::orderIn(c, orderId); }))
            .tableNumber;
    }

    // Saves what the window shows when TILOMA_SCREENSHOT_DIR is set (for review by eye).
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TILOMA_SCREENSHOT_DIR");
        if (window() && !dir.isEmpty())
            window()->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static ShellController *findShell(QQuickItem *item)
    {
        if (!item)
            return nullptr;
        if (auto *found = item->findChild<ShellController *>(QString(), Qt::FindDirectChildrenOnly))
            return found;
        for (QQuickItem *child : item->childItems()) {
            if (ShellController *found = findShell(child))
                return found;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qmltest::installWarningCollector();
    }

    void init()
    {
        qmltest::clearWarnings();
        m_till = std::make_unique<TillHarness>();
        QVERIFY(m_till->start());
        m_till->storeSignedInSession();
        QVERIFY(m_till->restore());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_till->context->attachTo(*m_engine);
    }

    void cleanup()
    {
        // A plan load still under way would come back after the harness is gone.
        AsyncLoad *plan = m_till->context->scope()->floorPlan();
        QTRY_VERIFY(!plan->isLoading() && !plan->isRetryPending());
        m_root.reset();
        m_engine.reset();
        m_till.reset();
        const QStringList warnings = qmltest::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { qmltest::removeWarningCollector(); }

    // The demo venue's rooms, a bill on table 4, and what a tap on a free and an occupied table does.
    void theTablesScreen()
    {
        const QString bill = billOn(4, 1250);
        const QString current = result(m_till->context->orderRepository().openOrder());
        QVERIFY(load("property string recalled\n"
                     "TablesPage { objectName: \"page\"; anchors.fill: parent; currentOrderId: \""
                     + current.toUtf8() + "\"\n onRecall: orderId => recalled = orderId\n"
                     " onMessage: (text, durationMs) => messageBar.show(text, durationMs) }\n"
                     "SnackBar { id: messageBar; objectName: \"messageBar\" }\n"));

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
        QVERIFY(idle == PosColors::of(true).posIdle || idle == PosColors::of(false).posIdle);

        auto *booth = qobject_cast<QQuickItem *>(named(QStringLiteral("tableTile_4")));
        QTRY_VERIFY(booth->property("occupied").toBool());
        QCOMPARE(booth->property("detailText").toString(), QStringLiteral("\u00a312.50"));
        QTRY_COMPARE(booth->property("color").value<QColor>(), QColor::fromRgb(Pos::brand));
        // A 4 by 2 table, 6 pixels short of its grid cells.
        const double unit = named(QStringLiteral("tablesRoom0"))->property("unit").toDouble();
        QVERIFY(unit >= 12 && unit <= 64);
        QCOMPARE(booth->width(), 4 * unit - 6);
        QCOMPARE(booth->height(), 2 * unit - 6);
        QCOMPARE(booth->y(), 3 * unit);
        // Table 3 is round.
        auto *round = qobject_cast<QQuickItem *>(named(QStringLiteral("tableTile_3")));
        QCOMPARE(round->property("radius").toDouble(), round->width() / 2);
        screenshot(QStringLiteral("tables-screen"));

        // A free table with an empty bill.
        click(QStringLiteral("tableTile_1"));
        QTRY_VERIFY(named(QStringLiteral("messageBar"))->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("messageBar")), QStringLiteral("Ring up some items first."));

        // The bill on table 4: recalled to the till.
        click(QStringLiteral("tableTile_4"));
        QObject *sheet = named(QStringLiteral("tablesBillSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("tablesBillHeading")), QStringLiteral("Table 4 \u2014 \u00a312.50"));
        QCOMPARE(textOf(QStringLiteral("tablesRecallChoice")), QStringLiteral("Recall to till"));
        QCOMPARE(textOf(QStringLiteral("tablesTransferChoice")), QStringLiteral("Transfer to another table"));
        QCOMPARE(textOf(QStringLiteral("tablesSplitChoice")), QStringLiteral("Split bill"));
        screenshot(QStringLiteral("tables-bill-sheet"));
        click(QStringLiteral("tablesRecallChoice"));
        QTRY_COMPARE(m_root->property("recalled").toString(), bill);
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // ... and moved to table 5 through the number dialog.
        click(QStringLiteral("tableTile_4"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        click(QStringLiteral("tablesTransferChoice"));
        QObject *dialog = named(QStringLiteral("tablesNumberDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Transfer to table"));
        QObject *field = named(QStringLiteral("numberDialogField"));
        QTRY_VERIFY(field->property("activeFocus").toBool());
        QTest::keyClick(window(), '5');
        QCOMPARE(field->property("text").toString(), QStringLiteral("5"));
        click(QStringLiteral("numberDialogOk"));
        QTRY_COMPARE(tableOf(bill), std::optional<qint64>(5));
        QTRY_VERIFY(named(QStringLiteral("tableTile_5"))->property("occupied").toBool());
        QTRY_VERIFY(!booth->property("occupied").toBool());
        QCOMPARE(booth->property("detailText").toString(), QStringLiteral("6 seats"));
    }

    // The shell's Table section is this screen: it gets the current order, and its recall makes
    // the bill current in the Sale section.
    void theShellsTableSection()
    {
        const QString bill = billOn(4, 1250);
        auto engine = std::make_unique<QQmlApplicationEngine>();
        m_till->context->attachTo(*engine);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        auto *shellWindow = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(shellWindow);
        shellWindow->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(shellWindow));
        ShellController *shell = nullptr;
        QTRY_VERIFY((shell = findShell(shellWindow->contentItem())) && shell->hasOrder());
        shell->goTo(QStringLiteral("Table"));
        QObject *page = nullptr;
        QTRY_VERIFY((page = findNamed(shellWindow->contentItem(), QStringLiteral("tablesPage"))));
        QCOMPARE(page->property("currentOrderId").toString(), shell->currentOrderId());
        QTRY_VERIFY(findNamed(page, QStringLiteral("tableTile_4"))
                    && findNamed(page, QStringLiteral("tableTile_4"))->property("occupied").toBool());

        QObject *controller = page->property("controller").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(controller, "recallBill", Q_ARG(QString, bill)));
        QTRY_COMPARE(shell->currentOrderId(), bill);
        QCOMPARE(shell->sectionLabel(), QStringLiteral("Sale"));
        QTRY_VERIFY(!findNamed(shellWindow->contentItem(), QStringLiteral("tablesPage")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        delete shellWindow;
        engine.reset();
    }

    void aPlanWithoutTablesShowsTheInformationPage()
    {
        m_till->server.floor() = Json::array({Json{{"name", "Bar"}, {"tables", Json::array()}}});
        QVERIFY(load("TablesPage { anchors.fill: parent }\n"));
        QTRY_VERIFY(shown(named(QStringLiteral("tablesPlaceholder"))));
        QVERIFY(!shown(named(QStringLiteral("tablesPlan"))));
        QCOMPARE(textOf(QStringLiteral("placeholderTitle")), QStringLiteral("Tables"));
        QCOMPARE(textOf(QStringLiteral("placeholderBody")),
                 QStringLiteral("No floor plan has been drawn yet. Lay out your rooms and tables in the back office "
                                "and they will appear here."));
        QVERIFY(!shown(named(QStringLiteral("placeholderAction"))));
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
        QCOMPARE(picker->property("width").toDouble(), 720.0);
        QCOMPARE(picker->property("height").toDouble(), 560.0);
        QTRY_VERIFY(shown(named(QStringLiteral("tablePickerPlan"))));
        QVERIFY(!shown(named(QStringLiteral("tablePickerEntry"))));
        QVERIFY(shown(named(QStringLiteral("tablePickerTabs"))));

        QObject *booth = named(QStringLiteral("tableTile_4"));
        QTRY_VERIFY(booth->property("occupied").toBool());
        QCOMPARE(booth->property("opacity").toDouble(), 0.75);
        QCOMPARE(named(QStringLiteral("tableTile_2"))->property("opacity").toDouble(), 1.0);
        screenshot(QStringLiteral("table-picker"));

        click(QStringLiteral("tableTile_4"));
        QTRY_VERIFY(named(QStringLiteral("tablePickerSnackBar"))->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("tablePickerSnackBar")), QStringLiteral("Table Booth already has a bill on it."));
        QVERIFY(picker->property("opened").toBool());
        QCOMPARE(picker->property("answers").toInt(), 0);

        click(QStringLiteral("tableTile_2"));
        QTRY_COMPARE(picker->property("answers").toInt(), 1);
        QCOMPARE(picker->property("answer").toLongLong(), 2);
        QTRY_VERIFY(!picker->property("visible").toBool());
    }

    void withoutAPlanTheNumberIsTyped()
    {
        m_till->server.floor() = Json::array();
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
        field->setProperty("text", QStringLiteral(" 12 "));
        click(QStringLiteral("tablePickerSave"));
        QTRY_COMPARE(picker->property("answers").toInt(), 1);
        QCOMPARE(picker->property("answer").toLongLong(), 12);
        QTRY_VERIFY(!picker->property("visible").toBool());

        // Text that is not a whole number closes it with nothing.
        QVERIFY(QMetaObject::invokeMethod(picker, "show"));
        QTRY_VERIFY(picker->property("opened").toBool());
        QCOMPARE(field->property("text").toString(), QString());
        field->setProperty("text", QStringLiteral("12b"));
        click(QStringLiteral("tablePickerSave"));
        QTRY_COMPARE(picker->property("answers").toInt(), 2);
        QVERIFY(picker->property("answer").isNull());
    }
};

QTEST_MAIN(TestTablesPage)
#include "tst_tables_page.moc"
