/*
 * Loads the QML SettingsPage through ManagementFixture and checks the settings sections at two
 * widths, switching the theme, refreshing the catalogue, setting up card payments in the dialog, a
 * failed machine search and opening the printers page. load wraps the page in a root with
 * pageOpened and pageProperties properties that its onOpenPage handler fills, so a test can read
 * which page was asked for and with what. init starts the fixture with start(true) and gives the
 * fake card provider one available machine, tm_counter_1, which the set-up test picks. Page
 * messages reach m_f.messages() through note, as on the reports page.
 */
#include "support/qml_leak_suppressions.h"
#include "management_fixture.h"

#include "payments/dojo_config_controller.h"
#include "ui/theme/theme_controller.h"

#include <QTest>

class TestSettingsPage : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;

    bool load(int width = 1280)
    {
        // The handler only records the requested page and its properties on the root; nothing is
        // pushed, so the test reads them back from the root.
        return m_f.load("property url pageOpened\n"
                        "property var pageProperties\n"
                        "SettingsPage { objectName: \"page\"; anchors.fill: parent\n"
                        " onMessage: (text, durationMs) => note(text)\n"
                        " onOpenPage: (page, properties) => { pageOpened = page; pageProperties = properties } }\n",
                        width, 900);
    }


private slots:
    void initTestCase() { ManagementFixture::startCase(); }

    void init()
    {
        qmltest::clearWarnings();
        QVERIFY(m_f.start(true));
        // The tid is the label the machine shows; the set-up test expects the id, tm_counter_1, to
        // go into the terminal field.
        m_f.cards->setTerminals(Json::array(
            {Json{{"id", "tm_counter_1"}, {"status", "Available"}, {"properties", {{"tid", "Counter 1"}}}}}));
    }

    void cleanup() { m_f.finish(); }
    void cleanupTestCase() { ManagementFixture::endCase(); }

    void theSections_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desktop") << 1280;
    }
    void theSections()
    {
        QFETCH(int, width);
        QVERIFY(load(width));
        QTRY_VERIFY(m_f.shown(QStringLiteral("themeRow_Night")));
        QCOMPARE(m_f.text(QStringLiteral("officeRowValue")), FakeBackOffice::demoOffice);
        // A fresh fixture has no card configuration, so the row offers set-up.
        QCOMPARE(m_f.text(QStringLiteral("cardRowTitle")), QStringLiteral("Card not set up"));
        QCOMPARE(m_f.text(QStringLiteral("cardRowButton")), QStringLiteral("Set up"));
        QCOMPARE(m_f.text(QStringLiteral("printersRowValue")),
                 QStringLiteral("No receipt printer  \u00b7  No kitchen printer"));
        m_f.screenshot(QStringLiteral("settings-%1").arg(width));
    }

    void changingTheThemeAndRefreshing()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("themeRow_Day")));
        QVERIFY(m_f.click(QStringLiteral("themeRow_Day")));
        // Checked without waiting: clicking the Day row switches the theme at once, with no save
        // step.
        QCOMPARE(m_f.context().themeController()->mode(), ThemeController::Mode::Light);
        QVERIFY(m_f.click(QStringLiteral("catalogueRowButton")));
        QTRY_COMPARE(m_f.messages(), QStringList{QStringLiteral("Catalogue refreshed.")});
        // One GET of /till/deals shows the refresh pulled the deals exactly once.
        QCOMPARE(m_f.till->server.count("GET", QStringLiteral("/till/deals")), 1);
    }

    // Set up card payments with a machine found on the account.
    void settingUpCardPayments()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("cardRowButton")));
        QVERIFY(m_f.click(QStringLiteral("cardRowButton")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("cardFindMachines")));
        QCOMPARE(m_f.text(QStringLiteral("cardTerminalHelper")), QStringLiteral("No machine: the card is keyed on screen."));
        auto *key = m_f.named(QStringLiteral("cardApiKey"))->property("input").value<QQuickItem *>();
        // Focus lands on the key field when the dialog opens, so the typing below goes there
        // without a click.
        QTRY_VERIFY(key->hasActiveFocus());
        QCOMPARE(key->property("echoMode").toInt(), 2); // TextInput.Password
        // The typed key later appears only as sk_s…yz in the row's value.
        m_f.type(QStringLiteral("sk_sandbox_abc123xyz"));
        QVERIFY(m_f.click(QStringLiteral("cardFindMachines")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("cardMachine0")));
        qDebug() << "DIV" << m_f.named("cardDivider")->property("width") << m_f.named("cardDivider")->property("x") << m_f.named("cardDivider")->property("height");
        m_f.screenshot(QStringLiteral("settings-card-dialog"));
        QVERIFY(m_f.click(QStringLiteral("cardMachine0")));
        // Choosing a machine fills the terminal field with its id, not its tid.
        QCOMPARE(m_f.text(QStringLiteral("cardTerminal")), QStringLiteral("tm_counter_1"));
        QVERIFY(m_f.click(QStringLiteral("cardSave")));
        QTRY_COMPARE(m_f.messages(), QStringList{QStringLiteral("Card payments configured.")});
        QTRY_COMPARE(m_f.text(QStringLiteral("cardRowTitle")), QStringLiteral("Dojo card payments on"));
        QCOMPARE(m_f.text(QStringLiteral("cardRowValue")),
                 QStringLiteral("Sandbox \u00b7 key sk_s\u2026yz\nPay at counter on card machine tm_counter_1."));
        QCOMPARE(m_f.context().dojoConfigController()->value()->apiKey, QStringLiteral("sk_sandbox_abc123xyz"));
        // Saving also leaves a payment provider object in the app context.
        QVERIFY(m_f.context().dojoProvider());
    }

    void aFailedSearchIsShownInTheDialog()
    {
        // The listTerminals route answers 403 with this body, which the dialog shows word for word
        // after its own prefix.
        m_f.cards->script(FakeCardProvider::Route::listTerminals, {403, "{\"error\":\"partner ids missing\"}"});
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("cardRowButton")));
        QVERIFY(m_f.click(QStringLiteral("cardRowButton")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("cardFindMachines")));
        QVERIFY(m_f.click(QStringLiteral("cardFindMachines")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("cardSearchFailure")));
        QCOMPARE(m_f.text(QStringLiteral("cardSearchFailure")),
                 QStringLiteral("Could not list card machines: {\"error\":\"partner ids missing\"}"));
        QVERIFY(m_f.click(QStringLiteral("cardCancel")));
        QTRY_VERIFY(!m_f.shown(QStringLiteral("cardFindMachines")));
        // Cancelling after a failed search posts no page message.
        QVERIFY(m_f.messages().isEmpty());
    }

    // The printers page opens on the shell's page stack, with the terminal's printers.
    void thePrintersPage()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("printersRow")));
        QVERIFY(m_f.click(QStringLiteral("printersRow")));
        // The row emits openPage with the printers page URL and the printer settings object rather
        // than pushing the page itself.
        const QUrl opened = m_f.root->property("pageOpened").toUrl();
        QVERIFY2(opened.toString().endsWith(QStringLiteral("/PrintersFullPage.qml")), qPrintable(opened.toString()));
        const QVariantMap properties = m_f.root->property("pageProperties").toMap();
        QCOMPARE(properties.value("printerSettings").value<QObject *>(), m_f.context().printerSettingsObject());

        // The fixture is restarted to load PrintersFullPage alone, bound to
        // AppContext.printerSettings.
        m_f.stop();
        QVERIFY(m_f.start());
        QVERIFY(m_f.load("property int closings: 0\n"
                         "PrintersFullPage { anchors.fill: parent; printerSettings: AppContext.printerSettings\n"
                         " onClosed: closings++ }\n"));
        QTRY_VERIFY(m_f.shown(QStringLiteral("printerCard0Empty")));
        QCOMPARE(m_f.text(QStringLiteral("printersBarTitle")), QStringLiteral("Printers"));
        m_f.screenshot(QStringLiteral("settings-printers-page"));
        QVERIFY(m_f.click(QStringLiteral("printersBack")));
        // The back button emits closed once.
        QCOMPARE(m_f.root->property("closings").toInt(), 1);
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
