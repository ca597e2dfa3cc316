/*
 * Keeps the till's local data in step with the back office. Queued outbox records are posted one
 * at a time, and the catalogue and deals are pulled on start, when connectivity returns, after the
 * socket comes back and on announcements over the websocket. start() wires a periodic flush timer,
 * the outbox watch, the connectivity signal and a single-shot reconnect timer, then opens the
 * socket and resyncs. Only one send pass runs at a time, guarded by m_draining; requests made
 * during a pass set m_passAgain or m_noticed, so flush() runs once more afterwards. Each coroutine
 * holds a QPointer to the service and stops after an await once the service is gone or disposed.
 */
#include "data/sync/sync_service.h"

#include "data/sync/catalogue_pull.h"
#include "core/errors.h"
#include "core/json.h"
#include "platform/connectivity.h"
#include "platform/clock.h"

#include <QCoroFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>

namespace {

// Background work: its failures are recorded elsewhere or simply leave the data as it was.
QCoro::Task<> runDetached(QCoro::Task<> task)
{
    // Any exception from the task ends here, so a detached flush, resync or message handler never
    // carries an error up to the event loop.
    try {
        co_await std::move(task);
    } catch (...) {
        // Nobody waits for background work (see above).
    }
}

// A record rewritten under the same id is another record to send.
QString outboxKey(const OutboxEntry &entry)
{
    // The NUL keeps id and payload apart, so id "ab" with payload "c" and id "a" with payload "bc"
    // give different keys.
    return entry.id + QChar(0) + entry.payload;
}

// The socket carries the bearer, so it may only go to the back office's own host and port.
bool sameServer(const QUrl &socket, const QUrl &api)
{
    const auto pairedScheme = [](const QString &scheme) {
        if (scheme == QLatin1String("ws"))
            return QStringLiteral("http");
        if (scheme == QLatin1String("wss"))
            return QStringLiteral("https");
        return QString();
    };
    const auto port = [](const QUrl &url, const QString &scheme) {
        return url.port(scheme == QLatin1String("https") ? 443 : 80);
    };
    const QString scheme = pairedScheme(socket.scheme().toLower());
    return socket.isValid() && api.isValid() && !scheme.isEmpty()
           && scheme.compare(api.scheme(), Qt::CaseInsensitive) == 0
           && socket.host().compare(api.host(), Qt::CaseInsensitive) == 0
           && port(socket, scheme) == port(api, scheme);
}

} // namespace

// Nothing runs until start(). The two queues capture this, and each pull passes stillWanted(), so
// an answer that arrives after disposal is dropped unwritten.
SyncService::SyncService(AppDatabase &database, QString apiBase, QString office, QString wsUrl, QString token,
                         std::unique_ptr<Connectivity> connectivity, const Clock *clock, QObject *parent)
    : QObject(parent),
      m_db(database),
      m_apiBase(std::move(apiBase)),
      m_wsUrl(std::move(wsUrl)),
      m_office(std::move(office)),
      m_token(std::move(token)),
      m_connectivity(std::move(connectivity)),
      m_clock(clock),
      m_network(new QNetworkAccessManager(this)),
      m_client(m_network, m_apiBase, m_token),
      m_outbox(database),
      m_cataloguePulls([this] { return catalogue_pull::pullCatalogue(m_client, m_db, m_office, stillWanted()); }),
      m_dealPulls([this] { return catalogue_pull::pullDeals(m_client, m_db, m_office, stillWanted()); })
{
}

SyncService::~SyncService()
{
    dispose();
}

void SyncService::setReconnectDelays(std::chrono::milliseconds first, std::chrono::milliseconds cap)
{
    m_reconnectFirst = first;
    // The cap is raised to at least the first delay, and the current delay starts over at first.
    m_reconnectCap = std::max(first, cap);
    m_reconnectDelay = first;
}

std::chrono::milliseconds SyncService::plannedReconnect() const
{
    // Zero when no reconnect is pending; otherwise the delay the running timer was started with,
    // which planReconnect has already doubled for the next attempt.
    if (!m_reconnectTimer || !m_reconnectTimer->isActive())
        return std::chrono::milliseconds(0);
    return m_reconnectTimer->intervalAsDuration();
}

QDateTime SyncService::now() const
{
    return m_clock ? m_clock->now() : QDateTime::currentDateTime();
}

void SyncService::publish()
{
    // After dispose() nothing is announced, even by coroutines still finishing.
    if (m_disposed)
        return;
    const SyncStatus current = currentStatus();
    Q_EMIT status(current);
    Q_EMIT statusChanged();
}

