#pragma once

#include "data/venue/branding.h"
#include "data/floor/floor_room.h"
#include "data/pricing/promotion.h"
#include "data/tender/tender_settings.h"
#include "ui/context/async_load.h"

#include <QList>
#include <memory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppDatabase;
class AuthService;
class BackOfficeClient;
class BrandingRepository;
class Clock;
class CommerceRepository;
class Connectivity;
class CustomerRepository;
class Preferences;
class QNetworkAccessManager;
class ReceiptRepository;
class SyncService;

// What one signed-in session's objects are built from.
struct SessionInputs
{
    AppDatabase *database = nullptr;   // outlives the scope
    // Shared: a floor-plan load still running when the scope and the context have gone writes
    // its cache through it.
    std::shared_ptr<Preferences> preferences;
    QString apiBase;
    QString wsUrl;
    QString office;               // "" when the session names none
    std::optional<QString> token; // the bearer credential; none before sign-in
    bool signedIn = false;        // the session has both a token and an office
    // The sync service's network monitor; with none, it follows no network changes.
    std::function<std::unique_ptr<Connectivity>()> connectivity;
    const Clock *clock = nullptr;
    RetryPolicy retry;
};

// Every application-wide object bound to one signed-in office and its token: the sync service,
// the sign-out gate, the back-office repositories, the loaded branding, promotions and tender
// settings, and the floor plan. A change of session replaces the whole scope; the old one's sync
// service is disposed at once. Work still running for an old scope keeps what it uses alive, its
// results are dropped and it sends no new request; a scope that is not signed in sends none.
class SessionScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application context")
    Q_PROPERTY(QString office READ office CONSTANT)
    Q_PROPERTY(bool signedIn READ isSignedIn CONSTANT)
    Q_PROPERTY(AsyncLoad *brandingRefresh READ brandingRefreshLoad CONSTANT)
    Q_PROPERTY(AsyncLoad *commerceRefresh READ commerceRefreshLoad CONSTANT)
    Q_PROPERTY(AsyncLoad *floorPlan READ floorPlanLoad CONSTANT)
    Q_PROPERTY(bool disposed READ isDisposed NOTIFY disposedChanged)

public:
    // The back-office clients of the office (opaque outside the scope).
    struct Clients;

    // The server event types that reload something here.
    static bool reloadsBranding(const QString &type);
    static bool reloadsCommerce(const QString &type);
    static bool reloadsFloorPlan(const QString &type);

    explicit SessionScope(SessionInputs inputs, QObject *parent = nullptr);
    ~SessionScope() override;

    const QString &office() const { return m_inputs.office; }
    bool isSignedIn() const { return m_inputs.signedIn; }
    const QString &apiBase() const { return m_inputs.apiBase; }
    const QString &wsUrl() const { return m_inputs.wsUrl; }
    // Whether the scope was built with this token (the token itself is never handed out here).
    bool hasToken(const std::optional<QString> &token) const { return m_inputs.token == token; }

    // Built on first use, not started (the shell starts it).
    SyncService *syncService();
    AuthService *authService();

    // Shared so that a task may keep the repository (and its network) alive past the scope.
    std::shared_ptr<BrandingRepository> brandingRepository() const;
    std::shared_ptr<CommerceRepository> commerceRepository() const;
    std::shared_ptr<CustomerRepository> customerRepository() const;
    std::shared_ptr<ReceiptRepository> receiptRepository() const;
    // The back office with this session's token, for screens' own calls (void reasons).
    std::shared_ptr<BackOfficeClient> backOfficeClient() const;
    QNetworkAccessManager *network() const;

    // The last loaded values, or the built-in ones while there are none.
    Branding branding() const;
    QList<Promotion> promotions() const;
    TenderSettings tenderSettings() const;

    // Loads, started by their first watch and reloaded on server events.
    AsyncValue<Branding> *brandingRefresh() const { return m_brandingRefresh; }
    AsyncValue<bool> *commerceRefresh() const { return m_commerceRefresh; }
    AsyncValue<QList<FloorRoom>> *floorPlan() const { return m_floorPlan; }
    AsyncLoad *brandingRefreshLoad() const { return m_brandingRefresh; }
    AsyncLoad *commerceRefreshLoad() const { return m_commerceRefresh; }
    AsyncLoad *floorPlanLoad() const { return m_floorPlan; }

    // Ends the sync service (timer, connectivity, socket, requests in flight, channels). Once.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void brandingChanged();
    void promotionsChanged();
    void tenderSettingsChanged();
    // Each server event type, after the sync service's own handling.
    void serverEvent(const QString &type);
    void disposedChanged();

private:
    void onServerEvent(const QString &type);
    void onReconnected();

    SessionInputs m_inputs;
    std::shared_ptr<Clients> m_clients;
    QPointer<SyncService> m_sync;
    QPointer<AuthService> m_auth;
    AsyncValue<Branding> *m_brandingRefresh = nullptr;
    AsyncValue<bool> *m_commerceRefresh = nullptr;
    AsyncValue<QList<FloorRoom>> *m_floorPlan = nullptr;
    bool m_disposed = false;
};
