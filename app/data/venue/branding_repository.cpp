/*
 * Loads the venue's branding from the back office, fetches the logo when it is shown, and keeps
 * the newest good result. A ticket from the answer order decides whether a finished load may
 * replace the cache. Any failure returns the cached copy or the defaults.
 */
#include "data/venue/branding_repository.h"

#include "config/server_address.h"
#include "core/json.h"

#include <exception>

BrandingRepository::BrandingRepository(QNetworkAccessManager *manager, QString apiBase, QString office,
                                       std::optional<QString> token, std::chrono::milliseconds timeout)
    : m_client(manager, std::move(apiBase), std::move(token)), m_office(std::move(office)), m_timeout(timeout)
{
}

QUrl BrandingRepository::logoAddress(const QString &logoUrl) const
{
    if (logoUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || logoUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QUrl(logoUrl);
    // "static/logo.png" and "/static/logo.png" both live under the API base.
    return QUrl(serverAddress(m_client.apiBase(), logoUrl));
}

QCoro::Task<std::optional<QByteArray>> BrandingRepository::fetchLogo(QUrl url) const
{
    // The client adds the bearer only when the logo is on the back-office server itself.
    auto request = m_client.getAbsolute(std::move(url), m_timeout);
    const HttpResponse response = co_await request;
    // Any status but 200 means no logo; it does not fail the load.
    if (response.status != 200)
        co_return std::nullopt;
    co_return response.body;
}

QCoro::Task<Branding> BrandingRepository::load()
{
    // The ticket is taken before the first await, so it reflects when the request was made, not
    // when it finished.
    const quint64 ticket = m_order.ask();
    std::optional<Branding> loaded;
    BackOfficeClient::Query query;
    query.append({QStringLiteral("office"), m_office});
    try {
        auto request = m_client.get(QStringLiteral("/api/branding/public"), query, m_timeout);
        const HttpResponse response = co_await request;
        if (response.status == 200) {
            const std::optional<Json> body = parseJson(response.body);
            // A non-200 status, or a body that is not a JSON object, leaves loaded empty so the
            // cache stands.
            if (body && body->is_object())
                loaded = Branding::fromJson(*body);
        }
        if (loaded && loaded->showLogo && loaded->logoUrl && !loaded->logoUrl->isEmpty()) {
            const QUrl address = logoAddress(*loaded->logoUrl);
            if (address.isValid()) {
                auto logoRequest = fetchLogo(address);
                const std::optional<QByteArray> bytes = co_await logoRequest;
                if (bytes)
                    loaded = loaded->withLogoBytes(*bytes);
            }
        }
    } catch (const std::exception &) {
        // An unreadable answer: the kept copy stands.
        loaded.reset();
    }
    // Only a good load whose ticket is still current replaces the cache. A stale or failed load
    // still returns the cached copy or the defaults.
    if (loaded && m_order.take(ticket))
        m_cached = loaded;
    const Branding result = m_cached.value_or(Branding::defaults());
    co_return result;
}
