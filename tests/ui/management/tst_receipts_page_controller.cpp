/*
 * Exercises ReceiptsPageController and its ReceiptDialogController directly, without QML. Each
 * test starts a till whose fake back office holds two receipts, builds the controller on the
 * fixture's app context and waits for the first list fetch to finish. Tests then switch filters,
 * refresh, emit sync signals or script server failures. They check the row model, the page and
 * dialog states and how many requests reached each path. The filter, list and receipt details live
 * in the context's ReceiptHistory, so they outlive the controller and are fetched again when the
 * scope is renewed.
 */
#include "management_fixture.h"

#include "core/json.h"
#include "data/sync/sync_service.h"
#include "printing/pdf_page_renderer.h"
#include "printing/receipt_document.h"
#include "printing/receipt_fonts.h"
#include "ui/context/receipt_history.h"
#include "ui/context/session_scope.h"
#include "ui/management/receipt_dialog_controller.h"
#include "ui/management/receipts_page_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using Reply = FakeBackOffice::Reply;

namespace {

// A fixed today for the static label and isToday checks, so their results do not depend on the
// clock; it is also the day the fixture's Today filter asks for.
const QDate kToday(2025, 3, 14);

// Builds a filter from optional bounds; with both bounds absent it is the unfiltered one, as the
// all row of chipLabels relies on.
ReceiptFilter filter(std::optional<QDate> from, std::optional<QDate> to)
{
    return ReceiptFilter{from, to};
}

} // namespace

class TestReceiptsPageController : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;
    // Held by pointer so tests can destroy the screen and build another on the same context.
    std::unique_ptr<ReceiptsPageController> m_page;

    // Counts GET requests the fake server received on the list path; right after startWithReceipts
    // it is 1.
    int listFetches() const { return m_f.till->server.count("GET", QStringLiteral("/till/receipts")); }
    int detailFetches(const QString &id) const
    {
        return m_f.till->server.count("GET", QStringLiteral("/till/receipts/") + id);
    }
    ReceiptHistory *history() { return m_f.context().receiptHistory(); }
    // True once no list fetch is in flight; tests wait on it after each action that fetches.
    bool settled() { return !history()->list()->isLoading(); }

    // Totals are in minor units, so 2340 shows as £23.40, and a null table leaves the subtitle
    // without a table part.
    static Json receipt(const char *id, const char *closedAt, Json table = nullptr, qint64 totalMinor = 1250)
    {
        return Json{{"order", {{"id", id}, {"total_minor", totalMinor}, {"closed_at", closedAt}, {"table_number", table}}},
                    {"lines", Json::array()},
                    {"payments", Json::array()}};
    }

    // A started till whose back office holds the two receipts, and the screen on it.
    void startWithReceipts(bool anyOffice = false)
    {
        QVERIFY(m_f.start());
        // Newest first: r-2 closed on the 14th at 19:42 UTC with table 7, and r-1 closed on the
        // 3rd at 09:05 in a +01:00 zone with no table.
        m_f.till->server.receipts() = Json::array({receipt("r-2", "2025-03-14T19:42:00Z", 7, 2340),
                                                   receipt("r-1", "2025-03-03T09:05:00+01:00")});
        if (anyOffice)
            m_f.serveReceiptsToAnyOffice();
        m_page = std::make_unique<ReceiptsPageController>();
        // Watches every change of the rows; goes with the page.
        new QAbstractItemModelTester(m_page->rowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     m_page->rowModel());
        // Handing over the context starts the first list fetch, hence the wait for it to settle.
        m_page->setAppContext(&m_f.context());
        QTRY_VERIFY(settled());
    }

