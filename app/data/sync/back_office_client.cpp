/*
 * Wraps HttpClient for calls to the back office. URLs are built by concatenating the trimmed API
 * base, the path and the encoded query. Each request method funnels into send(), which adds the
 * bearer token only when isOwnServer() matches the target address. The base and the token are
 * fixed at construction.
 */
#include "data/sync/back_office_client.h"

#include "core/json.h"

BackOfficeClient::BackOfficeClient(QNetworkAccessManager *manager, QString apiBase,
                                   std::optional<QString> token)
    : m_http(manager), m_apiBase(std::move(apiBase)), m_token(std::move(token))
{
    // Trailing slashes are stripped so a path that begins with "/" never produces a double slash.
    while (m_apiBase.endsWith(QLatin1Char('/')))
        m_apiBase.chop(1);
    // The base is parsed once here, and isOwnServer() compares every request address against this
    // parsed form.
    m_baseUrl = QUrl(m_apiBase);
}

QUrl BackOfficeClient::url(const QString &path, const Query &query) const
{
    // Plain string joining rather than QUrl resolution, so any path in the base is kept.
    return QUrl(m_apiBase + path + encodeQuery(query));
}

bool BackOfficeClient::isOwnServer(const QUrl &url) const
{
    const auto defaultPort = [](const QUrl &u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
    };
    // An invalid address on either side is never treated as the own server, so it gets no token.
    return url.isValid() && m_baseUrl.isValid()
        && url.scheme().compare(m_baseUrl.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(m_baseUrl.host(), Qt::CaseInsensitive) == 0
        && defaultPort(url) == defaultPort(m_baseUrl);
}

QCoro::Task<HttpResponse> BackOfficeClient::get(QString path, Query query,
                                                std::chrono::milliseconds timeout) const
{
    HttpRequest request;
    request.method = "GET";
    request.url = url(path, query);
    request.timeout = timeout;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> BackOfficeClient::postJson(QString path, Json body,
                                                     std::chrono::milliseconds timeout,
                                                     Headers extraHeaders) const
{
    co_return co_await sendJson("POST", std::move(path), std::move(body), timeout,
                                std::move(extraHeaders));
}

QCoro::Task<HttpResponse> BackOfficeClient::putJson(QString path, Json body,
                                                    std::chrono::milliseconds timeout,
                                                    Headers extraHeaders) const
{
    co_return co_await sendJson("PUT", std::move(path), std::move(body), timeout,
                                std::move(extraHeaders));
}

QCoro::Task<HttpResponse> BackOfficeClient::sendJson(QByteArray method, QString path, Json body,
                                                     std::chrono::milliseconds timeout,
                                                     Headers extraHeaders) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = url(path);
    // Content-Type goes in first, and the caller's extra headers follow it.
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.headers.append(extraHeaders);
    request.body = dumpCompact(body).toUtf8();
    request.timeout = timeout;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> BackOfficeClient::getAbsolute(QUrl url,
                                                        std::chrono::milliseconds timeout) const
{
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.timeout = timeout;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> BackOfficeClient::send(HttpRequest request) const
{
    // This check is the only place the token is added, so a getAbsolute() to another host goes out
    // without it.
    if (hasToken() && isOwnServer(request.url)) {
        request.headers.prepend(
            {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_token->toUtf8()});
    }
    co_return co_await m_http.send(std::move(request));
}
