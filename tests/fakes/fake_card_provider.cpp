/*
 * Runs a local fake card-payment provider over HTTP, covering payment intents, terminal sessions
 * on card machines, a terminal list and a checkout page. handleRequest records each request, maps
 * its method and path to a Route and looks up that route's script. It then applies the API key and
 * header checks and passes the request through route() to a handler, which validates the body and
 * reads or changes the intents and sessions kept in memory. Each intent's status advances one step
 * per fetch along a settable list unless sessions tied to it decide. Each session moves one step
 * per poll, and respond() answers now, later, never, or by dropping the connection.
 */
#include "fakes/fake_card_provider.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <set>

namespace {

// Turns the parsed method back into its wire name so recorded requests and route matching can
// compare plain bytes; any method not listed becomes "UNKNOWN", which no route accepts.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// Serialises a value as compact JSON text and returns it as response bytes.
QByteArray jsonBody(const Json &value)
{
    return toStdString(dumpCompact(value)).c_str();
}

// The provider's problem details; errors names each refused field.
QByteArray problem(int status, const char *title, Json errors = Json::object())
{
    // The status appears both in the HTTP status line and in the body, and the title is repeated
    // as the detail. errors maps each field name to an array of messages, and is empty when no
    // field was refused.
    return jsonBody(Json{{"type", "https://tools.ietf.org/html/rfc7231#section-6.5.1"},
                         {"title", title},
                         {"status", status},
                         {"detail", title},
                         {"traceId", "00-0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f-0f0f0f0f0f0f0f0f-01"},
                         {"errors", std::move(errors)}});
}

// Status names are compared case-insensitively, so "captured" and "Captured" count as the same
// status.
bool statusIs(const QString &status, const char *word)
{
    return status.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
}

bool isFinalSessionStatus(const QString &status)
{
    // These five statuses end a terminal session; addStatusEvent copies the status into the
    // session's ended field when it reaches one of them.
    for (const char *end : {"Captured", "Canceled", "Declined", "Expired", "SignatureVerificationRejected"}) {
        if (statusIs(status, end))
            return true;
    }
    return false;
}

// The keys of the create-intent request the provider's schema names; it allows no others.
const std::set<std::string> &intentRequestKeys()
{
    static const std::set<std::string> keys{
        "captureMode", "amount", "tipsAmount", "reference", "description", "customer", "billingAddress",
        "shippingDetails", "cardHolderNotPresent", "config", "requestSecurity", "itemLines", "taxLines",
        "paymentMethods", "actionLink", "expireAt", "autoExpireIn", "autoExpireAction", "metadata",
        "setupIntentId", "orderDetails", "cashbackAmount", "serviceChargeAmount", "generateRemoteToken",
        "isNotOnlineCheckout"};
    return keys;
}

void addError(Json &errors, const std::string &field, const std::string &text)
{
    // Appends rather than replaces, so several messages for the same field collect in one list.
    errors[field].push_back(text);
}

// The errors for the keys of body that its schema does not name (it allows no others).
Json unknownKeys(const Json &body, const std::set<std::string> &allowed, const std::string &type)
{
    Json errors = Json::object();
    // Each key the schema does not allow gets its own error. For example, {"amount": ..., "foo":
    // 1} checked as CreatePaymentIntentRequest yields {"foo": ["Could not find member 'foo' on
    // object of type 'CreatePaymentIntentRequest'."]}.
    for (const auto &[key, value] : body.items()) {
        if (allowed.count(key))
            continue;
        std::string text = "Could not find member '";
        text += key;
        text += "' on object of type '";
        text += type;
        text += "'.";
        addError(errors, key, text);
    }
    return errors;
}

// A money object: exactly "value" (whole minor units) and "currencyCode".
void checkMoney(const Json &money, const std::string &field, Json &errors)
{
    // A missing or non-object money value gets only the single field-level error, and its inner
    // members are not checked.
    if (!money.is_object()) {
        addError(errors, field, "The " + field + " field is required.");
        return;
    }
    // Extra members are reported under a dotted name; for example, "amount": {"value": 100,
    // "currencyCode": "GBP", "x": 1} gives an error for "amount.x".
    for (const auto &[key, value] : money.items()) {
        if (key == "value" || key == "currencyCode")
            continue;
        std::string name = field;
        name += '.';
        name += key;
        addError(errors, name, "Could not find member '" + key + "' on object of type 'Money'.");
    }
    // The value must be a JSON integer in minor units, so 12.5 or "1250" both produce an error for
    // "amount.value".
    if (!money.contains("value") || !money["value"].is_number_integer())
        addError(errors, field + ".value", "The value field is required.");
    const auto currency = money.find("currencyCode");
    // The currency code must be a non-empty string of at most ten characters; its content is not
    // checked further.
    if (currency == money.end() || !currency->is_string() || currency->get_ref<const std::string &>().empty()
        || currency->get_ref<const std::string &>().size() > 10)
        addError(errors, field + ".currencyCode", "The currencyCode field is required.");
}

} // namespace

