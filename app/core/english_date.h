#pragma once

#include <QDate>
#include <QString>

// Dates as staff read them on screens and receipts, in English whatever the machine's locale:
// day of month without a leading zero and a three-letter month ("3 Sep"), which the British
// locale data of this Qt spells "Sept".
namespace english_date {

// "Sep"; empty for a month outside 1-12.
QString shortMonth(int month);
// "3 Sep"
QString dayMonth(const QDate &date);
// "3 Sep 2025"
QString dayMonthYear(const QDate &date);
// "Wed 3 Sep 2025"
QString weekdayDayMonthYear(const QDate &date);

} // namespace english_date