private slots:
    void init()
    {
        // As the program starts: no document fonts before the till.
        ReceiptFonts::resetCache();
        startWithReceipts();
    }

    void cleanup()
    {
        // The page is destroyed before the fixture whose context it was given is stopped.
        m_page.reset();
        m_f.stop();
    }

    void chipLabels_data()
    {
        QTest::addColumn<std::optional<QDate>>("from");
        QTest::addColumn<std::optional<QDate>>("to");
        QTest::addColumn<bool>("today");
        QTest::addColumn<QString>("label");
        // Each row gives a filter, the expected isToday result and the expected chip label, all
        // against kToday.
        QTest::newRow("all") << std::optional<QDate>() << std::optional<QDate>() << false
                             << QStringLiteral("Pick dates\u2026");
        // Today holds only when both bounds equal today, and then the chip shows its placeholder
        // rather than a range.
        QTest::newRow("today") << std::make_optional(kToday) << std::make_optional(kToday) << true
                               << QStringLiteral("Pick dates\u2026");
        QTest::newRow("a range") << std::make_optional(QDate(2025, 3, 3)) << std::make_optional(QDate(2025, 3, 9))
                                 << false << QStringLiteral("3 Mar \u2013 9 Mar");
        // A one-day range on a day other than today is a range, and the chip shows that day on
        // both sides.
        QTest::newRow("one other day twice") << std::make_optional(QDate(2025, 3, 3))
                                             << std::make_optional(QDate(2025, 3, 3)) << false
                                             << QStringLiteral("3 Mar \u2013 3 Mar");
        QTest::newRow("September in three letters")
            << std::make_optional(QDate(2025, 8, 29)) << std::make_optional(QDate(2025, 9, 3)) << false
            << QStringLiteral("29 Aug \u2013 3 Sep");
        // A missing end is read as the start, so the one day shows on both sides.
        QTest::newRow("no end") << std::make_optional(QDate(2025, 1, 20)) << std::optional<QDate>() << false
                                << QStringLiteral("20 Jan \u2013 20 Jan");
        // Without an end the filter is not Today, even when its start is today.
        QTest::newRow("today without an end is not today")
            << std::make_optional(kToday) << std::optional<QDate>() << false << QStringLiteral("14 Mar \u2013 14 Mar");
    }
    void chipLabels()
    {
        QFETCH(std::optional<QDate>, from);
        QFETCH(std::optional<QDate>, to);
        QFETCH(bool, today);
        QFETCH(QString, label);
        // Both functions are static and take today as an argument.
        QCOMPARE(ReceiptsPageController::isToday(filter(from, to), kToday), today);
        QCOMPARE(ReceiptsPageController::rangeLabel(filter(from, to), kToday), label);
    }

    // Times as the server sent them, whatever this till's zone.
    void rowsShowTheServersTime()
    {
        QCOMPARE(m_page->listState(), QStringLiteral("list"));
        RowModel<ReceiptsPageController::Row> *rows = m_page->rowModel();
        QCOMPARE(rows->rowCount(), 2);
        const auto role = [&](int row, const char *name) {
            // Looks each role up by name, so the test does not depend on role numbers.
            return rows->data(rows->index(row), rows->roleNames().key(name)).toString();
        };
        QCOMPARE(role(0, "receiptId"), QStringLiteral("r-2"));
        QCOMPARE(role(0, "title"), QStringLiteral("\u00a323.40"));
        QCOMPARE(role(0, "subtitle"), QStringLiteral("14/03/2025 19:42 \u00b7 Table 7"));
        // r-1 closed at 09:05+01:00 and shows 09:05, neither turned into UTC 08:05 nor into the
        // till's zone; with no table the subtitle ends at the time.
        QCOMPARE(role(1, "subtitle"), QStringLiteral("03/03/2025 09:05"));
    }

    // "All" again fetches nothing; "Today" fetches every time it is tapped.
    void chipsAndFetches()
    {
        QCOMPARE(listFetches(), 1);
        QVERIFY(m_page->allSelected());
        // All is already selected, so selecting it again sends no request.
        m_page->showAll();
        QCOMPARE(listFetches(), 1);

        m_page->showToday();
        QCOMPARE(m_page->listState(), QStringLiteral("loading")); // a new filter shows the spinner
        QTRY_VERIFY(settled());
        QCOMPARE(listFetches(), 2);
        QVERIFY(m_page->todaySelected());
        QVERIFY(!m_page->rangeSelected());
        QCOMPARE(m_page->rangeLabel(), QStringLiteral("Pick dates\u2026"));
        const auto last = m_f.till->server.requests("GET", QStringLiteral("/till/receipts")).constLast();
        // Today is sent as a one-day range on 14 March, which leaves only r-2.
        QCOMPARE(last.queryValue("from"), QStringLiteral("2025-03-14"));
        QCOMPARE(last.queryValue("to"), QStringLiteral("2025-03-14"));
        QCOMPARE(m_page->rowModel()->rowCount(), 1);

        // Tapping Today again fetches again, even though the filter is unchanged.
        m_page->showToday();
        QTRY_VERIFY(settled());
        QCOMPARE(listFetches(), 3);

        m_page->picker()->open();
        // A single tap and then save gives a one-day range: fetch 4, and a label with the day on
        // both sides.
        m_page->picker()->tap(2025, 3, 3);
        m_page->saveRange();
        QTRY_VERIFY(settled());
        QCOMPARE(listFetches(), 4);
        QVERIFY(m_page->rangeSelected());
        QCOMPARE(m_page->rangeLabel(), QStringLiteral("3 Mar \u2013 3 Mar"));

        // A one-day range on today counts as "Today".
        m_page->picker()->open();
        m_page->picker()->tap(2025, 3, 14);
        m_page->saveRange();
        QVERIFY(m_page->todaySelected());
        QVERIFY(!m_page->rangeSelected());
        QTRY_VERIFY(settled());

        m_page->showAll();
        QTRY_VERIFY(settled());
        // Six fetches in all: the start, Today twice, 3 March, 14 March and All; All fetches here
        // because the filter was Today.
        QCOMPARE(listFetches(), 6);
        QCOMPARE(m_page->rowModel()->rowCount(), 2);
    }

    void aRefreshKeepsTheListOnScreen()
    {
        // The reply is held back 300 ms so the in-flight state can be checked.
        m_f.till->server.script("GET", QStringLiteral("/till/receipts"), Reply::demoAfter(std::chrono::milliseconds(300)));
        m_page->refresh();
        QVERIFY(history()->list()->isLoading());
        // Unlike a new filter, a refresh keeps the list state and the old rows while it loads.
        QCOMPARE(m_page->listState(), QStringLiteral("list"));
        QCOMPARE(m_page->rowModel()->rowCount(), 2);
        QTRY_VERIFY(settled());
    }

    // The filter and list belong to the application: another screen sees the same.
    void theFilterOutlivesTheScreen()
    {
        m_page->showToday();
        QTRY_VERIFY(settled());
        m_page.reset();
        // A new controller on the same context finds Today selected with its single row and
        // fetches nothing; the 2 is the start plus the Today tap.
        ReceiptsPageController again;
        // This tester is on the stack and declared after the controller, so it is destroyed before
        // the model it watches.
        QAbstractItemModelTester tester(again.rowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        again.setAppContext(&m_f.context());
        QVERIFY(again.todaySelected());
        QCOMPARE(again.rowModel()->rowCount(), 1);
        QCOMPARE(listFetches(), 2);
    }

    void anAcceptedSaleRefreshesTheList()
    {
        // r-3 is added on the server first, so a fetch that does happen shows up as a third row.
        m_f.till->server.receipts().insert(m_f.till->server.receipts().begin(),
                                          receipt("r-3", "2025-03-14T20:00:00Z"));
        SyncService *sync = m_f.context().scope()->syncService();
        // A void accepted is no new receipt.
        Q_EMIT sync->accepted(QStringLiteral("void"), QStringLiteral("o-2"));
        // A short wait gives a wrongly triggered fetch time to show up before the count is
        // checked.
        QTest::qWait(50);
        QCOMPARE(listFetches(), 1);
        // An accepted order does fetch again and picks up r-3.
        Q_EMIT sync->accepted(QStringLiteral("order"), QStringLiteral("o-3"));
        QTRY_COMPARE(m_page->rowModel()->rowCount(), 3);
        QCOMPARE(listFetches(), 2);
    }

    void errorsAndEmptyPeriods_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << 500 << QStringLiteral("error")
                                 << QStringLiteral("Exception: Could not load receipts (500).");
        QTest::newRow("empty") << 200 << QStringLiteral("empty") << QString();
    }
    void errorsAndEmptyPeriods()
    {
        QFETCH(int, status);
        QFETCH(QString, state);
        QFETCH(QString, text);
        // Both rows reply with an empty array; only the status decides between the error and empty
        // states.
        m_f.till->server.script("GET", QStringLiteral("/till/receipts"), Reply::json(status, Json::array()));
        m_page->showToday();
        QTRY_VERIFY(settled());
        QCOMPARE(m_page->listState(), state);
        QCOMPARE(m_page->errorText(), text);
        // No rows remain in either case; the two receipts shown before are dropped.
        QCOMPARE(m_page->rowModel()->rowCount(), 0);
    }

    // A short drop of the network ends by itself: the list and a receipt that fail three times
    // each (refused, or the connection dropped) arrive without "Refresh" or opening it again.
    void aShortDropEndsByItself_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("refused") << false;
        QTest::newRow("dropped") << true;
    }
    void aShortDropEndsByItself()
    {
        QFETCH(bool, dropped);
        // A dropped connection and a 503 are each expected to be retried without help.
        const Reply failure = dropped ? Reply::dropped() : Reply::json(503, Json::object());
        for (int i = 0; i < 3; ++i) {
            // Each scriptOnce call covers one request, so the first three requests on each path
            // fail and the fourth reaches the stored receipts.
            m_f.till->server.scriptOnce("GET", QStringLiteral("/till/receipts"), failure);
            m_f.till->server.scriptOnce("GET", QStringLiteral("/till/receipts/r-1"), failure);
        }
        const int before = listFetches();
        m_page->refresh();
        // Waits until the list is neither loading nor waiting to retry.
        QTRY_VERIFY(settled() && !history()->list()->isRetryPending());
        QCOMPARE(m_page->listState(), QStringLiteral("list"));
        // Three failures plus the one fetch that succeeds.
        QCOMPARE(listFetches(), before + 4);
        QCOMPARE(m_page->rowModel()->rowCount(), 2);

        ReceiptDialogController *dialog = m_page->dialog();
        dialog->open(QStringLiteral("r-1"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        // The same holds for the detail: three failed tries and one success.
        QCOMPARE(detailFetches(QStringLiteral("r-1")), 4);
    }

    // A receipt that loaded is fetched once; one that failed is asked for again next time.
    void receiptsLoadOnceUnlessTheyFailed()
    {
        ReceiptDialogController *dialog = m_page->dialog();
        dialog->open(QStringLiteral("r-2"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        dialog->close();
        dialog->open(QStringLiteral("r-2"));
        // There is no QTRY here: the receipt is already held, so reopening it is loaded at once
        // with no second fetch.
        QCOMPARE(dialog->state(), QStringLiteral("loaded"));
        QCOMPARE(detailFetches(QStringLiteral("r-2")), 1);
        dialog->close();

        // Unlike scriptOnce, script fails every request until clearScripts.
        m_f.till->server.script("GET", QStringLiteral("/till/receipts/r-1"), Reply::json(503, Json::object()));
        dialog->open(QStringLiteral("r-1"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("error"));
        QCOMPARE(dialog->errorText(), QStringLiteral("Exception: Could not load the receipt (503)."));
        // Tried again on its own ten times, then it waits to be asked.
        QTRY_COMPARE(detailFetches(QStringLiteral("r-1")), 11);
        // After a pause the count still holds at 11, that is the first try plus ten retries.
        QTest::qWait(100);
        QCOMPARE(detailFetches(QStringLiteral("r-1")), 11);
        QCOMPARE(dialog->state(), QStringLiteral("error"));
        dialog->close();
        m_f.till->server.clearScripts();
        // Opening again after a failure asks once more and succeeds, which makes fetch 12.
        dialog->open(QStringLiteral("r-1"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        QCOMPARE(detailFetches(QStringLiteral("r-1")), 12);
        // The preview is drawn after the receipt loads, and it must yield at least one page.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewLoading(), 20000);
        QVERIFY(!dialog->previewPages().isEmpty());
    }

    // Fonts added while screens are shown crash the next text laid out on them: the preview and
    // the print of a receipt use the fonts the till started with.
    void previewAndPrintAddNoFonts()
    {
        // Records every change to the application font database during preview and print.
        QSignalSpy fontsChanged(qGuiApp, &QGuiApplication::fontDatabaseChanged);
        ReceiptDialogController *dialog = m_page->dialog();
        dialog->open(QStringLiteral("r-2"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewLoading(), 20000);
        QCOMPARE(dialog->previewPages().size(), 1);
        // awaitTask blocks until the print has finished.
        awaitTask(dialog->printTask());
        QCOMPARE(m_f.printer->jobs().size(), 1);
        QCOMPARE(fontsChanged.size(), 0);
    }

    void aReceiptPrintsUnderTheDefaultJobName()
    {
        ReceiptDialogController *dialog = m_page->dialog();
        dialog->open(QStringLiteral("r-2"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        awaitTask(dialog->printTask());
        QCOMPARE(m_f.printer->jobs().size(), 1);
        QCOMPARE(m_f.printer->jobs().at(0).name, PrintService::defaultJobName);
        // The job holds PDF bytes, which begin with the %PDF header.
        QVERIFY(m_f.printer->jobs().at(0).pdf.startsWith("%PDF"));
        QVERIFY(!dialog->isPrinting());
    }

    // A reprint carries the venue's loaded branding (name, address, VAT number); only while none
    // has loaded does it fall back to the office's name.
    void aReprintCarriesTheVenuesBranding_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("branding loaded") << true;
        QTest::newRow("none loaded yet") << false;
    }
    void aReprintCarriesTheVenuesBranding()
    {
        QFETCH(bool, loaded);
        // Branding is loaded into the context only in the first row.
        if (loaded)
            QVERIFY(m_f.loadBranding());
        QCOMPARE(ReceiptDialogController::reprintBranding(&m_f.context()).venueName,
                 loaded ? QStringLiteral("The Demo Arms") : QString());
        ReceiptDialogController *dialog = m_page->dialog();
        dialog->open(QStringLiteral("r-2"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        awaitTask(dialog->printTask());
        QCOMPARE(m_f.printer->jobs().size(), 1);
        const QString text = m_f.printedText();
        const QStringList venue{QStringLiteral("THE DEMO ARMS"), QStringLiteral("1 Market Street"),
                                QStringLiteral("Bristol BS1 1AA"), QStringLiteral("VAT No GB123456789")};
        for (const QString &piece : venue)
            QVERIFY2(text.contains(piece) == loaded, qPrintable(piece + QStringLiteral(" in:\n") + text));
        // The office name in capitals heads the receipt only when no branding has loaded.
        QVERIFY2(text.contains(FakeBackOffice::demoOffice.toUpper()) == !loaded, qPrintable(text));
    }

    // Signed in without an office and with no venue named by a loaded branding, the receipt's
    // preview and its print are headed with the till's own name.
    void withoutAnOfficeTheReceiptIsHeadedTiloma()
    {
        // The page goes before the fixture stops, and then the till starts again with no office.
        m_page.reset();
        m_f.stop();
        m_f.office = QString();
        startWithReceipts(true);
        QCOMPARE(m_f.context().office(), QString());
        ReceiptDialogController *dialog = m_page->dialog();
        // The dialog's venue name falls back to the till's own name even before any receipt opens.
        QCOMPARE(dialog->venueName(), QStringLiteral("Tiloma"));
        dialog->open(QStringLiteral("r-2"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewLoading() && !dialog->previewPages().isEmpty(), 20000);

        // The preview is the receipt drawn under that name, and the name shows in it.
        const ReceiptDetail detail = *history()->detail(QStringLiteral("r-2"))->value();
        const auto previewUnder = [&detail](const QString &venue) {
            // Builds the receipt PDF under a given venue name with default branding and renders it
            // to preview pages, the result the dialog's preview is compared with.
            return awaitTask(pdf_page_renderer::previewOf(buildReceiptPdf(detail, venue, Branding::defaults())));
        };
        const QStringList tiloma = previewUnder(QStringLiteral("Tiloma"));
        // The two names must render differently, or the equality below would prove nothing.
        QVERIFY(tiloma != previewUnder(QStringLiteral("Elsewhere")));
        QVERIFY2(dialog->previewPages() == tiloma, "the preview is not the receipt headed Tiloma");

        awaitTask(dialog->printTask());
        QCOMPARE(m_f.printer->jobs().size(), 1);
        const QString text = m_f.printedText();
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first non-empty printed line must be the till's name in capitals.
        QVERIFY2(!lines.isEmpty() && lines.at(0).trimmed() == QStringLiteral("TILOMA"), qPrintable(text));
    }

    // A new session asks the new office: the list again, and opened receipts afresh.
    void anotherSessionFetchesAgain()
    {
        ReceiptDialogController *dialog = m_page->dialog();
        dialog->open(QStringLiteral("r-2"));
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        // Renewing the scope starts a new session: the list is fetched again and the open receipt
        // is reloaded, so both counts reach 2 and the dialog ends up loaded again.
        m_f.context().renewScope();
        QTRY_COMPARE(listFetches(), 2);
        QTRY_COMPARE(dialog->state(), QStringLiteral("loaded"));
        QCOMPARE(detailFetches(QStringLiteral("r-2")), 2);
        QTRY_VERIFY(settled());
    }
};

QTEST_MAIN(TestReceiptsPageController)
#include "tst_receipts_page_controller.moc"
