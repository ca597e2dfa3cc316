// The tiloma_epos program: the one place where the application's object graph is built.
#include "engine_project.h"
#include "host_program.h"
#include "host_window.h"
#include "native_plugins.h"

#include "config/api.h"
#include "core/errors.h"
#include "platform/keychain_secret_store.h"
#include "platform/print_service.h"
#include "platform/private_files.h"
#include "platform/settings_preferences.h"
#include "ui/context/app_context.h"
#include "ui/context/platform_registrations.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include "win32_native.h"
#endif

namespace {

// Stands in for a preference store whose registration failed: every use fails, as the store
// itself would, and the screens fall back as they do for a failing store.
class UnavailablePreferences : public Preferences
{
public:
    explicit UnavailablePreferences(QString reason) : m_reason(std::move(reason)) {}
    std::optional<QString> getString(const QString &) const override { throw PlainError(m_reason); }
    void setString(const QString &, const QString &) override { throw PlainError(m_reason); }
    void remove(const QString &) override { throw PlainError(m_reason); }

private:
    QString m_reason;
};

class UnavailableUrlLauncher : public UrlLauncher
{
public:
    bool openUrl(const QUrl &) override { return false; }
};

class UnavailablePrintService : public PrintService
{
public:
    explicit UnavailablePrintService(QString reason) : m_reason(std::move(reason)) {}
    QCoro::Task<> print(QString, LayoutFunction) override
    {
        throw PlainError(m_reason);
        co_return;
    }

private:
    QString m_reason;
};

const QString kUnavailable = QStringLiteral("This platform service could not be registered.");

// The till writes no log: the framework's own diagnostics are dropped too.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// The program's two console lines: a failed registration on standard output, a window that could
// not be made on standard error.
void printLine(const QString &line)
{
#ifdef Q_OS_WIN
    host::native::writeLine(host::native::Stream::Output, line.toStdString());
#else
    printConsoleLine(line);
#endif
}

void printError(const QString &line)
{
#ifdef Q_OS_WIN
    host::native::writeLine(host::native::Stream::Error, line.toStdString());
#else
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
#endif
}

// The command line without the program name. On Windows from the wide command line, each
// argument that is not valid UTF-16 passed on as an empty string.
QStringList programArguments()
{
#ifdef Q_OS_WIN
    QStringList arguments;
    for (const std::string &argument : host::native::argumentsAsUtf8())
        arguments << QString::fromStdString(argument);
    return arguments;
#else
    return EngineProject::argumentsWithoutProgram(QCoreApplication::arguments());
#endif
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    host::native::keepWorkingDirectoryOutOfLibrarySearch();
    host::native::prepareConsole();
    const host::native::ComApartment com;
#endif
    qInstallMessageHandler(dropMessage);

    // A QApplication, not a QGuiApplication: the print dialog is a widget.
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tiloma"));
    QApplication::setApplicationName(QStringLiteral("TilomaEPOS"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The application ignores its arguments; the project keeps them all the same.
    const EngineProject project = EngineProject::beside(QCoreApplication::applicationDirPath(), programArguments());

    // The in-process platform services, each on its own: one that fails prints its line and
    // the start goes on.
    QString appDataFolder;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<host::ForwardingUrlLauncher> urlOpener;
    runPlatformRegistrations(
        {
            {QStringLiteral("AppDataFolder"),
             [&appDataFolder] {
                 const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
                 if (!private_files::makeFolder(folder))
                     throw PlainError(QStringLiteral("There is no per-user application folder."));
                 appDataFolder = folder;
             }},
            {QStringLiteral("SettingsPreferences"),
             [&preferences] { preferences = std::make_shared<SettingsPreferences>(); }},
            {QStringLiteral("DesktopUrlLauncher"),
             [&urlOpener] { urlOpener = std::make_shared<host::ForwardingUrlLauncher>(); }},
        },
        printLine);

    // Then the native plug-ins, in their fixed order, before the window shows.
    host::NativePlugins plugins;
    runPlatformRegistrations(host::nativePluginRegistrations(plugins), printLine);
    if (urlOpener)
        urlOpener->forwardTo(plugins.urlLauncher);

    AppPlatform platform;
    platform.preferences = preferences ? preferences : std::make_shared<UnavailablePreferences>(kUnavailable);
    platform.urlLauncher = urlOpener ? std::shared_ptr<UrlLauncher>(urlOpener) : std::make_shared<UnavailableUrlLauncher>();
    platform.secrets = std::make_shared<KeychainSecretStore>();
    platform.printService = plugins.printing ? plugins.printing : std::make_shared<UnavailablePrintService>(kUnavailable);
    platform.databaseFolder = [appDataFolder]() -> QString {
        if (appDataFolder.isEmpty())
            throw PlainError(kUnavailable);
        return appDataFolder;
    };
    platform.connectivity = plugins.connectivity;
    // The splash clip plays in a program of its own, beside this one.
    platform.splashPlayer = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tiloma_clip_player"));
    platform.apiBase = Api::resolvedBase();
    platform.wsUrl = Api::resolvedWs();

    AppContext context(std::move(platform));

    QQmlApplicationEngine engine;
    context.attachTo(engine);
    host::useCompiledModule(engine);
    std::unique_ptr<host::HostWindow> window;
    return host::runWindow(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")),
        [&window, &context](QQuickWindow &root) {
            window = std::make_unique<host::HostWindow>(
                root, [&context](bool dark) { context.themeController()->setSystemDark(dark); });
            window->show();
        },
        printError);
}
