/*
 * Tests the date range picker controller against a manual clock fixed at 23:30 on 14 March 2025,
 * so that today and the span of selectable days stay predictable. Each test gets a fresh
 * controller in init, wired to the clock and opened. Tests then drive it only through tap and read
 * back day flags, month counts, the chosen range and its text. Data rows sit on both sides of each
 * boundary and cover the order in which taps build, restart or ignore a range. The last test moves
 * the clock and reopens the picker, checking that opening clears the selection and reads today
 * again.
 */
#include "support/manual_clock.h"
#include "ui/management/date_range_picker_controller.h"

#include <QSignalSpy>
#include <QTest>

using Flag = DateRangePickerController::DayFlag;

class TestDateRangePickerController : public QObject
{
    Q_OBJECT

    ManualClock m_clock{QDateTime(QDate(2025, 3, 14), QTime(23, 30))};
    std::unique_ptr<DateRangePickerController> m_picker;

    // Splits a QDate into the year, month and day integers that the controller's tap takes.
    void tap(const QDate &day) { m_picker->tap(day.year(), day.month(), day.day()); }

private slots:
    void init()
    {
        m_picker = std::make_unique<DateRangePickerController>();
        // The clock is set before open. The last test shows that open is where the picker reads
        // today.
        m_picker->setClock(&m_clock);
        m_picker->open();
    }

