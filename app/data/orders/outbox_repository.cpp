/*
 * Stores the records waiting for the back office and settles them through AppDatabase connections.
 * queueIn and rewriteIn write inside a caller's transaction, pendingIn reads every waiting record
 * oldest first, and the sync side then settles each one with markSent or recordFailure. markSent
 * deletes a record only while its payload is still the one that was sent, so a record rewritten in
 * the meantime stays queued for another send. watch reruns pendingIn after committed outbox
 * changes.
 */
#include "data/orders/outbox_repository.h"

namespace {

const ColumnDesc &outboxColumn(const char *name)
{
    return AppDatabase::outboxEntries().column(QLatin1String(name));
}

} // namespace

void OutboxRepository::queueIn(Connection &c, const QString &id, const QString &entity, const QString &entityId,
                               const QString &payload)
{
    c.insert(OutboxEntriesCompanion::insert(id, entity, entityId, payload));
}

bool OutboxRepository::rewriteIn(Connection &c, const QString &entity, const QString &entityId, const QString &payload)
{
    // Matches on entity and entity id only, so every waiting record of that pair takes the new
    // payload; the result is true when at least one row changed.
    const Filter waiting = Filter::equals(outboxColumn("entity"), entity) && Filter::equals(outboxColumn("entity_id"), entityId);
    OutboxEntriesCompanion replace;
    replace.payload = payload;
    return c.update(replace, waiting) > 0;
}

std::vector<OutboxEntry> OutboxRepository::pendingIn(Connection &c)
{
    const TableDesc &outbox = AppDatabase::outboxEntries();
    // Records with the same created_at keep their insertion order through the rowid tie-break.
    Query query{&outbox, {}, {OrderTerm::asc(outboxColumn("created_at")), OrderTerm::rowid(outbox)}, {}};
    return c.select<OutboxEntry>(query);
}

QFuture<std::vector<OutboxEntry>> OutboxRepository::pending()
{
    return m_db.run([](Connection &c) { return pendingIn(c); });
}

QFuture<bool> OutboxRepository::markSent(const OutboxEntry &entry, const QDateTime &syncedAt)
{
    return m_db.transaction([id = entry.id, sent = entry.payload, orderId = entry.entityId, syncedAt](Connection &c) {
        // Matching on the payload as well as the id means a record rewritten after it was read
        // matches nothing: deleted is 0, the newer payload stays queued, and false is returned.
        const int deleted = c.deleteWhere(AppDatabase::outboxEntries(), Filter::equals(outboxColumn("id"), id)
                                                                            && Filter::equals(outboxColumn("payload"), sent));
        OrdersCompanion synced;
        synced.syncedAt = syncedAt;
        // The order is stamped synced whether or not the delete matched, since the back office did
        // take the sent payload.
        c.update(synced, Filter::equals(AppDatabase::orders().column(QStringLiteral("id")), orderId));
        return deleted > 0;
    });
}

QFuture<void> OutboxRepository::recordFailure(const QString &id, const QString &error)
{
    return m_db.run([id, error](Connection &c) {
        const TableDesc &outbox = AppDatabase::outboxEntries();
        const QString attempts = outboxColumn("attempts").quoted();
        // The attempt count is raised inside the statement itself, so no read of the old count is
        // needed and two failures cannot overwrite each other's increment.
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = %2 + 1, %3 = ? WHERE %4 = ?")
                                .arg(outbox.quotedName(), attempts, outboxColumn("last_error").quoted(),
                                     outboxColumn("id").quoted());
        c.execute(sql, {SqlValue(error), SqlValue(id)}, {outbox.name()});
    });
}

LiveSubscription OutboxRepository::watch(QObject *context, std::function<void(std::vector<OutboxEntry>)> onEntries,
                                         const std::function<void(QString)> &onError)
{
    // pendingIn is the query rerun for the watcher, over the outbox table alone.
    return m_db.watch<std::vector<OutboxEntry>>({AppDatabase::outboxEntries().name()}, &OutboxRepository::pendingIn,
                                                context, std::move(onEntries), onError);
}
