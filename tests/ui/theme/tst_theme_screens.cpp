/*
 * Screen tests for the themed QML components. Each test loads a small QML body into a window,
 * finds items by objectName, drives them with text, clicks, key presses and invoked methods, and
 * takes screenshots along the way. setUp starts a till with the platform's default retry and
 * splash settings and a connectivity object that reports no connections. The fake back office
 * scripts replies for the login endpoint, so sign-in and sign-out can be slowed or made to fail.
 * Helpers sign in through the session controller and insert orders straight into the database,
 * which gives the sign-out dialog open bills to warn about.
 */
#include "support/qml_screen_test.h"

#include "platform/connectivity.h"
#include "data/account/session_controller.h"
#include "fakes/fake_back_office.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/context/app_context.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// The brand images are resources of the program, which this test does not build in; a missing
// image is drawn as nothing.
bool missingBrandImage(const QMessageLogContext &, const QString &message)
{
    // Matches any warning naming a file under the brand resource folder, whatever the image.
    return message.contains(QLatin1String("Cannot open: qrc:/assets/brand/"));
}

// Reports an empty list of current connections, so the till sees no network.
class QuietConnectivity : public Connectivity
{
public:
    QStringList current() const override { return {}; }
};

} // namespace

class TestThemeScreens : public QmlScreenTest
{
    Q_OBJECT

public:
    // Only the warning filter is passed; other QmlScreenTest options keep their defaults.
    TestThemeScreens() : QmlScreenTest({.ignoredWarnings = missingBrandImage}) {}

private:
    // Loads a window holding `body` (QML that may refer to every type of the module).
    QQuickWindow *load(const QString &body, int width = 900, int height = 700)
    {
        // Every body is preceded by a Material.theme binding to PosTheme.isDark, so Material
        // controls switch with the POS theme. A null return means the QML did not load.
        if (!loadWindow(width, height,
                        " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n " + body.toUtf8() + "\n"))
            return nullptr;
        return window();
    }
    void setText(const QString &fieldName, const QString &text)
    {
        // A wrong objectName fails here with the name printed. setProperty then returns false when
        // the object has no text property.
        QObject *field = named(fieldName);
        QVERIFY2(field, qPrintable(fieldName));
        QVERIFY(field->setProperty("text", text));
    }
    void signIn()
    {
        // Blocks on the sign-in task against the fake server's API base with the demo credentials,
        // then requires a signed-in context.
        awaitTask(context().sessionController()->signIn(till().server.apiBase(), FakeBackOffice::demoEmail,
                                                        FakeBackOffice::demoPassword));
        QVERIFY(context().isSignedIn());
    }
    void addOrder(const QString &id, const QString &status)
    {
        // Runs on the database connection and blocks until the insert completes, so the order
        // exists before any dialog loads.
        context()
            .database()
            .run([id, status](Connection &c) {
                auto order = OrdersCompanion::insert(id);
                order.status = status;
                c.insert(order);
            })
            .waitForFinished();
    }