std::optional<QByteArray> FakeCardProvider::Request::header(const QByteArray &name) const
{
    // Header names are matched case-insensitively and the first match wins, so "authorization"
    // finds an "Authorization" header.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

Json FakeCardProvider::Request::json() const
{
    // Parses without throwing. Text that is not JSON becomes a discarded value, which is not an
    // object, so handlers answer it with notAnObject.
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

FakeCardProvider::FakeCardProvider(QObject *parent) : QAbstractHttpServer(parent)
{
    // The default walk of a new session: the initial request, then Authorized with a PresentCard
    // notification, then Captured with a RemoveCard notification, which ends the session.
    m_sessionSteps = {
        {QStringLiteral("InitiateRequested"), std::nullopt},
        {QStringLiteral("Authorized"), QStringLiteral("PresentCard")},
        {QStringLiteral("Captured"), QStringLiteral("RemoveCard")},
    };
}

FakeCardProvider::~FakeCardProvider() = default;

bool FakeCardProvider::start(quint16 port)
{
    // Binds to loopback only. listen returns the bound port, or 0 when binding fails, and that 0
    // is what start reports as false.
    m_port = listen(QHostAddress(QHostAddress::LocalHost), port);
    return m_port != 0;
}

quint16 FakeCardProvider::port() const
{
    return m_port;
}

QString FakeCardProvider::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeCardProvider::setIntentStatuses(QStringList statuses)
{
    m_intentStatuses = std::move(statuses);
}

void FakeCardProvider::setIntentStatusesOf(const QString &intentId, QStringList statuses)
{
    // An id that no intent has is ignored. Once set, the list applies to that intent only and
    // takes precedence over the shared list, through statusesOf.
    const auto it = m_intents.find(intentId);
    if (it != m_intents.end())
        it->statuses = std::move(statuses);
}

const QStringList &FakeCardProvider::statusesOf(const Intent &intent) const
{
    return intent.statuses ? *intent.statuses : m_intentStatuses;
}

void FakeCardProvider::setSessionSteps(QList<SessionStep> steps)
{
    // startSession copies the steps into each new session, so a change here affects only sessions
    // started afterwards.
    m_sessionSteps = std::move(steps);
}

void FakeCardProvider::setHoldForSignature(bool hold)
{
    m_holdForSignature = hold;
}

void FakeCardProvider::acceptUnansweredSignatures()
{
    // Answers, as accepted, every session that has not ended, has no answer yet and is currently
    // at SignatureVerificationRequired. Under hold it also advances polls the same way
    // answerSignature does, so the next fetch moves past the held step.
    for (Session &session : m_sessions) {
        if (!session.ended.isEmpty() || session.signatureAnswered
            || !statusIs(session.status, "SignatureVerificationRequired"))
            continue;
        session.signatureAnswered = true;
        addStatusEvent(session, QStringLiteral("SignatureVerificationAccepted"));
        if (m_holdForSignature)
            ++session.polls;
    }
}

void FakeCardProvider::setPaymentLink(bool include)
{
    m_includePaymentLink = include;
}

void FakeCardProvider::setPaymentLinkOverride(std::optional<QString> link)
{
    m_paymentLinkOverride = std::move(link);
}

void FakeCardProvider::setTerminals(Json terminals)
{
    m_terminals = std::move(terminals);
}

void FakeCardProvider::setRequiredApiKey(std::optional<QString> key)
{
    m_requiredApiKey = std::move(key);
}

void FakeCardProvider::script(Route route, Script script)
{
    // One script per route: a second call for the same route replaces the first.
    m_scripts.insert(route, std::move(script));
}

void FakeCardProvider::clearScripts()
{
    m_scripts.clear();
}

QList<FakeCardProvider::Request> FakeCardProvider::requests() const
{
    return m_requests;
}

QList<FakeCardProvider::Request> FakeCardProvider::requests(const QByteArray &method,
                                                            const QByteArray &pathPrefix) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        // The prefix is matched against the recorded path, which includes any "?query", so a
        // prefix can also select on query text.
        if (request.method == method && request.path.startsWith(pathPrefix))
            matching.append(request);
    }
    return matching;
}

