/*
 * Runs a local HTTP and WebSocket server that stands in for a venue back office during tests.
 * handleRequest records each non-upgrade request and may refuse it for lacking a bearer token.
 * Otherwise it answers from a scripted Reply or, by default, from demoReply, which routes to
 * handlers over in-memory JSON filled by seed(). A Reply carries delay, hang, drop and demo flags
 * as well as status and body; send() turns these into timers, parked sockets or aborts before
 * writeNow writes the bytes. Tokens map to office emails in m_tokenOffices, which both the HTTP
 * routes and WebSocket acceptance read.
 */
#include "fake_back_office.h"

#include <QBuffer>
#include <QDate>
#include <QHttpServerRequest>
#include <QImage>
#include <QMetaEnum>
#include <QNetworkRequest>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <cmath>

// ---- Request ----

QByteArray FakeBackOffice::Request::target() const
{
    // Rebuilds the target still percent-encoded: path "/till/floor" with query "office=x" gives
    // "/till/floor?office=x", and with no query just the path.
    return query.isEmpty() ? path : path + '?' + query;
}

// Header names are matched without case, so "authorization" finds "Authorization". When a name
// repeats, the first value wins; a missing header gives nullopt, not an empty array.
std::optional<QByteArray> FakeBackOffice::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Splits the raw query on '&' and compares each decoded name with key, returning the decoded value
// of the first match. A bare "flag" with no '=' yields an empty string, which differs from nullopt
// for an absent key. For example, "office=a%40b" gives "a@b" for key "office".
std::optional<QString> FakeBackOffice::Request::queryValue(const QString &key) const
{
    for (const QByteArray &part : query.split('&')) {
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        if (QUrl::fromPercentEncoding(name) == key)
            return QUrl::fromPercentEncoding(eq < 0 ? QByteArray() : part.mid(eq + 1));
    }
    return std::nullopt;
}

// The final false turns off exceptions, so an empty or malformed body yields a value that is not
// an object instead of throwing; every caller checks is_object before reading fields.
Json FakeBackOffice::Request::json() const
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// ---- Reply ----

FakeBackOffice::Reply FakeBackOffice::Reply::json(int status, const Json &body)
{
    Reply reply;
    reply.status = status;
    // The body is serialised compactly; the content type is left as the Reply default.
    reply.body = dumpCompact(body).toUtf8();
    return reply;
}

