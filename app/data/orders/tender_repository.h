#pragma once

#include "data/local/app_database.h"
#include "data/tender/tender_entry.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// The tenders of bills being paid, each stored in its own transaction as it is taken, so that
// money taken outlives a crash of the till until the bill's closing turns them into payments. A
// card payment is stored as pending before the provider is asked for it and taken once it is
// captured. The synchronous *In forms run inside a caller's transaction.
class TenderRepository
{
public:
    static inline const QString takenState = QStringLiteral("taken");
    static inline const QString pendingState = QStringLiteral("pending");

    explicit TenderRepository(AppDatabase &database);

    // Stores a tender of money taken, or (pending) a card payment about to be taken; returns the
    // stored row. changeMinor: what was handed back with it to the payer of a split bill's share
    // (the amount stays what was tendered). A missing, closed or void bill, an amount below 1, a
    // change below 0 or keeping nothing of the amount, and a kind that is no money (voucher,
    // points) are refused, and nothing is written.
    QFuture<Tender> add(QString orderId, TenderKind kind, qint64 amountMinor,
                        std::optional<QString> reference = std::nullopt, bool pending = false,
                        qint64 changeMinor = 0);
    // The provider's id of a pending card payment, stored before the card can be taken.
    QFuture<void> setReference(QString tenderId, QString reference);
    // The card machine's session of a pending card payment, stored once the machine has it.
    QFuture<void> setSession(QString tenderId, QString sessionId);
    // A pending card payment was captured: it counts as taken. A tender no longer stored fails.
    QFuture<void> confirm(QString tenderId);
    // Takes a tender off its bill (undo, a card payment that plainly failed); none stored is no
    // failure.
    QFuture<void> remove(QString tenderId);
    // The bill's tenders in the order taken.
    QFuture<std::vector<Tender>> tendersOf(QString orderId);

    static std::vector<Tender> tendersIn(Connection &c, const QString &orderId);
    static void removeAllIn(Connection &c, const QString &orderId);
    // The tenders of every bill being paid, in the order taken.
    static std::vector<Tender> keptIn(Connection &c);
    // The money taken so far (takenMinor) on every bill that holds tenders, by order id.
    static QHash<QString, qint64> takenByOrderIn(Connection &c);

    // What a bill has been paid so far: its taken tenders, less the change handed back with them.
    // A pending card payment is not money known to be taken, so it counts nothing until it is
    // confirmed.
    static qint64 takenMinor(const std::vector<Tender> &tenders);
    // What one taken tender kept: its amount less the change handed back with it.
    static qint64 keptMinor(const Tender &tender);

    // What the payment screen shows for a stored tender (the card kinds with their "terminal" or
    // "manual" reference, and the change handed back with it); none for a row of no known money
    // kind.
    static std::optional<TenderEntry> entryOf(const Tender &tender);
    static bool isPending(const Tender &tender) { return tender.state == pendingState; }

private:
    // Changes one stored tender; a tender no longer stored fails.
    QFuture<void> update(QString tenderId, TendersCompanion change);

    AppDatabase &m_db;
};
