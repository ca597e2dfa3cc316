#pragma once

#include "data/sync/back_office_client.h"
#include "data/sync/catalogue_pull.h"
#include "data/sync/pull_queue.h"
#include "data/local/app_database.h"
#include "data/orders/outbox_repository.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class Clock;
class Connectivity;
class QNetworkAccessManager;
class QTimer;
class QWebSocket;

// What the status badge shows: whether the server was last reached (or the socket is up and
// nothing waits), how many outbox entries the server has not accepted yet, whether the live link
// (the WebSocket) is up, and whether the back office has stopped accepting this sign-in.
struct SyncStatus
{
    Q_GADGET
    Q_PROPERTY(bool online MEMBER online CONSTANT)
    Q_PROPERTY(int pending MEMBER pending CONSTANT)
    Q_PROPERTY(bool live MEMBER live CONSTANT)
    Q_PROPERTY(bool signInRejected MEMBER signInRejected CONSTANT)

public:
    bool online = false;
    int pending = 0;
    bool live = false;
    bool signInRejected = false;

    bool operator==(const SyncStatus &other) const = default;
};
Q_DECLARE_METATYPE(SyncStatus)

// Keeps one terminal in step with its office's back office: sends the outbox, follows the
// server's WebSocket announcements (reopening a lost link after a growing wait, and catching up
// when it is back), pulls the catalogue and deals, and publishes the online status.
// Everything runs on the thread that owns it; nothing it does in the background is shown as an error.
class SyncService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY statusChanged)
    Q_PROPERTY(int pending READ pending NOTIFY statusChanged)
    Q_PROPERTY(SyncStatus currentStatus READ currentStatus NOTIFY statusChanged)

public:
    static constexpr std::chrono::milliseconds kFlushInterval{30000};
    static constexpr std::chrono::milliseconds kPostTimeout{10000};
    // The wait before the live link is opened again: the first, doubled after every attempt that
    // does not hold, up to the cap.
    static constexpr std::chrono::milliseconds kReconnectFirst{1000};
    static constexpr std::chrono::milliseconds kReconnectCap{30000};

    // database must outlive the service. connectivity: the network monitor (owned), which the
    // platform provides; with none, changes of the network are not followed. clock: the time stamped on synced orders (not
    // owned; none is the system clock). Construction starts nothing.
    SyncService(AppDatabase &database, QString apiBase, QString office, QString wsUrl, QString token,
                std::unique_ptr<Connectivity> connectivity = nullptr, const Clock *clock = nullptr,
                QObject *parent = nullptr);
    ~SyncService() override;

    // For tests: the periodic flush interval and the deadline of one outbox post.
    void setFlushInterval(std::chrono::milliseconds interval) { m_flushInterval = interval; }
    void setPostTimeout(std::chrono::milliseconds timeout) { m_postTimeout = timeout; }
    // For tests: the waits before reopening a lost live link. A link that stays up for the cap
    // starts the next series of waits from the first again.
    void setReconnectDelays(std::chrono::milliseconds first, std::chrono::milliseconds cap);

    const QString &apiBase() const { return m_apiBase; }
    const QString &office() const { return m_office; }
    const QString &wsUrl() const { return m_wsUrl; }

    // Subscribes to connectivity, starts watching the outbox (a record that appears there is sent
    // without being asked for), starts the periodic flush, opens the WebSocket and starts a
    // resync. Once per instance; later calls and calls after dispose() do nothing.
    void start();
    // One send pass over the outbox; completes at once when a pass is already running. A failure
    // of the pass itself (reading the outbox, writing a failure record) reaches the caller.
    QCoro::Task<> flush();
    // Starts a pass in the background; while one runs, it runs once more when it ends, so that
    // what was queued meanwhile is sent too. accepted() tells when each entry got through.
    void send();
    // Opens the WebSocket when none exists, then flush, pullCatalogue and pullDeals, each awaited;
    // the first failure ends the run and reaches the caller.
    QCoro::Task<> resync();
    // Merge the server's products into the local table / replace the local deals. A non-200 answer
    // changes nothing; a transport failure or an unreadable answer fails and writes nothing. The
    // outcome says whether the answer was written (a disposed service writes nothing). One pull of
    // each runs at a time: those asked for while it runs share one more pull after it, and its
    // outcome or failure.
    QCoro::Task<PullOutcome> pullCatalogue();
    QCoro::Task<PullOutcome> pullDeals();

    bool online() const { return m_online; }
    int pending() const { return m_pending; }
    // The WebSocket is open (its handshake done).
    bool isLive() const { return m_live; }
    // The back office answered 401 to this session's token; a later accepted sale clears it.
    bool signInRejected() const { return m_signInRejected; }
    SyncStatus currentStatus() const { return SyncStatus{m_online, m_pending, m_live, m_signInRejected}; }
    bool isDraining() const { return m_draining; }
    bool isStarted() const { return m_started; }
    bool isDisposed() const { return m_disposed; }
    // Whether a WebSocket connection object exists (open or still connecting).
    bool hasSocket() const { return m_socket != nullptr; }
    // The wait before the next reopening of the live link; zero while none is planned.
    std::chrono::milliseconds plannedReconnect() const;

    // Stops the timer and the connectivity subscription, closes the socket, aborts requests in
    // flight and closes both channels: nothing is sent, written or published afterwards.
    void dispose();

    // The announcement type of one WebSocket message; none for a message that is not a JSON
    // object or whose "type" is missing or not a text.
    static std::optional<QString> eventType(const QString &text);