FakeBackOffice::Reply FakeBackOffice::Reply::raw(int status, QByteArray body, QByteArray contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// A demo reply is a placeholder: handleRequest swaps it for demoReply's answer but keeps this
// delay, so demoAfter(500ms) gives the normal answer half a second late.
FakeBackOffice::Reply FakeBackOffice::Reply::demoAfter(std::chrono::milliseconds delay)
{
    Reply reply;
    reply.demo = true;
    reply.delay = delay;
    return reply;
}

// send() parks the socket and writes nothing, so the client waits until stop() aborts it.
FakeBackOffice::Reply FakeBackOffice::Reply::hanging()
{
    Reply reply;
    reply.hang = true;
    return reply;
}

// send() aborts the connection after the reply's delay without writing any response bytes.
FakeBackOffice::Reply FakeBackOffice::Reply::dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

namespace {

using Reply = FakeBackOffice::Reply;

// Every error body has the shape {"error": text}.
Reply error(int status, const char *text)
{
    return Reply::json(status, Json{{"error", text}});
}

// Gives an empty string both for a missing key and for a non-string value, so callers cannot tell
// these apart from a real empty string.
QString text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return toQString(it->get<std::string>());
}

// Accepts only JSON integers: 250 passes, while 2.5 or "250" give nullopt, which the redeem
// handlers turn into a 400.
std::optional<qint64> integer(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// Codes outside this list get the phrase "Status"; for example, the 405 that demoReply returns
// goes out as "HTTP/1.1 405 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Keeps only digit characters, so "07700 900123" becomes "07700900123". Phone numbers are matched
// on this form.
QString digitsOnly(const QString &phone)
{
    QString digits;
    for (const QChar c : phone) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// Draws a 240x80 image from plain rectangles and encodes it as PNG. demoReply serves these same
// bytes for every GET under /static/.
QByteArray makeLogo()
{
    QImage image(240, 80, QImage::Format_ARGB32);
    image.fill(QColor(0x1e, 0x3a, 0x5f));
    QPainter painter(&image);
    painter.fillRect(QRect(12, 12, 56, 56), QColor(0xf5, 0xa6, 0x23));
    painter.fillRect(QRect(84, 24, 140, 12), Qt::white);
    painter.fillRect(QRect(84, 46, 96, 10), QColor(0xcf, 0xd8, 0xe3));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Builds one till product row. accounting_code is "ACC-" plus the department, for example
// "ACC-Food". A null route or emoji becomes JSON null, stock is fixed at 100 and image_url starts
// as null.
Json product(int plu, const char *name, const char *department, const char *group, double price,
             double tax, int position, const char *colour, const char *route, const char *emoji)
{
    return Json{{"pluid", plu},
                {"product_name", name},
                {"department_name", department},
                {"group_name", group},
                {"accounting_code", std::string("ACC-") + department},
                {"price", price},
                {"tax_percentage", tax},
                {"stock_quantity", 100.0},
                {"button_position", position},
                {"button_color", colour},
                {"printer_route", route ? Json(route) : Json(nullptr)},
                {"emoji", emoji ? Json(emoji) : Json(nullptr)},
                {"image_url", nullptr}};
}

// A null label becomes JSON null; positions and sizes are passed through unchanged.
Json table(int number, const char *label, int x, int y, int w, int h, const char *shape, int seats)
{
    return Json{{"table_number", number}, {"label", label ? Json(label) : Json(nullptr)},
                {"pos_x", x},             {"pos_y", y},
                {"width", w},             {"height", h},
                {"shape", shape},         {"seats", seats}};
}

} // namespace

// ---- Server ----

FakeBackOffice::FakeBackOffice(QObject *parent) : QAbstractHttpServer(parent)
{
    // The two built-in accounts start with no token, so neither maps to an office until a login or
    // issueToken gives it one. The second has no office email and so maps to its own email.
    m_accounts.append({demoEmail, demoPassword, QStringLiteral("Morgan Demo"), demoOffice, {}});
    m_accounts.append({soloEmail, soloPassword, QStringLiteral("Sol Trader"), std::nullopt, {}});
    // seed() fills every demo collection before any request can arrive.
    seed();
    // Upgraded connections come back through this signal, and acceptSockets checks their path and
    // bearer token.
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &FakeBackOffice::acceptSockets);
}

FakeBackOffice::~FakeBackOffice()
{
    // Disconnecting first stops socket signals from reaching this object while it is being
    // destroyed.
    for (const auto &socket : m_sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeBackOffice::start(quint16 port)
{
    // listen returns the bound port, or 0 on failure. Passing 0 lets the system choose a port, and
    // the real one is kept for apiBase and wsUrl.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

void FakeBackOffice::stop()
{
    // Closing the listener does not end connections already open, so the open HTTP sockets under
    // each server are aborted as well.
    for (QTcpServer *server : servers()) {
        server->close();
        for (QTcpSocket *socket : server->findChildren<QTcpSocket *>())
            socket->abort();
    }
    // Parked sockets are held through QPointer because a client may already have closed them and
    // they may already be deleted.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_hanging)) {
        if (socket)
            socket->abort();
    }
    m_hanging.clear();
    for (const auto &socket : m_sockets) {
        socket->disconnect(this);
        socket->abort();
    }
    m_sockets.clear();
}

QString FakeBackOffice::apiBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString FakeBackOffice::wsUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/ws").arg(m_port);
}

void FakeBackOffice::addAccount(Account account)
{
    // A preset token is registered straight away. It maps to the office email, or to the account's
    // own email when there is none.
    if (!account.token.isEmpty())
        m_tokenOffices.insert(account.token, account.officeEmail.value_or(account.email));
    m_accounts.append(std::move(account));
}

// Email matching ignores case. The result is empty both for an unknown account and for one that
// has no token yet.
QString FakeBackOffice::tokenFor(const QString &email) const
{
    for (const Account &account : m_accounts) {
        if (account.email.compare(email, Qt::CaseInsensitive) == 0)
            return account.token;
    }
    return {};
}

// Returns the existing token when there is one, so repeated logins by one account share a token. A
// new token is "tok_" followed by 32 hex digits and is registered in m_tokenOffices under the same
// office rule as addAccount.
QString FakeBackOffice::issueToken(const QString &email)
{
    for (Account &account : m_accounts) {
        if (account.email.compare(email, Qt::CaseInsensitive) != 0)
            continue;
        if (account.token.isEmpty()) {
            account.token = QStringLiteral("tok_")
                + QUuid::createUuid().toString(QUuid::Id128);
            m_tokenOffices.insert(account.token, account.officeEmail.value_or(account.email));
        }
        return account.token;
    }
    return {};
}

// Removing the mapping makes both HTTP and WebSocket checks reject the token at once. Clearing the
// account copy lets the next login issue a new token.
void FakeBackOffice::revokeToken(const QString &token)
{
    m_tokenOffices.remove(token);
    for (Account &account : m_accounts) {
        if (account.token == token)
            account.token.clear();
    }
}

void FakeBackOffice::script(const QByteArray &method, const QString &path, Reply reply)
{
    // The reply is copied into the handler, so each matching request gets the same reply.
    scriptHandler(method, path, [reply](const Request &) { return reply; });
}

void FakeBackOffice::scriptOnce(const QByteArray &method, const QString &path, Reply reply)
{
    // Single-use scripts are queued. The first request that matches consumes one, and several
    // scripts for the same route are served in the order they were added.
    m_scripts.push_back({method, path, [reply](const Request &) { return reply; }, true});
}

void FakeBackOffice::scriptHandler(const QByteArray &method, const QString &path, Handler handler)
{
    // A new standing script replaces the old one of the same route.
    std::erase_if(m_scripts, [&](const Script &s) {
        // Only standing scripts are removed here, so pending single-use scripts for the route
        // still fire first.
        return !s.once && s.method == method && s.path == path;
    });
    m_scripts.push_back({method, path, std::move(handler), false});
}

void FakeBackOffice::clearScripts()
{
    m_scripts.clear();
}

// An empty method matches any method. The path is compared with the recorded, percent-encoded path
// without its query, so callers must pass the encoded form.
QList<FakeBackOffice::Request> FakeBackOffice::requests(const QByteArray &method,
                                                        const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if ((method.isEmpty() || request.method == method)
            && QString::fromUtf8(request.path) == path)
            matching.append(request);
    }
    return matching;
}

int FakeBackOffice::count(const QByteArray &method, const QString &path) const
{
    // Counts by building the full matching list.
    return int(requests(method, path).size());
}

std::optional<FakeBackOffice::Reply> FakeBackOffice::scripted(const Request &request)
{
    const QString path = QString::fromUtf8(request.path);
    const auto matches = [&](const Script &s) {
        // An empty script method matches any method. The path must match exactly, and the query
        // plays no part.
        return (s.method.isEmpty() || s.method == request.method) && s.path == path;
    };
    // Single-use scripts are checked first, oldest first, so a queued scripted reply overrides a
    // standing one for the same route.
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (it->once && matches(*it)) {
            // The handler is moved out before erase destroys the script that holds it.
            const Handler handler = std::move(it->handler);
            m_scripts.erase(it);
            return handler(request);
        }
    }
    // The latest standing script wins over older ones that also match.
    for (auto it = m_scripts.rbegin(); it != m_scripts.rend(); ++it) {
        if (!it->once && matches(*it))
            return it->handler(request);
    }
    return std::nullopt;
}

namespace {

// Checks only the form: a case-sensitive "Bearer " prefix followed by a non-blank token. "Bearer
// x" passes even when x is unknown, while "Bearer   " fails. officeOf is what checks whether a
// token is known.
bool hasBearer(const std::optional<QByteArray> &authorization)
{
    const QByteArray prefix = "Bearer ";
    return authorization && authorization->startsWith(prefix)
        && !authorization->mid(prefix.size()).trimmed().isEmpty();
}

bool isWebSocketUpgrade(const QHttpServerRequest &request)
{
    // Header names keep the client's case here, so look them up without it.
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("upgrade", Qt::CaseInsensitive) == 0)
            return value.trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
    }
    return false;
}

} // namespace

bool FakeBackOffice::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    // Qt 6.4 hands an upgrade to its WebSocket side only when this claims it without answering;
    // the path and bearer are checked there.
    if (isWebSocketUpgrade(httpRequest))
        return true;
    Request request;
    // Takes the enum key name and uppercases it, so the Post method is recorded as "POST", which
    // is the form that scripts and route checks compare against.
    request.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                    int(httpRequest.method())))
                         .toUpper();
    const QUrl url = httpRequest.url();
    // The path is kept percent-encoded, so requests(), scripts and routes all compare against the
    // encoded form.
    request.path = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery())
        request.query = url.query(QUrl::FullyEncoded).toUtf8();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    // The request is recorded before the token check, so refused requests also appear in
    // requests().
    m_requests.append(request);
    emit requestRecorded();

    // Login is exempt because a client cannot have a token before it signs in.
    const bool signIn = request.method == "POST" && request.path == "/api/login";
    // With m_requireToken set, a request with no well-formed bearer is also listed as tokenless
    // and gets a 401 without any script running. An unknown but well-formed token passes here and
    // is refused later by the demo routes.
    if (m_requireToken && !signIn && !hasBearer(request.header("Authorization"))) {
        m_tokenless.append(request);
        send(socket, error(401, "Unauthorised"));
        return true;
    }

    // An unscripted request gets the demo answer with no delay.
    Reply reply = scripted(request).value_or(Reply::demoAfter(std::chrono::milliseconds(0)));
    // The delay is saved across the swap because demoReply builds a fresh Reply whose delay is
    // zero.
    if (reply.demo) {
        const auto delay = reply.delay;
        reply = demoReply(request);
        reply.delay = delay;
    }
    send(socket, reply);
    return true;
}

