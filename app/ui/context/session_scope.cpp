/*
 * Builds one session's back-office clients around a shared Clients bundle on a SessionNetwork,
 * plus three loads over it: branding, commerce settings and the floor plan. Server events and
 * reconnects from the lazily created SyncService invalidate the matching loads. Signed-out scopes
 * skip the branding and commerce requests. Repositories are handed out as shared pointers that
 * share ownership of the whole bundle, so the bundle and its network live while any of them, or a
 * running load, still holds it.
 */
#include "ui/context/session_scope.h"

#include "data/account/auth_service.h"
#include "data/sync/back_office_client.h"
#include "data/venue/branding_repository.h"
#include "data/commerce/commerce_repository.h"
#include "platform/connectivity.h"
#include "data/commerce/customer_repository.h"
#include "data/floor/floor_repository.h"
#include "data/floor/prefs_floor_cache.h"
#include "data/orders/receipt_repository.h"
#include "data/sync/sync_service.h"
#include "ui/context/session_network.h"

#include <QNetworkAccessManager>
#include <QThread>

namespace {

// A manager whose last user lets go while one of its replies is still emitting must not be
// deleted under that reply, so it goes at the next turn of the event loop when one is running.
struct NetworkDeleter
{
    void operator()(SessionNetwork *manager) const
    {
        if (!manager)
            return;
        // Inside a running event loop the manager is deferred; with no loop, deleteLater() would
        // never run, so it is deleted at once.
        if (QThread::currentThread()->loopLevel() > 0)
            manager->deleteLater();
        else
            delete manager;
    }
};

} // namespace

struct SessionScope::Clients
{
    // The network is built first and passed to every client; it refuses requests from the start
    // when the scope is not signed in.
    explicit Clients(const SessionInputs &inputs)
        : network(new SessionNetwork(inputs.signedIn)),
          branding(network.get(), inputs.apiBase, inputs.office, inputs.token),
          commerce(network.get(), inputs.apiBase, inputs.office, inputs.token),
          customers(network.get(), inputs.apiBase, inputs.office, inputs.token),
          receipts(network.get(), inputs.apiBase, inputs.office, inputs.token),
          client(network.get(), inputs.apiBase, inputs.token)
    {
    }

    // Declared first so that it goes last.
    std::unique_ptr<SessionNetwork, NetworkDeleter> network;
    BrandingRepository branding;
    CommerceRepository commerce;
    CustomerRepository customers;
    ReceiptRepository receipts;
    BackOfficeClient client;
};

namespace {

// The loads take what they use by value, so an old scope may go while they run.
QCoro::Task<Branding> refreshBranding(std::shared_ptr<SessionScope::Clients> clients, bool signedIn)
{
    // Signed out, the defaults are returned without a request; the branding callback ignores them.
    if (!signedIn)
        co_return Branding::defaults();
    auto load = clients->branding.load();
    Branding branding = co_await load;
    co_return branding;
}

QCoro::Task<bool> refreshCommerce(std::shared_ptr<SessionScope::Clients> clients, bool signedIn)
{
    // Signed out, there is nothing to fetch, so the load succeeds at once.
    if (!signedIn)
        co_return true;
    auto settings = clients->commerce.loadTenderSettings();
    // Awaited in turn: a failing settings fetch throws before promotions are asked for, and a
    // retry runs both again.
    co_await settings;
    auto promotions = clients->commerce.loadPromotions();
    co_await promotions;
    co_return true;
}

QCoro::Task<QList<FloorRoom>> loadFloorPlan(std::shared_ptr<SessionScope::Clients> clients,
                                            std::shared_ptr<Preferences> preferences, QString apiBase, QString office,
                                            std::optional<QString> token)
{
    // Signed out, or the session has ended: nobody is asked.
    if (!clients->network->isOpen())
        co_return QList<FloorRoom>{};
    // A fresh repository for each load, with its own preference-backed cache for this office,
    // living only as long as this coroutine.
    auto repository = std::make_unique<FloorRepository>(
        clients->network.get(), apiBase, std::make_unique<PrefsFloorCache>(*preferences, office), office,
        token);
    auto load = repository->load();
    QList<FloorRoom> rooms = co_await load;
    co_return rooms;
}

} // namespace

bool SessionScope::reloadsBranding(const QString &type)
{
    return type == QLatin1String("branding");
}

bool SessionScope::reloadsCommerce(const QString &type)
{
    return type == QLatin1String("promotions") || type == QLatin1String("tender.settings")
        || type == QLatin1String("loyalty") || type == QLatin1String("vouchers");
}

bool SessionScope::reloadsFloorPlan(const QString &type)
{
    // Floor-plan reloads do not check sign-in, because loadFloorPlan() already returns empty when
    // the network is closed.
    return type == QLatin1String("floor.updated") || type == QLatin1String("catalogue.updated");
}