    // The rows sit on each side of both ends of the span: 1 Jan 2020 is the first selectable day
    // and the clock's date, 14 Mar 2025, is the last.
    void daysFrom2020ToTodayCanBeChosen_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("selectable");
        QTest::newRow("the first day") << QDate(2020, 1, 1) << true;
        QTest::newRow("the day before") << QDate(2019, 12, 31) << false;
        QTest::newRow("today") << QDate(2025, 3, 14) << true;
        QTest::newRow("tomorrow") << QDate(2025, 3, 15) << false;
    }
    void daysFrom2020ToTodayCanBeChosen()
    {
        QFETCH(QDate, day);
        QFETCH(bool, selectable);
        // Checks the Selectable flag first. Then it checks that a tap on an unselectable day
        // leaves start() empty, while a tap on a selectable day sets it.
        QCOMPARE(bool(m_picker->dayState(day.year(), day.month(), day.day()) & Flag::Selectable), selectable);
        tap(day);
        QCOMPARE(m_picker->start().has_value(), selectable);
    }

    void theMonthsRunFromJanuary2020ToThisMonth()
    {
        // Months are counted inclusively. The five years 2020 to 2024 give 60, and January to
        // March 2025 adds 3, making 63. With zero-based indexes the last index is 62.
        QCOMPARE(m_picker->monthCount(), 5 * 12 + 3);
        QCOMPARE(m_picker->lastMonthIndex(), 62);
        QCOMPARE(m_picker->firstDayAtNoon(), QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
        QCOMPARE(m_picker->lastDayAtNoon(), QDateTime(QDate(2025, 3, 14), QTime(12, 0)));
        QCOMPARE(m_picker->monthTitle(2025, 3), QStringLiteral("March 2025"));
        QVERIFY(m_picker->dayState(2025, 3, 14) & Flag::Today);
    }

    // First tap the start, second the end; one before the start starts again; a third starts
    // over.
    void twoTapsMakeARange_data()
    {
        QTest::addColumn<QList<QDate>>("taps");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("start only: a one-day range")
            << QList<QDate>{QDate(2025, 3, 3)} << QDate(2025, 3, 3) << QDate(2025, 3, 3)
            << QStringLiteral("3 Mar 2025 \u2013 End date");
        QTest::newRow("start and end") << QList<QDate>{QDate(2025, 3, 3), QDate(2025, 3, 9)} << QDate(2025, 3, 3)
                                       << QDate(2025, 3, 9) << QStringLiteral("3 Mar 2025 \u2013 9 Mar 2025");
        QTest::newRow("the same day twice") << QList<QDate>{QDate(2025, 3, 3), QDate(2025, 3, 3)}
                                            << QDate(2025, 3, 3) << QDate(2025, 3, 3)
                                            << QStringLiteral("3 Mar 2025 \u2013 3 Mar 2025");
        // The 3rd is before the 9th, so the second tap becomes a new start with no end.
        // chosenRange still reports the one-day range 3 to 3, while rangeText shows the end
        // placeholder.
        QTest::newRow("an end before the start restarts") << QList<QDate>{QDate(2025, 3, 9), QDate(2025, 3, 3)}
                                                          << QDate(2025, 3, 3) << QDate(2025, 3, 3)
                                                          << QStringLiteral("3 Mar 2025 \u2013 End date");
        // A third tap after a complete range starts over, even though 5 Jun 2024 is earlier than
        // both previous days.
        QTest::newRow("a third tap starts over")
            << QList<QDate>{QDate(2025, 1, 1), QDate(2025, 2, 1), QDate(2024, 6, 5)} << QDate(2024, 6, 5)
            << QDate(2024, 6, 5) << QStringLiteral("5 Jun 2024 \u2013 End date");
        // 20 March is after the clock's 14 March, so the second tap is dropped and only the start
        // remains.
        QTest::newRow("a day after today is ignored") << QList<QDate>{QDate(2025, 3, 10), QDate(2025, 3, 20)}
                                                      << QDate(2025, 3, 10) << QDate(2025, 3, 10)
                                                      << QStringLiteral("10 Mar 2025 \u2013 End date");
    }
    void twoTapsMakeARange()
    {
        QFETCH(QList<QDate>, taps);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        for (const QDate &day : taps)
            tap(day);
        // Every row leaves at least a start, so canSave holds. chosenRange fills a missing end
        // with the start.
        QVERIFY(m_picker->canSave());
        QCOMPARE(m_picker->chosenRange(), std::make_optional(std::make_pair(from, to)));
        QCOMPARE(m_picker->rangeText(), text);
    }

    void cellsShowTheRange()
    {
        tap(QDate(2025, 3, 3));
        tap(QDate(2025, 3, 5));
        // Masking keeps only the range bits for comparison: the start cell carries both Start and
        // InRange, the inner cell only InRange, and the end cell End and InRange.
        QCOMPARE(m_picker->dayState(2025, 3, 3) & (Flag::Start | Flag::InRange), Flag::Start | Flag::InRange);
        QCOMPARE(m_picker->dayState(2025, 3, 4) & (Flag::Start | Flag::End | Flag::InRange), int(Flag::InRange));
        QCOMPARE(m_picker->dayState(2025, 3, 5) & (Flag::End | Flag::InRange), Flag::End | Flag::InRange);
        QCOMPARE(m_picker->dayState(2025, 3, 6) & Flag::InRange, 0);
        // 30 February does not exist, so every flag is clear, Selectable included.
        QCOMPARE(m_picker->dayState(2025, 2, 30), 0); // no such day
    }

    // Nothing is preselected, and today moves with the clock between openings.
    void openingClearsAndReadsTheClock()
    {
        tap(QDate(2025, 3, 3));
        // The spy is attached after the first tap, so it counts only what open emits: exactly one
        // selectionChanged.
        QSignalSpy changed(m_picker.get(), &DateRangePickerController::selectionChanged);
        m_clock.set(QDateTime(QDate(2025, 4, 2), QTime(8, 0)));
        m_picker->open();
        QVERIFY(!m_picker->canSave());
        QCOMPARE(m_picker->chosenRange(), std::nullopt);
        QCOMPARE(m_picker->rangeText(), QStringLiteral("Start date \u2013 End date"));
        // April 2025 is now the current month, which adds one to the 63 months counted earlier.
        QCOMPARE(m_picker->monthCount(), 5 * 12 + 4);
        QVERIFY(m_picker->dayState(2025, 4, 2) & Flag::Selectable);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDateRangePickerController)
#include "tst_date_range_picker_controller.moc"
