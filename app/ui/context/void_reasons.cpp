/*
 * Loads the void reasons once per back-office address. watch() starts a coroutine that asks the
 * server and falls back to the built-in list on any bad answer or error. arrived() keeps the
 * result only if no invalidate() or later watch() has moved the generation on since. The coroutine
 * holds the object only through a QPointer, so an object destroyed meanwhile is never touched.
 */
#include "ui/context/void_reasons.h"

#include "data/sync/back_office_client.h"
#include "core/json.h"
#include "core/server_text.h"

VoidReasons::VoidReasons(ClientSource clients, QObject *parent)
    : QObject(parent), m_clients(std::move(clients))
{
}

QStringList VoidReasons::builtIn()
{
    return {QStringLiteral("Customer changed mind"), QStringLiteral("Wrong item rung up"),
            QStringLiteral("Duplicate order"), QStringLiteral("Kitchen error"), QStringLiteral("Other")};
}

std::optional<QStringList> VoidReasons::fromResponse(const HttpResponse &response)
{
    if (response.status != 200)
        return std::nullopt;
    const std::optional<Json> body = parseJson(response.body);
    // A body that is not an array counts as no list, and so does an empty array, so the dialog
    // never ends up with zero reasons.
    if (!body || !body->is_array() || body->empty())
        return std::nullopt;
    QStringList reasons;
    for (const Json &item : *body) {
        // One non-string entry rejects the whole answer rather than being skipped.
        if (!item.is_string())
            return std::nullopt;
        reasons << server_text::line(toQString(item.get<std::string>()));
    }
    return reasons;
}

void VoidReasons::watch()
{
    std::shared_ptr<BackOfficeClient> client = m_clients ? m_clients() : nullptr;
    const QString address = client ? client->apiBase() : QString();
    // With no client the address is an empty string, which still differs from the unset address
    // before a first load, so that first watch() runs once and gives the built-in list.
    if (m_loadedFrom == address)
        return;
    m_loadedFrom = address;
    m_loading = true;
    ++m_loads;
    run(QPointer<VoidReasons>(this), std::move(client), m_timeout, ++m_generation);
    // With no client the eagerly started coroutine reaches arrived() before run() returns, which
    // already cleared m_loading and emitted changed(); this check avoids a second emit.
    if (m_loading)
        Q_EMIT changed();
}

void VoidReasons::invalidate()
{
    ++m_generation;
    m_loadedFrom.reset();
    const bool had = m_reasons.has_value() || m_loading;
    m_reasons.reset();
    m_loading = false;
    if (had)
        Q_EMIT changed();
}

QCoro::Task<> VoidReasons::run(QPointer<VoidReasons> self, std::shared_ptr<BackOfficeClient> client,
                               std::chrono::milliseconds timeout, quint64 generation)
{
    QStringList reasons = builtIn();
    if (client) {
        try {
            auto request = client->get(path, {}, timeout);
            const HttpResponse response = co_await request;
            if (std::optional<QStringList> listed = fromResponse(response))
                reasons = *listed;
        } catch (...) {
            // Any trouble at all leaves the built-in list.
        }
    }
    if (self)
        self->arrived(generation, std::move(reasons));
}

void VoidReasons::arrived(quint64 generation, QStringList reasons)
{
    // A mismatch means invalidate() or a later watch() has moved the generation on, so this answer
    // is stale and dropped.
    if (generation != m_generation)
        return;
    m_reasons = std::move(reasons);
    m_loading = false;
    Q_EMIT changed();
}
