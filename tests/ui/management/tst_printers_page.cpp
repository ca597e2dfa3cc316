/*
 * Drives the PrintersPage QML screen in an offscreen window over a PrinterSettingsController whose
 * store sits on in-memory preferences. The single test seeds one stored receipt printer and shows
 * that the page waits with a spinner until the controller is handed to it. It then checks the
 * three role cards. Next it adds a kitchen printer through the dialog, cancels an edit and removes
 * the receipt printer. After each step it compares the on-screen text with what a fresh store
 * reads back from the same preferences.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "fakes/await_task.h"

#include "core/json.h"
#include "platform/preferences.h"
#include "printing/printer_settings_controller.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestPrintersPage : public QmlScreenTest
{
    Q_OBJECT

    std::unique_ptr<MemoryPreferences> m_preferences;
    std::unique_ptr<PrinterSettingsController> m_settings;

public:
    TestPrintersPage() : QmlScreenTest({}) {}

private:
    // Wraps qmltest::shownWithArea on the item found by objectName, so each check reads as a name
    // alone.
    bool shown(const QString &name) const { return qmltest::shownWithArea(named(name)); }
    // Lets the window lay out and draw what changed, so clicks land where the items now are.
    void settle()
    {
        QVERIFY(qmltest::waitForFrame(window()));
    }
    void click(const QString &name)
    {
        settle();
        QmlScreenTest::click(name);
    }
    void type(const QString &name, const QString &value)
    {
        QObject *field = named(name);
        QVERIFY2(field, qPrintable(name));
        // QObject::setProperty returns true only for a declared property, so this fails on an item
        // without a text property; setting it directly skips key events.
        QVERIFY(field->setProperty("text", value));
    }
    bool dialogOpened() const
    {
        QObject *dialog = named(QStringLiteral("printerDialog"));
        // Checks opened rather than visible because a Qt Quick Controls popup sets opened only
        // once its enter transition is done, so the fields inside are in place before the test
        // clicks them.
        return dialog && dialog->property("opened").toBool();
    }
    bool dialogGone() const
    {
        QObject *dialog = named(QStringLiteral("printerDialog"));
        // A popup stays visible until its exit transition ends, so this turns true only then; a
        // dialog that cannot be found counts as not gone and keeps QTRY_VERIFY waiting.
        return dialog && !dialog->property("visible").toBool();
    }
    // Saves what the window shows when TILOMA_SCREENSHOT_DIR is set (for review by eye).
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TILOMA_SCREENSHOT_DIR");
        if (!window() || dir.isEmpty())
            return;
        QTest::qWait(300); // let the icon shapes finish their first frame
        window()->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    PrinterSettings stored() const
    {
        // A fresh store over the same preferences reads back what was written, apart from what the
        // page or the controller hold in memory.
        PrinterSettingsStore store(*m_preferences);
        return awaitTask(store.load());
    }

private slots:
    void addEditAndRemoveThroughThePage()
    {
        m_preferences = std::make_unique<MemoryPreferences>();
        // Seeds one 58mm network receipt printer under the store's key before the controller is
        // built, so its first load finds it.
        m_preferences->setString(
            QString::fromLatin1(PrinterSettingsStore::kKey),
            QStringLiteral("[{\"id\":\"receipt-1\",\"name\":\"Front counter\",\"kind\":\"network\",\"role\":\"receipt\","
                           "\"host\":\"192.168.1.50\",\"port\":9100,\"paper_width_mm\":58}]"));
        m_settings = std::make_unique<PrinterSettingsController>(PrinterSettingsStore(*m_preferences));
        QVERIFY(loadWindow(760, 1000,
                           " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                           " color: PosTheme.background\n"
                           " PrintersPage { objectName: \"page\"; anchors.fill: parent }\n"));
        QObject *page = named(QStringLiteral("page"));
        QVERIFY(page);
        // Nothing handed over yet: the page waits.
        QVERIFY(shown(QStringLiteral("printersSpinner")));
        QVERIFY(!shown(QStringLiteral("printersList")));
        // The page takes the controller as a plain QObject property, so it is wrapped with
        // QVariant::fromValue<QObject *>; QTRY_VERIFY then waits for the list to replace the
        // spinner.
        QVERIFY(page->setProperty("printerSettings", QVariant::fromValue<QObject *>(m_settings.get())));
        QTRY_VERIFY(shown(QStringLiteral("printersList")));
        QVERIFY(!shown(QStringLiteral("printersSpinner")));

        QCOMPARE(textOf(QStringLiteral("printersTitle")), QStringLiteral("Printers on this terminal"));
        QCOMPARE(textOf(QStringLiteral("printerCard0Label")), QStringLiteral("Receipt printer"));
        QCOMPARE(textOf(QStringLiteral("printerCard0Name")), QStringLiteral("Front counter"));
        // The stored width of 58 shows as the chip 58mm and as 32 characters per line; the dialog
        // hints below tie 80mm to 48.
        QCOMPARE(textOf(QStringLiteral("printerCard0Chip")), QStringLiteral("58mm"));
        QVERIFY(shown(QStringLiteral("printerCard0Chip")));
        QCOMPARE(textOf(QStringLiteral("printerCard0Connection")), QStringLiteral("192.168.1.50:9100 (network)"));
        QCOMPARE(textOf(QStringLiteral("printerCard0Characters")), QStringLiteral("32 characters per line"));
        QVERIFY(shown(QStringLiteral("printerCard0Edit")));
        QVERIFY(shown(QStringLiteral("printerCard0Remove")));
        QVERIFY(!shown(QStringLiteral("printerCard0Add")));
        // Cards follow role order: card 0 receipt, card 1 kitchen, card 2 bar. The two roles with
        // nothing stored show their Add button instead of a chip.
        QCOMPARE(textOf(QStringLiteral("printerCard1Label")), QStringLiteral("Kitchen printer"));
        QVERIFY(shown(QStringLiteral("printerCard1Empty")));
        QCOMPARE(textOf(QStringLiteral("printerCard1Empty")), QStringLiteral("Not set up"));
        QVERIFY(!shown(QStringLiteral("printerCard1Chip")));
        QCOMPARE(textOf(QStringLiteral("printerCard1Add")), QStringLiteral("Add printer"));
        QVERIFY(shown(QStringLiteral("printerCard2Add")));
        screenshot(QStringLiteral("printers_page"));

        // Add a kitchen printer: serial by default, switched to network.
        click(QStringLiteral("printerCard1Add"));
        QTRY_VERIFY(dialogOpened());
        // A new printer starts as serial and takes the role's name; printerKind1 is the serial
        // choice and printerWidth0 the 80mm roll.
        QCOMPARE(textOf(QStringLiteral("printerDialogTitle")), QStringLiteral("Add kitchen printer"));
        QCOMPARE(textOf(QStringLiteral("printerName")), QStringLiteral("Kitchen printer"));
        QVERIFY(shown(QStringLiteral("printerSerialPort")));
        QCOMPARE(textOf(QStringLiteral("printerSerialPort")), QString());
        QCOMPARE(textOf(QStringLiteral("printerBaud")), QStringLiteral("9600"));
        QVERIFY(!shown(QStringLiteral("printerHost")));
        QVERIFY(named(QStringLiteral("printerKind1"))->property("checked").toBool());
        QVERIFY(named(QStringLiteral("printerWidth0"))->property("checked").toBool());
        QCOMPARE(textOf(QStringLiteral("printerWidthHint")),
                 QStringLiteral("Standard receipt roll \u2014 48 characters per line."));
        screenshot(QStringLiteral("printers_dialog_add"));

        // Choosing printerKind0 switches to network, which hides the serial fields and shows host
        // and port, with the port prefilled as 9100.
        click(QStringLiteral("printerKind0"));
        QTRY_VERIFY(shown(QStringLiteral("printerHost")));
        QVERIFY(!shown(QStringLiteral("printerSerialPort")));
        QCOMPARE(textOf(QStringLiteral("printerPort")), QStringLiteral("9100"));
        // The padded name checks trimming on save: it comes back as Hot pass on the card.
        type(QStringLiteral("printerName"), QStringLiteral("  Hot pass "));
        type(QStringLiteral("printerHost"), QStringLiteral("192.168.1.61"));
        type(QStringLiteral("printerPort"), QStringLiteral("9101"));
        click(QStringLiteral("printerWidth1"));
        QCOMPARE(textOf(QStringLiteral("printerWidthHint")), QStringLiteral("Narrow roll \u2014 32 characters per line."));
        screenshot(QStringLiteral("printers_dialog_network"));
        click(QStringLiteral("printerSave"));
        QTRY_VERIFY(dialogGone());

        QTRY_COMPARE(textOf(QStringLiteral("printerCard1Name")), QStringLiteral("Hot pass"));
        QCOMPARE(textOf(QStringLiteral("printerCard1Connection")), QStringLiteral("192.168.1.61:9101 (network)"));
        QCOMPARE(textOf(QStringLiteral("printerCard1Chip")), QStringLiteral("58mm"));
        QVERIFY(!shown(QStringLiteral("printerCard1Add")));
        const PrinterSettings afterAdd = stored();
        QCOMPARE(afterAdd.printers.size(), 2);
        const PrinterConfig added = afterAdd.printers.at(1);
        // The id is the role name plus a generated suffix, so only its prefix is checked. The baud
        // rate keeps its 9600 default, and the untouched serial port stays unset even though the
        // kind is network.
        QVERIFY2(added.id.startsWith(QStringLiteral("kitchen-")), qPrintable(added.id));
        QCOMPARE(added.kind, PrinterKind::network);
        QCOMPARE(added.baudRate, 9600);
        QVERIFY(!added.serialPort);
        screenshot(QStringLiteral("printers_page_added"));

        // Editing opens with the stored values; Cancel changes nothing.
        click(QStringLiteral("printerCard1Edit"));
        QTRY_VERIFY(dialogOpened());
        QCOMPARE(textOf(QStringLiteral("printerDialogTitle")), QStringLiteral("Edit kitchen printer"));
        QCOMPARE(textOf(QStringLiteral("printerName")), QStringLiteral("Hot pass"));
        QCOMPARE(textOf(QStringLiteral("printerHost")), QStringLiteral("192.168.1.61"));
        // This text goes into the field only; after Cancel, both the card and a fresh read must
        // still show the saved name.
        type(QStringLiteral("printerName"), QStringLiteral("Typed then cancelled"));
        click(QStringLiteral("printerCancel"));
        QTRY_VERIFY(dialogGone());
        QCOMPARE(textOf(QStringLiteral("printerCard1Name")), QStringLiteral("Hot pass"));
        QCOMPARE(stored().printers.at(1).name, QStringLiteral("Hot pass"));

        // Remove takes the receipt printer away at once.
        click(QStringLiteral("printerCard0Remove"));
        QTRY_VERIFY(shown(QStringLiteral("printerCard0Empty")));
        QVERIFY(shown(QStringLiteral("printerCard0Add")));
        QCOMPARE(stored().printers.size(), 1);
        QCOMPARE(stored().printers.at(0).id, added.id);
    }
};

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since the platform plugin is chosen then; offscreen
    // lets the window render without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestPrintersPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printers_page.moc"