void FakeCardProvider::clearRequests()
{
    m_requests.clear();
}

QList<FakeCardProvider::Intent> FakeCardProvider::intents() const
{
    QList<Intent> list;
    // Intents come back in creation order, which m_intentOrder keeps because the intent map itself
    // does not.
    for (const QString &id : m_intentOrder)
        list.append(m_intents.value(id));
    return list;
}

QList<bool> FakeCardProvider::signatureAnswers() const
{
    return m_signatureAnswers;
}

QList<FakeCardProvider::SessionRecord> FakeCardProvider::sessions() const
{
    QList<SessionRecord> list;
    // Returns snapshots of each session's id, intent, poll count and current status; later changes
    // to a session do not alter records already returned.
    for (const Session &session : m_sessions)
        list.append({session.id, session.intentId, session.polls, session.status});
    return list;
}

bool FakeCardProvider::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    const QUrl url = httpRequest.url();
    Request request;
    request.method = methodName(httpRequest.method());
    // Every request is recorded before routing, including unknown paths and requests later refused
    // for auth or headers. The recorded path keeps its query, which fetchIntent and listTerminals
    // read back.
    request.path = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery())
        request.path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    m_requests.append(request);

    QStringList segments;
    // Empty segments are skipped, so "/payment-intents/" and "/payment-intents" both give one
    // segment. Each segment is percent-decoded before it is used as an id.
    for (const QString &part : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(part.toLatin1()));

    std::optional<Route> route;
    const QByteArray &method = request.method;
    const qsizetype n = segments.size();
    const QString first = n > 0 ? segments.first() : QString();
    // A route needs the first segment, the segment count and the method to all match. For example,
    // GET /payment-intents/pi_test_1 gives fetchIntent, while GET /payment-intents gives no route
    // and so a 404.
    if (first == QLatin1StringView("payment-intents")) {
        if (n == 1 && method == "POST")
            route = Route::createIntent;
        else if (n == 2 && method == "GET")
            route = Route::fetchIntent;
        else if (n == 2 && method == "DELETE")
            route = Route::cancelIntent;
    } else if (first == QLatin1StringView("terminal-sessions")) {
        if (n == 1 && method == "POST")
            route = Route::startSession;
        else if (n == 2 && method == "GET")
            route = Route::fetchSession;
        else if (n == 3 && method == "PUT" && segments.at(2) == QLatin1StringView("signature"))
            route = Route::answerSignature;
        else if (n == 3 && method == "PUT" && segments.at(2) == QLatin1StringView("cancel"))
            route = Route::cancelSession;
    } else if (first == QLatin1StringView("terminals") && n == 1 && method == "GET") {
        route = Route::listTerminals;
    } else if (first == QLatin1StringView("checkout") && n == 2 && method == "GET") {
        route = Route::checkout;
    }

    std::optional<Script> script;
    if (route) {
        const auto it = m_scripts.find(*route);
        // A script with a times count of 0 is spent and ignored. A positive count is used up one
        // request at a time, while a negative count is never decremented and so never runs out.
        if (it != m_scripts.end() && it->times != 0) {
            script = *it;
            if (it->times > 0)
                --it->times;
        }
    }

    Answer answer;
    if (!route) {
        answer = {404, problem(404, "Not Found")};
    } else if (script && script->status != 0) {
        if (script->takesEffect)
            this->route(*route, segments, request);
        answer = {script->status, script->body};
    } else if (*route != Route::checkout && m_requiredApiKey
               && request.header("Authorization") != "Basic " + m_requiredApiKey->toUtf8()) {
        answer = {401, problem(401, "Unauthorized")};
    } else if (const std::optional<Answer> refused = refusedHeaders(*route, request)) {
        answer = *refused;
    } else {
        answer = this->route(*route, segments, request);
    }
    // A script with status 0 still reaches respond, so its delay, hang, drop or extra headers
    // apply to the real answer.
    respond(makeResponder(httpRequest, socket), socket, answer, script);
    Q_EMIT requestRecorded();
    return true;
}

