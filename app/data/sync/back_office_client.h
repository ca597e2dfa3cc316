#pragma once

#include "data/sync/http_client.h"
#include "core/json_fwd.h"

#include <QString>
#include <chrono>
#include <optional>

// The one way to call the back office: paths under the API base, JSON bodies, and the
// session's bearer token on every request to that server (never to another host).
class BackOfficeClient
{
public:
    using Query = QList<QPair<QString, QString>>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // manager is not owned; apiBase without a trailing slash (Api::resolvedBase()).
    BackOfficeClient(QNetworkAccessManager *manager, QString apiBase,
                     std::optional<QString> token = std::nullopt);

    const QString &apiBase() const { return m_apiBase; }
    bool hasToken() const { return m_token.has_value() && !m_token->isEmpty(); }

    // apiBase + path + encodeQuery(query); path starts with "/" ("/api/login", "/till/products").
    QUrl url(const QString &path, const Query &query = {}) const;
    // True when the address is on the back-office server itself (same scheme, host and port).
    bool isOwnServer(const QUrl &url) const;

    QCoro::Task<HttpResponse> get(QString path, Query query, std::chrono::milliseconds timeout) const;
    // Sends body as compact JSON with "Content-Type: application/json"; extra headers are added
    // after it (an idempotency key, say).
    QCoro::Task<HttpResponse> postJson(QString path, Json body, std::chrono::milliseconds timeout,
                                       Headers extraHeaders = {}) const;
    QCoro::Task<HttpResponse> putJson(QString path, Json body, std::chrono::milliseconds timeout,
                                      Headers extraHeaders = {}) const;
    // A GET of a full address (the branding's logo); the token goes only to the own server.
    QCoro::Task<HttpResponse> getAbsolute(QUrl url, std::chrono::milliseconds timeout) const;
    // Any request; "Authorization: Bearer <token>" is added when there is a token and the
    // address is the own server's.
    QCoro::Task<HttpResponse> send(HttpRequest request) const;

private:
    QCoro::Task<HttpResponse> sendJson(QByteArray method, QString path, Json body,
                                       std::chrono::milliseconds timeout, Headers extraHeaders) const;

    HttpClient m_http;
    QString m_apiBase;
    QUrl m_baseUrl;
    std::optional<QString> m_token;
};
