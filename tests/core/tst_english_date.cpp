/*
 * Checks the english_date helpers, which write dates in fixed English forms whatever the locale:
 * day and short month, then with the year, then with a short weekday in front.
 */
#include <QTest>

#include "core/english_date.h"

class TestEnglishDate : public QObject
{
    Q_OBJECT
private slots:
    // Every month is three letters, whatever the locale data spells (the British one has "Sept"),
    // and the day has no leading zero.
    void forms_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("dayMonth");
        QTest::addColumn<QString>("dayMonthYear");
        QTest::addColumn<QString>("withWeekday");
        QTest::newRow("September") << QDate(2025, 9, 3) << "3 Sep" << "3 Sep 2025" << "Wed 3 Sep 2025";
        QTest::newRow("June and July") << QDate(2026, 6, 30) << "30 Jun" << "30 Jun 2026" << "Tue 30 Jun 2026";
        QTest::newRow("July") << QDate(2026, 7, 1) << "1 Jul" << "1 Jul 2026" << "Wed 1 Jul 2026";
        QTest::newRow("a Sunday in February") << QDate(2026, 2, 1) << "1 Feb" << "1 Feb 2026" << "Sun 1 Feb 2026";
        QTest::newRow("the year's last day") << QDate(2026, 12, 31) << "31 Dec" << "31 Dec 2026" << "Thu 31 Dec 2026";
        // An invalid date gives an empty string in all three forms, never a placeholder.
        QTest::newRow("no date") << QDate() << "" << "" << "";
    }
    void forms()
    {
        QFETCH(QDate, date);
        QFETCH(QString, dayMonth);
        QFETCH(QString, dayMonthYear);
        QFETCH(QString, withWeekday);
        QCOMPARE(english_date::dayMonth(date), dayMonth);
        QCOMPARE(english_date::dayMonthYear(date), dayMonthYear);
        QCOMPARE(english_date::weekdayDayMonthYear(date), withWeekday);
    }

    // Months 1 to 12 map to their three-letter names. The out-of-range values 0 and 13 give empty
    // strings, which the join shows as the leading and trailing commas.
    void everyMonth()
    {
        QStringList months;
        for (int month = 0; month <= 13; ++month)
            months << english_date::shortMonth(month);
        QCOMPARE(months.join(QLatin1Char(',')), QStringLiteral(",Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec,"));
    }
};

QTEST_GUILESS_MAIN(TestEnglishDate)
#include "tst_english_date.moc"
