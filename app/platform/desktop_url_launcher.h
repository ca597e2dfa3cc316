#pragma once

#include "platform/url_launcher.h"

// Opens links with the desktop's default handlers.
class DesktopUrlLauncher : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override;
};
