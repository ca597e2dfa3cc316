/*
 * Builds and holds the application-wide objects of one run and hands them to QML. The constructor
 * makes the database and its repositories, the session and theme controllers, and a first session
 * scope. start() then restores the session and opens the database without waiting, recording any
 * failure as storeFailure. Every session publication goes through onSessionPublished(), which
 * swaps in a new SessionScope when the office, token or sign-in differs. The card settings,
 * printers, receipt history, X report and void reasons are made on first request, and each change
 * of card settings rebuilds both payment providers.
 */
#include "ui/context/app_context.h"

#include "data/catalogue/catalogue_store.h"
#include "data/orders/bill_closer.h"
#include "data/orders/order_repository.h"
#include "data/account/session_controller.h"
#include "data/till/session_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_config_controller.h"
#include "payments/dojo_provider.h"
#include "printing/printer_settings_controller.h"
#include "printing/printer_settings_store.h"
#include "printing/receipt_fonts.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/context/receipt_history.h"

#include <QCoroFuture>
#include <QGuiApplication>

#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QQmlEngine>

namespace {

// The engine property under which attachTo() stores this context and from which fromEngine() reads
// it back; both must use this one name.
constexpr char kEngineProperty[] = "_tilomaAppContext";

// Blank or whitespace-only text becomes nullopt, so an unset card id is passed as absent rather
// than empty: "  " gives nullopt, " 42 " gives "42".
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Launched by start() and never awaited, so build()'s exceptions are caught here rather than left
// for a caller.
QCoro::Task<> restoreSession(QPointer<SessionController> controller)
{
    try {
        auto build = controller->build();
        co_await build;
    } catch (...) {
        // The controller publishes its own failure; the root screen keeps its spinner.
    }
}

// Launched without being awaited by dojoConfigController(). After a failure both card providers
// stay null until the controller's changed signal rebuilds them.
QCoro::Task<> loadCardSettings(QPointer<DojoConfigController> controller)
{
    try {
        auto build = controller->build();
        co_await build;
    } catch (...) {
        // Published as the controller's error: no card provider until settings are saved.
    }
}

// Wraps the repository's QFuture in a coroutine, so the lambda handed to AsyncValue returns a
// task.
QCoro::Task<TillReport> readXReport(SessionRepository *sessions)
{
    QFuture<TillReport> reading = sessions->xReport();
    TillReport report = co_await reading;
    co_return report;
}

} // namespace

AppContext::AppContext(AppPlatform platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    // Preferences and secrets are dereferenced unchecked below and by the controllers, so a host
    // must give both.
    Q_ASSERT(m_platform.preferences && m_platform.secrets);
    // Before any window: fonts added while a screen is shown crash its next text layout. Only a
    // GUI application has a font database.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        ReceiptFonts::preload();
    if (!m_platform.databaseFolder)
        m_platform.databaseFolder = AppDatabase::defaultFolder;
    // The repositories below hold references to this database, so it is made first and closed in
    // the destructor after the objects deleted there.
    m_database = std::make_unique<AppDatabase>(m_platform.databaseFolder, m_platform.databaseOpener);
    m_orders = std::make_unique<OrderRepository>(*m_database, m_platform.clock);
    m_tables = std::make_unique<TableRepository>(*m_database);
    m_tenders = std::make_unique<TenderRepository>(*m_database);
    m_closer = std::make_unique<BillCloser>(*m_database, m_platform.clock);
    m_sessions = std::make_unique<SessionRepository>(*m_database, m_platform.clock);
    m_catalogue = std::make_unique<CatalogueStore>(*m_database);
    // A Qt child of this context, handed to SessionController.
    m_network = new QNetworkAccessManager(this);
    m_sessionController = new SessionController(m_platform.preferences.get(), m_platform.secrets.get(), m_network,
                                                this);
    m_themeController = new ThemeController(*m_platform.preferences, this);

    // Connected before anything else can listen, so the new scope is in place before any screen
    // hears of the new session.
    connect(m_sessionController, &SessionController::sessionChanged, this, &AppContext::onSessionPublished);
    connect(m_sessionController, &SessionController::stateChanged, this, &AppContext::onSessionPublished);
    // There is no old scope yet, so replaceScope() emits no scopeChanged(). session() gives the
    // empty session unless the controller is already Ready.
    replaceScope(session(), false);
}

AppContext::~AppContext()
{
    // Children go before the stores they read.
    delete m_receiptHistory;
    m_receiptHistory = nullptr;
    delete m_xReport;
    m_xReport = nullptr;
    delete m_scope;
    m_scope = nullptr;
    // The providers are shared pointers, so resetting drops only this context's references.
    m_dojoProvider.reset();
    m_manualCardProvider.reset();
    delete m_dojoConfig;
    delete m_themeController;
    delete m_sessionController;
    // The repositories and the remaining Qt children, such as the network manager and the printer
    // settings, are destroyed after this body.
    m_database->close();
}