void FakeBackOffice::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Upgrade requests are left to the WebSocket side, which checks path and bearer itself.
    if (isWebSocketUpgrade(request))
        return;
    send(socket, error(404, "Not found"));
}

// The flags are checked in order: hang, then drop, then delay, then an immediate write. A hanging
// reply ignores its delay, and a drop with zero delay still goes through a timer.
void FakeBackOffice::send(QTcpSocket *socket, const Reply &reply)
{
    QPointer<QTcpSocket> guarded(socket);
    if (reply.hang) {
        m_hanging.append(guarded);
        return;
    }
    if (reply.drop) {
        // The timer is tied to this object, so it is cancelled if the server is destroyed first,
        // and the guard skips sockets already deleted.
        QTimer::singleShot(reply.delay, this, [guarded] {
            if (guarded)
                guarded->abort();
        });
        return;
    }
    if (reply.delay.count() > 0) {
        // The reply is captured by value because the caller's copy no longer exists when the timer
        // fires.
        QTimer::singleShot(reply.delay, this, [this, guarded, reply] { writeNow(guarded, reply); });
        return;
    }
    writeNow(guarded, reply);
}

void FakeBackOffice::writeNow(const QPointer<QTcpSocket> &socket, const Reply &reply)
{
    // The client may have given up during a delay; in that case nothing is written.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    // Content-Length is the body's byte count, so a 204 or an empty raw body sends
    // "Content-Length: 0".
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // One request per connection: a client then never resends a request on its own after a
    // scripted drop, as it may on a reused connection.
    out += "Connection: close\r\n";
    // Extra headers come after the standard ones, so a scripted header with the same name appears
    // twice instead of replacing the standard one.
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += reply.body;
    socket->write(out);
    // disconnectFromHost closes the connection only once pending data has been written, which
    // matches the Connection: close header.
    socket->disconnectFromHost();
}

// ---- WebSocket ----

void FakeBackOffice::acceptSockets()
{
    // Drains every pending connection in one call, since one signal may stand for several sockets.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            continue;
        SocketAttempt attempt;
        attempt.path = socket->requestUrl().path(QUrl::FullyEncoded).toUtf8();
        const QByteArray authorization = socket->request().rawHeader("Authorization");
        // The authorization is recorded only when the header is present, so tests can tell an
        // absent header from an empty one.
        if (socket->request().hasRawHeader("Authorization"))
            attempt.authorization = authorization;
        const QByteArray prefix = "Bearer ";
        // Unlike the HTTP check, the token must be registered. It is compared exactly, without
        // trimming, so a trailing space makes it unknown.
        const bool bearerOk = authorization.startsWith(prefix)
            && m_tokenOffices.contains(QString::fromUtf8(authorization.mid(prefix.size())));
        attempt.accepted = attempt.path == "/ws" && bearerOk;
        m_socketAttempts.append(attempt);
        // A tokenless upgrade is logged as a GET to its path, next to refused HTTP requests.
        if (m_requireToken && !hasBearer(attempt.authorization)) {
            Request tokenless;
            tokenless.method = "GET";
            tokenless.path = attempt.path;
            m_tokenless.append(tokenless);
        }
        if (!attempt.accepted) {
            // The close reason follows the path: "/ws" with a bad token reads "Unauthorised", and
            // any other path reads "Not found".
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          attempt.path == "/ws" ? QStringLiteral("Unauthorised")
                                                : QStringLiteral("Not found"));
            // Rejected sockets are kept as well, and the "accepted" property is what separates
            // them from live ones.
            m_sockets.push_back(std::move(socket));
            emit socketRejected();
            continue;
        }
        // openSocketCount and the push methods only consider sockets that carry this property.
        socket->setProperty("accepted", true);
        m_sockets.push_back(std::move(socket));
        emit socketConnected();
    }
}

