#pragma once

#include "platform/clock.h"

// A clock that stands still until told otherwise.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    qint64 nowMicroseconds() const override { return m_now.toMSecsSinceEpoch() * 1000 + m_micros; }
    void set(QDateTime now) { m_now = std::move(now); }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }
    // The microseconds within the current millisecond (0 to 999).
    void setMicroseconds(int micros) { m_micros = micros; }

private:
    QDateTime m_now;
    int m_micros = 0;
};
