/*
 * Works out the picker's bounds, month count, labels and per-day flags from a cached today and an
 * optional start and end. open() refreshes today and clears the selection, tap() moves the
 * selection, and dayState, rangeText and chosenRange read it. Today is cached at construction and
 * at each open, so the bounds stay fixed while the picker is shown.
 */
#include "ui/management/date_range_picker_controller.h"

#include "core/english_date.h"
#include "platform/clock.h"

#include <QLocale>
#include <QTime>

namespace {

QDateTime atNoon(const QDate &date)
{
    return QDateTime(date, QTime(12, 0));
}

QString dayText(const QDate &date)
{
    return english_date::dayMonthYear(date);
}

} // namespace

// Today is read here too, so the bounds and month count are valid before the first open.
DateRangePickerController::DateRangePickerController(QObject *parent) : QObject(parent), m_today(today()) {}

QDate DateRangePickerController::today() const
{
    return m_clock ? m_clock->now().date() : QDate::currentDate();
}

QDateTime DateRangePickerController::firstDayAtNoon() const
{
    return atNoon(firstDate());
}

QDateTime DateRangePickerController::lastDayAtNoon() const
{
    return atNoon(lastDate());
}

int DateRangePickerController::monthCount() const
{
    const QDate first = firstDate();
    // Counts both end months. For today in March 2025: (2025 − 2020) × 12 + (3 − 1) + 1 = 63
    // months.
    const int months = (m_today.year() - first.year()) * 12 + (m_today.month() - first.month()) + 1;
    return months > 0 ? months : 1; // a clock set before 2020 still shows January 2020
}

QString DateRangePickerController::rangeText() const
{
    const QString from = m_start ? dayText(*m_start) : QStringLiteral("Start date");
    const QString to = m_end ? dayText(*m_end) : QStringLiteral("End date");
    return from + QStringLiteral(" \u2013 ") + to;
}

std::optional<std::pair<QDate, QDate>> DateRangePickerController::chosenRange() const
{
    if (!m_start)
        return std::nullopt;
    return std::make_pair(*m_start, m_end.value_or(*m_start));
}

void DateRangePickerController::open()
{
    // Today is refreshed before the signals, so listeners that re-read the bounds see the new day.
    m_today = today();
    m_start.reset();
    m_end.reset();
    Q_EMIT openedChanged();
    Q_EMIT selectionChanged();
}

void DateRangePickerController::tap(int year, int month, int day)
{
    const QDate date(year, month, day);
    // An impossible date such as 31 April gets no flags from dayState, so it is dropped here along
    // with out-of-range days.
    if (!(dayState(year, month, day) & Selectable))
        return;
    // With start 5 Mar, a tap on 3 Mar becomes the new start and a tap on 9 Mar sets the end. A
    // tap on 5 Mar itself sets the end to the start, which gives a one-day range.
    if (!m_start || m_end || date < *m_start) {
        m_start = date;
        m_end.reset();
    } else {
        m_end = date;
    }
    Q_EMIT selectionChanged();
}

int DateRangePickerController::dayState(int year, int month, int day) const
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    int flags = 0;
    if (date >= firstDate() && date <= lastDate())
        flags |= Selectable;
    if (m_start && date == *m_start)
        flags |= Start;
    if (m_end && date == *m_end)
        flags |= End;
    // With no end yet, only the start day is marked in range.
    if (m_start && date >= *m_start && date <= m_end.value_or(*m_start))
        flags |= InRange;
    if (date == m_today)
        flags |= Today;
    return flags;
}

QString DateRangePickerController::monthTitle(int year, int month) const
{
    const QDate date(year, month, 1);
    if (!date.isValid())
        return {};
    // Uses a fixed English locale, so month names do not follow the system locale.
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(date, QStringLiteral("MMMM yyyy"));
}
