#pragma once

#include "data/local/app_database.h"
#include "data/account/session.h"
#include "data/till/till_report.h"
#include "ui/context/async_load.h"
#include "ui/context/retry_policy.h"
#include "ui/context/session_scope.h"
#include "ui/context/void_reasons.h"
#include "ui/theme/theme_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class BillCloser;
class CatalogueStore;
class Clock;
class Connectivity;
class DojoConfigController;
class PrinterSettingsController;
class OrderRepository;
class PaymentProvider;
class Preferences;
class PrintService;
class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;
class ReceiptHistory;
class SecretStore;
class SessionController;
class SessionRepository;
class TableRepository;
class TenderRepository;
class UrlLauncher;

// What the host hands the application: the platform services and where the servers are.
struct AppPlatform
{
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<PrintService> printService;
    AppDatabase::FolderLocator databaseFolder;
    // How the database file is opened; none: as SQLite opens it (tests open it otherwise).
    AppDatabase::Opener databaseOpener;
    // A network monitor for each office's sync service; with none, network changes go unheard.
    std::function<std::unique_ptr<Connectivity>()> connectivity;
    QString apiBase; // Api::resolvedBase() in the till
    QString wsUrl;   // Api::resolvedWs() in the till
    QUrl cardApiBase; // empty: the card provider's built-in address
    const Clock *clock = nullptr;
    RetryPolicy retry;
    // The start-up splash: its muted clip, how long it shows and the program that plays the clip
    // (none: no video playback, and the splash ends at once).
    QUrl splashClip = QUrl(QStringLiteral("qrc:/assets/brand/file.mp4"));
    int splashDurationMs = 6000;
    QString splashPlayer;
};

// The application-wide objects of one run: the database and its repositories, the session and
// theme holders, the card settings and providers, and the scope of the signed-in session, which
// is replaced whenever the office or the token changes. The QML engine hands it out as the
// AppContext singleton; the session token is never one of its properties.
class AppContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(SessionState sessionState READ sessionState NOTIFY sessionChanged)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY sessionChanged)
    Q_PROPERTY(QString office READ office NOTIFY sessionChanged)
    Q_PROPERTY(QString email READ email NOTIFY sessionChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY sessionChanged)
    Q_PROPERTY(SessionScope *scope READ scope NOTIFY scopeChanged)
    Q_PROPERTY(int scopeGeneration READ scopeGeneration NOTIFY scopeChanged)
    Q_PROPERTY(QString apiBase READ apiBase CONSTANT)
    Q_PROPERTY(ThemeController *themeController READ themeController CONSTANT)
    Q_PROPERTY(QUrl splashClip READ splashClip CONSTANT)
    Q_PROPERTY(int splashDurationMs READ splashDurationMs CONSTANT)
    Q_PROPERTY(QString splashPlayer READ splashPlayer CONSTANT)
    Q_PROPERTY(VoidReasons *voidReasons READ voidReasons CONSTANT)
    // The sale screen's chosen category (a department name), or null until one is tapped; kept
    // for the run, across orders, sections and sign-ins.
    Q_PROPERTY(QVariant selectedCategory READ selectedCategoryValue WRITE setSelectedCategoryValue NOTIFY
                   selectedCategoryChanged)
    // The terminal's printers, for the printers page (handed on as a plain object).
    Q_PROPERTY(QObject *printerSettings READ printerSettingsObject CONSTANT)
    // Why the till's database could not be opened, in plain words; empty while it is open (or
    // still opening).
    Q_PROPERTY(QString storeFailure READ storeFailure NOTIFY storeChanged)
    // Whether another try could open it (not for a damaged file).
    Q_PROPERTY(bool storeCanRetry READ storeCanRetry NOTIFY storeChanged)
    Q_PROPERTY(bool storeRetrying READ storeRetrying NOTIFY storeChanged)

