#pragma once

#include "platform/url_launcher.h"

#include <QList>
#include <QUrl>

// Records the links it is asked to open and answers with a scripted result.
class RecordingUrlLauncher : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return result;
    }

    QList<QUrl> opened;
    bool result = true;
};
