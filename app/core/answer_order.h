#pragma once

#include <QtGlobal>

// Orders the answers of overlapping requests for one thing: an answer replaces the kept one only
// when no newer request has answered already, so a slow old answer never overwrites a new one.
class AnswerOrder
{
public:
    // A request goes out: its ticket.
    quint64 ask() { return ++m_asked; }
    // Whether the answer to this ticket may be kept; when it may, older answers may no longer.
    bool take(quint64 ticket)
    {
        if (ticket < m_kept)
            return false;
        m_kept = ticket;
        return true;
    }

private:
    quint64 m_asked = 0;
    quint64 m_kept = 0;
};
