/*
 * Builds English date texts from fixed three-letter tables rather than locale data. Each larger
 * form builds on the smaller one: weekdayDayMonthYear adds the day name to dayMonthYear, which
 * adds the year to dayMonth. An invalid date gives empty text at every level.
 */
#include "core/english_date.h"

#include <array>

namespace english_date {

QString shortMonth(int month)
{
    static const std::array<const char *, 12> names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(names[size_t(month - 1)]);
}

QString dayMonth(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QString::number(date.day()) + QLatin1Char(' ') + shortMonth(date.month());
}

QString dayMonthYear(const QDate &date)
{
    if (!date.isValid())
        return {};
    return dayMonth(date) + QLatin1Char(' ') + QString::number(date.year());
}

QString weekdayDayMonthYear(const QDate &date)
{
    static const std::array<const char *, 7> days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (!date.isValid())
        return {};
    // dayOfWeek runs from 1 (Monday) to 7. For example, 3 Sep 2025 is a Wednesday (3) and picks
    // "Wed".
    return QString::fromLatin1(days[size_t(date.dayOfWeek() - 1)]) + QLatin1Char(' ') + dayMonthYear(date);
}

} // namespace english_date
