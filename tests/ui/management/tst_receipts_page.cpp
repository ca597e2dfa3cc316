/*
 * Drives the QML receipts page end to end through ManagementFixture. Each test starts a till
 * against a fake back office and loads the page. It then clicks items by object name and checks
 * their text and visibility, the requests the server saw and the jobs the printer got. Before each
 * test, init appends a copy of the server's first receipt with a new id and a closing time of 5
 * March 2025 12:30 UTC, so the list holds a receipt that a date range can single out. cleanup
 * finishes the fixture after every test.
 */
#include "support/qml_leak_suppressions.h"
#include "management_fixture.h"

#include "ui/context/receipt_history.h"

#include <QTest>

using Reply = FakeBackOffice::Reply;

class TestReceiptsPage : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;

    // Wraps the page in a one-line QML snippet that fills the given width; 1280 is the desktop
    // default, and the error test passes 390 for a phone-sized screenshot.
    bool load(int width = 1280)
    {
        return m_f.load("ReceiptsPage { objectName: \"page\"; anchors.fill: parent }\n", width);
    }

private slots:
    void initTestCase() { ManagementFixture::startCase(); }

    void init()
    {
        qmltest::clearWarnings();
        QVERIFY(m_f.start());
        Json &receipts = m_f.till->server.receipts();
        // Appended last, this receipt is expected as row 2; its table comes from the first
        // receipt, which is why row 2 later reads Table 4.
        Json march = receipts[0];
        march["order"]["id"] = "r-march";
        march["order"]["closed_at"] = "2025-03-05T12:30:00Z";
        receipts.push_back(march);
    }

    void cleanup() { m_f.finish(); }
    void cleanupTestCase() { ManagementFixture::endCase(); }

    // Browse by date and reprint: the list, "Today", a picked range, the receipt and its print.
    void browseAndReprint()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptRow2")));
        QCOMPARE(m_f.text(QStringLiteral("receiptsTitle")), QStringLiteral("Receipts"));
        // Row 2 is the appended receipt, and its subtitle shows the closing time as dd/MM/yyyy
        // HH:mm followed by the table.
        QCOMPARE(m_f.text(QStringLiteral("receiptRow2Subtitle")), QStringLiteral("05/03/2025 12:30 \u00b7 Table 4"));
        QCOMPARE(m_f.text(QStringLiteral("receiptRow0Title")), QStringLiteral("\u00a334.40"));
        m_f.screenshot(QStringLiteral("receipts-list"));

        // None of the receipts falls on the fixture's today, so the Today filter leaves only the
        // empty message.
        QVERIFY(m_f.click(QStringLiteral("receiptsChipToday")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptsEmpty")));
        QCOMPARE(m_f.text(QStringLiteral("receiptsEmpty")), QStringLiteral("No receipts in this period."));

        QVERIFY(m_f.click(QStringLiteral("receiptsChipRange")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("rangeDay_2025_3_3")));
        // Save stays disabled until a start day has been tapped.
        QVERIFY(!m_f.named(QStringLiteral("rangePickerSave"))->property("enabled").toBool());
        // The first tap sets the start and the second sets the end; the picker text shows both
        // with years, while the chip label after saving drops them.
        QVERIFY(m_f.click(QStringLiteral("rangeDay_2025_3_3")));
        QVERIFY(m_f.click(QStringLiteral("rangeDay_2025_3_9")));
        QCOMPARE(m_f.text(QStringLiteral("rangePickerText")), QStringLiteral("3 Mar 2025 \u2013 9 Mar 2025"));
        // Days after today cannot be chosen.
        QVERIFY(m_f.click(QStringLiteral("rangeDay_2025_3_20")));
        QCOMPARE(m_f.text(QStringLiteral("rangePickerText")), QStringLiteral("3 Mar 2025 \u2013 9 Mar 2025"));
        m_f.screenshot(QStringLiteral("receipts-range-picker"));
        QVERIFY(m_f.click(QStringLiteral("rangePickerSave")));
        QTRY_COMPARE(m_f.text(QStringLiteral("receiptsChipRangeLabel")), QStringLiteral("3 Mar \u2013 9 Mar"));
        // Only the 5 March receipt falls inside 3 to 9 March, so a single row remains.
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptRow0")));
        QVERIFY(!m_f.shown(QStringLiteral("receiptRow1")));
        // The last list request must carry the saved range as ISO dates in its from and to query
        // values.
        const auto asked = m_f.till->server.requests("GET", QStringLiteral("/till/receipts")).constLast();
        QCOMPARE(asked.queryValue("from"), QStringLiteral("2025-03-03"));
        QCOMPARE(asked.queryValue("to"), QStringLiteral("2025-03-09"));

        // Offscreen, the first tap after a modal popup has closed is at times lost before any
        // item sees it; the row is tapped once more if the dialog did not open.
        QVERIFY(m_f.click(QStringLiteral("receiptRow0")));
        if (!QTest::qWaitFor([this] { return m_f.named(QStringLiteral("receiptDialog"))->property("visible").toBool(); }, 1000))
            QVERIFY(m_f.click(QStringLiteral("receiptRow0")));
        // Fetching, building and drawing the roll takes a while in a sanitizer build.
        QTRY_VERIFY_WITH_TIMEOUT(m_f.shown(QStringLiteral("receiptDialogPage0")), 20000);
        QVERIFY(m_f.shown(QStringLiteral("receiptDialogClose")));
        m_f.screenshot(QStringLiteral("receipts-dialog"));
        // Printing sends one job to the fake printer under the name Document.
        QVERIFY(m_f.click(QStringLiteral("receiptDialogPrint")));
        QTRY_COMPARE(m_f.printer->jobs().size(), 1);
        QCOMPARE(m_f.printer->jobs().at(0).name, QStringLiteral("Document"));
        QVERIFY(m_f.click(QStringLiteral("receiptDialogClose")));
        QTRY_VERIFY(!m_f.shown(QStringLiteral("receiptDialogPage0")));
    }

    void cancellingThePickerKeepsTheFilter()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptRow0")));
        QVERIFY(m_f.click(QStringLiteral("receiptsChipRange")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("rangeDay_2025_3_3")));
        QVERIFY(m_f.click(QStringLiteral("rangeDay_2025_3_3")));
        QVERIFY(m_f.click(QStringLiteral("rangePickerCancel")));
        QTRY_VERIFY(!m_f.shown(QStringLiteral("rangePickerCancel")));
        QVERIFY(m_f.context().receiptHistory()->filter().isAll());
        QCOMPARE(m_f.text(QStringLiteral("receiptsChipRangeLabel")), QStringLiteral("Pick dates\u2026"));
    }

    void theErrorState()
    {
        // Every list request answers 500 until clearScripts, so the page lands in its error state
        // with the status in the message.
        m_f.till->server.script("GET", QStringLiteral("/till/receipts"), Reply::json(500, Json::object()));
        QVERIFY(load(390));
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptsError")));
        QCOMPARE(m_f.text(QStringLiteral("receiptsErrorText")), QStringLiteral("Exception: Could not load receipts (500)."));
        m_f.screenshot(QStringLiteral("receipts-error-phone"));
        // "Refresh" tries again.
        m_f.till->server.clearScripts();
        QVERIFY(m_f.click(QStringLiteral("receiptsRefresh")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptRow0")));
    }

    void aReceiptThatCannotBeLoaded()
    {
        // Only the detail of r-march fails; the list itself loads normally, so row 2 can be
        // clicked.
        m_f.till->server.script("GET", QStringLiteral("/till/receipts/r-march"), Reply::json(404, Json::object()));
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptRow2")));
        QVERIFY(m_f.click(QStringLiteral("receiptRow2")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("receiptDialogError")));
        QCOMPARE(m_f.text(QStringLiteral("receiptDialogError")), QStringLiteral("Exception: Could not load the receipt (404)."));
        // In the dialog's error state the close button is not shown.
        QVERIFY(!m_f.shown(QStringLiteral("receiptDialogClose")));
    }
};

QTEST_MAIN(TestReceiptsPage)
#include "tst_receipts_page.moc"
