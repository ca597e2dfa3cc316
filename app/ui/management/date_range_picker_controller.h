#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Clock;

// The rules of the date-range picker: days from 1 January 2020 to today can be chosen, the first
// tap picks the start, the next one the end (or a new start when it lies before the start), a
// third starts over. Save takes the start alone as a one-day range. Today is read from the clock
// each time the picker opens.
class DateRangePickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The first and last days that can be chosen, at local noon (a QDate would reach QML as the
    // start of the UTC day, which is another date in some zones).
    Q_PROPERTY(QDateTime firstDay READ firstDayAtNoon NOTIFY openedChanged)
    Q_PROPERTY(QDateTime lastDay READ lastDayAtNoon NOTIFY openedChanged)
    // How many months the picker shows, and which one holds today (0-based from January 2020).
    Q_PROPERTY(int monthCount READ monthCount NOTIFY openedChanged)
    Q_PROPERTY(int lastMonthIndex READ lastMonthIndex NOTIFY openedChanged)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    // "3 Mar 2025 – 9 Mar 2025", with "Start date" and "End date" for the ends not yet chosen.
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY selectionChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY selectionChanged)

public:
    // A day cell's state, as flags.
    enum DayFlag {
        Selectable = 1,
        Start = 2,
        End = 4,
        InRange = 8, // between start and end, both included
        Today = 16,
    };
    Q_ENUM(DayFlag)

    static inline const QString title = QStringLiteral("Select range");
    static QDate earliest() { return QDate(2020, 1, 1); }

    explicit DateRangePickerController(QObject *parent = nullptr);

    // None: the system clock.
    void setClock(const Clock *clock) { m_clock = clock; }

    QDate firstDate() const { return earliest(); }
    QDate lastDate() const { return m_today; }
    QDateTime firstDayAtNoon() const;
    QDateTime lastDayAtNoon() const;
    int monthCount() const;
    int lastMonthIndex() const { return monthCount() - 1; }
    QString titleText() const { return title; }
    QString rangeText() const;
    bool canSave() const { return m_start.has_value(); }

    std::optional<QDate> start() const { return m_start; }
    std::optional<QDate> end() const { return m_end; }
    // The range Save gives: the start and the end, or the start twice; nullopt with no start.
    std::optional<std::pair<QDate, QDate>> chosenRange() const;

    // Reads today from the clock and clears the selection (no range is preselected).
    Q_INVOKABLE void open();
    // A tap on a day; month 1 to 12. Days outside the range do nothing.
    Q_INVOKABLE void tap(int year, int month, int day);
    Q_INVOKABLE int dayState(int year, int month, int day) const;
    // "March 2025".
    Q_INVOKABLE QString monthTitle(int year, int month) const;

Q_SIGNALS:
    void openedChanged();
    void selectionChanged();

private:
    QDate today() const;

    const Clock *m_clock = nullptr;
    QDate m_today;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
};
