#pragma once

#include <QDateTime>
#include <chrono>

// The time of day, injectable so time-dependent rules can be tested.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same moment in microseconds since the epoch, for records that keep the fraction a
    // QDateTime drops; a clock that knows no finer than milliseconds gives whole ones.
    virtual qint64 nowMicroseconds() const { return now().toMSecsSinceEpoch() * 1000; }
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 nowMicroseconds() const override
    {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    }
};
