/*
 * Drives the void dialog in a real Quick window backed by a signed-in test till. Each test loads a
 * small QML scene whose VoidDialog writes its finished reason into the window's outcome property.
 * It then clicks and types on objects found by objectName, checking which reason rows are offered,
 * when Void is enabled, what reason comes back and how the button looks in pixels. openDialog must
 * succeed before the private helpers can find the dialog's parts. The till's server supplies the
 * reason list and counts the requests made for it.
 */
#include <cstdlib>
#include "support/qml_leak_suppressions.h"
#include "support/pixel_colours.h"
#include "support/qml_screen_test.h"

#include "ui/context/void_reasons.h"
#include "ui/theme/pos_theme_data.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

class TestVoidDialog : public QmlScreenTest
{
    Q_OBJECT

public:
    // The base starts a signed-in till, so the dialog can fetch its reason list from that till's
    // server.
    TestVoidDialog() : QmlScreenTest({.till = Till::SignedIn}) {}

private:
    // An item that is missing counts as not shown, the same as a hidden one. This lets checks
    // cover rows that are removed as well as rows that are hidden.
    bool shown(const QString &name) const
    {
        auto *found = item(name);
        return found && found->isVisible();
    }
    // Reads the QML enabled property through QObject. An object that cannot be found reads as
    // disabled.
    bool enabled(const QString &name) const
    {
        QObject *object = named(name);
        return object && object->property("enabled").toBool();
    }
    // Sets the field's text property directly instead of sending key events, so empty and
    // whitespace-only strings reach the dialog exactly as given. A failing QVERIFY only returns
    // from this helper, and the caller keeps running.
    void type(const QString &text)
    {
        QObject *field = named(QStringLiteral("voidCustomField"));
        QVERIFY(field);
        QVERIFY(field->setProperty("text", text));
    }
    // Holds "open" until the dialog finishes. After that it holds the reason, or "nothing" when
    // the dialog finished with null.
    QString outcome() const { return window()->property("outcome").toString(); }

    // Opens the dialog in a window of its own.
    bool openDialog(bool dark = true)
    {
        // The theme flag is set on completion and the Material theme is bound to it, so dark=false
        // gives the light palette. outcome starts as "open" so a test can tell that no finish has
        // happened yet.
        if (!loadWindow(800, 700,
                        QByteArray(" Component.onCompleted: PosTheme.isDark = ") + (dark ? "true" : "false") + "\n"
                        " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                        " property string outcome: \"open\"\n"
                        " VoidDialog { objectName: \"voidDialog\"\n"
                        "  onFinished: (reason) => outcome = (reason === null ? \"nothing\" : reason) }\n"))
            return false;
        // Waits for opened rather than visible, so the opening is complete before any click lands.
        // Returns false if loading fails, the dialog is missing, the invoke fails or 15 s pass.
        QObject *dialog = named(QStringLiteral("voidDialog"));
        return dialog && QMetaObject::invokeMethod(dialog, "open")
            && QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); }, 15000);
    }

