#include "fakes/fake_card_provider.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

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

QByteArray jsonBody(const Json &value)
{
    return toStdString(dumpCompact(value)).c_str();
}

QByteArray errorBody(const char *text)
{
    return jsonBody(Json{{"error", text}});
}

} // namespace

std::optional<QByteArray> FakeCardProvider::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

Json FakeCardProvider::Request::json() const
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

FakeCardProvider::FakeCardProvider(QObject *parent) : QAbstractHttpServer(parent)
{
    m_sessionSteps = {
        {QStringLiteral("InitiateRequested"), std::nullopt},
        {QStringLiteral("Authorized"), QStringLiteral("PresentCard")},
        {QStringLiteral("Captured"), QStringLiteral("RemoveCard")},
    };
}

FakeCardProvider::~FakeCardProvider() = default;

bool FakeCardProvider::start(quint16 port)
{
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

void FakeCardProvider::setSessionSteps(QList<SessionStep> steps)
{
    m_sessionSteps = std::move(steps);
}

void FakeCardProvider::setHoldForSignature(bool hold)
{
    m_holdForSignature = hold;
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
    for (const Session &session : m_sessions)
        list.append({session.id, session.intentId, session.polls});
    return list;
}

bool FakeCardProvider::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    const QUrl url = httpRequest.url();
    Request request;
    request.method = methodName(httpRequest.method());
    request.path = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery())
        request.path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    m_requests.append(request);

    QStringList segments;
    for (const QString &part : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(part.toLatin1()));

    std::optional<Route> route;
    const QByteArray &method = request.method;
    const qsizetype n = segments.size();
    const QString first = n > 0 ? segments.first() : QString();
    if (first == QLatin1StringView("payment-intents")) {
        if (n == 1 && method == "POST")
            route = Route::createIntent;
        else if (n == 2 && method == "GET")
            route = Route::fetchIntent;
    } else if (first == QLatin1StringView("terminal-sessions")) {
        if (n == 1 && method == "POST")
            route = Route::startSession;
        else if (n == 2 && method == "GET")
            route = Route::fetchSession;
        else if (n == 3 && method == "PUT" && segments.at(2) == QLatin1StringView("signature"))
            route = Route::answerSignature;
    } else if (first == QLatin1StringView("terminals") && n == 1 && method == "GET") {
        route = Route::listTerminals;
    } else if (first == QLatin1StringView("checkout") && n == 2 && method == "GET") {
        route = Route::checkout;
    }

    std::optional<Script> script;
    if (route) {
        const auto it = m_scripts.find(*route);
        if (it != m_scripts.end() && it->times != 0) {
            script = *it;
            if (it->times > 0)
                --it->times;
        }
    }

    Answer answer;
    if (!route) {
        answer = {404, errorBody("not found")};
    } else if (script && script->status != 0) {
        if (script->takesEffect)
            this->route(*route, segments, request);
        answer = {script->status, script->body};
    } else if (*route != Route::checkout && m_requiredApiKey
               && request.header("Authorization") != "Basic " + m_requiredApiKey->toUtf8()) {
        answer = {401, errorBody("unauthorized")};
    } else {
        answer = this->route(*route, segments, request);
    }
    respond(makeResponder(httpRequest, socket), socket, answer, script);
    Q_EMIT requestRecorded();
    return true;
}

