#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

// An https address, or plain http to this machine itself: where the card provider's key may
// travel and which links may be opened.
inline bool isHttpsOrLoopback(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1StringView("https"))
        return true;
    if (url.scheme() != QLatin1StringView("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1StringView("localhost") || QHostAddress(host).isLoopback();
}
