/*
 * Drives the QML ReportsPage through ManagementFixture and checks what staff see. It covers the
 * button labels at phone and desktop widths, figures that change only when an X report is read, a
 * confirmed Z report that posts its message and shows the empty new period, and a cancelled Z that
 * records nothing. load wraps the page in a handler that passes each message's text to note, and
 * the tests read those texts back through m_f.messages(). valueOf finds a figure by walking the
 * numbered reportLineN items for a matching label. Each test gets a fresh fixture from init and
 * releases it in cleanup.
 */
#include "support/qml_leak_suppressions.h"
#include "management_fixture.h"

#include "data/orders/order_repository.h"
#include "data/till/session_repository.h"

#include <QTest>

class TestReportsPage : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;

    bool load(int width = 1280)
    {
        // The handler drops durationMs and passes on only the text, so message checks compare
        // texts alone.
        return m_f.load("ReportsPage { objectName: \"page\"; anchors.fill: parent\n"
                        " onMessage: (text, durationMs) => note(text) }\n",
                        width);
    }


    // The value shown on the line with this label.
    QString valueOf(const QString &label) const
    {
        // Walks reportLine0, reportLine1 and so on, and stops at the first index with no such
        // item, so lines must be numbered without gaps; 40 caps the walk.
        for (int i = 0; i < 40; ++i) {
            const QString line = QStringLiteral("reportLine%1").arg(i);
            if (!m_f.named(line))
                break;
            if (m_f.text(line + QStringLiteral("Label")) == label)
                return m_f.text(line + QStringLiteral("Value"));
        }
        // A placeholder naming the label, not an empty string, so a missing line fails QCOMPARE
        // with the label printed instead of matching an empty value.
        return QStringLiteral("<no line %1>").arg(label);
    }

private slots:
    void initTestCase() { ManagementFixture::startCase(); }

    void init()
    {
        qmltest::clearWarnings();
        QVERIFY(m_f.start());
    }

    void cleanup() { m_f.finish(); }
    void cleanupTestCase() { ManagementFixture::endCase(); }

    void theButtons_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("zText");
        QTest::newRow("phone") << 390 << "Z Report";
        QTest::newRow("desktop") << 1280 << "Z Report (reset)";
    }
    void theButtons()
    {
        QFETCH(int, width);
        QFETCH(QString, zText);
        QVERIFY(load(width));
        QCOMPARE(m_f.text(QStringLiteral("reportsTitle")), QStringLiteral("End of Day"));
        QCOMPARE(m_f.text(QStringLiteral("zReportButton")), zText);
        QCOMPARE(m_f.text(QStringLiteral("xReportButton")), QStringLiteral("X Report"));
        QTRY_VERIFY(m_f.shown(QStringLiteral("reportBody")));
        // Even with nothing sold the Discounts line is present and signed as a deduction.
        QCOMPARE(valueOf(QStringLiteral("Discounts")), QStringLiteral("-£0.00"));
        m_f.screenshot(QStringLiteral("reports-%1").arg(width));
    }

    // An X report after a sale, then a confirmed Z report and the new period.
    void xThenZ()
    {
        QVERIFY(load());
        // Waits for the page's first read, so the sale below lands after the figures were taken.
        QTRY_COMPARE(valueOf(QStringLiteral("Orders")), QStringLiteral("0"));
        m_f.sell(1250, QStringLiteral("cash"), 1250);
        // Still seeing 0 after 50 ms shows the page does not pick up the sale by itself; only the
        // X Report click does.
        QTest::qWait(50);
        QCOMPARE(valueOf(QStringLiteral("Orders")), QStringLiteral("0"));
        QVERIFY(m_f.click(QStringLiteral("xReportButton")));
        QTRY_COMPARE(valueOf(QStringLiteral("Orders")), QStringLiteral("1"));
        QCOMPARE(valueOf(QStringLiteral("cash")), QStringLiteral("£12.50"));
        QCOMPARE(valueOf(QStringLiteral("Expected in drawer")), QStringLiteral("£12.50"));
        m_f.screenshot(QStringLiteral("reports-after-sale"));

        QVERIFY(m_f.click(QStringLiteral("zReportButton")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("zConfirmRun")));
        QCOMPARE(m_f.text(QStringLiteral("zConfirmTitle")), QStringLiteral("Run Z Report?"));
        m_f.screenshot(QStringLiteral("reports-z-confirm"));
        QVERIFY(m_f.click(QStringLiteral("zConfirmRun")));
        // The Z message carries number 1 and the 1250 minor units sold, shown as £12.50.
        QTRY_COMPARE(m_f.messages(), QStringList{QStringLiteral("Z #1 \u2014 £12.50 taken.")});
        QTRY_COMPARE(valueOf(QStringLiteral("Orders")), QStringLiteral("0"));
    }

    void cancellingTheZChangesNothing()
    {
        m_f.sell(500, QStringLiteral("card"), 500);
        QVERIFY(load());
        QTRY_COMPARE(valueOf(QStringLiteral("Orders")), QStringLiteral("1"));
        QVERIFY(m_f.click(QStringLiteral("zReportButton")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("zConfirmCancel")));
        QVERIFY(m_f.click(QStringLiteral("zConfirmCancel")));
        QTRY_VERIFY(!m_f.shown(QStringLiteral("zConfirmCancel")));
        QTest::qWait(50);
        QVERIFY(m_f.messages().isEmpty());
        // nextZNumberIn still giving 1 shows that cancelling the confirmation recorded no Z.
        const qint64 next = result(m_f.context().database().run(
            [](Connection &c) { return SessionRepository::nextZNumberIn(c); }));
        QCOMPARE(next, 1);
    }
};

QTEST_MAIN(TestReportsPage)
#include "tst_reports_page.moc"
