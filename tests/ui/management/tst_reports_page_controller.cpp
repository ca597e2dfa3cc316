/*
 * Tests ReportsPageController without QML. The static linesOf turns a TillReport into the heading
 * and stat rows the page lists, zMessage words a closed period, and the live controller is checked
 * as it reads, refreshes, closes periods and fails. open starts the fixture, builds the
 * controller, attaches a spy on message and a QAbstractItemModelTester on lineModel, then hands it
 * the app context and waits until neither the page nor the till's X report is loading. cleanup
 * tears these down in reverse order. Store failures are made by dropping or renaming the
 * till_sessions table between reads.
 */
#include "management_fixture.h"

#include "data/orders/bill_closing.h"
#include "data/orders/order_repository.h"
#include "data/till/session_repository.h"
#include "ui/management/reports_page_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using Line = ReportsPageController::Line;

namespace {

// Builds an expected Stat row; bold marks the emphasised total.
Line stat(const char *label, const char *value, bool bold = false)
{
    return {Line::Kind::Stat, QString::fromUtf8(label), QString::fromUtf8(value), bold};
}

Line heading(const char *label)
{
    // Expected headings carry an empty value and no bold.
    return {Line::Kind::Heading, QString::fromUtf8(label), {}, false};
}

} // namespace

namespace QTest {
// Lets QCOMPARE print a differing Line as kind|label|value|bold; QTest deletes the qstrdup copy
// after printing.
template<> char *toString(const Line &line)
{
    return qstrdup(QStringLiteral("%1|%2|%3|%4")
                       .arg(line.kind == Line::Kind::Heading ? "heading" : "stat", line.label, line.value,
                            line.bold ? "bold" : "")
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TestReportsPageController : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;
    std::unique_ptr<ReportsPageController> m_page;
    std::unique_ptr<QSignalSpy> m_messages;
    // Watches every change of the rows for as long as the page lives.
    std::unique_ptr<QAbstractItemModelTester> m_lines;


    // Finds a figure by label in the model's rows. The first match wins, so a repeated label hides
    // the later ones, and a missing label yields a placeholder naming it.
    QString value(const QString &label) const
    {
        for (const Line &line : m_page->lineModel()->rows()) {
            if (line.label == label)
                return line.value;
        }
        return QStringLiteral("<no line %1>").arg(label);
    }

    // Both checks are needed because either the page's own state or the till's X report may still
    // be loading.
    bool settled() const { return m_page->reportState() != QLatin1String("loading") && !m_f.till->context->xReport()->isLoading(); }

    void open()
    {
        QVERIFY(m_f.start());
        m_page = std::make_unique<ReportsPageController>();
        // The spy exists before setAppContext, so nothing the controller emits during its first
        // read is missed.
        m_messages = std::make_unique<QSignalSpy>(m_page.get(), &ReportsPageController::message);
        // QtTest reporting mode makes any inconsistent model signal fail the running test.
        m_lines = std::make_unique<QAbstractItemModelTester>(m_page->lineModel(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_page->setAppContext(&m_f.context());
        QTRY_VERIFY(settled());
    }

private slots:
    void init() { open(); }

    void cleanup()
    {
        // The tester and spy watch the controller and its model, so they are destroyed first, then
        // the controller, then the fixture it reads from.
        m_lines.reset();
        m_messages.reset();
        m_page.reset();
        m_f.stop();
    }

    void theLinesOfAReport()
    {
        // Every field is set, so each optional section of the report appears.
        TillReport report;
        report.orderCount = 3;
        report.totalMinor = 123456;
        report.discountMinor = 250;
        report.taxMinor = 20576;
        // The tenders add up to the takings: 100000 + 23456 = 123456.
        report.byMethod.add(QStringLiteral("cash"), 100000);
        report.byMethod.add(QStringLiteral("card"), 23456);
        // The departments add up to 123706, which is the 123456 taken plus the 250 discount.
        report.byDepartment.add(QStringLiteral("Bar"), 60000);
        report.byDepartment.add(QStringLiteral("Other"), 63706);
        report.openingFloatMinor = 5000;
        report.changeGivenMinor = 1500;
        report.gratuityMinor = 1300;
        const QList<Line> expected{
            stat("Orders", "3"),
            stat("Gross takings", "£1,234.56"),
            stat("Discounts", "-£2.50"),
            stat("VAT", "£205.76"),
            // Takings, gratuity and change make the tenders: 1,234.56 + 13.00 + 15.00.
            stat("Gratuity", "£13.00"),
            heading("By tender"),
            stat("cash", "£1,000.00"),
            stat("card", "£234.56"),
            heading("By department"),
            stat("Bar", "£600.00"),
            stat("Other", "£637.06"),
            heading("Cash drawer"),
            stat("Opening float", "£50.00"),
            stat("Cash taken", "£1,000.00"),
            stat("Change given", "-£15.00"),
            // The float, the cash taken, less the change handed back.
            stat("Expected in drawer", "£1,035.00", true),
        };
        // linesOf is static, so the rows are checked without any store.
        QCOMPARE(ReportsPageController::linesOf(report), expected);
    }

    void anEmptyPeriod()
    {
        // With nothing sold, the tender and department sections and the Gratuity, Cash taken and
        // Change given lines are left out, while the drawer heading, float and expected total
        // remain.
        const QList<Line> expected{stat("Orders", "0"),          stat("Gross takings", "£0.00"),
                                   stat("Discounts", "-£0.00"),  stat("VAT", "£0.00"),
                                   heading("Cash drawer"),       stat("Opening float", "£0.00"),
                                   stat("Expected in drawer", "£0.00", true)};
        QCOMPARE(ReportsPageController::linesOf(TillReport{}), expected);
        // A controller opened on an empty store shows these same rows, so linesOf's output is what
        // reaches the model.
        QCOMPARE(m_page->reportState(), QStringLiteral("report"));
        QCOMPARE(m_page->lineModel()->rows(), expected);
    }

    void theZMessage()
    {
        TillReport report;
        report.zNumber = 3;
        report.totalMinor = 123456;
        // totalMinor 123456 is shown with thousands grouping as £1,234.56.
        QCOMPARE(ReportsPageController::zMessage(report), QStringLiteral("Z #3 \u2014 £1,234.56 taken."));
    }

    // Sales show only after "X Report", also when the screen was left and opened again.
    void theFiguresStayUntilReadAgain()
    {
        // The sale is made before the new controller is built.
        m_f.sell(950, QStringLiteral("cash"), 1000);
        // Building a new controller stands for leaving the screen and opening it again; it shows 0
        // straight after setAppContext, before any new read.
        m_page.reset();
        m_page = std::make_unique<ReportsPageController>();
        m_page->setAppContext(&m_f.context());
        QCOMPARE(value(QStringLiteral("Orders")), QStringLiteral("0"));
        // Only refreshX brings the sale into the figures.
        m_page->refreshX();
        QTRY_COMPARE(value(QStringLiteral("Orders")), QStringLiteral("1"));
        // The cash line shows the 1000 handed over, not the 950 sold.
        QCOMPARE(value(QStringLiteral("cash")), QStringLiteral("£10.00"));
        // Paid 1,000 against 950: 50 went back as change.
        QCOMPARE(value(QStringLiteral("Expected in drawer")), QStringLiteral("£9.50"));
    }

    // A £10.00 bill with £1.25 service paid with a £20 note: £8.75 went back, £11.25 stayed.
    void aCashUpAddsUpOnScreen()
    {
        // An open bill of 1000 minor units, closed by hand below so that the gratuity and
        // overpayment can be set.
        const QString id = m_f.billWithLager(1000);
        BillClosing closing;
        closing.orderId = id;
        closing.sessionId = result(m_f.context().sessionRepository().current()).id;
        closing.subtotalMinor = 1000;
        closing.gratuityMinor = 125;
        closing.payments = {ClosingPayment{QStringLiteral("cash"), 2000}};
        result(m_f.context().orderRepository().close(closing));
        m_page->refreshX();
        QTRY_COMPARE(value(QStringLiteral("Orders")), QStringLiteral("1"));
        QCOMPARE(value(QStringLiteral("Gross takings")), QStringLiteral("£10.00"));
        QCOMPARE(value(QStringLiteral("Gratuity")), QStringLiteral("£1.25"));
        // Worked figures: 2000 tendered - 1000 subtotal - 125 service = 875 change, and 2000 - 875
        // = 1125 expected with no opening float.
        QCOMPARE(value(QStringLiteral("cash")), QStringLiteral("£20.00"));
        QCOMPARE(value(QStringLiteral("Cash taken")), QStringLiteral("£20.00"));
        QCOMPARE(value(QStringLiteral("Change given")), QStringLiteral("-£8.75"));
        QCOMPARE(value(QStringLiteral("Expected in drawer")), QStringLiteral("£11.25"));
    }

    void aZReportClosesThePeriod()
    {
        m_f.sell(1250, QStringLiteral("card"), 1250);
        // awaitTask runs the Z to its end, so its message can be checked at once.
        awaitTask(m_page->runZTask());
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->at(0).at(0).toString(), QStringLiteral("Z #1 \u2014 £12.50 taken."));
        // The new, empty period shows.
        QTRY_VERIFY(settled());
        QCOMPARE(value(QStringLiteral("Orders")), QStringLiteral("0"));
        QVERIFY(!m_page->isZRunning());
    }

    // The figures on screen say when they were read: zeros after a Z are the new period's, not a
    // report that failed to come.
    void theFiguresSayWhenTheyWereRead()
    {
        // The page's first read is stamped with the fixture clock's time.
        QCOMPARE(m_page->readText(), QStringLiteral("Figures read at 10:00 on Fri 14 Mar 2025"));
        m_f.sell(1250, QStringLiteral("card"), 1250);
        // Moves the fixture clock 25 minutes on, so the read that follows the Z must carry the
        // later time.
        m_f.clock->advanceMs(25 * 60 * 1000);
        // The spy is made before runZTask, so the reportChanged from the new period's read is
        // caught.
        QSignalSpy changed(m_page.get(), &ReportsPageController::reportChanged);
        awaitTask(m_page->runZTask());
        // Waits for reportChanged as well as settled, so the read after the Z has arrived, not
        // just the Z itself.
        QTRY_VERIFY(settled() && !changed.isEmpty());
        QTRY_COMPARE(m_page->readText(), QStringLiteral("Figures read at 10:25 on Fri 14 Mar 2025"));
        QCOMPARE(value(QStringLiteral("Orders")), QStringLiteral("0"));
        // "X Report" reads them again, at its own time.
        m_f.clock->advanceMs(5 * 60 * 1000);
        m_page->refreshX();
        QTRY_COMPARE(m_page->readText(), QStringLiteral("Figures read at 10:30 on Fri 14 Mar 2025"));
    }

    // A second Z while one runs would close the new, empty period under the next number.
    void aSecondZWhileOneRunsIsRefused()
    {
        m_f.sell(500, QStringLiteral("cash"), 500);
        // Left unawaited, so the first Z is still running when the second is asked for.
        auto first = m_page->runZTask();
        QVERIFY(m_page->isZRunning());
        // The second call returns without closing anything: one message only, and the next Z
        // number is 2 because a single period was closed.
        awaitTask(m_page->runZTask());
        awaitTask(std::move(first));
        QCOMPARE(m_messages->count(), 1);
        const qint64 next = result(m_f.context().database().run(
            [](Connection &c) { return SessionRepository::nextZNumberIn(c); }));
        QCOMPARE(next, 2);
    }

    // Staff must know whether the period closed.
    void aFailedZShowsItsError()
    {
        result(m_f.context().database().run([](Connection &c) {
            // With the table gone, the Z fails inside the store.
            c.execute(QStringLiteral("DROP TABLE till_sessions"), {}, {QStringLiteral("till_sessions")});
        }));
        awaitTask(m_page->runZTask());
        QCOMPARE(m_messages->count(), 1);
        // In plain words, never the database's own.
        QCOMPARE(m_messages->at(0).at(0).toString(), StoreError::textOf(StoreError::Kind::Other));
        QVERIFY(!m_page->isZRunning());
        // The X report was not discarded.
        QCOMPARE(m_page->reportState(), QStringLiteral("report"));
    }

    // A read that fails is tried again on its own: the figures arrive once the store answers,
    // without "X Report".
    void aFailedXReadsAgainByItself()
    {
        // Retries slow enough for the store to be mended between them.
        cleanup();
        RetryPolicy slow;
        // The first retry comes after 100 ms, and the wait between tries is capped at 400 ms.
        slow.first = std::chrono::milliseconds(100);
        slow.cap = std::chrono::milliseconds(400);
        m_f.retry = slow;
        open();
        // Cleared after open, since the policy is only needed while the fixture starts.
        m_f.retry.reset();
        QCOMPARE(m_page->reportState(), QStringLiteral("report"));
        result(m_f.context().database().run([](Connection &c) {
            // Renamed rather than dropped, so the table can be put back with its rows.
            c.execute(QStringLiteral("ALTER TABLE till_sessions RENAME TO kept_aside"), {}, {});
        }));
        m_page->refreshX();
        QTRY_COMPARE(m_page->reportState(), QStringLiteral("error"));
        result(m_f.context().database().run([](Connection &c) {
            c.execute(QStringLiteral("ALTER TABLE kept_aside RENAME TO till_sessions"), {}, {});
        }));
        // No refreshX here: the 5000 ms wait gives the retries time to find the table restored.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->reportState(), QStringLiteral("report"), 5000);
        QVERIFY(m_page->lineModel()->rowCount() > 0);
    }

    void aFailedXShowsItsErrorAndReadsAgain()
    {
        result(m_f.context().database().run([](Connection &c) {
            c.execute(QStringLiteral("ALTER TABLE till_sessions RENAME TO kept_aside"), {}, {});
        }));
        m_page->refreshX();
        QTRY_COMPARE(m_page->reportState(), QStringLiteral("error"));
        QVERIFY(!m_page->errorText().isEmpty());
        // A failed read leaves no rows rather than the old figures.
        QCOMPARE(m_page->lineModel()->rowCount(), 0);
        result(m_f.context().database().run([](Connection &c) {
            c.execute(QStringLiteral("ALTER TABLE kept_aside RENAME TO till_sessions"), {}, {});
        }));
        // With the default retry policy, refreshX reads the restored table again directly.
        m_page->refreshX();
        QTRY_COMPARE(m_page->reportState(), QStringLiteral("report"));
    }
};

QTEST_MAIN(TestReportsPageController)
#include "tst_reports_page_controller.moc"
