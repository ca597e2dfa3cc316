#pragma once

#include <QUrl>

// Hands a link to the system's default handler (the browser for web pages).
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // false when the link could not be opened.
    virtual bool openUrl(const QUrl &url) = 0;
};