private slots:
    void voidFollowsTheChoiceAndTheTypedReason()
    {
        QVERIFY(openDialog());
        QObject *dialog = named(QStringLiteral("voidDialog"));

        QCOMPARE(named(QStringLiteral("voidTitle"))->property("text").toString(), QStringLiteral("Void this sale?"));
        // The title icon and the confirm fill share one ARGB value. The second test samples the
        // same channels in the button's pixels.
        QCOMPARE(named(QStringLiteral("voidTitleIcon"))->property("color").value<QColor>().rgba(), QRgb(0xFFE8412C));
        QCOMPARE(named(QStringLiteral("voidConfirm"))->property("fill").value<QColor>().rgba(), QRgb(0xFFE8412C));
        QCOMPARE(named(QStringLiteral("voidConfirm"))->property("text").toString(), QStringLiteral("Void"));
        // The custom row is checked straight after opening, before the fetched reasons are waited
        // for.
        QVERIFY(shown(QStringLiteral("voidCustomRow")));

        // The office's reasons arrive and sit above "Other reason…", which stands for its "Other".
        QVERIFY(QTest::qWaitFor([this] { return shown(QStringLiteral("voidReason3")); }, 15000));
        // Rows are numbered from zero. voidReason4 must not exist at all, not merely be hidden, so
        // the list ends at the fourth row.
        QCOMPARE(named(QStringLiteral("voidReason2"))->property("text").toString(), QStringLiteral("Spillage"));
        QCOMPARE(named(QStringLiteral("voidReason3"))->property("text").toString(), QStringLiteral("Staff meal"));
        QVERIFY(!named(QStringLiteral("voidReason4")));
        screenshot(QStringLiteral("void_dialog_reasons"));
        // With nothing chosen, Void is disabled and the text field stays hidden.
        QVERIFY(!enabled(QStringLiteral("voidConfirm")));
        QVERIFY(!shown(QStringLiteral("voidCustomField")));

        click(QStringLiteral("voidCustomRow"));
        QVERIFY(named(QStringLiteral("voidCustomRow"))->property("checked").toBool());
        QVERIFY(shown(QStringLiteral("voidCustomField")));
        // Focus is checked on the field's inner input, reached through its input property, because
        // that is what receives the keys.
        QObject *input = named(QStringLiteral("voidCustomField"))->property("input").value<QObject *>();
        QVERIFY(input);
        QVERIFY(QTest::qWaitFor([input] { return input->property("activeFocus").toBool(); }, 15000));
        QVERIFY(!enabled(QStringLiteral("voidConfirm")));
        type(QStringLiteral("Till jammed"));
        screenshot(QStringLiteral("void_dialog_typed"));
        // Text alone enables Void. Whitespace-only or empty text disables it again.
        QVERIFY(enabled(QStringLiteral("voidConfirm")));
        type(QStringLiteral("   "));
        QVERIFY(!enabled(QStringLiteral("voidConfirm")));
        type(QString());
        QVERIFY(!enabled(QStringLiteral("voidConfirm")));

        // A listed reason needs no text.
        click(QStringLiteral("voidReason1"));
        QVERIFY(named(QStringLiteral("voidReason1"))->property("checked").toBool());
        // Choosing a listed row unchecks the custom row and hides its field.
        QVERIFY(!named(QStringLiteral("voidCustomRow"))->property("checked").toBool());
        QVERIFY(!shown(QStringLiteral("voidCustomField")));
        QVERIFY(enabled(QStringLiteral("voidConfirm")));

        click(QStringLiteral("voidCustomRow"));
        // The field still holds the empty text set earlier, so returning to the custom row leaves
        // Void disabled.
        QVERIFY(!enabled(QStringLiteral("voidConfirm")));
        type(QStringLiteral("  Till jammed "));
        QVERIFY(enabled(QStringLiteral("voidConfirm")));
        click(QStringLiteral("voidConfirm"));
        // The reason handed to onFinished is trimmed, so "  Till jammed " arrives as "Till
        // jammed".
        QCOMPARE(outcome(), QStringLiteral("Till jammed"));
        QVERIFY(QTest::qWaitFor([dialog] { return !dialog->property("visible").toBool(); }, 15000));

        // Opened again: a clean dialog; Cancel gives nothing.
        window()->setProperty("outcome", QStringLiteral("open"));
        // outcome was put back to "open" just above, so the "nothing" checked later can only come
        // from Cancel.
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QVERIFY(QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); }, 15000));
        QVERIFY(!enabled(QStringLiteral("voidConfirm")));
        QVERIFY(!named(QStringLiteral("voidCustomRow"))->property("checked").toBool());
        QVERIFY(!named(QStringLiteral("voidReason1"))->property("checked").toBool());
        // Reopening clears the typed text as well as the selection.
        QCOMPARE(named(QStringLiteral("voidCustomField"))->property("text").toString(), QString());
        // Cancel finishes with null, and the scene's handler turns null into "nothing".
        click(QStringLiteral("voidCancel"));
        QCOMPARE(outcome(), QStringLiteral("nothing"));
        // Only one GET across both openings: reopening reuses the list already loaded.
        QCOMPARE(till().server.count("GET", VoidReasons::path), 1);
    }

    // "Void" reads as disabled until a reason is chosen, and then its label stands out from the
    // red, in both themes.
    void theVoidButtonLooksAsItActs_data()
    {
        // One row per theme, passed on to openDialog.
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void theVoidButtonLooksAsItActs()
    {
        QFETCH(bool, dark);
        QVERIFY(openDialog(dark));
        // Waits for a reason row, since one is clicked later to enable the button.
        QVERIFY(QTest::qWaitFor([this] { return shown(QStringLiteral("voidReason1")); }, 15000));
        QQuickItem *button = item(QStringLiteral("voidConfirm"));
        // Inside the rounded corners.
        const auto drawn = [button] {
            // Waits for a rendered frame and a short settle before grabbing, so the state just
            // changed is what gets measured.
            qmltest::waitForFrame(button->window());
            QTest::qWait(50);
            const QImage area = qmltest::grabbedArea(button);
            return area.copy(area.rect().adjusted(8, 8, -8, -8));
        };
        // The dialog background of the same theme is the reference for how faint the disabled
        // button must be.
        const QColor dialog = buildPosTheme(dark).dialogBackground;

        QVERIFY(!enabled(QStringLiteral("voidConfirm")));
        QImage area = drawn();
        screenshot(QStringLiteral("void_disabled_") + QString::fromLatin1(QTest::currentDataTag()));
        const double disabledInk = pixels::inkContrast(area);
        // Disabled: the label's ink contrast must be below 3. The commonest colour must also be
        // within 1.5:1 of the dialog background, so the whole button sinks into the dialog.
        QVERIFY2(disabledInk < 3, qPrintable(QString::number(disabledInk)));
        QVERIFY(Pos::contrastRatio(pixels::commonest(area), dialog) < 1.5);

        click(QStringLiteral("voidReason1"));
        QVERIFY(enabled(QStringLiteral("voidConfirm")));
        // Drawn in the brand fill; the rasteriser may blend the last bit of a channel.
        const QColor fill(0xE8, 0x41, 0x2C);
        // Allows 2 per channel. A sample of (0xE7, 0x42, 0x2C) passes, while one that is off by 3
        // in any channel fails.
        const auto near = [fill](const QColor &c) {
            return std::abs(c.red() - fill.red()) <= 2 && std::abs(c.green() - fill.green()) <= 2
                && std::abs(c.blue() - fill.blue()) <= 2;
        };
        area = drawn();
        QVERIFY2(near(pixels::commonest(area)), qPrintable(pixels::commonest(area).name()));
        screenshot(QStringLiteral("void_enabled_") + QString::fromLatin1(QTest::currentDataTag()));
        const double enabledInk = pixels::inkContrast(area);
        // Enabled: the label's ink contrast against the fill must reach at least 4.5.
        QVERIFY2(enabledInk >= 4.5, qPrintable(QString::number(enabledInk)));
    }

    // Reasons loaded again that arrive after the dialog was shut are there when it opens again,
    // and the window can be resized in between.
    void reasonsArrivingWhileShut()
    {
        QVERIFY(openDialog());
        QObject *dialog = named(QStringLiteral("voidDialog"));
        QVERIFY(QTest::qWaitFor([this] { return shown(QStringLiteral("voidReason3")); }, 15000));
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        // The first opening loads the default list; the dialog is then shut before the list is
        // replaced.
        QVERIFY(QTest::qWaitFor([dialog] { return !dialog->property("visible").toBool(); }, 15000));

        // Another session's list, answered once the dialog is shut again.
        till().server.voidReasons() = Json::array({"Walked out", "Wrong table"});
        // The reply is delayed 600 ms and the dialog is opened and shut at once after invalidate,
        // so the new list arrives while the dialog is shut.
        till().server.script("GET", VoidReasons::path, FakeBackOffice::Reply::demoAfter(std::chrono::milliseconds(600)));
        till().context->voidReasons()->invalidate();
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QVERIFY(QTest::qWaitFor([dialog] { return !dialog->property("visible").toBool(); }, 15000));
        // Waits until the old list's fourth row has gone; the two-entry list has no such row.
        QVERIFY(QTest::qWaitFor([this] { return !named(QStringLiteral("voidReason3")); }, 15000));
        // Resizes to three sizes while the dialog is shut. Each size must still render, and a null
        // grab fails the check.
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(800, 700)}) {
            window()->resize(size);
            QTest::qWait(200);
            QVERIFY(!window()->grabWindow().isNull());
        }
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QVERIFY(QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); }, 15000));
        QVERIFY(shown(QStringLiteral("voidReason1")));
        // Index 1 is the second entry of the new list.
        QCOMPARE(named(QStringLiteral("voidReason1"))->property("text").toString(), QStringLiteral("Wrong table"));
    }

    // The office's reasons are shown as they are, markup and all.
    void reasonsArePlainText()
    {
        // Set before opening, so the first fetch returns the markup and the entity unchanged.
        till().server.voidReasons() = Json::array({"<b>Spilt</b> drink", "Kitchen &amp; bar"});
        QVERIFY(openDialog());
        QVERIFY(QTest::qWaitFor([this] { return shown(QStringLiteral("voidReason1")); }, 15000));
        // Each row's label is named voidReasonNText. Both its text and its plain-text format are
        // checked, so the tags are not rendered and the entity is not decoded.
        for (const auto &[name, text] : {std::pair{"voidReason0Text", "<b>Spilt</b> drink"},
                                         std::pair{"voidReason1Text", "Kitchen &amp; bar"}}) {
            QObject *label = named(QString::fromLatin1(name));
            QVERIFY2(label, name);
            QCOMPARE(label->property("text").toString(), QString::fromUtf8(text));
            QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
        }
    }
};

int main(int argc, char **argv)
{
    // A full application object is needed because the tests open windows, render frames and grab
    // pixels.
    QApplication app(argc, argv);
    TestVoidDialog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_void_dialog.moc"
