/*
 * Builds the list of native plug-in registrations that main runs in order. Each step's lambda
 * captures plugins by reference, so that struct must outlive the run, and a step that never runs
 * leaves its member empty.
 */
#include "native_plugins.h"

#include "platform/desktop_url_launcher.h"
#include "platform/qt_connectivity.h"
#include "printing/dialog_print_service.h"

#include <QMetaType>
#include <QSerialPort>

namespace host {

QList<PlatformRegistration> nativePluginRegistrations(NativePlugins &plugins)
{
    return {
        {QStringLiteral("ConnectivityPlugin"),
         [&plugins] { plugins.connectivity = [] { return std::make_unique<QtConnectivity>(); }; }},
        {QStringLiteral("SerialPortPlugin"),
         [] {
             // Registering these enum types lets them travel through queued signals and QVariant.
             qRegisterMetaType<QSerialPort::SerialPortError>();
             qRegisterMetaType<QSerialPort::PinoutSignals>();
         }},
        {QStringLiteral("PdfPrintingPlugin"),
         [&plugins] { plugins.printing = std::make_shared<DialogPrintService>(); }},
        {QStringLiteral("UrlLauncherPlugin"),
         [&plugins] { plugins.urlLauncher = std::make_shared<DesktopUrlLauncher>(); }},
    };
}

} // namespace host