std::optional<FakeCardProvider::Answer> FakeCardProvider::refusedHeaders(Route route, const Request &request) const
{
    // The checkout page is a browser page, so it needs none of the API headers.
    if (route == Route::checkout)
        return std::nullopt;
    // Only the yyyy-mm-dd shape is checked, not whether the date exists. The version header is
    // checked first, so a request missing several headers is told about this one.
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString version = QString::fromLatin1(request.header("version").value_or(QByteArray()));
    if (!date.match(version).hasMatch())
        return Answer{400, problem(400, "The version header is required (yyyy-mm-dd).")};
    // Only the terminal routes require a non-empty software-house-id; intent routes do not.
    const bool cardMachine = route == Route::startSession || route == Route::fetchSession
                             || route == Route::answerSignature || route == Route::cancelSession
                             || route == Route::listTerminals;
    if (cardMachine && request.header("software-house-id").value_or(QByteArray()).isEmpty())
        return Answer{400, problem(400, "The software-house-id header is required.")};
    // A request without a body needs no Content-Type. Any body needs a Content-Type starting with
    // "application/json", so "application/json; charset=utf-8" passes.
    if (!request.body.isEmpty() && !request.header("Content-Type").value_or(QByteArray()).startsWith("application/json"))
        return Answer{415, problem(415, "Unsupported Media Type")};
    return std::nullopt;
}

