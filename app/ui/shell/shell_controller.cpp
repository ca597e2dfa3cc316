/*
 * Runs the signed-in shell. open() waits for both the QML component to complete and an app
 * context, then attaches the session scope and resumes an unfinished order or opens a new one. The
 * current order is watched so that when it is closed or voided a fresh one is opened, and
 * m_openingOrder keeps those opens from overlapping. Sections come from a fixed destination table
 * indexed by m_sectionIndex, and pages open one at a time through pageRequested(). Sign-out runs
 * on the ScreenTask, which drives signingOut, and goes on in a free coroutine after the shell has
 * gone.
 */
#include "ui/shell/shell_controller.h"

#include "data/catalogue/catalogue_store.h"
#include "data/local/app_database.h"
#include "data/orders/order_repository.h"
#include "data/account/session_controller.h"
#include "data/sync/sync_service.h"
#include "data/orders/table_repository.h"
#include "ui/common/module_url.h"
#include "ui/common/screen_task.h"

#include <QCoroFuture>
#include <QVariantMap>

const QList<NavDestination> &ShellController::navDestinations()
{
    // Built once; the position of each destination is its section index, and the last field is
    // what sectionTakesOrder() reports.
    static const QList<NavDestination> destinations{
        {QStringLiteral("Sale"), QStringLiteral("sell"), QStringLiteral("ui/sale/SalePage.qml"), true},
        {QStringLiteral("Table"), QStringLiteral("grid"), QStringLiteral("ui/tables/TablesPage.qml"), true},
        {QStringLiteral("Receipts"), QStringLiteral("receipt_long"), QStringLiteral("ui/management/ReceiptsPage.qml"), false},
        {QStringLiteral("Reports"), QStringLiteral("bar_chart"), QStringLiteral("ui/management/ReportsPage.qml"), false},
        {QStringLiteral("Product"), QStringLiteral("shopping_bag"), QStringLiteral("ui/management/ProductsPage.qml"), false},
        {QStringLiteral("Functions"), QStringLiteral("exit_arrow"), QStringLiteral("ui/management/FunctionsPage.qml"), true},
        {QStringLiteral("Settings"), QStringLiteral("settings"), QStringLiteral("ui/management/SettingsPage.qml"), false},
        {QStringLiteral("About"), QStringLiteral("info"), QStringLiteral("ui/management/AboutPage.qml"), false},
    };
    return destinations;
}

ShellController::ShellController(QObject *parent)
    : QObject(parent), m_badge(new SyncBadge(this)), m_task(new ScreenTask(this))
{
    // Each page URL starts from its destination's module; setPage() can replace it by index.
    for (const NavDestination &destination : navDestinations())
        m_pages.append(moduleUrl(destination.page));
    connect(m_task, &ScreenTask::busyChanged, this, &ShellController::signingOutChanged);
}

ShellController::ShellController(AppContext *context, QObject *parent) : ShellController(parent)
{
    m_context = context;
}

void ShellController::setAppContext(AppContext *context)
{
    // Once opened, the shell keeps its context.
    if (m_context == context || m_opened)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
    // open() needs both the context and a completed component; whichever comes last opens it.
    if (m_componentComplete)
        open();
}

void ShellController::componentComplete()
{
    m_componentComplete = true;
    if (m_context)
        open();
}

void ShellController::open()
{
    if (m_opened || !m_context)
        return;
    m_opened = true;
    // Remembered so a scope change of a later session is left to that session's shell.
    m_sessionGeneration = m_context->sessionGeneration();
    connect(m_context, &AppContext::scopeChanged, this, &ShellController::followRenewedScope);
    attachScope();
    Q_EMIT openedChanged();
    resumeOrNewOrderTask();
}

