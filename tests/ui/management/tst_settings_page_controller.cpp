/*
 * Tests SettingsPageController and its card dialog without QML: static text builders for masked
 * keys and the card and printing summaries, the theme choices, catalogue refresh outcomes, saving
 * card settings and searching for machines. init swaps in a BrokenSecretStore before starting the
 * fixture so that a test can make writes throw, then builds the controller, spies on message, sets
 * a 1.5 s refresh deadline and waits until the card configuration has loaded. Back-office and
 * card-provider replies are scripted per test on the fixture's fakes, and messageTexts gives the
 * texts of the spied messages.
 */
#include "management_fixture.h"

#include "core/errors.h"
#include "payments/dojo_config_controller.h"
#include "printing/printer_settings_controller.h"
#include "ui/management/settings_page_controller.h"
#include "ui/theme/theme_controller.h"

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using Reply = FakeBackOffice::Reply;
using namespace std::chrono_literals;

namespace {

// The defaults give complete software-house and reseller ids in sandbox mode, so most tests vary
// only the key and the terminal.
DojoConfig config(QString key, QString terminal = {}, QString softwareHouse = QStringLiteral("shid"),
                  QString reseller = QStringLiteral("rsid"), bool sandbox = true)
{
    DojoConfig c;
    c.apiKey = std::move(key);
    c.terminalId = std::move(terminal);
    c.softwareHouseId = std::move(softwareHouse);
    c.resellerId = std::move(reseller);
    c.sandbox = sandbox;
    return c;
}

// A protected store that can no longer be written.
class BrokenSecretStore : public MemorySecretStore
{
public:
    // False by default, so saves succeed until a test sets it.
    bool broken = false;
    QCoro::Task<> write(QString key, QString value) override
    {
        // Throws before the inner write, so nothing is stored, and this text is what the page
        // shows as the error.
        if (broken)
            throw TillError(QStringLiteral("The keyring is locked."));
        co_await MemorySecretStore::write(key, value);
    }
};

// Every readable property's value as text.
QStringList propertyTexts(const QObject *object)
{
    QStringList texts;
    const QMetaObject *meta = object->metaObject();
    // Starts at index 0 rather than propertyOffset, so inherited properties such as objectName are
    // included in the scan.
    for (int i = 0; i < meta->propertyCount(); ++i)
        texts << meta->property(i).read(object).toString();
    return texts;
}

const QString kKey = QStringLiteral("sk_sandbox_c0ffee_0123456789");

} // namespace

class TestSettingsPageController : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;
    // Shared with the fixture, so the test keeps a handle to set broken and to read the stored
    // values.
    std::shared_ptr<BrokenSecretStore> m_secrets;
    std::unique_ptr<SettingsPageController> m_page;
    std::unique_ptr<QSignalSpy> m_messages;

    QStringList messageTexts() const { return ManagementFixture::texts(*m_messages); }

