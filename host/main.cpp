// The tiloma_epos program: the one place where the application's object graph is built.
#include "engine_project.h"
#include "win32_host.h"

#include "config/api.h"
#include "core/errors.h"
#include "platform/qt_connectivity.h"
#include "platform/desktop_url_launcher.h"
#include "platform/keychain_secret_store.h"
#include "platform/settings_preferences.h"
#include "printing/dialog_print_service.h"
#include "ui/context/app_context.h"
#include "ui/context/platform_registrations.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <memory>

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

const QString kUnavailable = QStringLiteral("This platform service could not be registered.");

// The till writes no log: the framework's own diagnostics are dropped too.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char *argv[])
{
    host::prepareConsole();
    host::ComApartment com;
    qInstallMessageHandler(dropMessage);

    // A QApplication, not a QGuiApplication: the print dialog is a widget.
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tiloma"));
    QApplication::setApplicationName(QStringLiteral("TilomaEPOS"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The application ignores its arguments; the project keeps them all the same.
    const EngineProject project =
        EngineProject::beside(QCoreApplication::applicationDirPath(), QCoreApplication::arguments());

    // The in-process platform services, each on its own: one that fails prints its line and
    // the start goes on.
    QString appDataFolder;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<UrlLauncher> urlLauncher;
    runPlatformRegistrations(
        {
            {QStringLiteral("AppDataFolder"),
             [&appDataFolder] {
                 const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
                 if (folder.isEmpty() || !QDir().mkpath(folder))
                     throw PlainError(QStringLiteral("There is no per-user application folder."));
                 appDataFolder = folder;
             }},
            {QStringLiteral("SettingsPreferences"),
             [&preferences] { preferences = std::make_shared<SettingsPreferences>(); }},
            {QStringLiteral("DesktopUrlLauncher"),
             [&urlLauncher] { urlLauncher = std::make_shared<DesktopUrlLauncher>(); }},
        },
        printConsoleLine);

    AppPlatform platform;
    platform.preferences = preferences ? preferences : std::make_shared<UnavailablePreferences>(kUnavailable);
    platform.urlLauncher = urlLauncher ? urlLauncher : std::make_shared<UnavailableUrlLauncher>();
    platform.secrets = std::make_shared<KeychainSecretStore>();
    platform.printService = std::make_shared<DialogPrintService>();
    platform.databaseFolder = [appDataFolder]() -> QString {
        if (appDataFolder.isEmpty())
            throw PlainError(kUnavailable);
        return appDataFolder;
    };
    platform.connectivity = [] { return std::make_unique<QtConnectivity>(); };
    // The splash clip plays in a program of its own, beside this one.
    platform.splashPlayer = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tiloma_clip_player"));
    platform.apiBase = Api::resolvedBase();
    platform.wsUrl = Api::resolvedWs();

    AppContext context(std::move(platform));

    QQmlApplicationEngine engine;
    context.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (QDir(project.assetsFolder).exists())
        engine.addImportPath(project.assetsFolder);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &application,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
    auto *window = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    if (const std::optional<bool> dark = host::followTitleBarTheme(window))
        context.themeController()->setSystemDark(*dark);

    return application.exec();
}