void AppContext::attachTo(QQmlEngine &engine)
{
    // Stored as a QObject pointer so that fromEngine() can recover it with qobject_cast.
    engine.setProperty(kEngineProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

AppContext *AppContext::fromEngine(QQmlEngine *engine)
{
    // Null for a null engine, for an engine never attached, or for a property holding another
    // type.
    if (!engine)
        return nullptr;
    return qobject_cast<AppContext *>(engine->property(kEngineProperty).value<QObject *>());
}

// The QML singleton factory: it builds no context but returns the attached one. With none, it
// throws a JS error and returns null. CppOwnership keeps the JS engine from deleting the context.
AppContext *AppContext::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    AppContext *context = fromEngine(qmlEngine);
    if (!context) {
        if (jsEngine)
            jsEngine->throwError(QStringLiteral("No application context is attached to this engine."));
        return nullptr;
    }
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

void AppContext::start()
{
    // Runs once; later calls do nothing. The coroutines are started and not awaited, so start()
    // returns before the session or the database is ready.
    if (m_started)
        return;
    m_started = true;
    m_themeController->build();
    restoreSession(m_sessionController);
    openStore();
}

void AppContext::retryStore()
{
    // Acts only when the last open failed, that failure can be retried and no retry is running; a
    // repeated tap is ignored.
    if (m_storeFailure.isEmpty() || !m_storeCanRetry || m_storeRetrying)
        return;
    openStore();
}

QCoro::Task<> AppContext::openStore()
{
    // Guards the code after co_await, since the context may be destroyed while the database
    // reopens.
    const QPointer<AppContext> self(this);
    // Set only when a failure is already shown, so the first open never reports a retry.
    m_storeRetrying = !m_storeFailure.isEmpty();
    if (m_storeRetrying)
        Q_EMIT storeChanged();
    std::exception_ptr failure;
    try {
        QFuture<void> opening = m_database->reopen();
        co_await opening;
    } catch (...) {
        // Shown full screen below, instead of screens that wait for it.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Worked out before m_storeFailure is overwritten: true only when this open succeeded after an
    // earlier failure.
    const bool recovered = !failure && !m_storeFailure.isEmpty();
    bool damaged = false;
    // Rethrows to learn the type. A StoreError may report a damaged file, which no retry can fix;
    // any other exception stays retryable.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const StoreError &error) {
        damaged = error.damaged();
    } catch (...) {
        // Not the store's own failure: it may pass.
    }
    m_storeFailure = failureText(failure);
    // A damaged StoreError gives false, any other failure gives true, and success gives false.
    m_storeCanRetry = failure && !damaged;
    m_storeRetrying = false;
    // What was read while the store could not be is read again.
    if (recovered && m_xReport)
        m_xReport->invalidate();
    // Emitted on every outcome, so storeRetrying going back to false always reaches QML.
    Q_EMIT storeChanged();
}

Session AppContext::session() const
{
    // Any state other than Ready gives the empty Session, so a half-loaded or failed session is
    // never published.
    if (m_sessionController->state() != SessionController::State::Ready)
        return Session();
    return m_sessionController->session();
}

AppContext::SessionState AppContext::sessionState() const
{
    switch (m_sessionController->state()) {
    case SessionController::State::Loading:
        return SessionState::Loading;
    case SessionController::State::Ready:
        return SessionState::Ready;
    case SessionController::State::Failed:
        return SessionState::Failed;
    }
    // Covers a state value outside the enumerators, which reads as Loading.
    return SessionState::Loading;
}

void AppContext::onSessionPublished()
{
    // Runs for both sessionChanged and stateChanged, so it compares against the current scope and
    // rebuilds only when the office, token or sign-in differs. A state change alone only re-emits
    // sessionChanged().
    const Session current = session();
    const QString office = current.office().value_or(QString());
    if (office != m_scope->office() || !m_scope->hasToken(current.token())
        || current.isSignedIn() != m_scope->isSignedIn()) {
        replaceScope(current, false);
        // Another session may be another office with its own list.
        if (m_voidReasons)
            m_voidReasons->invalidate();
    }
    Q_EMIT sessionChanged();
}

void AppContext::renewScope()
{
    // Only scopeGeneration rises; sessionGeneration stays the same.
    replaceScope(session(), true);
}

void AppContext::replaceScope(const Session &session, bool sameSession)
{
    SessionInputs inputs;
    inputs.database = m_database.get();
    inputs.preferences = m_platform.preferences;
    inputs.apiBase = m_platform.apiBase;
    inputs.wsUrl = m_platform.wsUrl;
    inputs.office = session.office().value_or(QString());
    inputs.token = session.token();
    inputs.signedIn = session.isSignedIn();
    inputs.connectivity = m_platform.connectivity;
    inputs.clock = m_platform.clock;
    inputs.retry = m_platform.retry;

    // The old scope is disposed before the new one is made and removed with deleteLater(), so
    // objects still holding it during this event keep a valid pointer.
    SessionScope *old = m_scope;
    if (old)
        old->dispose();
    m_scope = new SessionScope(std::move(inputs), this);
    ++m_scopeGeneration;
    if (!sameSession)
        ++m_sessionGeneration;
    // An existing ReceiptHistory is pointed at the new scope before QML hears scopeChanged().
    if (m_receiptHistory)
        m_receiptHistory->sessionChanged(m_scope);
    if (old) {
        Q_EMIT scopeChanged();
        old->deleteLater();
    }
}

DojoConfigController *AppContext::dojoConfigController()
{
    // Made on first use and connected before its load starts, so a change from that first load
    // already rebuilds the providers.
    if (!m_dojoConfig) {
        m_dojoConfig = new DojoConfigController(*m_platform.preferences, *m_platform.secrets, this);
        connect(m_dojoConfig, &DojoConfigController::changed, this, &AppContext::rebuildCardProviders);
        loadCardSettings(m_dojoConfig);
    }
    return m_dojoConfig;
}

PrinterSettingsController *AppContext::printerSettingsController()
{
    if (!m_printerSettings)
        m_printerSettings = new PrinterSettingsController(PrinterSettingsStore(*m_platform.preferences), this);
    return m_printerSettings;
}

QObject *AppContext::printerSettingsObject()
{
    return printerSettingsController();
}

QUrl AppContext::cardApiBase() const
{
    return m_platform.cardApiBase.isEmpty() ? DojoProvider::builtInBase() : m_platform.cardApiBase;
}

ReceiptHistory *AppContext::receiptHistory()
{
    if (!m_receiptHistory) {
        // Signed out, nothing is asked of the server.
        m_receiptHistory = new ReceiptHistory(
            [this] { return m_scope->isSignedIn() ? m_scope->receiptRepository() : nullptr; }, m_platform.retry, this);
        // Given the current scope at once; replaceScope() hands it each later one. The lambda
        // reads m_scope at every call.
        m_receiptHistory->sessionChanged(m_scope);
    }
    return m_receiptHistory;
}

AsyncValue<TillReport> *AppContext::xReport()
{
    // Each load calls readXReport() afresh through the lambda; openStore() invalidates it after a
    // recovery.
    if (!m_xReport)
        m_xReport = new AsyncValue<TillReport>([this] { return readXReport(m_sessions.get()); }, m_platform.retry,
                                               this);
    return m_xReport;
}

VoidReasons *AppContext::voidReasons()
{
    // The lambda fetches the back-office client of whichever scope is current at load time, so
    // onSessionPublished() only invalidates this object rather than rebuilding it.
    if (!m_voidReasons)
        m_voidReasons = new VoidReasons([this] { return m_scope->backOfficeClient(); }, this);
    return m_voidReasons;
}

void AppContext::setSelectedCategory(const std::optional<QString> &category)
{
    // Equal optionals return early, so setting the same category, or null, twice emits nothing.
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    Q_EMIT selectedCategoryChanged();
}

QVariant AppContext::selectedCategoryValue() const
{
    return m_selectedCategory ? QVariant(*m_selectedCategory) : QVariant();
}

void AppContext::setSelectedCategoryValue(const QVariant &value)
{
    // A QML null or undefined clears the choice; any other value is stored as its string, so the
    // number 3 becomes "3".
    if (!value.isValid() || value.isNull())
        setSelectedCategory(std::nullopt);
    else
        setSelectedCategory(value.toString());
}

std::shared_ptr<PaymentProvider> AppContext::dojoProvider()
{
    // Makes sure the card settings start loading; until they are loaded the pointer may still be
    // null.
    dojoConfigController();
    return m_dojoProvider;
}

std::shared_ptr<PaymentProvider> AppContext::manualCardProvider()
{
    dojoConfigController();
    return m_manualCardProvider;
}

void AppContext::rebuildCardProviders()
{
    // Both providers are dropped first, so settings with no API key leave them null;
    // cardProvidersChanged() is emitted either way.
    m_dojoProvider.reset();
    m_manualCardProvider.reset();
    const std::optional<DojoConfig> config = m_dojoConfig->value();
    const QString apiKey = config ? config->apiKey.trimmed() : QString();
    if (!apiKey.isEmpty()) {
        const QUrl base = cardApiBase();
        auto terminal = std::make_shared<DojoProvider>(apiKey, trimmedOrNone(config->softwareHouseId),
                                                       trimmedOrNone(config->resellerId),
                                                       trimmedOrNone(config->terminalId), base);
        // When canUseTerminal() is false, the provider is wrapped in DesktopDojoProvider with the
        // URL launcher.
        if (terminal->canUseTerminal())
            m_dojoProvider = terminal;
        else
            m_dojoProvider = std::make_shared<DesktopDojoProvider>(terminal, m_platform.urlLauncher);
        // The manual provider is built with no terminal id and is always wrapped in
        // DesktopDojoProvider.
        auto hosted = std::make_shared<DojoProvider>(apiKey, trimmedOrNone(config->softwareHouseId),
                                                     trimmedOrNone(config->resellerId), std::nullopt, base);
        m_manualCardProvider = std::make_shared<DesktopDojoProvider>(hosted, m_platform.urlLauncher);
    }
    Q_EMIT cardProvidersChanged();
}