private slots:
    void init()
    {
        // Set before start, so the context is built with this store.
        m_secrets = std::make_shared<BrokenSecretStore>();
        m_f.secrets = m_secrets;
        QVERIFY(m_f.start(true));
        m_page = std::make_unique<SettingsPageController>();
        m_messages = std::make_unique<QSignalSpy>(m_page.get(), &SettingsPageController::message);
        m_page->setAppContext(&m_f.context());
        // A short deadline, so the hanging-refresh test ends after 1.5 s.
        m_page->setRefreshDeadline(1500ms);
        // Waits until the controller holds a loaded configuration; it exists even when no key is
        // set, as theCardSummary shows.
        QTRY_VERIFY(m_f.context().dojoConfigController()->value().has_value());
    }

    void cleanup()
    {
        m_messages.reset();
        m_page.reset();
        m_f.stop();
    }

    void maskedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("masked");
        // Keys are trimmed first. Six characters or fewer show four bullets only, while longer
        // keys keep the first four and last two around an ellipsis, so abcdefg gives abcd…fg.
        QTest::newRow("none") << "" << "\u2022\u2022\u2022\u2022";
        QTest::newRow("six characters") << "abc123" << "\u2022\u2022\u2022\u2022";
        QTest::newRow("six inside blanks") << "  abc123  " << "\u2022\u2022\u2022\u2022";
        QTest::newRow("seven") << "abcdefg" << "abcd\u2026fg";
        QTest::newRow("twenty") << "sk_test_0123456789ab" << "sk_t\u2026ab";
    }
    void maskedKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, masked);
        QCOMPARE(SettingsPageController::maskedKey(key), masked);
    }

    void cardTakingTexts_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("softwareHouse");
        QTest::addColumn<QString>("reseller");
        QTest::addColumn<QString>("text");
        // The terminal is trimmed. A machine is used only when both ids are non-blank; otherwise,
        // or with no machine at all, the card is keyed.
        QTest::newRow("all three") << " tm_1 " << "shid" << "rsid" << "Pay at counter on card machine tm_1.";
        QTest::newRow("software house blank")
            << "tm_1" << "  " << "rsid"
            << "Card machine set, but the software-house / reseller ids are incomplete \u2014 the card will be keyed instead.";
        QTest::newRow("no reseller")
            << "tm_1" << "shid" << ""
            << "Card machine set, but the software-house / reseller ids are incomplete \u2014 the card will be keyed instead.";
        QTest::newRow("no card machine") << " " << "shid" << "rsid"
                                         << "No card machine: the card is keyed on screen in a Dojo checkout window.";
    }
    void cardTakingTexts()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, softwareHouse);
        QFETCH(QString, reseller);
        QFETCH(QString, text);
        QCOMPARE(SettingsPageController::cardTakingText(config(kKey, terminal, softwareHouse, reseller)), text);
    }

    void theCardSummary()
    {
        QVERIFY(!m_page->cardConfigured());
        QCOMPARE(m_page->cardTitle(), QStringLiteral("Card not set up"));
        QCOMPARE(m_page->cardSubtitle(), QStringLiteral("Enter your Dojo key to take card payments on this till."));
        QCOMPARE(m_page->cardButton(), QStringLiteral("Set up"));
        // Shown as Live because sandbox is false, and kKey masks to sk_s…89.
        QCOMPARE(SettingsPageController::cardSubtitle(config(kKey, QStringLiteral("tm_1"), "s", "r", false)),
                 QStringLiteral("Live \u00b7 key sk_s\u202689\nPay at counter on card machine tm_1."));
    }

    void printingSummary()
    {
        QCOMPARE(m_page->printingSubtitle(), QStringLiteral("No receipt printer  \u00b7  No kitchen printer"));
        // nullopt, meaning no printer settings yet, reads the same as no printers configured.
        QCOMPARE(SettingsPageController::printingSubtitle(std::nullopt),
                 QStringLiteral("No receipt printer  \u00b7  No kitchen printer"));
        QSignalSpy changed(m_page.get(), &SettingsPageController::printersChanged);
        PrinterConfig receipt;
        receipt.id = QStringLiteral("receipt-1");
        receipt.name = QStringLiteral("Front till");
        receipt.role = PrinterRole::receipt;
        receipt.paperWidthMm = 58;
        awaitTask(m_f.context().printerSettingsController()->save(receipt));
        // Requires at least one printersChanged from the save, not an exact count.
        QVERIFY(changed.count() >= 1);
        // The receipt printer shows its name and paper width; the kitchen side stays empty.
        QCOMPARE(m_page->printingSubtitle(), QStringLiteral("Receipt: Front till (58mm)  \u00b7  No kitchen printer"));
    }

    void theThemeRows()
    {
        RowModel<SettingsPageController::ThemeChoice> *choices = m_page->themeChoiceModel();
        QAbstractItemModelTester tester(choices, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList labels;
        QList<int> modes;
        for (int row = 0; row < choices->rowCount(); ++row) {
            // Rows are read by role name through roleNames, the way QML would look them up.
            labels << choices->data(choices->index(row), choices->roleNames().key("label")).toString();
            modes << choices->data(choices->index(row), choices->roleNames().key("mode")).toInt();
        }
        QCOMPARE(labels, (QStringList{"Day", "Night", "System"}));
        QCOMPARE(modes, (QList<int>{int(ThemeController::Mode::Light), int(ThemeController::Mode::Dark),
                                    int(ThemeController::Mode::System)}));
        // The fixture's theme starts in Dark.
        QCOMPARE(m_page->themeMode(), int(ThemeController::Mode::Dark));
        m_page->setTheme(int(ThemeController::Mode::Light));
        QCOMPARE(m_f.context().themeController()->mode(), ThemeController::Mode::Light);
        QCOMPARE(m_page->themeMode(), int(ThemeController::Mode::Light));
        // Setting the theme also stores it under preferenceKey as "light".
        QCOMPARE(m_f.till->preferences->getString(ThemeController::preferenceKey), QStringLiteral("light"));
    }

    void theTerminalRows()
    {
        QCOMPARE(m_page->officeText(), FakeBackOffice::demoOffice);
        QCOMPARE(m_page->serverText(), m_f.till->server.apiBase());
    }

    // "Catalogue refreshed." only when both pulls were written.
    void refreshOutcomes_data()
    {
        QTest::addColumn<QString>("products");
        QTest::addColumn<QString>("deals");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("dealPulls");
        QTest::newRow("both written") << "" << "" << "Catalogue refreshed." << 1;
        // A refused product pull stops before the deals are asked for, hence 0 deal pulls; a
        // refused deal pull still counts its one GET.
        QTest::newRow("products refused") << "500" << "" << "The back office did not send the catalogue (HTTP 500)." << 0;
        QTest::newRow("deals refused") << "" << "503" << "The back office did not send the deals (HTTP 503)." << 1;
        // Only the start is compared for these two, since the exception text goes on past the
        // prefix.
        QTest::newRow("no connection") << "drop" << "" << "Exception: Could not reach the server: " << 0;
        QTest::newRow("unreadable") << "junk" << "" << "Exception: " << 0;
    }
    void refreshOutcomes()
    {
        QFETCH(QString, products);
        QFETCH(QString, deals);
        QFETCH(QString, message);
        QFETCH(int, dealPulls);
        FakeBackOffice &server = m_f.till->server;
        // Maps a row's code to a reply: drop closes the connection, junk sends unreadable JSON
        // with 200, and any other text is an HTTP status with an empty object.
        const auto reply = [](const QString &kind) {
            if (kind == QLatin1String("drop"))
                return Reply::dropped();
            if (kind == QLatin1String("junk"))
                return Reply::raw(200, "{not json");
            return Reply::json(kind.toInt(), Json::object());
        };
        // An empty column leaves that route unscripted, so the fake's normal reply is used.
        if (!products.isEmpty())
            server.script("GET", QStringLiteral("/till/products"), reply(products));
        if (!deals.isEmpty())
            server.script("GET", QStringLiteral("/till/deals"), reply(deals));
        // Cleared so that the pulls made at start-up are not counted.
        server.clearRequests();
        awaitTask(m_page->refreshCatalogueTask());
        QCOMPARE(m_messages->count(), 1);
        QVERIFY2(messageTexts().at(0).startsWith(message), qPrintable(messageTexts().at(0)));
        QCOMPARE(server.count("GET", QStringLiteral("/till/deals")), dealPulls);
        QVERIFY(!m_page->isRefreshing());
    }

    // A catalogue written with some products left as they were says which and why, the first
    // few reasons in full, for long enough to read them.
    void refusedProductsAreListed_data()
    {
        QTest::addColumn<QByteArray>("products");
        QTest::addColumn<QString>("message");
        // Product 2 is accepted, so only product 1's negative price is listed; a price of -1 is
        // shown as -£1.00.
        QTest::newRow("one") << QByteArray(R"([{"pluid":1,"product_name":"Tea","price":-1},{"pluid":2,"price":1}])")
                             << QStringLiteral("Catalogue refreshed; 1 product was left as it was:\n"
                                               "PLU 1 (Tea): the price -\u00a31.00 is below zero.");
        // Five refusals: the first three are written out and the other two summed up as "and 2
        // more."
        QTest::newRow("five") << QByteArray(R"([{"pluid":0},{"pluid":-1},{"pluid":3,"tax_percentage":120},)"
                                            R"({"pluid":4,"price":-2},{"pluid":5,"tax_percentage":-1}])")
                              << QStringLiteral("Catalogue refreshed; 5 products were left as they were:\n"
                                                "PLU 0: the PLU is not between 1 and 99999999999999.\n"
                                                "PLU -1: the PLU is not between 1 and 99999999999999.\n"
                                                "PLU 3: the VAT rate 120% is not between 0% and 100%.\n"
                                                "and 2 more.");
    }
    void refusedProductsAreListed()
    {
        QFETCH(QByteArray, products);
        QFETCH(QString, message);
        m_f.till->server.script("GET", QStringLiteral("/till/products"), Reply::raw(200, products));
        awaitTask(m_page->refreshCatalogueTask());
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(messageTexts().at(0), message);
        // The second argument of message is how long it stays on screen.
        QCOMPARE(m_messages->at(0).at(1).toInt(), SettingsPageController::refusedMessageMs);
    }

    // The pulls have no time-out of their own; the screen stops waiting after its deadline, and a
    // second tap meanwhile starts nothing.
    void aHangingRefreshEndsAtTheDeadline()
    {
        FakeBackOffice &server = m_f.till->server;
        // The products reply never comes, so only the deadline ends the refresh.
        server.script("GET", QStringLiteral("/till/products"), Reply::hanging());
        server.clearRequests();
        auto first = m_page->refreshCatalogueTask();
        QVERIFY(m_page->isRefreshing());
        // The second call while refreshing returns without a new request, as the count of 1 shows.
        awaitTask(m_page->refreshCatalogueTask());
        QTRY_COMPARE(server.count("GET", QStringLiteral("/till/products")), 1);
        awaitTask(std::move(first));
        // The one message is the slow-refresh text, not an error from the pull.
        QCOMPARE(messageTexts(), QStringList{SettingsPageController::slowRefreshMessage});
        QCOMPARE(server.count("GET", QStringLiteral("/till/products")), 1);
        QVERIFY(!m_page->isRefreshing());
        // The abandoned pull goes with its sync service.
        m_f.context().renewScope();
    }

    void savingTheCardSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        // Blanks around the key are trimmed; an all-blank key counts as no key and turns card
        // payments off, while the other fields are still stored.
        QTest::newRow("a key") << "  " + kKey + " " << "Card payments configured." << "Dojo card payments on";
        QTest::newRow("no key") << "   " << "Card payments turned off." << "Card not set up";
    }
    void savingTheCardSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, message);
        QFETCH(QString, title);
        m_page->openCardDialog();
        CardSettingsDialogController *dialog = m_page->cardDialog();
        dialog->setKeyText(key);
        dialog->setTerminalText(QStringLiteral(" tm_1 "));
        dialog->setSoftwareHouseText(QStringLiteral(" shid "));
        dialog->setResellerText(QStringLiteral("rsid "));
        dialog->setSandbox(false);
        awaitTask(m_page->saveCardTask());
        QCOMPARE(messageTexts(), QStringList{message});
        QCOMPARE(m_page->cardTitle(), title);
        const DojoConfig stored = *m_f.context().dojoConfigController()->value();
        // Every field is trimmed on the way in.
        QCOMPARE(stored, config(key.trimmed(), QStringLiteral("tm_1"), QStringLiteral("shid"), QStringLiteral("rsid"), false));
        // The trimmed key also goes to the secret store under kSecretKey.
        QCOMPARE(m_secrets->values().value(QString::fromLatin1(DojoConfigController::kSecretKey)), key.trimmed());
    }

    void aFailedSaveShowsItsError()
    {
        m_secrets->broken = true;
        m_page->openCardDialog();
        m_page->cardDialog()->setKeyText(kKey);
        awaitTask(m_page->saveCardTask());
        // The store's exception text becomes the message, and the card stays unconfigured.
        QCOMPARE(messageTexts(), QStringList{QStringLiteral("The keyring is locked.")});
        QVERIFY(!m_page->cardConfigured());
    }

    // The key reaches QML only in the dialog's own obscured field.
    void theKeyIsNoProperty()
    {
        awaitTask(m_f.context().dojoConfigController()->save(config(kKey)));
        m_page->openCardDialog();
        // Checks every property of both the controller and the dialog for the full key.
        for (const QString &text : propertyTexts(m_page.get()) + propertyTexts(m_page->cardDialog()))
            QVERIFY2(!text.contains(kKey), qPrintable(text));
        // Only the masked form of the key is exposed.
        QVERIFY(m_page->cardSubtitle().contains(QStringLiteral("sk_s\u202689")));
        // A plain QObject stands in for the QML text field; fillKeyField writes into its text
        // property.
        QObject field;
        field.setProperty("text", QString());
        m_page->cardDialog()->fillKeyField(&field);
        QCOMPARE(field.property("text").toString(), kKey);
        // Closing the dialog lets go of it.
        m_page->cardDialog()->close();
        // After close, the field is filled with an empty string.
        m_page->cardDialog()->fillKeyField(&field);
        QCOMPARE(field.property("text").toString(), QString());
    }

    void findingCardMachines()
    {
        FakeCardProvider &cards = *m_f.cards;
        // tm_c is Busy and is left out of the list; tm_b has no tid, so its id is used as its
        // title.
        cards.setTerminals(Json::array({Json{{"id", "tm_a"}, {"status", "Available"}, {"properties", {{"tid", "T-100"}}}},
                                        Json{{"id", "tm_b"}, {"status", "Available"}},
                                        Json{{"id", "tm_c"}, {"status", "Busy"}}}));
        m_page->openCardDialog();
        CardSettingsDialogController *dialog = m_page->cardDialog();
        RowModel<CardSettingsDialogController::Machine> *machines = dialog->terminalModel();
        QAbstractItemModelTester tester(machines, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto role = [&](int row, const char *name) {
            return machines->data(machines->index(row), machines->roleNames().key(name));
        };
        // The leading blank is trimmed before the key is sent, as the Authorization header below
        // shows.
        dialog->setKeyText(QStringLiteral(" ") + kKey);
        // hasTerminals stays false until a search succeeds.
        QVERIFY(!dialog->hasTerminals());
        awaitTask(dialog->findTerminalsTask());
        QVERIFY(dialog->hasTerminals());
        QVERIFY(dialog->searchFailure().isEmpty());
        QCOMPARE(machines->rowCount(), 2);
        QCOMPARE(role(0, "title").toString(), QStringLiteral("T-100"));
        QCOMPARE(role(0, "subtitle").toString(), QStringLiteral("Available \u00b7 tm_a"));
        QCOMPARE(role(1, "title").toString(), QStringLiteral("tm_b"));
        QCOMPARE(role(1, "terminalId").toString(), QStringLiteral("tm_b"));
        // The machine's id, not its tid, goes into the field.
        dialog->chooseTerminal(QStringLiteral("tm_a"));
        QCOMPARE(dialog->terminalText(), QStringLiteral("tm_a"));
        QVERIFY(role(0, "chosen").toBool());
        QVERIFY(!role(1, "chosen").toBool());
        const auto request = cards.requests("GET", "/terminals").constLast();
        // The key follows Basic exactly as entered, without encoding.
        QCOMPARE(request.header("Authorization"), QByteArray("Basic " + kKey.toUtf8()));
        QCOMPARE(request.header("software-house-id"), QByteArray("vendorPartyXy7"));

        // An empty list still counts as a successful search: hasTerminals is true with zero rows.
        cards.setTerminals(Json::array());
        awaitTask(dialog->findTerminalsTask());
        QVERIFY(dialog->hasTerminals());
        QCOMPARE(machines->rowCount(), 0);
    }

    // A refused list shows the provider's text, with any key, however short, taken out.
    void aFailedSearchShowsWhy()
    {
        const QString shortKey = QStringLiteral("k3y");
        m_f.cards->script(FakeCardProvider::Route::listTerminals,
                          {401, "{\"error\":\"unknown key " + shortKey.toUtf8() + "\"}"});
        m_page->openCardDialog();
        CardSettingsDialogController *dialog = m_page->cardDialog();
        dialog->setKeyText(shortKey);
        awaitTask(dialog->findTerminalsTask());
        QVERIFY(dialog->searchFailure().startsWith(QStringLiteral("Could not list card machines: ")));
        QVERIFY(!dialog->searchFailure().contains(shortKey));
        QVERIFY(!dialog->hasTerminals());
        QVERIFY(!dialog->isSearching());
        // The fields stay as they were and the search can run again.
        m_f.cards->clearScripts();
        awaitTask(dialog->findTerminalsTask());
        QVERIFY(dialog->searchFailure().isEmpty());
        QVERIFY(dialog->hasTerminals());
    }
};

QTEST_MAIN(TestSettingsPageController)
#include "tst_settings_page_controller.moc"