void FakeCardProvider::missingHandler(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    // Answers a bare 404 status without the problem body that handleRequest gives unknown routes.
    makeResponder(httpRequest, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void FakeCardProvider::respond(QHttpServerResponder &&responder, QTcpSocket *socket,
                               const Answer &answer, std::optional<Script> script)
{
    // The responder lives in a shared pointer so it can outlive this call: held in m_held, it
    // keeps a hanging or delayed connection open until it is written or the server goes away.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> guard(socket);
    const auto send = [held, guard, answer, drop = script && script->drop,
                       headers = script ? script->headers : QList<QPair<QByteArray, QByteArray>>()] {
        // The QPointer guard lets a delayed send skip a socket that closed in the meantime.
        if (!guard)
            return;
        if (drop) {
            // Drop aborts the socket, so the client sees a reset connection instead of any answer.
            guard->abort();
            return;
        }
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        if (headers.isEmpty()) {
            held->write(answer.body, answer.contentType, status);
            return;
        }
        // With extra headers the response is written piece by piece, and Content-Type and
        // Content-Length are set here because the one-call write would not take the extra headers.
        held->writeStatusLine(status);
        held->writeHeader("Content-Type", answer.contentType);
        held->writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        for (const auto &[name, value] : headers)
            held->writeHeader(name, value);
        held->writeBody(answer.body);
    };
    if (script && script->hang) {
        // A hanging answer is never written. The responder stays in m_held, so the connection
        // stays open until the client gives up.
        m_held.append(held);
        return;
    }
    if (script && script->delay.count() > 0) {
        m_held.append(held);
        // The timer is bound to this server, so it does not fire once the server is destroyed. The
        // responder leaves m_held after the send.
        QTimer::singleShot(script->delay, this, [this, held, send] {
            send();
            m_held.removeOne(held);
        });
        return;
    }
    send();
}

FakeCardProvider::Answer FakeCardProvider::route(Route route, const QStringList &segments,
                                                 const Request &request)
{
    switch (route) {
    case Route::createIntent: return createIntent(request);
    // Reading segments.at(1) is safe here because each of these routes was matched only with at
    // least two segments.
    case Route::fetchIntent: return fetchIntent(segments.at(1), request);
    case Route::cancelIntent: return cancelIntent(segments.at(1));
    case Route::startSession: return startSession(request);
    case Route::fetchSession: return fetchSession(segments.at(1));
    case Route::answerSignature: return answerSignature(segments.at(1), request);
    case Route::cancelSession: return cancelSession(segments.at(1));
    case Route::listTerminals: return listTerminals(request);
    case Route::checkout: return checkoutPage(segments.at(1));
    }
    return {404, problem(404, "Not Found")};
}

QString FakeCardProvider::nextTime()
{
    // A fake clock: each call advances 250 ms from a fixed start, so timestamps are deterministic
    // and strictly increasing. The first call gives the start plus 250 ms.
    static const QDateTime epoch = QDateTime::fromString(QStringLiteral("2026-03-02T09:00:00.000Z"), Qt::ISODateWithMs);
    m_clockMs += 250;
    return epoch.addMSecs(m_clockMs).toString(Qt::ISODateWithMs);
}

Json FakeCardProvider::intentJson(const Intent &intent, const QString &status) const
{
    // Every intent is reported in GBP whatever currency code was posted, and amount and
    // totalAmount are always the same.
    const Json money{{"value", intent.amountMinor}, {"currencyCode", "GBP"}};
    Json answer{{"id", toStdString(intent.id)},
                {"captureMode", toStdString(intent.captureMode)},
                {"cardHolderNotPresent", false},
                {"clientSessionSecretExpirationDate", "0001-01-01T00:00:00Z"},
                {"status", toStdString(status)},
                {"paymentMethods", Json::array({"Card"})},
                {"amount", money},
                {"totalAmount", money},
                {"refundedAmount", 0},
                {"createdAt", toStdString(intent.createdAt)},
                {"updatedAt", toStdString(intent.createdAt)},
                {"reference", toStdString(intent.reference)},
                {"itemLines", Json::array()},
                {"taxLines", Json::array()},
                {"paymentSource", "api"},
                {"metadata", Json::object()},
                {"paymentEvents", Json::array()}};
    // An override link wins even when links are switched off. Otherwise, with links on, the link
    // points to this server's checkout page, for example "<baseUrl>/checkout/pi_test_1".
    if (m_paymentLinkOverride)
        answer["paymentLink"] = toStdString(*m_paymentLinkOverride);
    else if (m_includePaymentLink)
        answer["paymentLink"] = toStdString(baseUrl() + QStringLiteral("/checkout/") + intent.id);
    answer["terminalSessionHistory"] = Json::array();
    return answer;
}

Json FakeCardProvider::sessionJson(const Session &session) const
{
    // updatedAt follows the newest status event, or the creation time when there is none.
    const std::string updated = session.statusEvents.empty() ? toStdString(session.createdAt)
                                                             : session.statusEvents.back()["createdAt"].get<std::string>();
    return Json{{"terminalId", toStdString(session.terminalId)},
                {"createdAt", toStdString(session.createdAt)},
                {"updatedAt", updated},
                {"id", toStdString(session.id)},
                {"status", toStdString(session.status)},
                {"expireAt", "2026-03-02T10:00:00.000Z"},
                {"notificationEvents", session.notificationEvents},
                {"statusEvents", session.statusEvents},
                {"details", Json{{"sale", Json{{"paymentIntentId", toStdString(session.intentId)}}}, {"sessionType", "Sale"}}}};
}

void FakeCardProvider::addStatusEvent(Session &session, const QString &status)
{
    // The status is always set, but an event is added only when it differs from the last one. This
    // keeps repeated steps, and the initial step already added by startSession, from appearing
    // twice.
    session.status = status;
    if (!session.statusEvents.empty()
        && toQString(session.statusEvents.back()["status"].get<std::string>()) == status)
        return;
    session.statusEvents.push_back(
        Json{{"createdAt", toStdString(nextTime())}, {"debugMessage", ""}, {"status", toStdString(status)}});
    // Reaching a final status records it in ended, which later stops polling, signature answers
    // and cancels on this session.
    if (isFinalSessionStatus(status))
        session.ended = status;
}

FakeCardProvider::Answer FakeCardProvider::notAnObject()
{
    return {400, problem(400, "One or more validation errors occurred.",
                         Json{{"body", Json::array({"A JSON object is required."})}})};
}

FakeCardProvider::Answer FakeCardProvider::createIntent(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return notAnObject();
    // All validation problems are gathered into one errors object, so a single 400 can list an
    // unknown key, a bad amount and a bad reference together.
    Json errors = unknownKeys(body, intentRequestKeys(), "CreatePaymentIntentRequest");
    checkMoney(body.contains("amount") ? body["amount"] : Json(), "amount", errors);
    const auto reference = body.find("reference");
    // The reference is required and must be 1 to 60 characters.
    if (reference == body.end() || !reference->is_string() || reference->get_ref<const std::string &>().empty()
        || reference->get_ref<const std::string &>().size() > 60)
        addError(errors, "reference", "The reference field is required.");
    const auto mode = body.find("captureMode");
    // captureMode may be left out, and then defaults to Auto; when present it must be exactly
    // "Auto" or "Manual".
    if (mode != body.end() && !(mode->is_string() && (*mode == "Auto" || *mode == "Manual")))
        addError(errors, "captureMode", "The captureMode field is invalid.");
    if (!errors.empty())
        return {400, problem(400, "One or more validation errors occurred.", std::move(errors))};

    Intent intent;
    // m_nextId is shared with sessions, so ids never repeat across both kinds. For example,
    // pi_test_1 could be followed by ts_test_2 and then pi_test_3.
    intent.id = QStringLiteral("pi_test_%1").arg(m_nextId++);
    intent.amountMinor = body["amount"]["value"].get<qint64>();
    intent.reference = toQString(reference->get<std::string>());
    intent.captureMode = mode != body.end() ? toQString(mode->get<std::string>()) : QStringLiteral("Auto");
    intent.createdAt = nextTime();
    m_intents.insert(intent.id, intent);
    m_intentOrder.append(intent.id);
    return {200, jsonBody(intentJson(intent, QStringLiteral("Created")))};
}

std::optional<QString> FakeCardProvider::statusFromSessions(const QString &intentId) const
{
    std::optional<QString> status;
    // Returns Captured if any session for the intent captured. Otherwise it returns Canceled if
    // any session ended another way (declined, expired, rejected or canceled), Created if the
    // sessions are all still open, or nullopt when the intent has no session.
    for (const Session &session : std::as_const(m_sessions)) {
        if (session.intentId != intentId)
            continue;
        if (statusIs(session.ended, "Captured"))
            return QStringLiteral("Captured");
        // value_or keeps an earlier Canceled when an open session is met later, so the result does
        // not depend on the order of the sessions.
        status = session.ended.isEmpty() ? status.value_or(QStringLiteral("Created")) : QStringLiteral("Canceled");
    }
    return status;
}

QString FakeCardProvider::intentStatusNow(const Intent &intent) const
{
    if (intent.canceled)
        return QStringLiteral("Canceled");
    if (const std::optional<QString> fromSessions = statusFromSessions(intent.id))
        return *fromSessions;
    const QStringList &statuses = statusesOf(intent);
    // Gives the status that the last fetch reported, without advancing. With no fetch yet it gives
    // Created; after two fetches of ["A", "B", "C"] it gives "B", the same index fetchIntent used.
    if (intent.polls == 0 || statuses.isEmpty())
        return QStringLiteral("Created");
    return statuses.at(std::min<int>(intent.polls - 1, int(statuses.size()) - 1));
}

FakeCardProvider::Answer FakeCardProvider::fetchIntent(const QString &id, const Request &request)
{
    const auto it = m_intents.find(id);
    if (it == m_intents.end())
        return {404, problem(404, "Payment intent not found.")};
    QString status;
    if (it->canceled) {
        status = QStringLiteral("Canceled");
    } else if (const std::optional<QString> fromSessions = statusFromSessions(id)) {
        status = *fromSessions;
    } else {
        const QStringList &statuses = statusesOf(*it);
        // Each fetch takes the next status and then stays on the last. With ["A", "B"], fetches
        // give A, B, B, and so on. An empty list gives index -1 and no status.
        const int index = std::min<int>(it->polls, int(statuses.size()) - 1);
        ++it->polls;
        if (index >= 0)
            status = statuses.at(index);
    }
    const QUrlQuery query(QUrl(QString::fromLatin1(request.path)));
    // A canceled intent is hidden as 404 unless the query asks for it with returnCanceled=true.
    // This also applies when the cancel came through a session.
    if (statusIs(status, "Canceled") && query.queryItemValue(QStringLiteral("returnCanceled")) != QLatin1StringView("true"))
        return {404, problem(404, "Payment intent not found.")};
    Json answer = intentJson(*it, status);
    // When the status list is empty the answer carries no "status" member at all.
    if (status.isEmpty())
        answer.erase("status");
    return {200, jsonBody(answer)};
}

FakeCardProvider::Answer FakeCardProvider::cancelIntent(const QString &id)
{
    const auto it = m_intents.find(id);
    // Canceling twice, or canceling an unknown id, gives 404.
    if (it == m_intents.end() || it->canceled)
        return {404, problem(404, "Payment intent not found.")};
    // Only an intent currently at Created can be canceled, judged by intentStatusNow, so a
    // scripted status other than Created blocks the cancel.
    if (!statusIs(intentStatusNow(*it), "Created"))
        return {400, problem(400, "Only a payment intent in the Created status can be canceled.")};
    it->canceled = true;
    // Open sessions on the intent are only flagged; each ends as Canceled on its next fetch.
    for (Session &session : m_sessions) {
        if (session.intentId == id && session.ended.isEmpty())
            session.cancelRequested = true;
    }
    return {200, jsonBody(intentJson(*it, QStringLiteral("Canceled")))};
}

FakeCardProvider::Answer FakeCardProvider::startSession(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return notAnObject();
    static const std::set<std::string> sessionKeys{"terminalId", "details"};
    Json errors = unknownKeys(body, sessionKeys, "CreateTerminalSessionRequest");
    if (!body.contains("terminalId") || !body["terminalId"].is_string())
        addError(errors, "terminalId", "The terminalId field is required.");
    const Json details = body.contains("details") ? body["details"] : Json();
    // The request must be a Sale with a string paymentIntentId. Other session types are refused
    // with an error on details.
    const bool sale = details.is_object() && details.contains("sessionType") && details["sessionType"] == "Sale"
                      && details.contains("sale") && details["sale"].is_object()
                      && details["sale"].contains("paymentIntentId") && details["sale"]["paymentIntentId"].is_string();
    if (!sale)
        addError(errors, "details", "A Sale session needs details.sessionType and details.sale.paymentIntentId.");
    if (!errors.empty())
        return {400, problem(400, "One or more validation errors occurred.", std::move(errors))};
    Session session;
    // The counter advances before the intent is looked up, so a request naming an unknown intent
    // still uses up a number.
    session.id = QStringLiteral("ts_test_%1").arg(m_nextId++);
    session.intentId = toQString(details["sale"]["paymentIntentId"].get<std::string>());
    session.terminalId = toQString(body["terminalId"].get<std::string>());
    if (!m_intents.contains(session.intentId))
        return {404, problem(404, "Payment intent not found.")};
    session.createdAt = nextTime();
    session.steps = m_sessionSteps;
    // The session starts at InitiateRequested with one status event, while polls is still 0.
    addStatusEvent(session, QStringLiteral("InitiateRequested"));
    m_sessions.insert(session.id, session);
    return {200, jsonBody(sessionJson(session))};
}

FakeCardProvider::Answer FakeCardProvider::fetchSession(const QString &id)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return {404, problem(404, "Terminal session not found.")};
    Session &session = *it;
    // A pending cancel, from cancelSession or cancelIntent, takes effect on this fetch and ends
    // the session as Canceled.
    if (session.ended.isEmpty() && session.cancelRequested)
        addStatusEvent(session, QStringLiteral("Canceled"));
    if (!session.ended.isEmpty() || session.steps.isEmpty())
        return {200, jsonBody(sessionJson(session))};
    // Polls pick the step and stay on the last one. With the default three steps the first fetch
    // stays at InitiateRequested, the second reports Authorized and the third reports Captured,
    // which ends the session.
    const int index = std::min<int>(session.polls, int(session.steps.size()) - 1);
    const SessionStep step = session.steps.at(index);
    // Under hold, a SignatureVerificationRequired step does not advance polls until an answer
    // arrives, so fetches keep returning it.
    const bool waitingForSignature =
        m_holdForSignature && statusIs(step.status, "SignatureVerificationRequired") && !session.signatureAnswered;
    if (!waitingForSignature)
        ++session.polls;
    // A step adds its events once; a step repeated (the last, or one held) adds nothing.
    if (index > session.reportedStep) {
        session.reportedStep = index;
        if (step.notificationType)
            session.notificationEvents.push_back(Json{{"notificationType", toStdString(*step.notificationType)},
                                                      {"createdAt", toStdString(nextTime())}});
        addStatusEvent(session, step.status);
    }
    return {200, jsonBody(sessionJson(session))};
}

FakeCardProvider::Answer FakeCardProvider::answerSignature(const QString &id, const Request &request)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return {404, problem(404, "Terminal session not found.")};
    const Json body = request.json();
    // The body is validated before the session's state, so a malformed answer to an ended session
    // gets 400, not 422.
    if (!body.is_object() || !body.contains("accepted") || !body["accepted"].is_boolean())
        return {400, problem(400, "One or more validation errors occurred.",
                             Json{{"accepted", Json::array({"The accepted field is required."})}})};
    if (!it->ended.isEmpty())
        return {422, problem(422, "The terminal session has ended.")};
    const bool accepted = body["accepted"].get<bool>();
    // Every answer is kept in order for signatureAnswers. A rejection is a final status and ends
    // the session, while an acceptance lets later steps continue.
    m_signatureAnswers.append(accepted);
    it->signatureAnswered = true;
    addStatusEvent(*it, accepted ? QStringLiteral("SignatureVerificationAccepted")
                                 : QStringLiteral("SignatureVerificationRejected"));
    // Under hold, the held step is passed here so that the next fetch moves on to the following
    // step.
    if (m_holdForSignature)
        ++it->polls;
    return {200, jsonBody(sessionJson(*it))};
}