void ShellController::attachScope()
{
    // Runs on open and again for a renewed scope of the same session.
    m_scope = m_context->scope();
    SyncService *sync = m_scope->syncService();
    m_badge->follow(sync);
    // Said once in the message bar too: the badge alone is easily missed.
    connect(sync, &SyncService::statusChanged, this, [this, sync] {
        // Said at most once per shell, even across renewed scopes.
        if (sync->signInRejected() && !m_toldRejected) {
            m_toldRejected = true;
            showMessage(signInRejectedText);
        }
    });
    sync->start();
    m_scope->brandingRefresh()->watch();
    m_scope->commerceRefresh()->watch();
}

// Another session's scope gets a shell of its own.
void ShellController::followRenewedScope()
{
    // An unchanged scope pointer attaches nothing.
    if (m_context && m_context->scope() != m_scope && m_context->sessionGeneration() == m_sessionGeneration)
        attachScope();
}

QString ShellController::sectionLabel() const
{
    // m_sectionIndex stays valid because select() checks its range and setSection() is otherwise
    // given kSaleIndex or a found label's index.
    return navDestinations().at(m_sectionIndex).label;
}

QString ShellController::sectionIcon() const
{
    return navDestinations().at(m_sectionIndex).icon;
}

QUrl ShellController::sectionPage() const
{
    // value() gives an empty URL for an index outside the list.
    return m_pages.value(m_sectionIndex);
}

bool ShellController::sectionTakesOrder() const
{
    return navDestinations().at(m_sectionIndex).takesOrder;
}

QString ShellController::placeholderBody()
{
    return QStringLiteral("This section is not part of this build of the till yet.");
}

QVariantList ShellController::destinationList() const
{
    QVariantList list;
    for (const NavDestination &destination : navDestinations())
        list.append(QVariantMap{{QStringLiteral("label"), destination.label},
                                {QStringLiteral("icon"), destination.icon}});
    return list;
}

void ShellController::setPage(int index, const QUrl &url)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < m_pages.size())
        m_pages[index] = url;
}

void ShellController::select(int index)
{
    if (index < 0 || index >= navDestinations().size())
        return;
    setSection(index);
}

void ShellController::goTo(const QString &label)
{
    const QList<NavDestination> &destinations = navDestinations();
    for (int i = 0; i < destinations.size(); ++i) {
        // Only an exact label match moves; an unknown label does nothing.
        if (destinations.at(i).label == label) {
            setSection(i);
            return;
        }
    }
}

void ShellController::newOrder()
{
    newOrderTask();
}

void ShellController::switchToOrder(const QString &orderId)
{
    switchToOrderTask(orderId);
}

void ShellController::signOut()
{
    signOutTask();
}

QCoro::Task<> ShellController::newOrderTask()
{
    const QPointer<ShellController> self(this);
    const QPointer<AppContext> context = m_context;
    // A second open while one is running, for example the order watch firing during resume, is
    // dropped.
    if (!context || m_openingOrder)
        co_return;
    m_openingOrder = true;
    auto opening = m_task->runBeside([context] { return context->orderRepository().openOrder(); });
    const std::optional<QString> orderId = co_await opening;
    if (!self)
        co_return;
    // Cleared before the order is set, so the watch it starts can open the next order.
    m_openingOrder = false;
    // Without an order id the current order stays as it was.
    if (orderId)
        setCurrentOrder(*orderId);
}

QCoro::Task<> ShellController::resumeOrNewOrderTask()
{
    const QPointer<ShellController> self(this);
    const QPointer<AppContext> context = m_context;
    if (!context || m_openingOrder)
        co_return;
    m_openingOrder = true;
    auto finding = m_task->runBeside([context] { return context->orderRepository().unfinishedOrder(); });
    const std::optional<std::optional<QString>> unfinished = co_await finding;
    if (!self)
        co_return;
    m_openingOrder = false;
    // An unfinished order is taken only when no order was set meanwhile, for example by a
    // switchToOrder() that finished first.
    if (unfinished && *unfinished && m_currentOrderId.isEmpty()) {
        setCurrentOrder(**unfinished);
        co_return;
    }
    if (m_currentOrderId.isEmpty())
        newOrder();
}

