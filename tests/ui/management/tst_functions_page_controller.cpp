/*
 * Tests FunctionsPageController directly, without QML, against ManagementFixture's fake back
 * office, printer and database. showPage builds a controller bound to the fixture's app context
 * and spies on its message and tables signals. hidePage destroys the spies before the controller,
 * and one test stops and restarts the fixture between the two calls. Tests cover the tile model,
 * the triggers that switch sections and the two-step save to table: saveToTableTask asks for a
 * table, then parkTask parks the bill under the typed number. They also cover reprint, which uses
 * the receipt history's held list, fetches the first receipt, prints it and waits out short
 * network failures.
 */
#include "management_fixture.h"

#include "data/orders/order_repository.h"
#include "printing/receipt_fonts.h"
#include "ui/context/receipt_history.h"
#include "ui/management/functions_page_controller.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QTest>

using Reply = FakeBackOffice::Reply;

class TestFunctionsPageController : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;
    // The controller and its spies are owned by pointers, so they can be torn down and rebuilt
    // around a fixture restart.
    std::unique_ptr<FunctionsPageController> m_page;
    std::unique_ptr<QSignalSpy> m_messages;
    std::unique_ptr<QSignalSpy> m_tables;

    QString openBill(bool withLine)
    {
        // With withLine true this returns a bill holding a lager line; with false it opens an
        // empty order through the repository.
        return withLine ? m_f.billWithLager() : result(m_f.context().orderRepository().openOrder());
    }

    Order order(const QString &id)
    {
        // Reads the order fresh from the database on each call, so tests see what parkTask stored.
        return result(m_f.context().database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
    }

    QStringList messageTexts() const { return ManagementFixture::texts(*m_messages); }

    void showPage()
    {
        m_page = std::make_unique<FunctionsPageController>();
        m_page->setAppContext(&m_f.context());
        m_messages = std::make_unique<QSignalSpy>(m_page.get(), &FunctionsPageController::message);
        m_tables = std::make_unique<QSignalSpy>(m_page.get(), &FunctionsPageController::tables);
    }

    void hidePage()
    {
        // The spies are reset before the controller, so none outlives the object it watches.
        m_messages.reset();
        m_tables.reset();
        m_page.reset();
    }

private slots:
    void init()
    {
        // As the program starts: no document fonts before the till.
        ReceiptFonts::resetCache();
        QVERIFY(m_f.start());
        showPage();
    }

    void cleanup()
    {
        hidePage();
        m_f.stop();
    }

    void theSevenTiles()
    {
        RowModel<FunctionsPageController::Tile> *tiles = m_page->tileModel();
        // The tester checks the model's consistency while the test reads it, and reports problems
        // as QtTest failures.
        QAbstractItemModelTester tester(tiles, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(tiles->rowCount(), 7);
        const QStringList titles{QStringLiteral("Save to Table"), QStringLiteral("Reprint Last Receipt"),
                                 QStringLiteral("No Sale (Open Drawer)"), QStringLiteral("X Report"),
                                 QStringLiteral("Z Report"), QStringLiteral("Receipts"), QStringLiteral("Tables")};
        // ARGB values compared in row order with each row's tileColor.
        const QList<QRgb> colours{0xFF1E9184, 0xFF2E3A8C, 0xFFF5B301, 0xFF4BA3F5, 0xFFE8412C, 0xFF3FBBD6, 0xFFA435B0};
        // Looks up each role id by name through roleNames, so the test keeps working whatever ids
        // the model assigns.
        const auto role = [&](int row, const char *name) {
            return tiles->data(tiles->index(row), tiles->roleNames().key(name));
        };
        for (int i = 0; i < tiles->rowCount(); ++i) {
            QCOMPARE(role(i, "title").toString(), titles.at(i));
            QCOMPARE(role(i, "tileColor").value<QColor>().rgba(), colours.at(i));
            QVERIFY(!role(i, "description").toString().isEmpty());
        }
        QCOMPARE(role(0, "description").toString(),
                 QStringLiteral("Park this bill against a table so you can start another."));
        QCOMPARE(role(0, "action").toString(), QStringLiteral("saveToTable"));
        QCOMPARE(role(0, "iconName").toString(), QStringLiteral("table_restaurant"));
    }

    void tilesThatSwitchSection_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("signal");
        // X and Z both map to the reports signal. Each row expects exactly one of the three
        // signals, and no message.
        QTest::newRow("X Report") << "xReport" << "reports";
        QTest::newRow("Z Report") << "zReport" << "reports";
        QTest::newRow("Receipts") << "receipts" << "receipts";
        QTest::newRow("Tables") << "tables" << "tables";
    }
    void tilesThatSwitchSection()
    {
        QFETCH(QString, action);
        QFETCH(QString, signal);
        QSignalSpy reports(m_page.get(), &FunctionsPageController::reports);
        QSignalSpy receipts(m_page.get(), &FunctionsPageController::receipts);
        m_page->trigger(action);
        QCOMPARE(reports.count(), signal == QLatin1String("reports") ? 1 : 0);
        QCOMPARE(receipts.count(), signal == QLatin1String("receipts") ? 1 : 0);
        QCOMPARE(m_tables->count(), signal == QLatin1String("tables") ? 1 : 0);
        QVERIFY(m_messages->isEmpty());
        // The X tile does not read the report: the Reports section shows what it last read.
        QVERIFY(!m_f.context().xReport()->isWatched());
    }

    void noSaleOnlyTellsStaff()
    {
        m_page->trigger(QStringLiteral("noSale"));
        QCOMPARE(messageTexts(), QStringList{QStringLiteral(
                                     "Configure a receipt printer in Settings to open the cash drawer.")});
        QVERIFY(m_f.printer->jobs().isEmpty());
    }

    void anEmptyBillIsNotSaved()
    {
        m_page->setOrderId(openBill(false));
        // With an empty bill, saveToTableTask reports a message and never emits tableRequested.
        QSignalSpy asked(m_page.get(), &FunctionsPageController::tableRequested);
        awaitTask(m_page->saveToTableTask());
        QCOMPARE(asked.count(), 0);
        QCOMPARE(messageTexts(), QStringList{QStringLiteral("Nothing to save \u2014 this bill is empty.")});
    }

    void theTypedTableTakesTheBill_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<qint64>>("table");
        // " +7 " parses after trimming and dropping the sign. 999 is accepted even though it is
        // not on the plan. Words, an empty string and a fraction give no table.
        QTest::newRow("12") << "12" << std::make_optional<qint64>(12);
        QTest::newRow("spaces and a sign") << " +7 " << std::make_optional<qint64>(7);
        QTest::newRow("a table not on the plan") << "999" << std::make_optional<qint64>(999);
        QTest::newRow("words") << "twelve" << std::optional<qint64>();
        QTest::newRow("empty") << "" << std::optional<qint64>();
        QTest::newRow("a fraction") << "1.5" << std::optional<qint64>();
    }
    void theTypedTableTakesTheBill()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<qint64>, table);
        const QString bill = openBill(true);
        m_page->setOrderId(bill);
        QSignalSpy asked(m_page.get(), &FunctionsPageController::tableRequested);
        awaitTask(m_page->saveToTableTask());
        QCOMPARE(asked.count(), 1);
        // parkTask parses the typed text. When parsing fails, the order stays open with no table,
        // and there is no message and no tables signal.
        awaitTask(m_page->parkTask(typed));
        QCOMPARE(order(bill).tableNumber, table);
        if (table) {
            QCOMPARE(order(bill).status, QStringLiteral("parked"));
            // The success message is built from the parsed number, so " +7 " gives "Saved to table
            // 7.".
            QCOMPARE(messageTexts(), QStringList{QStringLiteral("Saved to table ") + QString::number(*table) + '.'});
            QCOMPARE(m_tables->count(), 1);
        } else {
            QCOMPARE(order(bill).status, QStringLiteral("open"));
            QVERIFY(m_messages->isEmpty());
            QCOMPARE(m_tables->count(), 0);
        }
    }

    // The first receipt of the list the Receipts screen holds for its filter, set in the fonts
    // the till started with (fonts added while screens are shown crash their next text layout).
    void reprintPrintsTheFirstReceiptOfTheHeldList()
    {
        // The spy on fontDatabaseChanged proves that printing adds no application fonts after init
        // has reset the receipt font cache.
        QSignalSpy fontsChanged(qGuiApp, &QGuiApplication::fontDatabaseChanged);
        ReceiptHistory *history = m_f.context().receiptHistory();
        const QDate yesterday = QDate::currentDate().addDays(-1);
        // showRange makes the history hold the list for yesterday alone. The reprint then takes
        // the first receipt from that list.
        history->showRange(yesterday, yesterday);
        awaitTask(m_page->reprintTask());
        QCOMPARE(m_f.printer->jobs().size(), 1);
        QCOMPARE(m_f.printer->jobs().at(0).name, PrintService::defaultJobName);
        // The demo's first receipt of that day: table 4, Fish & Chips.
        QCOMPARE(m_f.till->server.count("GET", QStringLiteral("/till/receipts/5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11")), 1);
        // Exactly one list request and one receipt request are made. The second reprint below adds
        // no list request because the held list is reused.
        QCOMPARE(m_f.till->server.count("GET", QStringLiteral("/till/receipts")), 1);
        // The held list is used as it is.
        awaitTask(m_page->reprintTask());
        QCOMPARE(m_f.till->server.count("GET", QStringLiteral("/till/receipts")), 1);
        QVERIFY(m_messages->isEmpty());
        QCOMPARE(fontsChanged.size(), 0);
    }

    // Like the Receipts screen's, the reprint carries the venue's loaded branding.
    void reprintCarriesTheVenuesBranding()
    {
        QVERIFY(m_f.loadBranding());
        const QDate yesterday = QDate::currentDate().addDays(-1);
        m_f.context().receiptHistory()->showRange(yesterday, yesterday);
        awaitTask(m_page->reprintTask());
        const QString text = m_f.printedText();
        for (const char *piece : {"THE DEMO ARMS", "1 Market Street", "VAT No GB123456789", "Fish"})
            QVERIFY2(text.contains(QString::fromUtf8(piece)), qPrintable(QString::fromUtf8(piece) + QStringLiteral(" in:\n") + text));
        // The fixture's office name must not appear upper-cased on the receipt, because the loaded
        // branding names the venue instead.
        QVERIFY2(!text.contains(FakeBackOffice::demoOffice.toUpper()), qPrintable(text));
    }

    // Signed in without an office and with no venue named by a loaded branding, the reprint is
    // headed with the till's own name.
    void reprintWithoutAnOfficeIsHeadedTiloma()
    {
        // The page is torn down before the fixture stops and rebuilt after it restarts, because
        // the controller is bound to the fixture's context.
        hidePage();
        m_f.stop();
        m_f.office = QString();
        QVERIFY(m_f.start());
        QCOMPARE(m_f.context().office(), QString());
        // The fake server is told to answer receipt requests for any office, since no office is
        // set now.
        m_f.serveReceiptsToAnyOffice();
        showPage();
        awaitTask(m_page->reprintTask());
        QCOMPARE(m_f.printer->jobs().size(), 1);
        const QString text = m_f.printedText();
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first non-empty printed line, once trimmed, must be the till's own name.
        QVERIFY2(!lines.isEmpty() && lines.at(0).trimmed() == QStringLiteral("TILOMA"), qPrintable(text));
    }

    void reprintWithoutReceipts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("messages");
        // A 200 reply with an empty array gives the "No receipts yet." message. A 500 reply gives
        // no message. Neither row prints anything.
        QTest::newRow("no receipts yet") << 200 << QStringList{QStringLiteral("No receipts yet.")};
        QTest::newRow("the list fails") << 500 << QStringList{};
    }
    void reprintWithoutReceipts()
    {
        QFETCH(int, status);
        QFETCH(QStringList, messages);
        m_f.till->server.script("GET", QStringLiteral("/till/receipts"), Reply::json(status, Json::array()));
        awaitTask(m_page->reprintTask());
        QCOMPARE(messageTexts(), messages);
        QVERIFY(m_f.printer->jobs().isEmpty());
    }

    // A short drop of the network is waited out: the list and then the receipt fail three times
    // each, and the receipt still prints.
    void reprintWaitsOutAShortDrop()
    {
        const QString list = QStringLiteral("/till/receipts");
        const QString receipt = QStringLiteral("/till/receipts/5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11");
        // scriptOnce queues three failing replies for each URL: a 503 for the list and a dropped
        // connection for the receipt. The fourth request to each falls through to the normal
        // reply, hence the counts of 4 below.
        for (int i = 0; i < 3; ++i) {
            m_f.till->server.scriptOnce("GET", list, Reply::json(503, Json::object()));
            m_f.till->server.scriptOnce("GET", receipt, Reply::dropped());
        }
        const QDate yesterday = QDate::currentDate().addDays(-1);
        m_f.context().receiptHistory()->showRange(yesterday, yesterday);
        awaitTask(m_page->reprintTask());
        QCOMPARE(m_f.printer->jobs().size(), 1);
        QCOMPARE(m_f.till->server.count("GET", list), 4);
        QCOMPARE(m_f.till->server.count("GET", receipt), 4);
        QVERIFY(m_messages->isEmpty());
    }

    void aReceiptThatCannotBeReadPrintsNothing()
    {
        // A 404 for the receipt prints nothing and shows no message, and isReprinting is false
        // once the task ends.
        m_f.till->server.script("GET", QStringLiteral("/till/receipts/5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11"),
                                Reply::json(404, Json::object()));
        awaitTask(m_page->reprintTask());
        QVERIFY(m_f.printer->jobs().isEmpty());
        QVERIFY(m_messages->isEmpty());
        QVERIFY(!m_page->isReprinting());
    }
};

QTEST_MAIN(TestFunctionsPageController)
#include "tst_functions_page_controller.moc"
