/*
 * Turns the stored scheme, host and port into the API base and the WebSocket address. Both go
 * through one QUrl builder, so their encoding and port handling match.
 */
#include "config/server_environment.h"

#include <QUrl>

ServerEnvironment::ServerEnvironment(QString label, QString scheme, QString host, int port)
    : m_label(std::move(label)), m_scheme(std::move(scheme)), m_host(std::move(host)), m_port(port)
{
}

namespace {

QString address(const QString &scheme, QString host, int port, const QString &path)
{
    // The host is passed to QUrl without brackets, because QUrl writes an IPv6 host in brackets
    // itself.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    // A port of 0 or below sets none, so no ":port" appears and the scheme's default applies.
    if (port > 0)
        url.setPort(port);
    url.setPath(path);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QString ServerEnvironment::apiBase() const
{
    return address(m_scheme, m_host, m_port, QString());
}

QString ServerEnvironment::wsUrl() const
{
    const QString socketScheme =
        m_scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws");
    return address(socketScheme, m_host, m_port, QStringLiteral("/ws"));
}
