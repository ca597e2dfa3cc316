#pragma once

#include <QString>
#include <string_view>

// One back-office environment: where the HTTP API and the WebSocket live.
class ServerEnvironment
{
public:
    // port 0 means the scheme's default port.
    ServerEnvironment(QString label, QString scheme, QString host, int port = 0);

    QString label() const { return m_label; }
    QString scheme() const { return m_scheme; }
    QString host() const { return m_host; }
    int port() const { return m_port; }

    // scheme://host[:port], without a trailing slash; request paths are appended to it.
    QString apiBase() const;
    // The WebSocket at "/ws" of the same server: "wss" with "https", "ws" with "http".
    QString wsUrl() const;

    // Plain http (and so ws) is only allowed towards the machine itself.
    static constexpr bool isLoopbackHost(std::string_view host);
    static constexpr bool isAllowed(std::string_view scheme, std::string_view host, int port);

private:
    QString m_label;
    QString m_scheme;
    QString m_host;
    int m_port;
};

constexpr bool ServerEnvironment::isLoopbackHost(std::string_view host)
{
    if (host == "localhost" || host == "::1" || host == "[::1]")
        return true;
    // 127.0.0.0/8 written as four dotted numbers.
    if (!host.starts_with("127."))
        return false;
    int dots = 0;
    int digits = 0;
    int value = 0;
    for (const char c : host) {
        if (c == '.') {
            if (digits == 0)
                return false;
            ++dots;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

constexpr bool ServerEnvironment::isAllowed(std::string_view scheme, std::string_view host, int port)
{
    if (host.empty() || port < 0 || port > 65535)
        return false;
    for (const char c : host) {
        const bool hostChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!hostChar)
            return false;
    }
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost(host);
}