void FakeCardProvider::missingHandler(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    makeResponder(httpRequest, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void FakeCardProvider::respond(QHttpServerResponder &&responder, QTcpSocket *socket,
                               const Answer &answer, std::optional<Script> script)
{
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> guard(socket);
    const auto send = [held, guard, answer, drop = script && script->drop,
                       headers = script ? script->headers : QList<QPair<QByteArray, QByteArray>>()] {
        if (!guard)
            return;
        if (drop) {
            guard->abort();
            return;
        }
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        if (headers.isEmpty()) {
            held->write(answer.body, answer.contentType, status);
            return;
        }
        held->writeStatusLine(status);
        held->writeHeader("Content-Type", answer.contentType);
        held->writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        for (const auto &[name, value] : headers)
            held->writeHeader(name, value);
        held->writeBody(answer.body);
    };
    if (script && script->hang) {
        m_held.append(held);
        return;
    }
    if (script && script->delay.count() > 0) {
        m_held.append(held);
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
    case Route::fetchIntent: return fetchIntent(segments.at(1));
    case Route::startSession: return startSession(request);
    case Route::fetchSession: return fetchSession(segments.at(1));
    case Route::answerSignature: return answerSignature(segments.at(1), request);
    case Route::listTerminals: return listTerminals(request);
    case Route::checkout: return checkoutPage(segments.at(1));
    }
    return {404, errorBody("not found")};
}

FakeCardProvider::Answer FakeCardProvider::createIntent(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("Amount") || !body["Amount"].is_object()
        || !body["Amount"].contains("Value") || !body["Amount"]["Value"].is_number_integer())
        return {400, errorBody("Amount.Value is required")};
    Intent intent;
    intent.id = QStringLiteral("pi_test_%1").arg(m_nextId++);
    intent.amountMinor = body["Amount"]["Value"].get<qint64>();
    if (body.contains("Reference") && body["Reference"].is_string())
        intent.reference = toQString(body["Reference"].get<std::string>());
    m_intents.insert(intent.id, intent);
    m_intentOrder.append(intent.id);

    Json answer{{"id", toStdString(intent.id)},
                {"status", "Created"},
                {"amount", {{"value", intent.amountMinor}, {"currencyCode", "GBP"}}},
                {"reference", toStdString(intent.reference)}};
    if (m_paymentLinkOverride)
        answer["paymentLink"] = toStdString(*m_paymentLinkOverride);
    else if (m_includePaymentLink)
        answer["paymentLink"] = toStdString(baseUrl() + QStringLiteral("/checkout/") + intent.id);
    return {200, jsonBody(answer)};
}

FakeCardProvider::Answer FakeCardProvider::fetchIntent(const QString &id)
{
    const auto it = m_intents.find(id);
    if (it == m_intents.end())
        return {404, errorBody("payment intent not found")};
    Json answer{{"id", toStdString(id)}};
    bool onCardMachine = false;
    for (const Session &session : std::as_const(m_sessions)) {
        if (session.intentId != id)
            continue;
        onCardMachine = true;
        if (session.ended.compare(QLatin1StringView("Captured"), Qt::CaseInsensitive) == 0) {
            answer["status"] = "Captured";
            return {200, jsonBody(answer)};
        }
        if (!session.ended.isEmpty())
            answer["status"] = "Canceled";
    }
    if (onCardMachine) {
        if (!answer.contains("status"))
            answer["status"] = "Created";
        return {200, jsonBody(answer)};
    }
    const int index = std::min<int>(it->polls, int(m_intentStatuses.size()) - 1);
    ++it->polls;
    if (index >= 0)
        answer["status"] = toStdString(m_intentStatuses.at(index));
    return {200, jsonBody(answer)};
}

FakeCardProvider::Answer FakeCardProvider::startSession(const Request &request)
{
    const Json body = request.json();
    const bool valid = body.is_object() && body.contains("terminalId")
                       && body.contains("details") && body["details"].is_object()
                       && body["details"].contains("sale") && body["details"]["sale"].is_object()
                       && body["details"]["sale"].contains("paymentIntentId")
                       && body["details"]["sale"]["paymentIntentId"].is_string();
    if (!valid)
        return {400, errorBody("terminalId and details.sale.paymentIntentId are required")};
    Session session;
    session.id = QStringLiteral("ts_test_%1").arg(m_nextId++);
    session.intentId = toQString(body["details"]["sale"]["paymentIntentId"].get<std::string>());
    if (!m_intents.contains(session.intentId))
        return {404, errorBody("payment intent not found")};
    m_sessions.insert(session.id, session);
    return {200, jsonBody(Json{{"id", toStdString(session.id)}, {"status", "InitiateRequested"}})};
}

FakeCardProvider::Answer FakeCardProvider::fetchSession(const QString &id)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return {404, errorBody("terminal session not found")};
    Json answer{{"id", toStdString(id)}};
    if (it->rejected) {
        answer["status"] = "Declined";
        it->ended = QStringLiteral("Declined");
        return {200, jsonBody(answer)};
    }
    if (m_sessionSteps.isEmpty())
        return {200, jsonBody(answer)};
    const int index = std::min<int>(it->polls, int(m_sessionSteps.size()) - 1);
    const SessionStep &step = m_sessionSteps.at(index);
    const bool waitingForSignature =
        m_holdForSignature
        && step.status.compare(QLatin1StringView("SignatureVerificationRequired"),
                               Qt::CaseInsensitive) == 0
        && !it->signatureAnswered;
    if (!waitingForSignature)
        ++it->polls;
    for (const char *end : {"Captured", "Declined", "Expired", "Canceled", "Cancelled"}) {
        if (step.status.compare(QLatin1StringView(end), Qt::CaseInsensitive) == 0)
            it->ended = step.status;
    }
    answer["status"] = toStdString(step.status);
    if (step.notificationType)
        answer["notificationEvents"] =
            Json::array({Json{{"notificationType", toStdString(*step.notificationType)}}});
    return {200, jsonBody(answer)};
}

FakeCardProvider::Answer FakeCardProvider::answerSignature(const QString &id,
                                                           const Request &request)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return {404, errorBody("terminal session not found")};
    const Json body = request.json();
    if (!body.is_object() || !body.contains("accepted") || !body["accepted"].is_boolean())
        return {400, errorBody("accepted is required")};
    const bool accepted = body["accepted"].get<bool>();
    m_signatureAnswers.append(accepted);
    it->signatureAnswered = true;
    if (!accepted)
        it->rejected = true;
    if (m_holdForSignature)
        ++it->polls;
    return {200, jsonBody(Json::object())};
}

FakeCardProvider::Answer FakeCardProvider::listTerminals(const Request &request)
{
    const QUrlQuery query(QUrl(QString::fromLatin1(request.path)));
    const QStringList statuses =
        query.queryItemValue(QStringLiteral("statuses"), QUrl::FullyDecoded)
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    Json list = Json::array();
    for (const Json &terminal : m_terminals) {
        const std::string status =
            terminal.is_object() && terminal.contains("status") && terminal["status"].is_string()
                ? terminal["status"].get<std::string>()
                : std::string();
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
