#pragma once

#include "platform/clock.h"

// A clock that keeps one moment: what is priced at a page's opening stays priced at it.
class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};