// A socket counts only while it is both accepted and still connected, so sockets closed by either
// side drop out without being removed.
int FakeBackOffice::openSocketCount() const
{
    int open = 0;
    for (const auto &socket : m_sockets) {
        if (socket->property("accepted").toBool()
            && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void FakeBackOffice::pushEvent(const QString &type)
{
    // Sends {"type": type} as compact JSON text.
    pushText(dumpCompact(Json{{"type", toStdString(type)}}));
}

void FakeBackOffice::pushText(const QString &message)
{
    // Each message goes to every accepted, connected socket; rejected or closed ones are skipped.
    for (const auto &socket : m_sockets) {
        if (socket->property("accepted").toBool()
            && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendTextMessage(message);
    }
}

void FakeBackOffice::pushBinary(const QByteArray &data)
{
    for (const auto &socket : m_sockets) {
        if (socket->property("accepted").toBool()
            && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendBinaryMessage(data);
    }
}

// Closes every socket that is still connected, accepted or not, but leaves them in m_sockets.
void FakeBackOffice::closeSockets()
{
    for (const auto &socket : m_sockets) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Closing"));
    }
}

// ---- Demo routes ----

std::optional<QString> FakeBackOffice::officeOf(const Request &request) const
{
    const std::optional<QByteArray> authorization = request.header("Authorization");
    const QByteArray prefix = "Bearer ";
    if (!authorization || !authorization->startsWith(prefix))
        return std::nullopt;
    const auto it = m_tokenOffices.constFind(QString::fromUtf8(authorization->mid(prefix.size())));
    if (it == m_tokenOffices.constEnd())
        return std::nullopt;
    return *it;
}

// The order of checks fixes the error: no known token gives 401 before a missing office gives 400,
// which comes before a mismatch giving 403. An empty office counts as missing, and resolved is
// written only on success.
std::optional<FakeBackOffice::Reply> FakeBackOffice::checkOffice(
    const Request &request, const std::optional<QString> &office, QString *resolved) const
{
    const std::optional<QString> own = officeOf(request);
    if (!own)
        return error(401, "Unauthorised");
    if (!office || office->isEmpty())
        return error(400, "office is required");
    if (*office != *own)
        return error(403, "This token does not belong to that office");
    *resolved = *own;
    return std::nullopt;
}

FakeBackOffice::Reply FakeBackOffice::demoReply(const Request &request)
{
    const QByteArray &method = request.method;
    const QString path = QString::fromUtf8(request.path);

    // Login and static files need no token.
    if (method == "POST" && path == QLatin1String("/api/login"))
        return login(request);
    if (method == "GET" && path.startsWith(QLatin1String("/static/")))
        return Reply::raw(200, m_logo, "image/png");

    // Void reasons need a known token but no office parameter.
    if (method == "GET" && path == QLatin1String("/till/void-reasons")) {
        if (!officeOf(request))
            return error(401, "Unauthorised");
        return Reply::json(200, m_voidReasons);
    }

    QString office;
    if (method == "GET") {
        // Every other GET must name its office in the "office" query parameter, and that office
        // must equal the token's office.
        if (auto refused = checkOffice(request, request.queryValue("office"), &office))
            return *refused;
        if (path == QLatin1String("/till/products"))
            return Reply::json(200, m_products);
        if (path == QLatin1String("/till/deals"))
            return Reply::json(200, m_deals);
        if (path == QLatin1String("/api/promotions/public"))
            return Reply::json(200, m_promotions);
        if (path == QLatin1String("/api/tender-settings/public"))
            return Reply::json(200, m_tenderSettings);
        if (path == QLatin1String("/api/branding/public"))
            return Reply::json(200, m_branding);
        if (path == QLatin1String("/till/floor"))
            return Reply::json(200, m_floor);
        if (path == QLatin1String("/till/customers"))
            return customerSearch(request);
        if (path == QLatin1String("/till/receipts"))
            return receiptList(request, office);
        // mid(15) strips the 15 characters of "/till/receipts/", so "/till/receipts/abc%20d" looks
        // up id "abc d".
        if (path.startsWith(QLatin1String("/till/receipts/")))
            return receiptDetail(QUrl::fromPercentEncoding(request.path.mid(15)));
        if (path == QLatin1String("/api/gift-cards/lookup"))
            return giftCardLookup(request);
        if (path == QLatin1String("/api/deposits/lookup"))
            return depositLookup(request);
        if (path == QLatin1String("/api/vouchers/validate"))
            return voucherValidate(request);
        if (path == QLatin1String("/api/loyalty/customer"))
            return loyaltyLookup(request);
        return error(404, "Not found");
    }

    if (method == "POST") {
        const Json body = request.json();
        // The body must be an object before the office is read from it.
        if (!body.is_object())
            return error(400, "The body must be a JSON object");
        // A non-string office value counts as missing, so it leads to the 400 from checkOffice
        // instead of a 403.
        const std::optional<QString> named =
            body.contains("office") && body["office"].is_string()
            ? std::optional<QString>(text(body, "office"))
            : std::nullopt;
        if (auto refused = checkOffice(request, named, &office))
            return *refused;
        if (path == QLatin1String("/till/orders"))
            return postRecord(request, false);
        if (path == QLatin1String("/till/voids"))
            return postRecord(request, true);
        if (path == QLatin1String("/till/customers"))
            return customerCreate(body);
        if (path == QLatin1String("/api/gift-cards/redeem"))
            return giftCardRedeem(body);
        if (path == QLatin1String("/api/deposits/redeem"))
            return depositRedeem(body);
        if (path == QLatin1String("/api/vouchers/redeem"))
            return voucherRedeem(body);
        if (path == QLatin1String("/api/loyalty/customer"))
            return loyaltyEnrol(body);
        if (path == QLatin1String("/api/loyalty/points"))
            return loyaltyPoints(body);
        return error(404, "Not found");
    }
    // Other methods get a 405, which reasonPhrase renders with the generic phrase.
    return error(405, "Method not allowed");
}

// Both fields must be JSON strings. Email matching ignores case and the password must match
// exactly. The first account with a matching email decides: a wrong password breaks out to the 401
// and does not try later accounts.
FakeBackOffice::Reply FakeBackOffice::login(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("email") || !body["email"].is_string()
        || !body.contains("password") || !body["password"].is_string())
        return error(400, "Email and password are required");
    const QString email = text(body, "email");
    const QString password = text(body, "password");
    for (const Account &account : m_accounts) {
        if (account.email.compare(email, Qt::CaseInsensitive) != 0)
            continue;
        if (account.password != password)
            break;
        // Reuses an existing token, so the user's token stays the same across logins.
        const QString token = issueToken(account.email);
        Json user = Json::object();
        // The id is "usr_" plus the part of the email before '@'.
        user["id"] = "usr_" + toStdString(account.email.section(QLatin1Char('@'), 0, 0));
        user["email"] = toStdString(account.email);
        user["name"] = toStdString(account.name);
        user["officeEmail"] = account.officeEmail ? Json(toStdString(*account.officeEmail))
                                                  : Json(nullptr);
        user["role"] = "manager";
        return Reply::json(200, Json{{"token", toStdString(token)}, {"user", user}});
    }
    return error(401, "Invalid email or password");
}

// from and to are compared as strings against the first ten characters of closed_at, both
// inclusive. This works because both use the yyyy-MM-dd form; for example, from=to=yesterday lists
// both seeded receipts.
FakeBackOffice::Reply FakeBackOffice::receiptList(const Request &request, const QString &)
{
    const QString from = request.queryValue("from").value_or(QString());
    const QString to = request.queryValue("to").value_or(QString());
    Json list = Json::array();
    for (const Json &receipt : m_receipts) {
        const QString day = text(receipt["order"], "closed_at").left(10);
        if (!from.isEmpty() && day < from)
            continue;
        if (!to.isEmpty() && day > to)
            continue;
        // Only the order summary is listed. Receipts posted later come first because postRecord
        // inserts new receipts at the front.
        list.push_back(receipt["order"]);
    }
    return Reply::json(200, list);
}

FakeBackOffice::Reply FakeBackOffice::receiptDetail(const QString &id)
{
    for (const Json &receipt : m_receipts) {
        // Returns the full receipt with lines and payments, matching the id exactly.
        if (text(receipt["order"], "id") == id)
            return Reply::json(200, receipt);
    }
    return error(404, "Receipt not found");
}

// Reshapes a posted order into the stored receipt form. Missing keys get defaults, "notes" becomes
// "order_note", and the voucher, service, points and clerk fields are fixed. subtotal_minor is not
// carried over.
Json FakeBackOffice::receiptFromOrder(const Json &order) const
{
    const auto valueOr = [&](const char *key, Json fallback) {
        const auto it = order.find(key);
        return it == order.end() ? fallback : *it;
    };
    Json summary = Json::object();
    summary["id"] = valueOr("id", "");
    summary["total_minor"] = valueOr("total_minor", 0);
    summary["tax_minor"] = valueOr("tax_minor", 0);
    summary["discount_minor"] = valueOr("discount_minor", 0);
    summary["closed_at"] = valueOr("closed_at", nullptr);
    summary["table_number"] = valueOr("table_number", nullptr);
    summary["customer_name"] = valueOr("customer_name", nullptr);
    summary["voucher_code"] = nullptr;
    summary["voucher_minor"] = 0;
    summary["service_minor"] = 0;
    summary["points_earned"] = 0;
    summary["points_redeemed"] = 0;
    summary["points_balance"] = nullptr;
    summary["clerk_name"] = nullptr;
    summary["order_note"] = valueOr("notes", nullptr);
    summary["covers"] = valueOr("covers", nullptr);

    Json lines = Json::array();
    // Entries in lines or payments that are not objects are skipped, and each line's note is
    // always null.
    for (const Json &line : valueOr("lines", Json::array())) {
        if (!line.is_object())
            continue;
        lines.push_back(Json{{"name", line.value("name", "")},
                             {"quantity", line.value("quantity", 1.0)},
                             {"unit_price_minor", line.value("unit_price_minor", 0)},
                             {"note", nullptr},
                             {"tax_percentage", line.value("tax_percentage", 0.0)}});
    }
    Json payments = Json::array();
    for (const Json &payment : valueOr("payments", Json::array())) {
        if (!payment.is_object())
            continue;
        payments.push_back(Json{{"method", payment.value("method", "")},
                                {"amount_minor", payment.value("amount_minor", 0)}});
    }
    return Json{{"order", summary}, {"lines", lines}, {"payments", payments}};
}

FakeBackOffice::Reply FakeBackOffice::postRecord(const Request &request, bool isVoid)
{
    // Both orders and voids need a non-empty Idempotency-Key header, and the key, not the body id,
    // is what the 201 reply echoes.
    const std::optional<QByteArray> key = request.header("Idempotency-Key");
    if (!key || key->isEmpty())
        return error(400, "Idempotency-Key is required");
    const Json body = request.json();
    const QString id = QString::fromUtf8(*key);
    // Orders and voids keep separate key sets, so the same key may be used once for each.
    QSet<QString> &seen = isVoid ? m_voidKeys : m_orderKeys;
    const bool repeat = seen.contains(id);
    seen.insert(id);
    // The body is stored, and for orders the receipt is updated, even on a repeat key; only the
    // status then changes to 409.
    if (isVoid) {
        m_postedVoids.append(body);
    } else {
        m_postedOrders.append(body);
        // A later record of the same order (another tender) replaces the earlier receipt.
        const Json receipt = receiptFromOrder(body);
        bool replaced = false;
        for (Json &existing : m_receipts) {
            // Receipts are matched on the body's "id" field, so a second tender for the same order
            // replaces its receipt instead of adding one.
            if (text(existing["order"], "id") == text(body, "id")) {
                existing = receipt;
                replaced = true;
            }
        }
        if (!replaced)
            m_receipts.insert(m_receipts.begin(), receipt);
    }
    if (repeat)
        return error(409, "Already received");
    return Reply::json(201, Json{{"ok", true}, {"id", toStdString(id)}});
}

FakeBackOffice::Reply FakeBackOffice::giftCardLookup(const Request &request)
{
    // Codes match without case, so "gift-2500" finds "GIFT-2500".
    const QString code = request.queryValue("code").value_or(QString());
    for (const Json &card : m_giftCards) {
        if (text(card, "code").compare(code, Qt::CaseInsensitive) == 0)
            return Reply::json(200, card);
    }
    return error(404, "Gift card not found");
}

FakeBackOffice::Reply FakeBackOffice::giftCardRedeem(const Json &body)
{
    const QString code = text(body, "code");
    const std::optional<qint64> amount = integer(body, "amount_minor");
    // The amount is checked before the card is looked up, so a bad amount gives 400 even for an
    // unknown code.
    if (!amount || *amount <= 0)
        return error(400, "amount_minor must be a positive whole number of pence");
    for (Json &card : m_giftCards) {
        if (text(card, "code").compare(code, Qt::CaseInsensitive) != 0)
            continue;
        const qint64 balance = card.value("balance_minor", qint64(0));
        // For example, GIFT-OLD is refused here as expired. GIFT-2500 redeemed for 1000 leaves
        // 1500 and returns the updated card, while asking 3000 of it gives 422.
        if (text(card, "status") != QLatin1String("active") || card.value("expired", false))
            return error(422, "This gift card cannot be used");
        if (*amount > balance)
            return error(422, "Insufficient balance on this gift card");
        card["balance_minor"] = balance - *amount;
        return Reply::json(200, card);
    }
    return error(404, "Gift card not found");
}

FakeBackOffice::Reply FakeBackOffice::depositLookup(const Request &request)
{
    const QString reference = request.queryValue("reference").value_or(QString());
    for (const Json &deposit : m_deposits) {
        if (text(deposit, "reference").compare(reference, Qt::CaseInsensitive) == 0)
            return Reply::json(200, deposit);
    }
    return error(404, "Deposit not found");
}

// Redeems part or all of the remaining amount and reports what was applied.
FakeBackOffice::Reply FakeBackOffice::depositRedeem(const Json &body)
{
    const QString reference = text(body, "reference");
    const std::optional<qint64> amount = integer(body, "amount_minor");
    if (!amount || *amount <= 0)
        return error(400, "amount_minor must be a positive whole number of pence");
    for (Json &deposit : m_deposits) {
        if (text(deposit, "reference").compare(reference, Qt::CaseInsensitive) != 0)
            continue;
        const qint64 held = deposit.value("amount_minor", qint64(0));
        const qint64 redeemed = deposit.value("redeemed_minor", qint64(0));
        if (text(deposit, "status") != QLatin1String("held") || held - redeemed <= 0)
            return error(422, "This deposit has already been used");
        // For example, DEP-1001 holds 5000: a first redeem of 2000 applies 2000 and the deposit
        // stays "held", a later 4000 applies only 3000 and sets "redeemed". DEP-1002 is already
        // used up and gets 422.
        const qint64 applied = std::min(*amount, held - redeemed);
        deposit["redeemed_minor"] = redeemed + applied;
        if (redeemed + applied >= held)
            deposit["status"] = "redeemed";
        return Reply::json(200, Json{{"applied_minor", applied}, {"deposit", deposit}});
    }
    return error(404, "Deposit not found");
}

FakeBackOffice::Reply FakeBackOffice::voucherValidate(const Request &request)
{
    const QString code = request.queryValue("code").value_or(QString());
    // A missing subtotal defaults to "0", and a non-numeric one also becomes 0 through toLongLong.
    const qint64 subtotal = request.queryValue("subtotal_minor").value_or("0").toLongLong();
    for (const Json &voucher : m_vouchers) {
        if (text(voucher, "code").compare(code, Qt::CaseInsensitive) != 0)
            continue;
        Json reasons = Json::array();
        // Problems are collected rather than returned, so an invalid voucher still gives 200 with
        // valid false; only an unknown code gives 404.
        if (!voucher.value("active", true))
            reasons.push_back("This voucher has expired");
        const qint64 minSpend = voucher.value("min_spend_minor", qint64(0));
        if (subtotal < minSpend)
            reasons.push_back("Minimum spend not reached");
        qint64 discount = 0;
        if (reasons.empty()) {
            const qint64 value = voucher.value("value", qint64(0));
            // A percent voucher takes value percent of the subtotal, rounded: TENPC on 1234 gives
            // 123. An amount voucher is capped at the subtotal: WELCOME5 on 1200 gives 500, but on
            // 800 its minimum spend fails and the discount is 0.
            discount = text(voucher, "kind") == QLatin1String("percent")
                ? std::llround(double(subtotal) * double(value) / 100.0)
                : std::min(value, subtotal);
        }
        return Reply::json(200, Json{{"code", voucher["code"]},
                                     {"valid", reasons.empty()},
                                     {"discount_minor", discount},
                                     {"name", voucher.value("name", "")},
                                     {"reasons", reasons},
                                     {"free_product_pluid", nullptr}});
    }
    return error(404, "Voucher not found");
}

// Raises redeemed_count without checking the voucher's state or spend, and the count has no upper
// limit.
FakeBackOffice::Reply FakeBackOffice::voucherRedeem(const Json &body)
{
    const QString code = text(body, "code");
    for (Json &voucher : m_vouchers) {
        if (text(voucher, "code").compare(code, Qt::CaseInsensitive) == 0) {
            voucher["redeemed_count"] = voucher.value("redeemed_count", 0) + 1;
            return Reply::json(200, Json{{"ok", true}});
        }
    }
    return error(404, "Voucher not found");
}

// Compares digit-only forms, so "07700 900001" finds the member stored as "07700900001". Input
// with no digits never matches. The result points into m_loyalty and is used right away by
// callers.
Json *FakeBackOffice::findLoyaltyByPhone(const QString &phone)
{
    const QString wanted = digitsOnly(phone);
    for (Json &member : m_loyalty) {
        if (!wanted.isEmpty() && digitsOnly(text(member, "phone")) == wanted)
            return &member;
    }
    return nullptr;
}

namespace {

// The member as the till reads it: balance, its value and whether it can be spent.
Json loyaltyAnswer(Json member)
{
    // Works on a copy, so the added fields are not stored. Sam's 450 points give a value of 450
    // and redeemable true, while Kim's 40 are below the minimum of 100 and give false.
    const Json settings = member["settings"];
    const qint64 balance = member.value("points_balance", qint64(0));
    member["points_value_minor"] = balance * settings.value("point_value_minor", qint64(1));
    member["redeemable"] = balance >= settings.value("min_redeem_points", qint64(100));
    return member;
}

} // namespace

FakeBackOffice::Reply FakeBackOffice::loyaltyLookup(const Request &request)
{
    if (Json *member = findLoyaltyByPhone(request.queryValue("phone").value_or(QString())))
        return Reply::json(200, loyaltyAnswer(*member));
    return error(404, "No loyalty member with that phone number");
}

FakeBackOffice::Reply FakeBackOffice::loyaltyEnrol(const Json &body)
{
    const QString phone = text(body, "phone");
    const QString name = text(body, "name");
    // The phone needs at least one digit and the name must not be blank.
    if (digitsOnly(phone).isEmpty() || name.trimmed().isEmpty())
        return error(422, "A name and a phone number are required");
    if (findLoyaltyByPhone(phone))
        return error(409, "That phone number is already registered");
    // m_nextId is shared with customerCreate, so loyalty and customer ids draw from one sequence.
    const std::string id = "loy_" + std::to_string(m_nextId++);
    // The phone is stored as given. Lookups still match it because both sides are reduced to
    // digits.
    m_loyalty.push_back(Json{{"id", id},
                             {"name", toStdString(name)},
                             {"points_balance", 0},
                             {"phone", toStdString(phone)},
                             {"tier_name", "Bronze"},
                             {"settings",
                              {{"min_redeem_points", 100},
                               {"redeem_step_points", 50},
                               {"point_value_minor", 1},
                               {"points_per_pound", 10}}}});
    return Reply::json(201, Json{{"id", id}});
}

// Redeem subtracts a positive whole number of points no greater than the balance. Earn adds points
// for whole pounds only: a spend of 1299 for Sam adds 12 × 10 = 120 points, and for Kim 12 × 1 =
// 12. A negative spend counts as 0, and a missing spend changes nothing but still returns 200.
FakeBackOffice::Reply FakeBackOffice::loyaltyPoints(const Json &body)
{
    const QString id = text(body, "customer_id");
    const QString kind = text(body, "kind");
    for (Json &member : m_loyalty) {
        if (text(member, "id") != id)
            continue;
        qint64 balance = member.value("points_balance", qint64(0));
        if (kind == QLatin1String("redeem")) {
            const std::optional<qint64> points = integer(body, "points");
            if (!points || *points <= 0)
                return error(400, "points must be a positive whole number");
            if (*points > balance)
                return error(422, "Not enough points");
            balance -= *points;
        } else if (kind == QLatin1String("earn")) {
            const qint64 spend = integer(body, "spend_minor").value_or(0);
            const qint64 perPound = member["settings"].value("points_per_pound", qint64(1));
            balance += std::max<qint64>(0, spend) / 100 * perPound;
        } else {
            return error(400, "kind must be earn or redeem");
        }
        member["points_balance"] = balance;
        return Reply::json(200, Json{{"points_balance", balance}});
    }
    return error(404, "No such loyalty member");
}

FakeBackOffice::Reply FakeBackOffice::customerSearch(const Request &request)
{
    // A blank query returns every customer. Otherwise a customer matches when name, phone or email
    // contains it, ignoring case. Phones are compared literally, spaces included, unlike loyalty
    // lookups, and null fields never match.
    const QString q = request.queryValue("q").value_or(QString()).trimmed();
    Json found = Json::array();
    for (const Json &customer : m_customers) {
        if (q.isEmpty() || text(customer, "name").contains(q, Qt::CaseInsensitive)
            || text(customer, "phone").contains(q, Qt::CaseInsensitive)
            || text(customer, "email").contains(q, Qt::CaseInsensitive))
            found.push_back(customer);
    }
    return Reply::json(200, found);
}

FakeBackOffice::Reply FakeBackOffice::customerCreate(const Json &body)
{
    // Only a name is required. Missing phone, email and discount fields take the defaults in the
    // row below, and duplicates are not checked.
    if (text(body, "name").trimmed().isEmpty())
        return error(422, "A name is required");
    const std::string id = "cus_" + std::to_string(m_nextId++);
    m_customers.push_back(Json{{"id", id},
                               {"name", body.value("name", "")},
                               {"phone", body.value("phone", Json(nullptr))},
                               {"email", body.value("email", Json(nullptr))},
                               {"discount_type", body.value("discount_type", "none")},
                               {"discount_value", body.value("discount_value", 0)},
                               {"card_number", nullptr}});
    return Reply::json(201, Json{{"id", id}});
}

// ---- Demo venue ----

void FakeBackOffice::seed()
{
    // The logo is rendered once and served from memory for every /static/ request.
    m_logo = makeLogo();

    m_products = Json::array({
        product(1001, "Flat White", "Hot Drinks", "Coffee", 3.2, 20.0, 1, "#6d4c41", "bar", "\u2615"),
        product(1002, "Americano", "Hot Drinks", "Coffee", 2.8, 20.0, 2, "#6d4c41", "bar", nullptr),
        product(1003, "Pot of Tea", "Hot Drinks", "Tea", 2.5, 20.0, 3, "#8d6e63", "bar", "\U0001F375"),
        product(2001, "Cola", "Soft Drinks", "Cans", 1.8, 20.0, 4, "#c62828", nullptr, nullptr),
        product(2002, "Lemonade", "Soft Drinks", "Cans", 1.8, 20.0, 5, "#f9a825", nullptr, nullptr),
        product(2003, "Orange Juice", "Soft Drinks", "Juice", 2.2, 20.0, 6, "#ef6c00", nullptr, nullptr),
        product(3001, "House Lager (pint)", "Beer", "Draught", 5.4, 20.0, 7, "#f57f17", "bar", "\U0001F37A"),
        product(3002, "Pale Ale (pint)", "Beer", "Draught", 5.8, 20.0, 8, "#ff8f00", "bar", nullptr),
        product(4001, "Fish & Chips", "Food", "Mains", 14.5, 20.0, 9, "#1565c0", "kitchen", "\U0001F41F"),
        product(4002, "Caf\u00e9 Burger", "Food", "Mains", 13.95, 20.0, 10, "#0d47a1", "kitchen", "\U0001F354"),
        product(4003, "Soup of the Day", "Food", "Starters", 6.5, 20.0, 11, "#2e7d32", "kitchen", nullptr),
        product(5001, "Chocolate Brownie", "Desserts", "Cakes", 5.25, 20.0, 12, "#4e342e", "kitchen", nullptr),
        product(5002, "Sandwich to go", "Takeaway", "Cold food", 4.5, 0.0, 13, "#546e7a", nullptr, nullptr),
    });
    // After this the Flat White row has an image path served by the /static/ route, and the
    // Sandwich to go row has a null department while its accounting_code still reads
    // "ACC-Takeaway".
    m_products[0]["image_url"] = "/static/products/flat-white.png";
    m_products[12]["department_name"] = nullptr;

    m_deals = Json::array({
        Json{{"id", 1}, {"name", "Any 2 soft drinks for \u00a33"}, {"trigger_qty", 2},
             {"deal_price_minor", 300}, {"plu_ids", {2001, 2002, 2003}}},
        Json{{"id", 2}, {"name", "3 coffees for \u00a37.50"}, {"trigger_qty", 3},
             {"deal_price_minor", 750}, {"plu_ids", {1001, 1002}}},
    });

    // Later entries omit keys the first one carries, such as buy_qty, start_time and end_time, so
    // clients receive promotions with missing fields as well as complete ones.
    m_promotions = Json::array({
        Json{{"id", 1}, {"name", "Happy hour"}, {"kind", "percent"}, {"value", 200},
             {"buy_qty", 0}, {"free_qty", 0}, {"deal_price_minor", 0}, {"scope", "department"},
             {"scope_value", "Beer"}, {"min_spend_minor", 0}, {"days_of_week", "1111100"},
             {"start_time", "16:00"}, {"end_time", "18:00"}, {"badge_text", "Happy hour"},
             {"badge_colour", "#f57f17"}, {"stackable", 0}, {"priority", 10},
             {"products", Json::array()}},
        Json{{"id", 2}, {"name", "Brownie \u00a31 off"}, {"kind", "amount"}, {"value", 100},
             {"scope", "product"}, {"days_of_week", "1111111"}, {"badge_text", "\u00a31 off"},
             {"stackable", 1}, {"priority", 5}, {"products", {5001}}},
        Json{{"id", 3}, {"name", "10% off orders over \u00a350"}, {"kind", "percent"},
             {"value", 100}, {"scope", "order"}, {"min_spend_minor", 5000}, {"priority", 1}},
    });

    m_tenderSettings = Json{{"gratuity_enabled", 1},      {"gratuity_mode", "prompt"},
                            {"gratuity_presets", "10, 12.5, 15"},
                            {"gratuity_default_bp", 125}, {"gratuity_min_covers", 6},
                            {"cash_presets", "500,1000,2000,5000"},
                            {"allow_split_bill", 1},      {"gratuity_removable", 1},
                            {"cash_quick_round", 0},      {"allow_partial_card", 1}};

    m_branding = Json{{"venue_name", "The Demo Arms"},
                      {"logo_url", "/static/logo.png"},
                      {"address_line1", "1 Market Street"},
                      {"address_line2", ""},
                      {"city", "Bristol"},
                      {"postcode", "BS1 1AA"},
                      {"phone", "0117 496 0000"},
                      {"website", "demo-venue.test"},
                      {"vat_number", "GB123456789"},
                      {"company_number", "01234567"},
                      {"header_note", "Table service from 12 noon"},
                      {"footer_message", "Thank you for your custom"},
                      {"footer_note", "Service not included"},
                      {"social_line", "@demoarms"},
                      {"paper_width_mm", 80},
                      {"show_logo", 1},
                      {"show_vat_breakdown", 1},
                      {"show_barcode", 1},
                      {"show_qr", 1},
                      {"qr_url", "https://demo-venue.test/feedback"},
                      {"show_served_by", 1},
                      {"show_powered_by", 1}};

    m_floor = Json::array({
        Json{{"name", "Main Room"},
             {"tables", {table(1, "Window", 0, 0, 2, 2, "rect", 4),
                         table(2, nullptr, 3, 0, 2, 2, "rect", 4),
                         table(3, nullptr, 6, 0, 2, 2, "circle", 2),
                         table(4, "Booth", 0, 3, 4, 2, "rect", 6),
                         table(5, nullptr, 5, 3, 2, 2, "circle", 2),
                         table(6, "Large", 0, 6, 6, 3, "rect", 10)}}},
        Json{{"name", "Terrace"},
             {"tables", {table(10, nullptr, 0, 0, 2, 2, "circle", 2),
                         table(11, nullptr, 3, 0, 2, 2, "circle", 2),
                         table(12, "Heater", 0, 3, 3, 2, "rect", 4)}}},
    });

    // The third customer has no card_number key at all, while the others carry it as a string or
    // null.
    m_customers = Json::array({
        Json{{"id", "cus_alex"}, {"name", "Alex Green"}, {"phone", "07700 900123"},
             {"email", "alex@example.test"}, {"discount_type", "percent"},
             {"discount_value", 10}, {"card_number", "C-1001"}},
        Json{{"id", "cus_bea"}, {"name", "Bea Rossi"}, {"phone", "07700 900456"},
             {"email", nullptr}, {"discount_type", "amount"}, {"discount_value", 250},
             {"card_number", nullptr}},
        Json{{"id", "cus_chen"}, {"name", "Chen Wei"}, {"phone", nullptr},
             {"email", "chen@example.test"}, {"discount_type", "none"}, {"discount_value", 0}},
    });

    // The three cards give three redeem outcomes: GIFT-2500 succeeds, GIFT-EMPTY fails on balance
    // and GIFT-OLD fails as expired.
    m_giftCards = Json::array({
        Json{{"id", "gc_1"}, {"kind", "gift"}, {"code", "GIFT-2500"}, {"balance_minor", 2500},
             {"status", "active"}, {"expired", false}, {"recipient_name", "Jo Bloggs"}},
        Json{{"id", "gc_2"}, {"kind", "gift"}, {"code", "GIFT-EMPTY"}, {"balance_minor", 0},
             {"status", "active"}, {"expired", false}, {"recipient_name", nullptr}},
        Json{{"id", "gc_3"}, {"kind", "gift"}, {"code", "GIFT-OLD"}, {"balance_minor", 1000},
             {"status", "active"}, {"expired", true}, {"recipient_name", nullptr}},
    });

    // The three vouchers cover an amount voucher with a minimum spend, a percent voucher and an
    // inactive one that validates with the "expired" reason.
    m_vouchers = Json::array({
        Json{{"code", "WELCOME5"}, {"name", "\u00a35 welcome voucher"}, {"kind", "amount"},
             {"value", 500}, {"min_spend_minor", 1000}, {"active", true}},
        Json{{"code", "TENPC"}, {"name", "10% off"}, {"kind", "percent"}, {"value", 10},
             {"min_spend_minor", 0}, {"active", true}},
        Json{{"code", "SUMMER"}, {"name", "Summer offer"}, {"kind", "amount"}, {"value", 300},
             {"min_spend_minor", 0}, {"active", false}},
    });

    // One deposit is held in full and the other is already fully redeemed.
    m_deposits = Json::array({
        Json{{"id", "dep_1"}, {"reference", "DEP-1001"}, {"amount_minor", 5000},
             {"redeemed_minor", 0}, {"status", "held"}, {"customer_name", "Jane Smith"},
             {"description", "Party of 12, Saturday"}},
        Json{{"id", "dep_2"}, {"reference", "DEP-1002"}, {"amount_minor", 2000},
             {"redeemed_minor", 2000}, {"status", "redeemed"}, {"customer_name", "Ravi Patel"},
             {"description", nullptr}},
    });

    m_loyalty = Json::array({
        Json{{"id", "loy_sam"}, {"name", "Sam Taylor"}, {"points_balance", 450},
             {"phone", "07700900001"}, {"tier_name", "Gold"},
             {"settings",
              {{"min_redeem_points", 100},
               {"redeem_step_points", 50},
               {"point_value_minor", 1},
               {"points_per_pound", 10}}}},
        Json{{"id", "loy_kim"}, {"name", "Kim Lee"}, {"points_balance", 40},
             {"phone", "07700900002"}, {"tier_name", nullptr}},
    });
    // Kim's settings are set after the array is built and differ from Sam's: one point per pound
    // and a redeem step of 100.
    m_loyalty[1]["settings"] = Json{{"min_redeem_points", 100},
                                    {"redeem_step_points", 100},
                                    {"point_value_minor", 1},
                                    {"points_per_pound", 1}};

    // Served as a plain string array at /till/void-reasons.
    m_voidReasons = Json::array(
        {"Customer changed mind", "Wrong item rung up", "Spillage", "Staff meal", "Other"});

    // Closing times are dated yesterday by the local clock, so a from/to range naming yesterday
    // finds both receipts on any run date. The time part has no zone suffix.
    const QString yesterday =
        QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const auto closedAt = [&](const char *time) {
        return toStdString(yesterday) + "T" + time;
    };
    // Seeded receipts go through receiptFromOrder, so they have the same shape as receipts from
    // posted orders.
    m_receipts = Json::array({
        receiptFromOrder(Json{{"id", "5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11"},
                              {"table_number", 4},
                              {"subtotal_minor", 3440},
                              {"discount_minor", 0},
                              {"tax_minor", 573},
                              {"total_minor", 3440},
                              {"covers", 2},
                              {"notes", "Birthday"},
                              {"customer_name", nullptr},
                              {"closed_at", closedAt("19:42:10.000")},
                              {"lines",
                               {Json{{"plu_id", 4001}, {"name", "Fish & Chips"},
                                     {"quantity", 2.0}, {"unit_price_minor", 1450},
                                     {"tax_percentage", 20.0}},
                                Json{{"plu_id", 3001}, {"name", "House Lager (pint)"},
                                     {"quantity", 1.0}, {"unit_price_minor", 540},
                                     {"tax_percentage", 20.0}}}},
                              {"payments", {Json{{"method", "card"}, {"amount_minor", 3440}}}}}),
        receiptFromOrder(Json{{"id", "9c3e7d52-1f0b-4a8e-8f61-3b5a2c7d4e22"},
                              {"table_number", nullptr},
                              {"subtotal_minor", 640},
                              {"discount_minor", 0},
                              {"tax_minor", 107},
                              {"total_minor", 640},
                              {"covers", nullptr},
                              {"notes", nullptr},
                              {"customer_name", "Alex Green"},
                              {"closed_at", closedAt("09:15:03.000")},
                              {"lines",
                               {Json{{"plu_id", 1001}, {"name", "Flat White"},
                                     {"quantity", 2.0}, {"unit_price_minor", 320},
                                     {"tax_percentage", 20.0}}}},
                              {"payments", {Json{{"method", "cash"}, {"amount_minor", 1000}}}}}),
    });
}
