#pragma once

#include "data/local/app_database.h"
#include "data/till/till_report.h"

#include <QFuture>

class Clock;

// Keeps the till sessions (trading periods between Z reports) and works out their X and Z
// reports from the local store. The synchronous *In forms run inside a caller's transaction.
class SessionRepository
{
public:
    // clock: the time stamped on a session closed by a Z report.
    explicit SessionRepository(AppDatabase &database, const Clock *clock = nullptr);

    // The open till session, opening one with a float of 0 when none is open.
    QFuture<TillSession> current();
    // The open session's figures; the session stays open.
    QFuture<TillReport> xReport();
    // Closes the open session with the next Z number, opens the next one with the same float and
    // returns the closed session's figures, all in one transaction.
    QFuture<TillReport> zReport();

    // Building blocks for other repositories' transactions.
    static TillSession currentIn(Connection &c);
    static TillReport reportIn(Connection &c, const TillSession &session);
    static TillReport xReportIn(Connection &c);
    static TillReport zReportIn(Connection &c, const QDateTime &closedAt);
    // The highest Z number on this terminal plus one (1 when none has been run).
    static qint64 nextZNumberIn(Connection &c);

private:
    AppDatabase &m_db;
    const Clock *m_clock;
};