SessionScope::SessionScope(SessionInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_clients(std::make_shared<Clients>(m_inputs))
{
    // Copied so the load lambdas capture values, not this; none of the loads starts until
    // something watches it.
    const QString office = m_inputs.office;
    const bool signedIn = m_inputs.signedIn;
    m_brandingRefresh = new AsyncValue<Branding>(
        [clients = m_clients, signedIn] { return refreshBranding(clients, signedIn); }, m_inputs.retry, this);
    // Only signed-in scopes announce a change, since signed out the value is just the defaults.
    m_brandingRefresh->setOnValue([this](const Branding &) {
        if (m_inputs.signedIn)
            Q_EMIT brandingChanged();
    });

    m_commerceRefresh = new AsyncValue<bool>(
        [clients = m_clients, signedIn] { return refreshCommerce(clients, signedIn); }, m_inputs.retry, this);
    m_commerceRefresh->setOnValue([this](const bool &) {
        if (!m_inputs.signedIn)
            return;
        Q_EMIT tenderSettingsChanged();
        Q_EMIT promotionsChanged();
    });

    m_floorPlan = new AsyncValue<QList<FloorRoom>>(
        [clients = m_clients, preferences = m_inputs.preferences, apiBase = m_inputs.apiBase, office,
         token = m_inputs.token] { return loadFloorPlan(clients, preferences, apiBase, office, token); },
        m_inputs.retry, this);
}

SessionScope::~SessionScope()
{
    dispose();
}

SyncService *SessionScope::syncService()
{
    if (!m_sync) {
        // The connectivity factory is optional; without one the sync service gets none.
        std::unique_ptr<Connectivity> connectivity = m_inputs.connectivity ? m_inputs.connectivity() : nullptr;
        m_sync = new SyncService(*m_inputs.database, m_inputs.apiBase, m_inputs.office, m_inputs.wsUrl,
                                 m_inputs.token.value_or(QString()), std::move(connectivity), m_inputs.clock,
                                 this);
        connect(m_sync, &SyncService::events, this, &SessionScope::onServerEvent);
        connect(m_sync, &SyncService::reconnected, this, &SessionScope::onReconnected);
        // A sync service created after dispose() is disposed at once, so a late caller cannot
        // revive the session.
        if (m_disposed)
            m_sync->dispose();
    }
    return m_sync;
}

AuthService *SessionScope::authService()
{
    if (!m_auth) {
        // Creates the sync service too if needed, as the auth service is built on it.
        m_auth = new AuthService(m_inputs.apiBase, *m_inputs.database, syncService(), m_clients->network.get(),
                                 m_inputs.token.value_or(QString()), this);
    }
    return m_auth;
}

std::shared_ptr<BrandingRepository> SessionScope::brandingRepository() const
{
    // Shares ownership of the whole bundle while pointing at one member.
    return std::shared_ptr<BrandingRepository>(m_clients, &m_clients->branding);
}

std::shared_ptr<CommerceRepository> SessionScope::commerceRepository() const
{
    return std::shared_ptr<CommerceRepository>(m_clients, &m_clients->commerce);
}

std::shared_ptr<CustomerRepository> SessionScope::customerRepository() const
{
    return std::shared_ptr<CustomerRepository>(m_clients, &m_clients->customers);
}

std::shared_ptr<ReceiptRepository> SessionScope::receiptRepository() const
{
    return std::shared_ptr<ReceiptRepository>(m_clients, &m_clients->receipts);
}

std::shared_ptr<BackOfficeClient> SessionScope::backOfficeClient() const
{
    return std::shared_ptr<BackOfficeClient>(m_clients, &m_clients->client);
}

QNetworkAccessManager *SessionScope::network() const
{
    return m_clients->network.get();
}

Branding SessionScope::branding() const
{
    // Reads only the repository's cache; no load is started.
    return m_clients->branding.cached().value_or(Branding::defaults());
}

QList<Promotion> SessionScope::promotions() const
{
    return m_clients->commerce.promotions().value_or(QList<Promotion>{});
}

TenderSettings SessionScope::tenderSettings() const
{
    return m_clients->commerce.tenderSettings().value_or(TenderSettings::builtInDefault());
}

void SessionScope::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Loads and calls still running for this session send nothing more.
    m_clients->network->close();
    if (m_sync)
        m_sync->dispose();
    Q_EMIT disposedChanged();
}

void SessionScope::onReconnected()
{
    // Only branding and commerce are reloaded on reconnect.
    if (m_disposed || !m_inputs.signedIn)
        return;
    // What was announced while the link was down went unheard.
    m_brandingRefresh->invalidate();
    m_commerceRefresh->invalidate();
}

void SessionScope::onServerEvent(const QString &type)
{
    if (m_disposed)
        return;
    // Branding and commerce reloads need a signed-in scope; the floor plan is invalidated either
    // way.
    if (m_inputs.signedIn) {
        if (reloadsBranding(type))
            m_brandingRefresh->invalidate();
        if (reloadsCommerce(type))
            m_commerceRefresh->invalidate();
    }
    if (reloadsFloorPlan(type))
        m_floorPlan->invalidate();
    // Passed on for every event type, whether or not it triggered a reload.
    Q_EMIT serverEvent(type);
}
