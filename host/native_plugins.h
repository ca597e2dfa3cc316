#pragma once

#include "platform/url_launcher.h"
#include "ui/context/platform_registrations.h"

#include <QList>
#include <functional>
#include <memory>

class Connectivity;
class PrintService;

namespace host {

// What the native platform plug-ins give the application.
struct NativePlugins
{
    std::function<std::unique_ptr<Connectivity>()> connectivity; // a monitor for each sync service
    std::shared_ptr<PrintService> printing;                      // the print dialog
    std::shared_ptr<UrlLauncher> urlLauncher;                    // the system's default handlers
};

// The four native plug-ins in their fixed order: ConnectivityPlugin, SerialPortPlugin (its types
// registered; nothing in the till opens a port), PdfPrintingPlugin, UrlLauncherPlugin. Each fills
// its part of plugins when it runs.
QList<PlatformRegistration> nativePluginRegistrations(NativePlugins &plugins);

// The application's link opener: it hands each link to the native URL launcher once that is
// registered; before that, or without one, no link opens.
class ForwardingUrlLauncher : public UrlLauncher
{
public:
    void forwardTo(std::shared_ptr<UrlLauncher> launcher) { m_launcher = std::move(launcher); }
    bool openUrl(const QUrl &url) override { return m_launcher && m_launcher->openUrl(url); }

private:
    std::shared_ptr<UrlLauncher> m_launcher;
};

} // namespace host
