#pragma once

#include "data/sync/back_office_client.h"
#include "data/floor/floor_cache.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Fetches the venue's floor plan from the back office and keeps the last good copy in its cache,
// so the rooms can still be drawn when the server cannot be reached. The repository must
// outlive every task it hands out.
class FloorRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{8000};

    // manager is not owned; apiBase without a trailing slash.
    FloorRepository(QNetworkAccessManager *manager, QString apiBase, std::unique_ptr<FloorCache> cache,
                    QString office, std::optional<QString> token,
                    std::chrono::milliseconds timeout = defaultTimeout);

    // The server's plan (then kept in the cache), or on any trouble with the server or its
    // answer the cached plan. Fails only when the cache itself cannot be read.
    QCoro::Task<QList<FloorRoom>> load() const;

private:
    BackOfficeClient m_client;
    std::unique_ptr<FloorCache> m_cache;
    QString m_office;
    std::chrono::milliseconds m_timeout;
};