FakeCardProvider::Answer FakeCardProvider::cancelSession(const QString &id)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return {404, problem(404, "Terminal session not found.")};
    // A session can be canceled only once, and only while it is open; the Canceled status itself
    // comes on the next fetch.
    if (!it->ended.isEmpty() || it->cancelRequested || statusIs(it->status, "CancelRequested"))
        return {422, problem(422, "Session cannot be canceled.")};
    it->cancelRequested = true;
    addStatusEvent(*it, QStringLiteral("CancelRequested"));
    return {200, jsonBody(sessionJson(*it))};
}

FakeCardProvider::Answer FakeCardProvider::listTerminals(const Request &request)
{
    const QUrlQuery query(QUrl(QString::fromLatin1(request.path)));
    // statuses is an optional comma-separated filter, for example "statuses=Available,Busy".
    // Without it, every terminal is listed.
    const QStringList statuses =
        query.queryItemValue(QStringLiteral("statuses"), QUrl::FullyDecoded)
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    Json list = Json::array();
    for (const Json &terminal : m_terminals) {
        const std::string status =
            terminal.is_object() && terminal.contains("status") && terminal["status"].is_string()
                ? terminal["status"].get<std::string>()
                : std::string();
        // A terminal without a string status has an empty status, which a filter never contains,
        // so it shows only when no filter is given.
        if (statuses.isEmpty() || statuses.contains(toQString(status)))
            list.push_back(terminal);
    }
    return {200, jsonBody(list)};
}

FakeCardProvider::Answer FakeCardProvider::checkoutPage(const QString &id)
{
    const auto it = m_intents.constFind(id);
    if (it == m_intents.constEnd())
        return {404, "<html><body><p>Unknown payment.</p></body></html>", "text/html"};
    // Minor units are shown as major.minor with two digits, so 1234 shows as "12.34" and 5 as
    // "0.05".
    const QString amount = QStringLiteral("%1.%2")
                               .arg(it->amountMinor / 100)
                               .arg(it->amountMinor % 100, 2, 10, QLatin1Char('0'));
    const QString page =
        QStringLiteral("<html><head><title>Test checkout</title></head><body>"
                       "<h1>Test checkout</h1><p>GBP %1</p>"
                       "<p>This test payment is approved on its own after a few checks.</p>"
                       "</body></html>")
            .arg(amount.toHtmlEscaped());
    return {200, page.toUtf8(), "text/html; charset=utf-8"};
}