void SyncService::start()
{
    // A second call, or one after dispose(), does nothing, so timers and connections are made only
    // once.
    if (m_started || m_disposed)
        return;
    m_started = true;
    if (m_connectivity) {
        connect(m_connectivity.get(), &Connectivity::changed, this, &SyncService::connectivityChanged);
        m_subscribed = true;
    }

    // The first batch the watch delivers only seeds m_handled (see outboxChanged).
    m_outboxWatch = m_outbox.watch(this, [this](const std::vector<OutboxEntry> &entries) { outboxChanged(entries); });

    m_timer = new QTimer(this);
    m_timer->setInterval(m_flushInterval);
    // A tick during a running pass returns at once, because flush() checks m_draining.
    connect(m_timer, &QTimer::timeout, this, [this] { runDetached(flush()); });
    m_timer->start();

    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    // Single-shot: each loss plans one attempt through planReconnect.
    connect(m_reconnectTimer, &QTimer::timeout, this, &SyncService::openSocket);

    openSocket();
    runDetached(resync());
}

void SyncService::connectivityChanged(const QStringList &kinds)
{
    if (m_disposed)
        return;
    // Losing every link only marks the service offline. Any other change, including a link coming
    // back, resyncs, which also reopens the socket when none is held.
    if (kinds.contains(QLatin1String("none"))) {
        m_online = false;
        publish();
        return;
    }
    runDetached(resync());
}

void SyncService::outboxChanged(const std::vector<OutboxEntry> &entries)
{
    if (m_disposed)
        return;
    QSet<QString> present;
    for (const OutboxEntry &entry : entries)
        present.insert(outboxKey(entry));
    if (!m_outboxSeen) {
        // What was there before the watch is sent by the resync of start().
        m_outboxSeen = true;
        m_handled.unite(present);
        return;
    }
    // Between passes every answer written has been heard, so what has left is forgotten.
    if (!m_draining)
        m_handled.intersect(present);
    // A key not handled yet is new: either a fresh record or one rewritten with another payload.
    bool fresh = false;
    for (const QString &key : std::as_const(present)) {
        if (!m_handled.contains(key)) {
            m_noticed.insert(key);
            fresh = true;
        }
    }
    // A pass under way picks them up when it has not read the outbox yet, or runs once more.
    if (fresh && !m_draining)
        send();
}