    // The platform's own retries and splash, and no network at all.
    void setUp() override
    {
        // Copies retry, splash clip and splash duration from a default-constructed AppPlatform,
        // then swaps in QuietConnectivity.
        QVERIFY(startTill([](AppPlatform &platform) {
            const AppPlatform defaults;
            platform.retry = defaults.retry;
            platform.splashClip = defaults.splashClip;
            platform.splashDurationMs = defaults.splashDurationMs;
            platform.connectivity = [] { return std::make_unique<QuietConnectivity>(); };
        }));
    }

private slots:
    void loadsEachComponent_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {true, false}) {
            const char *theme = dark ? " (dark)" : " (light)";
            // Each component appears once per theme. The data tag also names the screenshot, so
            // tags must stay unique.
            QTest::addRow("PosIcon%s", theme) << "PosIcon { name: \"lock\"; size: 30 }" << dark;
            QTest::addRow("PosTextField%s", theme) << "PosTextField { width: 300; label: \"Email\"; iconName: \"alternate_email\" }" << dark;
            QTest::addRow("PosFilledButton%s", theme) << "PosFilledButton { text: \"Go\"; iconName: \"arrow_forward\" }" << dark;
            QTest::addRow("PlaceholderPage%s", theme)
                << "PlaceholderPage { anchors.fill: parent; title: \"Tables\"; icon: \"grid\"; body: \"B\"; "
                   "bullets: [\"one\", \"two\"]; actionLabel: \"Go\" }"
                << dark;
            QTest::addRow("SnackBar%s", theme) << "SnackBar { Component.onCompleted: show(\"Saved.\", 0) }" << dark;
            QTest::addRow("BottomSheet%s", theme)
                << "BottomSheet { Component.onCompleted: open(); Label { width: parent.width; text: \"Row\" } }" << dark;
            QTest::addRow("SignInPage%s", theme) << "SignInPage { anchors.fill: parent }" << dark;
            QTest::addRow("SignOutDialog%s", theme) << "SignOutDialog { Component.onCompleted: open() }" << dark;
        }
    }
    void loadsEachComponent()
    {
        QFETCH(QString, body);
        QFETCH(bool, dark);
        // The window's onCompleted sets PosTheme.isDark before the body is shown, and the body
        // follows on the next line of the same window.
        QVERIFY(load(QStringLiteral("Component.onCompleted: PosTheme.isDark = %1\n %2")
                         .arg(dark ? QStringLiteral("true") : QStringLiteral("false"), body)));
        // The 50 ms wait gives the scene time to update after the theme change before the
        // screenshot.
        QTest::qWait(50);
        screenshot(QString::fromLatin1(QTest::currentDataTag()));
    }

    void themeValuesReachQml()
    {
        // No isDark is set, so these bindings read the default dark theme, while themeFor(false)
        // reaches the light palette. "#FFF" has an alpha of zero, and a colour word comes back
        // undefined.
        QQuickWindow *window = load(QStringLiteral(
            "property color rail: PosTheme.colors.posRail\n"
            " property color primary: PosTheme.scheme.primary\n"
            " property color screen: PosTheme.background\n"
            " property bool fffIsTransparent: PosTheme.parseColor(\"#FFF\").a === 0\n"
            " property bool wordIsNone: PosTheme.parseColor(\"red\") === undefined\n"
            " property color coffee: PosTheme.categoryColor(\"Coffee\")\n"
            " property color lightRail: PosTheme.themeFor(false).colors.posRail\n"));
        QVERIFY(window);
        QCOMPARE(window->property("rail").value<QColor>().rgba(), QRgb(0xFF17141D));
        QCOMPARE(window->property("screen").value<QColor>().rgba(), QRgb(0xFF121017));
        QVERIFY(window->property("primary").value<QColor>().isValid());
        QVERIFY(window->property("fffIsTransparent").toBool());
        QVERIFY(window->property("wordIsNone").toBool());
        QCOMPARE(window->property("coffee").value<QColor>().rgba(), QRgb(0xFF8D5524));
        QCOMPARE(window->property("lightRail").value<QColor>().rgba(), QRgb(0xFFFAF7FA));
    }

    void themeModeIsSetFromQml()
    {
        ThemeController *theme = context().themeController();
        // build() runs before the window loads, so set() acts on a loaded controller that starts
        // dark.
        theme->build();
        QVERIFY(theme->isDark());
        // QML reaches the controller through AppContext and the mode through the ThemeController
        // enum; the write lands in the till's preferences.
        QVERIFY(load(QStringLiteral("Component.onCompleted: AppContext.themeController.set(ThemeController.Light)")));
        QCOMPARE(theme->mode(), ThemeController::Mode::Light);
        QVERIFY(!theme->isDark());
        QCOMPARE(till().preferences->getString(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("light")));
    }

    void layoutFollowsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("compact");
        // Layouts 0, 1 and 2 follow the same width bands as PosLayout::forWidth. Compact
        // navigation holds for the first two only.
        QTest::newRow("599") << 599 << 0 << true << true;
        QTest::newRow("600") << 600 << 1 << false << true;
        QTest::newRow("1099") << 1099 << 1 << false << true;
        QTest::newRow("1100") << 1100 << 2 << false << false;
    }
    void layoutFollowsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(int, layout);
        QFETCH(bool, phone);
        QFETCH(bool, compact);
        // The probe binds to PosLayoutX, which tracks the window width. desktopEnum checks that
        // its numbers match the PosLayout enum seen by QML.
        QQuickWindow *window = load(QStringLiteral("Item { objectName: \"probe\"\n"
                                                   " property int layout: PosLayoutX.layout\n"
                                                   " property bool phone: PosLayoutX.isPhone\n"
                                                   " property bool compact: PosLayoutX.useCompactNav\n"
                                                   " property bool desktopEnum: PosLayoutX.layout === PosLayout.Desktop }"),
                                    width);
        QVERIFY(window);
        QObject *probe = named(QStringLiteral("probe"));
        QVERIFY(probe);
        QCOMPARE(window->width(), width);
        QCOMPARE(probe->property("layout").toInt(), layout);
        QCOMPARE(probe->property("phone").toBool(), phone);
        QCOMPARE(probe->property("compact").toBool(), compact);
        QCOMPARE(probe->property("desktopEnum").toBool(), layout == 2);

        // Resizing the window moves the class with it.
        window->setWidth(width < 1100 ? 1400 : 400);
        QTRY_COMPARE(probe->property("layout").toInt(), width < 1100 ? 2 : 0);
    }

    void signInShowsTheFailureAsPlainText()
    {
        // Markup, an entity and a newline in the message let the check below prove it is shown
        // verbatim.
        const QString failure = QStringLiteral("Till <b>locked</b> &amp; closed\nCall the office.");
        Reply reply = Reply::json(500, Json{{"error", failure.toStdString()}});
        // The 300 ms delay keeps the page busy long enough for its busy state to be seen and
        // captured.
        reply.delay = 300ms;
        till().server.script("POST", QStringLiteral("/api/login"), reply);
        QVERIFY(load(QStringLiteral("SignInPage { anchors.fill: parent }")));
        QCOMPARE(named(QStringLiteral("signInApiBase"))->property("text").toString(), till().server.apiBase());
        QVERIFY(!qmltest::isVisibleItem(named(QStringLiteral("signInErrorBox"))));

        setText(QStringLiteral("signInEmail"), FakeBackOffice::demoEmail);
        setText(QStringLiteral("signInPassword"), FakeBackOffice::demoPassword);
        click(QStringLiteral("signInButton"));
        // Busy: fields and button disabled, the spinner in the button.
        QTRY_VERIFY(qmltest::isVisibleItem(named(QStringLiteral("signInButtonSpinner"))));
        QVERIFY(!named(QStringLiteral("signInButton"))->property("enabled").toBool());
        QVERIFY(!named(QStringLiteral("signInPassword"))->property("enabled").toBool());
        screenshot(QStringLiteral("sign-in-busy"));

        // Waits up to 10 s for the delayed 500 reply to reach the error box.
        QTRY_VERIFY_WITH_TIMEOUT(qmltest::isVisibleItem(named(QStringLiteral("signInErrorBox"))), 10000);
        QObject *error = named(QStringLiteral("signInError"));
        QCOMPARE(error->property("text").toString(), failure);
        QCOMPARE(error->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(named(QStringLiteral("signInButton"))->property("enabled").toBool());
        // What was typed stays.
        QCOMPARE(named(QStringLiteral("signInEmail"))->property("text").toString(), FakeBackOffice::demoEmail);
        screenshot(QStringLiteral("sign-in-error"));
    }

    // A server error of 200 kB is cut to a few lines: "Sign in" stays in the window, where a
    // tap reaches it.
    void aHugeSignInErrorLeavesSignInOnScreen()
    {
        till().server.script("POST", QStringLiteral("/api/login"),
                             Reply::json(500, Json{{"error", std::string(200000, 'x')}}));
        QQuickWindow *shown = load(QStringLiteral("SignInPage { anchors.fill: parent }"), 800, 600);
        QVERIFY(shown);
        setText(QStringLiteral("signInEmail"), FakeBackOffice::demoEmail);
        setText(QStringLiteral("signInPassword"), FakeBackOffice::demoPassword);
        click(QStringLiteral("signInButton"));
        QTRY_VERIFY_WITH_TIMEOUT(qmltest::isVisibleItem(named(QStringLiteral("signInErrorBox"))), 10000);
        const QString error = named(QStringLiteral("signInError"))->property("text").toString();
        // The shown text is cut to 200 characters in total, ending in the ellipsis character
        // U+2026.
        QCOMPARE(error.size(), 200);
        QVERIFY(error.endsWith(QChar(0x2026)));
        QQuickItem *button = item(QStringLiteral("signInButton"));
        QTRY_VERIFY(button->isEnabled());
        // Maps the button's own rectangle into scene coordinates, where it must lie wholly inside
        // the 800 by 600 window.
        const QRectF place = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        QVERIFY2(QRectF(0, 0, shown->width(), shown->height()).contains(place),
                 qPrintable(QStringLiteral("the button lies at %1,%2").arg(place.x()).arg(place.y())));
        screenshot(QStringLiteral("sign-in-long-error"));
    }

    void signInWithBlankFieldsAsksForThem()
    {
        QVERIFY(load(QStringLiteral("SignInPage { anchors.fill: parent }")));
        // Three spaces count as empty, so the page asks for both fields itself.
        setText(QStringLiteral("signInEmail"), QStringLiteral("   "));
        setText(QStringLiteral("signInPassword"), QStringLiteral("x"));
        click(QStringLiteral("signInButton"));
        QTRY_VERIFY(qmltest::isVisibleItem(named(QStringLiteral("signInErrorBox"))));
        QCOMPARE(named(QStringLiteral("signInError"))->property("text").toString(),
                 QStringLiteral("Enter your email and password."));
        // The short wait gives any request a chance to be sent before the server's count is
        // checked.
        QTest::qWait(50);
        QCOMPARE(till().server.count("POST", QStringLiteral("/api/login")), 0);
    }

    void signInThroughThePage()
    {
        QVERIFY(load(QStringLiteral("SignInPage { anchors.fill: parent }")));
        setText(QStringLiteral("signInEmail"), FakeBackOffice::demoEmail);
        setText(QStringLiteral("signInPassword"), FakeBackOffice::demoPassword);
        // Enter in the password field submits.
        auto *password = qobject_cast<QQuickItem *>(named(QStringLiteral("signInPassword")));
        // Focus must be in the password field for Return to reach it. forceInputFocus is invoked
        // by name as a QML method.
        QMetaObject::invokeMethod(password, "forceInputFocus");
        QTest::keyClick(password->window(), Qt::Key_Return);
        // Submitting signs in against the fake server, so the office comes from its demo account.
        QTRY_VERIFY_WITH_TIMEOUT(context().isSignedIn(), 10000);
        QCOMPARE(context().office(), FakeBackOffice::demoOffice);
    }

    void signOutDialogWarnsRefusesAndCancels()
    {
        signIn();
        // Two parked orders give the dialog open bills to count.
        addOrder(QStringLiteral("p1"), QStringLiteral("parked"));
        addOrder(QStringLiteral("p2"), QStringLiteral("parked"));
        // The login reply is delayed 300 ms so the busy state lasts long enough to try Cancel.
        till().server.script("POST", QStringLiteral("/api/login"), Reply::demoAfter(300ms));
        QVERIFY(load(QStringLiteral("SignOutDialog { id: dialog; objectName: \"dialog\"\n"
                                    " Component.onCompleted: open() }")));
        QObject *dialog = named(QStringLiteral("dialog"));
        QVERIFY(dialog);
        // finished(bool) is spied on by its string signature, since no C++ member pointer to it is
        // at hand.
        QSignalSpy finished(dialog, SIGNAL(finished(bool)));

        QTRY_VERIFY(qmltest::isVisibleItem(named(QStringLiteral("signOutWarningBox"))));
        QCOMPARE(named(QStringLiteral("signOutWarning"))->property("text").toString(),
                 QStringLiteral("2 bill(s) open on tables"));
        QCOMPARE(named(QStringLiteral("signOutEmail"))->property("text").toString(), FakeBackOffice::demoEmail);
        screenshot(QStringLiteral("sign-out-warning"));

        setText(QStringLiteral("signOutPassword"), FakeBackOffice::demoPassword);
        click(QStringLiteral("signOutSubmit"));
        QTRY_VERIFY(qmltest::isVisibleItem(named(QStringLiteral("signOutSubmitSpinner"))));
        QVERIFY(!named(QStringLiteral("signOutCancel"))->property("enabled").toBool());
        QVERIFY(!named(QStringLiteral("signOutSubmit"))->property("enabled").toBool());
        // Cancel is no way out while the gate is working.
        click(QStringLiteral("signOutCancel"));
        QCOMPARE(finished.count(), 0);
        screenshot(QStringLiteral("sign-out-busy"));

        // The password passes but the open bills refuse the sign-out. The dialog stays open,
        // finished never fires, and the session stays signed in.
        QTRY_VERIFY_WITH_TIMEOUT(qmltest::isVisibleItem(named(QStringLiteral("signOutErrorBox"))), 10000);
        QObject *error = named(QStringLiteral("signOutError"));
        QCOMPARE(error->property("text").toString(),
                 QStringLiteral("2 bill(s) are still open on tables. Settle or clear them before signing out."));
        QCOMPARE(error->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(finished.count(), 0);
        QVERIFY(context().isSignedIn());
        screenshot(QStringLiteral("sign-out-refused"));

        QTRY_VERIFY(named(QStringLiteral("signOutCancel"))->property("enabled").toBool());
        click(QStringLiteral("signOutCancel"));
        QTRY_COMPARE(finished.count(), 1);
        // Cancelling reports false as the single argument of finished.
        QCOMPARE(finished.first().first().toBool(), false);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(context().isSignedIn());
    }

    void signOutDialogAgreesOnce()
    {
        signIn();
        QVERIFY(load(QStringLiteral("SignOutDialog { id: dialog; objectName: \"dialog\"\n"
                                    " Component.onCompleted: open() }")));
        QObject *dialog = named(QStringLiteral("dialog"));
        QSignalSpy finished(dialog, SIGNAL(finished(bool)));
        // The wait lets the dialog finish opening, and with no open bills the warning box must
        // stay hidden.
        QTest::qWait(100);
        QVERIFY(!qmltest::isVisibleItem(named(QStringLiteral("signOutWarningBox"))));
        setText(QStringLiteral("signOutPassword"), FakeBackOffice::demoPassword);
        click(QStringLiteral("signOutSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.first().first().toBool(), true);
        // A further wait shows that finished fires only once per agreement.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        // The dialog signs nothing out itself.
        QVERIFY(context().isSignedIn());
    }

    void placeholderRunsItsAction()
    {
        // The body text holds markup but must be shown as plain text.
        QVERIFY(load(QStringLiteral("PlaceholderPage { objectName: \"page\"; anchors.fill: parent; title: \"T\"; "
                                    "icon: \"grid\"; body: \"<b>B</b>\"; actionLabel: \"Open\" }")));
        QObject *page = named(QStringLiteral("page"));
        QSignalSpy action(page, SIGNAL(action()));
        QCOMPARE(named(QStringLiteral("placeholderBody"))->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(named(QStringLiteral("placeholderNote"))->property("text").toString(),
                 QStringLiteral("Configured in the Tiloma Back Office. Changes appear here immediately \u2014 no "
                                "restart needed."));
        click(QStringLiteral("placeholderAction"));
        QCOMPARE(action.count(), 1);

        // Without actionLabel, the action button is hidden.
        QVERIFY(load(QStringLiteral("PlaceholderPage { anchors.fill: parent; title: \"T\"; icon: \"grid\"; body: \"B\" }")));
        QVERIFY(!qmltest::isVisibleItem(named(QStringLiteral("placeholderAction"))));
    }

    void snackBarShowsPlainTextThenGoes()
    {
        QVERIFY(load(QStringLiteral("SnackBar { id: bar; objectName: \"bar\" }")));
        QObject *bar = named(QStringLiteral("bar"));
        // show takes QVariant arguments, as a QML function does. The 300 ms duration hides the bar
        // again, which the last check waits for.
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QStringLiteral("Saved to <i>table</i> 4.")),
                                  Q_ARG(QVariant, 300));
        QTRY_VERIFY(bar->property("visible").toBool());
        QObject *text = named(QStringLiteral("snackBarText"));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Saved to <i>table</i> 4."));
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_VERIFY_WITH_TIMEOUT(!bar->property("visible").toBool(), 10000);
    }

    void bottomSheetFitsItsContent()
    {
        // Short content sizes the sheet to fit. Content of 5000 px is capped at 90% of the 700 px
        // window, 630 px. initialHeightRatio 0.6 opens at 420 px even with short content.
        QQuickWindow *window = load(QStringLiteral(
            "BottomSheet { id: sheet; objectName: \"sheet\"\n"
            " Rectangle { width: parent.width; height: 120 }\n"
            "}\n"
            "BottomSheet { objectName: \"tall\"\n"
            " Rectangle { width: parent.width; height: 5000 }\n"
            "}\n"
            "BottomSheet { objectName: \"partial\"; initialHeightRatio: 0.6\n"
            " Rectangle { width: parent.width; height: 100 }\n"
            "}\n"));
        QVERIFY(window);
        for (const QString &name : {QStringLiteral("sheet"), QStringLiteral("tall"), QStringLiteral("partial")}) {
            QObject *sheet = named(name);
            QVERIFY(sheet);
            QMetaObject::invokeMethod(sheet, "open");
            QTRY_VERIFY(sheet->property("opened").toBool());
            const qreal height = sheet->property("height").toReal();
            // Half a pixel of slack on the cap absorbs fractional heights.
            QVERIFY2(height <= window->height() * 0.9 + 0.5, qPrintable(QString::number(height)));
            if (name == QStringLiteral("sheet"))
                QVERIFY(height >= 120 && height < 250);
            else if (name == QStringLiteral("tall"))
                QCOMPARE(qRound(height), qRound(window->height() * 0.9));
            else
                QCOMPARE(qRound(height), qRound(window->height() * 0.6));
            screenshot(QStringLiteral("sheet-") + name);
            // Each sheet is closed and waited out before the next opens, so only one sheet is
            // shown at a time.
            QMetaObject::invokeMethod(sheet, "close");
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }
    }
};

int main(int argc, char **argv)
{
    // Creates the QApplication before the test object, then runs every slot through qExec with the
    // command-line arguments.
    QApplication app(argc, argv);
    TestThemeScreens test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_theme_screens.moc"
