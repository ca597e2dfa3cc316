#pragma once

#include "data/local/app_database.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <functional>
#include <vector>

class QObject;

// The records waiting for the back office, as the sync service reads and settles them.
class OutboxRepository
{
public:
    // database must outlive the repository.
    explicit OutboxRepository(AppDatabase &database) : m_db(database) {}

    // Queues a record of entity (an "order", a "void") for the back office, under id.
    static void queueIn(Connection &c, const QString &id, const QString &entity, const QString &entityId,
                        const QString &payload);
    // Brings the waiting record of the entity up to date; false when none waits.
    static bool rewriteIn(Connection &c, const QString &entity, const QString &entityId, const QString &payload);

    // Every waiting record, oldest first.
    QFuture<std::vector<OutboxEntry>> pending();
    static std::vector<OutboxEntry> pendingIn(Connection &c);
    // The back office took entry: it leaves the outbox and its order is stamped synced. A record
    // rewritten while it was on its way stays, so the newer one is sent too; whether it left.
    QFuture<bool> markSent(const OutboxEntry &entry, const QDateTime &syncedAt);
    // One more failed attempt of the record id, and why.
    QFuture<void> recordFailure(const QString &id, const QString &error);
    // Every waiting record (as pending()), now and after each committed change to the outbox.
    LiveSubscription watch(QObject *context, std::function<void(std::vector<OutboxEntry>)> onEntries,
                           const std::function<void(QString)> &onError = {});

private:
    AppDatabase &m_db;
};