QCoro::Task<> ShellController::switchToOrderTask(QString orderId)
{
    const QPointer<AppContext> context = m_context;
    if (!context)
        co_return;
    // The order becomes current only after the recall succeeded.
    auto recalling = m_task->runBeside([context, orderId] { return context->tableRepository().recall(orderId); });
    if (!co_await recalling)
        co_return;
    setCurrentOrder(orderId);
    setSection(kSaleIndex);
}

namespace {

// Runs on when the shell has gone (the new session replaces it): the till must end either signed
// out with an empty catalogue, or still signed in with a running sync service, on the fresh
// scope that the shell takes up.
QCoro::Task<> signOutOf(QPointer<AppContext> context, QPointer<SessionScope> scope)
{
    // A pull still running would write the catalogue back after the wipe.
    if (scope)
        scope->dispose();
    // A failure of the wipe or the sign-out ends up below, with the scope renewed.
    try {
        auto wipe = context->catalogueStore().wipe();
        co_await wipe;
        // The context may have gone during the wipe.
        if (context) {
            auto signOut = context->sessionController()->signOut();
            co_await signOut;
            // Signed out: no scope is renewed.
            co_return;
        }
    } catch (...) {
        // Whatever failed, the catalogue or the session stays: the till stays signed in below.
    }
    // Still signed in: the office's sync service must run again.
    if (context)
        context->renewScope();
}

} // namespace

QCoro::Task<> ShellController::signOutTask()
{
    const QPointer<AppContext> context = m_context;
    if (!context)
        co_return;
    // The context and the current scope are captured by value, so signOutOf() keeps them after the
    // shell has gone; signingOut stays true while it runs.
    auto signingOut = m_task->run([context, scope = m_scope] { return signOutOf(context, scope); });
    co_await signingOut;
}

void ShellController::setSection(int index)
{
    if (index == m_sectionIndex)
        return;
    m_sectionIndex = index;
    Q_EMIT sectionIndexChanged();
}

void ShellController::setCurrentOrder(const QString &orderId)
{
    if (orderId == m_currentOrderId)
        return;
    m_currentOrderId = orderId;
    // The watch moves to the new order before listeners hear of it.
    watchCurrentOrder();
    Q_EMIT currentOrderIdChanged();
}

void ShellController::watchCurrentOrder()
{
    // A past order's closing must not open another fresh order.
    m_orderWatch.cancel();
    if (!m_context || m_currentOrderId.isEmpty())
        return;
    const QString orderId = m_currentOrderId;
    // Whoever closed or voided the current order (the sale screen, the payment screen after its
    // page went away), exactly one fresh order takes its place.
    m_orderWatch = m_context->orderRepository().watchOrder(orderId, this, [this, orderId](const Order &order) {
        // Guards against a late callback for an order that is no longer current.
        if (orderId != m_currentOrderId)
            return;
        // Repeated updates of a closed order open only one order, because newOrder() drops calls
        // while one is opening.
        if (order.status == QLatin1String("closed") || order.status == QLatin1String("void"))
            newOrder();
    });
}

void ShellController::showMessage(const QString &text, int durationMs)
{
    // An empty text shows nothing.
    if (!text.isEmpty())
        Q_EMIT messageRequested(text, durationMs);
}

bool ShellController::openPage(const QUrl &page, const QVariantMap &properties)
{
    // Only one page at a time; closePage() allows the next one.
    if (m_pageOpen || page.isEmpty())
        return false;
    m_pageOpen = true;
    Q_EMIT pageOpenChanged();
    Q_EMIT pageRequested(page, properties);
    return true;
}

void ShellController::closePage()
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    Q_EMIT pageOpenChanged();
}

bool ShellController::isSigningOut() const
{
    return m_task->busy();
}