QCoro::Task<> SyncService::flush()
{
    // One pass at a time. A caller that wants another pass uses send(), which sets m_passAgain
    // instead.
    if (m_draining || m_disposed)
        co_return;
    m_draining = true;
    QPointer<SyncService> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> pass = sendPass();
        co_await pass;
    } catch (...) {
        // Handed on below, once the flag is down.
        failure = std::current_exception();
    }
    if (self) {
        self->m_draining = false;
        // A request made during the pass, or an entry the watch noticed then, gets exactly one
        // more pass; m_passAgain is cleared before it starts.
        if (self->m_passAgain || !self->m_noticed.isEmpty()) {
            self->m_passAgain = false;
            runDetached(self->flush());
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SyncService::send()
{
    if (m_disposed)
        return;
    if (m_draining)
        m_passAgain = true;
    else
        runDetached(flush());
}

QCoro::Task<> SyncService::sendPass()
{
    QPointer<SyncService> self(this);
    // The outbox is read first and m_noticed is cleared after. A change the watch reports after
    // this read stays in m_noticed, and flush() then runs another pass.
    QFuture<std::vector<OutboxEntry>> read = m_outbox.pending();
    const std::vector<OutboxEntry> entries = co_await read;
    if (!self || m_disposed)
        co_return;
    // Whatever the watch noticed before this read is in it or has left already.
    m_noticed.clear();
    for (const OutboxEntry &entry : entries)
        m_handled.insert(outboxKey(entry));

    const bool wasEmpty = entries.empty();
    // Counts the entries read here. Each entry marked sent lowers it, and it never goes below
    // zero.
    m_pending = int(entries.size());
    publish();

    int accepted = 0;
    // Entries are sent one at a time in outbox order. A failed entry is recorded, and the pass
    // goes on to the next one.
    for (const OutboxEntry &entry : entries) {
        QCoro::Task<bool> one = sendEntry(entry);
        const bool ok = co_await one;
        if (!self || m_disposed)
            co_return;
        if (ok)
            ++accepted;
    }

    // An empty outbox with a live socket counts as being online. When there are entries, each
    // accepted post sets online instead.
    if (wasEmpty && m_live)
        m_online = true;
    if (accepted > 0 || wasEmpty)
        publish();
}

QCoro::Task<bool> SyncService::sendEntry(OutboxEntry entry)
{
    QPointer<SyncService> self(this);
    std::optional<QString> error;
    int httpStatus = 0;
    try {
        // Entity "void" goes to /till/voids; every other entity goes to /till/orders.
        const QString path = entry.entity == QLatin1String("void") ? QStringLiteral("/till/voids")
                                                                   : QStringLiteral("/till/orders");
        const std::optional<Json> payload = parseJson(entry.payload.toUtf8());
        // A payload that is not a JSON object is recorded as a failure, like any other thrown
        // error, and nothing is posted.
        if (!payload || !payload->is_object())
            throw PlainError(QStringLiteral("The queued record is not a JSON object."));
        Json body = *payload;
        // Appended after the record's own keys, in this order.
        body.erase("email");
        body.erase("office");
        body["email"] = toStdString(m_office);
        body["office"] = toStdString(m_office);
        BackOfficeClient::Headers headers;
        // Keyed by the entity id, so every retry of one record carries the same key.
        headers.append({QByteArrayLiteral("Idempotency-Key"), entry.entityId.toUtf8()});

        QCoro::Task<HttpResponse> post = m_client.postJson(path, std::move(body), m_postTimeout, headers);
        const HttpResponse response = co_await post;
        if (!self || m_disposed)
            co_return false;
        // With no HTTP answer, the transport text becomes the error, and the service is marked
        // offline below.
        if (response.status == 0)
            throw PlainError(response.transportError);
        noteAnswer(response.status);

        // 409 counts as accepted, like any 2xx, and the entry is marked sent. Any other status,
        // 401 included, is recorded without going offline, because the server did answer.
        if ((response.status >= 200 && response.status <= 299) || response.status == 409) {
            const QDateTime stamp = now();
            QFuture<bool> write = m_outbox.markSent(entry, stamp);
            const bool removed = co_await write;
            if (!self || m_disposed)
                co_return false;
            m_online = true;
            m_signInRejected = false;
            // Only a removed row lowers the pending count.
            if (removed)
                m_pending = std::max(0, m_pending - 1);
            publish();
            // Slots of publish() may delete or dispose of the service, so accepted is emitted only
            // if the service is still there.
            if (!self || m_disposed)
                co_return true;
            Q_EMIT accepted(entry.entity, entry.entityId);
            co_return true;
        }
        httpStatus = response.status;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self || m_disposed)
        co_return false;

    // An HTTP failure is recorded by status: a 503 answer becomes "HTTP 503".
    QString lastError;
    if (error) {
        m_online = false;
        publish();
        lastError = *error;
    } else {
        lastError = QStringLiteral("HTTP ") + QString::number(httpStatus);
    }
    QFuture<void> record = m_outbox.recordFailure(entry.id, lastError);
    co_await record;
    co_return false;
}

QCoro::Task<> SyncService::resync()
{
    if (m_disposed)
        co_return;
    QPointer<SyncService> self(this);
    // A socket that is already open or opening is left alone.
    openSocket();
    // The outbox goes first, then the catalogue, then deals. flush() returns at once when a pass
    // is already running, so that pass is not awaited. A pull that throws ends the resync there,
    // and the deals are then not pulled.
    QCoro::Task<> flushed = flush();
    co_await flushed;
    if (!self || m_disposed)
        co_return;
    QCoro::Task<PullOutcome> catalogue = pullCatalogue();
    co_await catalogue;
    if (!self || m_disposed)
        co_return;
    QCoro::Task<PullOutcome> deals = pullDeals();
    co_await deals;
}

catalogue_pull::StillWanted SyncService::stillWanted()
{
    // Captures a QPointer rather than this, because the pull may ask after the service is deleted.
    return [self = QPointer<SyncService>(this)] { return self && !self->m_disposed; };
}

QCoro::Task<PullOutcome> SyncService::pullCatalogue()
{
    if (m_disposed)
        co_return PullOutcome{};
    QPointer<SyncService> self(this);
    // Shares the queue's pull with any other caller. After stop(), the future holds an empty
    // outcome (status 0), which noteAnswer ignores.
    QFuture<PullOutcome> pull = m_cataloguePulls.ask();
    const PullOutcome outcome = co_await pull;
    if (self)
        self->noteAnswer(outcome.status);
    co_return outcome;
}

QCoro::Task<PullOutcome> SyncService::pullDeals()
{
    if (m_disposed)
        co_return PullOutcome{};
    QPointer<SyncService> self(this);
    QFuture<PullOutcome> pull = m_dealPulls.ask();
    const PullOutcome outcome = co_await pull;
    if (self)
        self->noteAnswer(outcome.status);
    co_return outcome;
}

void SyncService::openSocket()
{
    if (m_disposed || m_socket)
        return;
    // Parented to the service, so it is deleted with the service if dispose() has not already
    // scheduled that.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Kept at once, so a second opening while the handshake runs does nothing.
    m_socket = socket;
    // Every handler checks socket == m_socket, so signals from a socket that was replaced or given
    // up change nothing.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket && !m_disposed)
            runDetached(handleMessage(text));
    });
    connect(socket, &QWebSocket::connected, this, [this, socket] { socketUp(socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { socketGone(socket); });
    // socketGone disconnects the socket from this service, so an error followed by disconnected is
    // handled only once.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { socketGone(socket); });

    const QUrl url(m_wsUrl);
    // A URL that fails the check counts as a lost link: the socket is dropped and a retry is
    // planned, and no request or token is sent.
    if (!sameServer(url, QUrl(m_client.apiBase()))) {
        socketGone(socket);
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_token.toUtf8());
    socket->open(request);
}

void SyncService::socketUp(QWebSocket *socket)
{
    if (socket != m_socket || m_disposed)
        return;
    m_live = true;
    m_online = true;
    // Starts the clock that socketGone uses to judge whether the link held.
    m_liveSince.start();
    publish();
    if (!m_linkLost)
        return;
    // Back after a loss: catch up on what was announced and queued meanwhile.
    m_linkLost = false;
    QPointer<SyncService> self(this);
    // Listeners may delete the service, hence the check after the emit.
    Q_EMIT reconnected();
    if (!self || m_disposed)
        return;
    // A running pass would make resync's flush return at once; m_passAgain makes that pass run
    // again, so entries queued during the loss are sent.
    if (m_draining)
        m_passAgain = true;
    runDetached(resync());
}

void SyncService::socketGone(QWebSocket *socket)
{
    if (socket != m_socket)
        return;
    // Only a link that held counts as a success: a server that takes the socket and drops it at
    // once is not asked again every second.
    const bool held = m_live && m_liveSince.isValid()
        && std::chrono::milliseconds(m_liveSince.elapsed()) >= m_reconnectCap;
    // Forgotten before deleteLater, so openSocket can open a new socket when the timer fires.
    m_socket = nullptr;
    m_live = false;
    m_linkLost = true;
    socket->disconnect(this);
    socket->deleteLater();
    m_online = false;
    // A link that lasted at least the cap resets the backoff; otherwise the backoff keeps growing.
    if (held)
        m_reconnectDelay = m_reconnectFirst;
    planReconnect();
    publish();
}

void SyncService::planReconnect()
{
    if (!m_started || m_disposed || !m_reconnectTimer)
        return;
    m_reconnectTimer->start(m_reconnectDelay);
    // The timer runs with the current delay, and the next delay doubles up to the cap: a first
    // delay of 1 s with a cap of 30 s gives 1, 2, 4, 8, 16, 30, 30 s.
    m_reconnectDelay = std::min(m_reconnectDelay * 2, m_reconnectCap);
}

void SyncService::noteAnswer(int httpStatus)
{
    // Only the first 401 publishes. The flag stays set until a post is accepted, which clears it
    // in sendEntry.
    if (httpStatus != 401 || m_signInRejected || m_disposed)
        return;
    m_signInRejected = true;
    publish();
}

QCoro::Task<> SyncService::handleMessage(QString text)
{
    QPointer<SyncService> self(this);
    // A message that is not a JSON object with a text "type" is ignored and raises no event.
    const std::optional<QString> type = eventType(text);
    if (!type)
        co_return;
    // A failed pull ends here, so its type is not passed on.
    if (type == QLatin1String("catalogue.updated")) {
        QCoro::Task<PullOutcome> pull = pullCatalogue();
        co_await pull;
    } else if (type == QLatin1String("programming.updated")) {
        QCoro::Task<PullOutcome> pull = pullDeals();
        co_await pull;
    }
    // The event is emitted after the pull has finished, so listeners see the new data. Any other
    // type is emitted straight away.
    if (!self || self->m_disposed)
        co_return;
    Q_EMIT self->events(*type);
}

std::optional<QString> SyncService::eventType(const QString &text)
{
    const std::optional<Json> json = parseJson(text.toUtf8());
    if (!json || !json->is_object())
        return std::nullopt;
    const auto it = json->find("type");
    if (it == json->end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

void SyncService::dispose()
{
    if (m_disposed)
        return;
    // Set first: every coroutine checks it after its awaits and every handler checks it on entry.
    m_disposed = true;
    m_outboxWatch.cancel();
    // Requests waiting for a pull end with an empty outcome. A pull already running finds
    // stillWanted() false when its answer arrives and writes nothing.
    m_cataloguePulls.stop();
    m_dealPulls.stop();
    if (m_timer)
        m_timer->stop();
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    if (m_connectivity && m_subscribed)
        disconnect(m_connectivity.get(), nullptr, this, nullptr);
    m_subscribed = false;
    m_live = false;
    if (QWebSocket *socket = m_socket) {
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    // Answers still on their way are cut off, so nothing is written after this point.
    QList<QPointer<QNetworkReply>> replies;
    // Collected as QPointers before any abort, so a reply deleted while others are being aborted
    // is skipped.
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
        replies.append(reply);
    for (const QPointer<QNetworkReply> &reply : std::as_const(replies)) {
        if (reply && reply->isRunning())
            reply->abort();
    }
}