public:
    enum class SessionState { Loading, Ready, Failed };
    Q_ENUM(SessionState)

    explicit AppContext(AppPlatform platform, QObject *parent = nullptr);
    ~AppContext() override;

    // Makes this the AppContext singleton of the engine (the engine does not own it).
    void attachTo(QQmlEngine &engine);
    static AppContext *fromEngine(QQmlEngine *engine);
    static AppContext *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Built once and kept for the run.
    AppDatabase &database() { return *m_database; }
    OrderRepository &orderRepository() { return *m_orders; }
    TableRepository &tableRepository() { return *m_tables; }
    TenderRepository &tenderRepository() { return *m_tenders; }
    BillCloser &billCloser() { return *m_closer; }
    SessionRepository &sessionRepository() { return *m_sessions; }
    CatalogueStore &catalogueStore() { return *m_catalogue; }
    SessionController *sessionController() const { return m_sessionController; }
    ThemeController *themeController() const { return m_themeController; }
    // Reads the stored card settings on first use.
    DojoConfigController *dojoConfigController();
    // None while the card settings load or hold no API key.
    std::shared_ptr<PaymentProvider> dojoProvider();
    std::shared_ptr<PaymentProvider> manualCardProvider();
    Preferences &preferences() { return *m_platform.preferences; }
    SecretStore &secrets() { return *m_platform.secrets; }
    std::shared_ptr<UrlLauncher> urlLauncher() const { return m_platform.urlLauncher; }
    std::shared_ptr<PrintService> printService() const { return m_platform.printService; }
    const Clock *clock() const { return m_platform.clock; }
    // How the application-wide loads retry (screens' own loads use it too).
    RetryPolicy retryPolicy() const { return m_platform.retry; }
    QString apiBase() const { return m_platform.apiBase; }
    QString wsUrl() const { return m_platform.wsUrl; }
    QUrl splashClip() const { return m_platform.splashClip; }
    int splashDurationMs() const { return m_platform.splashDurationMs; }
    QString splashPlayer() const { return m_platform.splashPlayer; }
    // The void reasons, asked of the present session's back office (again after each change of
    // session).
    VoidReasons *voidReasons();
    std::optional<QString> selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const std::optional<QString> &category);
    // The printers of this terminal, loaded on first use and kept for the run.
    PrinterSettingsController *printerSettingsController();
    QObject *printerSettingsObject();
    // Where the card provider's API is (the built-in address unless the host gave another).
    QUrl cardApiBase() const;
    // The receipt history's filter, list and opened receipts, kept for the run.
    ReceiptHistory *receiptHistory();
    // The X report of the open till session: read at the first watch, then kept until it is
    // invalidated (the Reports screen's "X Report", after a Z report).
    AsyncValue<TillReport> *xReport();

    // Restores the stored session once (the root screen's first look at it), reads the theme
    // mode and opens the database.
    Q_INVOKABLE void start();
    QString storeFailure() const { return m_storeFailure; }
    bool storeCanRetry() const { return m_storeCanRetry; }
    bool storeRetrying() const { return m_storeRetrying; }
    // Another try at opening a database that failed to open (the disk freed, the lock gone).
    Q_INVOKABLE void retryStore();
    // The published session; the empty session while none is loaded.
    Session session() const;
    SessionState sessionState() const;
    bool isSignedIn() const { return session().isSignedIn(); }
    QString office() const { return session().office().value_or(QString()); }
    QString email() const { return session().email().value_or(QString()); }
    QString userName() const { return session().name().value_or(QString()); }

    // The objects of the present session; never null.
    SessionScope *scope() const { return m_scope; }
    // Raised with every new scope.
    int scopeGeneration() const { return m_scopeGeneration; }
    // Raised with the scope of every new session; a renewed scope keeps it.
    int sessionGeneration() const { return m_sessionGeneration; }
    // A fresh scope for the same session; the old one's sync service is disposed.
    void renewScope();

Q_SIGNALS:
    // After the scope of a new office or token is in place.
    void sessionChanged();
    void scopeChanged();
    // The card providers were rebuilt from new card settings.
    void cardProvidersChanged();
    void selectedCategoryChanged();
    void storeChanged();

private:
    QCoro::Task<> openStore();
    void onSessionPublished();
    void replaceScope(const Session &session, bool sameSession);
    void rebuildCardProviders();
    QVariant selectedCategoryValue() const;
    void setSelectedCategoryValue(const QVariant &value);

    AppPlatform m_platform;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<OrderRepository> m_orders;
    std::unique_ptr<TableRepository> m_tables;
    std::unique_ptr<TenderRepository> m_tenders;
    std::unique_ptr<BillCloser> m_closer;
    std::unique_ptr<SessionRepository> m_sessions;
    std::unique_ptr<CatalogueStore> m_catalogue;
    QNetworkAccessManager *m_network = nullptr;
    SessionController *m_sessionController = nullptr;
    ThemeController *m_themeController = nullptr;
    DojoConfigController *m_dojoConfig = nullptr;
    VoidReasons *m_voidReasons = nullptr;
    PrinterSettingsController *m_printerSettings = nullptr;
    ReceiptHistory *m_receiptHistory = nullptr;
    AsyncValue<TillReport> *m_xReport = nullptr;
    std::shared_ptr<PaymentProvider> m_dojoProvider;
    std::shared_ptr<PaymentProvider> m_manualCardProvider;
    SessionScope *m_scope = nullptr;
    int m_scopeGeneration = 0;
    int m_sessionGeneration = 0;
    bool m_started = false;
    QString m_storeFailure;
    bool m_storeCanRetry = false;
    bool m_storeRetrying = false;
    std::optional<QString> m_selectedCategory;
};
