/*
 * Drives the real line-editor sheet in a QML window, on a started till with one order and one
 * line. setUp seeds the line through the repository as a £3.50 "Pale ale" with a 50-pence discount
 * and the note "no ice", then loads the window. Each test opens the sheet for that line with
 * openSheet, clicks or types into controls found by object name, and reads both the text shown and
 * the line read back from the database. Writes land after the click returns, so stored state is
 * checked with QTRY_* polling, while texts the sheet updates at once are checked directly.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "data/orders/order_repository.h"
#include "ui/sale/line_editor_controller.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace {

using qmltest::findNamed;

const QString kPound = QStringLiteral("\u00a3");

} // namespace

class TestLineEditor : public QmlScreenTest
{
    Q_OBJECT

    QString m_orderId;
    // Ids of the order and line made in setUp; openSheet passes both to the sheet and stored()
    // looks the line up by them.
    QString m_lineId;

public:
    // The base fixture is asked for a started till before any test runs.
    TestLineEditor() : QmlScreenTest({.till = Till::Started}) {}

private:
    QObject *sheet() const { return findNamed(root(), QStringLiteral("lineEditor")); }
    // The controller is reached through the sheet's "controller" property; qobject_cast yields
    // null if that property holds another type, and a missing sheet also gives null.
    LineEditorController *controller() const
    {
        QObject *editor = sheet();
        return editor ? qobject_cast<LineEditorController *>(editor->property("controller").value<QObject *>())
                      : nullptr;
    }

    bool isShown(const QString &name) const
    {
        // Items and popups alike.
        QObject *target = named(name);
        return target && target->property("visible").toBool();
    }
    // Popups report "opened" separately from "visible", so tests waiting for a dialog or the sheet
    // to open use this and not isShown.
    bool isOpen(const QString &name) const
    {
        QObject *popup = named(name);
        return popup && popup->property("opened").toBool();
    }

    // Reads the line fresh from the database on each call, so it reflects finished writes. It
    // gives nullopt once the line has been deleted, which the tests use to detect removal. The
    // order id is copied so the lambda captures no member.
    std::optional<OrderLine> stored()
    {
        const QString orderId = m_orderId;
        const auto lines = result(
            context().database().run([orderId](Connection &c) { return OrderRepository::linesIn(c, orderId); }));
        for (const OrderLine &line : lines) {
            if (line.id == m_lineId)
                return line;
        }
        return std::nullopt;
    }

    void openSheet()
    {
        // Calls the sheet's QML openFor with both ids as QVariants, then polls until the popup
        // reports opened and the controller agrees it is shown.
        QVERIFY(QMetaObject::invokeMethod(sheet(), "openFor", Q_ARG(QVariant, m_orderId), Q_ARG(QVariant, m_lineId)));
        QTRY_VERIFY(isOpen(QStringLiteral("lineEditor")));
        QVERIFY(controller()->isShown());
    }

    void setUp() override
    {
        OrderRepository &orders = context().orderRepository();
        m_orderId = result(orders.openOrder());
        Product product;
        product.pluId = 11;
        product.name = QStringLiteral("Pale ale");
        product.priceMinor = 350;
        product.taxPercentage = 20.0;
        result(orders.addLine(m_orderId, product));
        const QString orderId = m_orderId;
        // Only one line has been added, so the first line read back is the one just made.
        m_lineId = result(context().database().run(
                              [orderId](Connection &c) { return OrderRepository::linesIn(c, orderId); }))
                       .front()
                       .id;
        // A discount and a note are set so the sheet opens with the discount row and both
        // subtitles filled in.
        result(orders.setLineDiscount(m_orderId, m_lineId, 50));
        result(orders.setLineNote(m_lineId, QStringLiteral("no ice")));

        // The QML snippet applies the app theme and places a LineEditor under the object name that
        // sheet() looks for.
        QVERIFY(loadWindow(420, 800,
                           " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                           " Material.primary: PosTheme.brand\n Material.accent: PosTheme.brand\n"
                           " LineEditor { objectName: \"lineEditor\" }\n"));
        QVERIFY(controller());
    }

private slots:
    // Quantity goes 1 → 2 → 1 with plus and minus, and a further minus at 1 deletes the line and
    // closes the sheet. The amount is unit price times quantity (350 pence × 1 = £3.50); the
    // 50-pence discount appears only on its own row as -£0.50.
    void stepsUntilTheLineIsGone()
    {
        openSheet();
        screenshot(QStringLiteral("line_editor"));
        QCOMPARE(textOf(QStringLiteral("lineEditorName")), QStringLiteral("Pale ale"));
        QCOMPARE(textOf(QStringLiteral("lineEditorAmount")), kPound + QStringLiteral("3.50"));
        QCOMPARE(textOf(QStringLiteral("lineEditorEach")), kPound + QStringLiteral("3.50 each"));
        QVERIFY(isShown(QStringLiteral("lineEditorDiscount")));
        QCOMPARE(textOf(QStringLiteral("lineEditorDiscount")), QStringLiteral("Discount -") + kPound + "0.50");
        QCOMPARE(named(QStringLiteral("lineEditorDiscount"))->property("color").value<QColor>(), QColor(0xFF7CBB3F));
        QCOMPARE(textOf(QStringLiteral("lineEditorQuantityText")), QStringLiteral("1"));
        QCOMPARE(textOf(QStringLiteral("lineEditorDiscountActionSubtitle")), QStringLiteral("-") + kPound + "0.50");
        QCOMPARE(textOf(QStringLiteral("lineEditorNoteActionSubtitle")), QStringLiteral("no ice"));
        QCOMPARE(textOf(QStringLiteral("lineEditorRemoveActionTitle")), QStringLiteral("Remove from bill"));
        QCOMPARE(named(QStringLiteral("lineEditorRemoveActionTitle"))->property("color").value<QColor>(),
                 QColor(0xFFE8412C));

        click(QStringLiteral("lineEditorPlus"));
        // Shown at once, the gross without the discount; stored right after.
        QCOMPARE(textOf(QStringLiteral("lineEditorQuantityText")), QStringLiteral("2"));
        // 2 × 350 = 700 pence, with the 50-pence discount not taken off.
        QCOMPARE(textOf(QStringLiteral("lineEditorAmount")), kPound + QStringLiteral("7.00"));
        QTRY_COMPARE(stored()->quantity, 2.0);

        click(QStringLiteral("lineEditorMinus"));
        QCOMPARE(textOf(QStringLiteral("lineEditorQuantityText")), QStringLiteral("1"));
        QTRY_COMPARE(stored()->quantity, 1.0);
        QVERIFY(isOpen(QStringLiteral("lineEditor")));

        // At quantity 1, minus removes the line instead of storing 0.
        click(QStringLiteral("lineEditorMinus"));
        QTRY_VERIFY(!stored());
        QTRY_VERIFY(!isShown(QStringLiteral("lineEditor")));
        QVERIFY(!controller()->isShown());
    }

    void entryDialogs()
    {
        openSheet();

        // The quantity dialog opens with the exact quantity ("1.0") focused. Return leaves the
        // dialog open and the quantity at 1; only OK stores it.
        click(QStringLiteral("lineEditorQuantity"));
        QTRY_VERIFY(isOpen(QStringLiteral("lineEditorQuantityDialog")));
        QCOMPARE(textOf(QStringLiteral("lineEditorQuantityDialogTitle")), QStringLiteral("Quantity"));
        QCOMPARE(textOf(QStringLiteral("lineEditorQuantityDialogField")), QStringLiteral("1.0"));
        QTRY_VERIFY(named(QStringLiteral("lineEditorQuantityDialogField"))->property("activeFocus").toBool());
        QVERIFY(named(QStringLiteral("lineEditorQuantityDialogField"))->setProperty("text", QStringLiteral("2.5")));
        // Enter does not confirm.
        QTest::keyClick(window(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(isOpen(QStringLiteral("lineEditorQuantityDialog")));
        QCOMPARE(controller()->quantity(), 1.0);
        QCOMPARE(textOf(QStringLiteral("lineEditorQuantityDialogConfirm")), QStringLiteral("OK"));
        click(QStringLiteral("lineEditorQuantityDialogConfirm"));
        QTRY_COMPARE(stored()->quantity, 2.5);
        // A fractional quantity is shown on the sheet with two decimals.
        QCOMPARE(textOf(QStringLiteral("lineEditorQuantityText")), QStringLiteral("2.50"));
        QTRY_VERIFY(!isShown(QStringLiteral("lineEditorQuantityDialog")));
        QVERIFY(isOpen(QStringLiteral("lineEditor")));

        // A cancelled discount changes nothing and leaves the sheet open.
        click(QStringLiteral("lineEditorDiscountAction"));
        QTRY_VERIFY(isOpen(QStringLiteral("lineEditorDiscountDialog")));
        QCOMPARE(textOf(QStringLiteral("lineEditorDiscountDialogTitle")),
                 QStringLiteral("Discount on this line (\u00a3)"));
        // The discount field starts empty even though the line already holds a discount.
        QCOMPARE(textOf(QStringLiteral("lineEditorDiscountDialogField")), QString());
        QVERIFY(named(QStringLiteral("lineEditorDiscountDialogField"))->setProperty("text", QStringLiteral("1")));
        click(QStringLiteral("lineEditorDiscountDialogCancel"));
        QTRY_VERIFY(!isShown(QStringLiteral("lineEditorDiscountDialog")));
        QCOMPARE(stored()->lineDiscountMinor, qint64(50));
        QVERIFY(isOpen(QStringLiteral("lineEditor")));

        // A blank note clears it and closes the sheet.
        click(QStringLiteral("lineEditorNoteAction"));
        QTRY_VERIFY(isOpen(QStringLiteral("lineEditorNoteDialog")));
        QCOMPARE(textOf(QStringLiteral("lineEditorNoteDialogTitle")), QStringLiteral("Line note"));
        QCOMPARE(textOf(QStringLiteral("lineEditorNoteDialogField")), QStringLiteral("no ice"));
        QCOMPARE(named(QStringLiteral("lineEditorNoteDialogField"))->property("placeholderText").toString(),
                 QStringLiteral("e.g. no ice, well done"));
        QCOMPARE(textOf(QStringLiteral("lineEditorNoteDialogConfirm")), QStringLiteral("Save"));
        screenshot(QStringLiteral("line_editor_note"));
        // A note of only spaces is saved as no note, and saving closes the sheet.
        QVERIFY(named(QStringLiteral("lineEditorNoteDialogField"))->setProperty("text", QStringLiteral("   ")));
        click(QStringLiteral("lineEditorNoteDialogConfirm"));
        QTRY_VERIFY(!stored()->notes);
        QTRY_VERIFY(!isShown(QStringLiteral("lineEditor")));
    }
};

// QTEST_MAIN provides the GUI application that the QML window needs.
QTEST_MAIN(TestLineEditor)
#include "tst_line_editor.moc"