Q_SIGNALS:
    // The status channel: one value per publication; no replay for late listeners.
    void status(const SyncStatus &status);
    // The event channel: the type of each server announcement, after its pull when it has one.
    void events(const QString &type);
    // Alongside every status publication, for property bindings.
    void statusChanged();
    // The live link is up again after it was lost (or never came up): what the server announced
    // meanwhile was missed, so the settings it covers should be loaded again. The catalogue and
    // deal pulls and an outbox pass run here already.
    void reconnected();
    // The back office accepted an outbox entry: its entity ("order", "void") and id.
    void accepted(const QString &entity, const QString &entityId);

private:
    QCoro::Task<> sendPass();
    QCoro::Task<bool> sendEntry(OutboxEntry entry);
    QCoro::Task<> handleMessage(QString text);
    catalogue_pull::StillWanted stillWanted();
    void openSocket();
    void socketUp(QWebSocket *socket);
    void socketGone(QWebSocket *socket);
    void planReconnect();
    void noteAnswer(int httpStatus);
    void connectivityChanged(const QStringList &kinds);
    void outboxChanged(const std::vector<OutboxEntry> &entries);
    void publish();
    QDateTime now() const;

    AppDatabase &m_db;
    QString m_apiBase;
    QString m_wsUrl;
    QString m_office;
    QString m_token;
    std::unique_ptr<Connectivity> m_connectivity;
    const Clock *m_clock;
    QNetworkAccessManager *m_network;
    BackOfficeClient m_client;
    OutboxRepository m_outbox;
    LiveSubscription m_outboxWatch;
    PullQueue m_cataloguePulls;
    PullQueue m_dealPulls;
    QTimer *m_timer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QWebSocket *m_socket = nullptr;
    QElapsedTimer m_liveSince;
    std::chrono::milliseconds m_flushInterval = kFlushInterval;
    std::chrono::milliseconds m_postTimeout = kPostTimeout;
    std::chrono::milliseconds m_reconnectFirst = kReconnectFirst;
    std::chrono::milliseconds m_reconnectCap = kReconnectCap;
    std::chrono::milliseconds m_reconnectDelay = kReconnectFirst;
    bool m_online = false;
    int m_pending = 0;
    bool m_live = false;
    bool m_signInRejected = false;
    // The link was lost, or its first opening failed: its next opening catches up.
    bool m_linkLost = false;
    // A pass asked for while one ran: run once more when it ends.
    bool m_passAgain = false;
    // Records (id and payload) a pass has read, so the watch does not send them again; and those the
    // watch saw that no pass has read yet.
    QSet<QString> m_handled;
    QSet<QString> m_noticed;
    bool m_outboxSeen = false;
    bool m_draining = false;
    bool m_started = false;
    bool m_subscribed = false;
    bool m_disposed = false;
};
