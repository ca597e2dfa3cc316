/*
 * Loads one office's floor plan, preferring the back office's answer and falling back to the
 * cache. Each plan that reads cleanly is written to the cache before it is returned. Errors from
 * the request, the parse or the save are swallowed. Errors from reading the cache are not.
 */
#include "data/floor/floor_repository.h"

#include "core/json.h"
#include "core/errors.h"

FloorRepository::FloorRepository(QNetworkAccessManager *manager, QString apiBase,
                                 std::unique_ptr<FloorCache> cache, QString office,
                                 std::optional<QString> token, std::chrono::milliseconds timeout)
    : m_client(manager, std::move(apiBase), std::move(token)),
      m_cache(std::move(cache)),
      m_office(std::move(office)),
      m_timeout(timeout)
{
}

QCoro::Task<QList<FloorRoom>> FloorRepository::load() const
{
    std::optional<QList<FloorRoom>> fetched;
    // Built outside the co_await: GCC 12 cannot hold a braced list across a suspension.
    BackOfficeClient::Query query;
    query.append({QStringLiteral("office"), m_office});
    const QString path = QStringLiteral("/till/floor");
    try {
        const HttpResponse response = co_await m_client.get(path, query, m_timeout);
        // A status other than 200, or a body that is not JSON, leaves fetched empty without
        // throwing. The cache is then used, just as it is after an exception.
        if (response.status == 200) {
            const std::optional<Json> json = parseJson(response.body);
            if (json) {
                QList<FloorRoom> rooms = FloorRoom::listFromJson(*json);
                // The save comes before fetched is set. If the save throws, fetched stays empty
                // and the cached copy is returned instead of the fresh plan.
                m_cache->save(rooms);
                fetched = std::move(rooms);
            }
        }
    } catch (const std::exception &) {
        // An unreadable plan or a failed save: the kept copy stands.
    }
    if (fetched)
        co_return *fetched;
    co_return m_cache->load();
}
