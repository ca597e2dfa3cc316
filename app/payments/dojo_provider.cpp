/*
 * Talks to the card provider's REST API. It creates payment intents, then either runs a counter
 * card-machine session or waits on the hosted checkout, and polls until the payment ends. It also
 * checks or abandons a payment after the fact. All settings, the HTTP client and the callbacks
 * live in one State behind a shared_ptr. Each free coroutine takes that pointer by value, so its
 * frame keeps the state alive even if the DojoProvider is destroyed while a call is running. send
 * raises DojoTransportError when no answer comes and DojoRefusal on a non-2xx status, and refuse
 * raises DojoException on a 2xx answer of the wrong shape. take turns these into a PaymentResult
 * through failureAt, while the check and abandon calls turn them into an unknown CardCheck.
 */
#include "payments/dojo_provider.h"

#include "core/json.h"
#include "core/server_text.h"
#include "data/sync/http_client.h"
#include "payments/dojo_exception.h"
#include "payments/dojo_transport_error.h"
#include "payments/web_address.h"

#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <chrono>

// manager is declared before http, so it is constructed before http takes its address. The
// optional ids hold either a non-empty text or nullopt, never an empty one.
struct DojoProvider::State
{
    QString apiKey;
    std::optional<QString> terminalId;
    std::optional<QString> softwareHouseId;
    std::optional<QString> resellerId;
    QString base;
    DojoTimings timings;
    QNetworkAccessManager manager;
    HttpClient http{&manager};
    UpdateCallback onUpdate;
    SignatureCallback onSignature;
    IntentCallback onIntent;
    SessionCallback onSession;

    // Without all three ids, take uses the hosted checkout instead of the card machine.
    bool canUseTerminal() const { return terminalId && softwareHouseId && resellerId; }
};

namespace {

using State = DojoProvider::State;
using StatePtr = std::shared_ptr<State>;
using SteadyClock = std::chrono::steady_clock;

// "" becomes nullopt, so an empty stored id counts as unset; " " is not empty and stays set.
std::optional<QString> presentOrNone(std::optional<QString> value)
{
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// The key travels in a header: only over TLS, or to this machine.
bool mayCarryKey(const QUrl &url)
{
    // Checked in send before every request, so a non-https, non-loopback base fails each call
    // before any header carrying the key is built.
    return isHttpsOrLoopback(url);
}

enum class Headers { plain, cardMachine };

// Every request carries the key after "Basic " as it is stored, with no encoding added.
// Card-machine calls also ask for JSON answers and send the partner ids.
QList<QPair<QByteArray, QByteArray>> headersFor(const State &d, Headers kind)
{
    QList<QPair<QByteArray, QByteArray>> headers{
        {QByteArrayLiteral("Authorization"), "Basic " + d.apiKey.toUtf8()},
        {QByteArrayLiteral("version"), QByteArray(DojoProvider::kVersion)},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
    };
    if (kind == Headers::cardMachine) {
        headers.append(qMakePair(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")));
        // An unset id omits its header rather than sending it empty.
        if (d.softwareHouseId)
            headers.append(qMakePair(QByteArrayLiteral("software-house-id"), d.softwareHouseId->toUtf8()));
        if (d.resellerId)
            headers.append(qMakePair(QByteArrayLiteral("reseller-id"), d.resellerId->toUtf8()));
    }
    return headers;
}

// A failure text never carries the key, even when the provider echoes it back, however short the
// key is.
QString redacted(const State &d, QString text)
{
    // An empty key has nothing to hide, so the replace is skipped.
    if (!d.apiKey.isEmpty())
        text.replace(d.apiKey, QStringLiteral("****"));
    return text;
}

// A refusal as staff read it: the provider's answer, redacted whole before it is cleaned and cut
// (a cut key would no longer be found).
QString refusalText(const State &d, const QString &failure, const QByteArray &body)
{
    return server_text::lines(redacted(d, failure + QString::fromUtf8(body)));
}

// Ids travel as one path segment, whatever they hold.
QString segment(const QString &id)
{
    return encodeUriComponent(id);
}

struct Call
{
    QByteArray method;
    QString path; // appended to the base, query included
    Headers headers = Headers::plain;
    std::optional<Json> body;
    std::chrono::milliseconds timeout{0};
    QString failure; // followed by the answer's body
};

// The body of a 2xx answer; throws DojoException for any other status, DojoTransportError when
// no answer came.
QCoro::Task<QByteArray> send(StatePtr d, Call call)
{
    // The URL is the base and the path joined as plain text, with the query already inside the
    // path.
    const QUrl url(d->base + call.path);
    if (!mayCarryKey(url))
        throw DojoTransportError(QStringLiteral("The card provider address must use https."));
    HttpRequest request;
    request.method = call.method;
    request.url = url;
    request.headers = headersFor(*d, call.headers);
    if (call.body)
        request.body = dumpCompact(*call.body).toUtf8();
    request.timeout = call.timeout;
    const HttpResponse response = co_await d->http.send(std::move(request));
    // Status 0 means no HTTP answer came. The transport message is redacted too, since it can
    // include request details.
    if (response.status == 0)
        throw DojoTransportError(redacted(*d, response.transportError));
    // Only the status decides success; a 2xx body is returned raw for the caller to parse and
    // check.
    if (response.status < 200 || response.status > 299)
        throw DojoRefusal(refusalText(*d, call.failure, response.body));
    co_return response.body;
}

// A 2xx answer that is not the expected shape is refused like a failed call.
[[noreturn]] void refuse(const State &d, const QString &failure, const QByteArray &body)
{
    throw DojoException(refusalText(d, failure, body));
}

// The amount is in minor units with a fixed GBP currency and automatic capture. For example, 1250
// sends {"amount":{"value":1250,"currencyCode":"GBP"},"reference":…,"captureMode":"Auto"}.
QCoro::Task<DojoIntent> createIntent(StatePtr d, qint64 amountMinor, QString reference)
{
    Json body = Json::object();
    body["amount"] = Json{{"value", amountMinor}, {"currencyCode", "GBP"}};
    body["reference"] = toStdString(reference);
    body["captureMode"] = "Auto";
    const QString failure = QStringLiteral("Could not start payment: ");
    Call call{QByteArrayLiteral("POST"), QStringLiteral("/payment-intents"), Headers::plain, body,
              d->timings.startTimeout, failure};
    const QByteArray answer = co_await send(d, std::move(call));
    const auto parsed = parseJson(answer);
    // A body that does not parse, or has no non-empty id, is refused with the body attached, just
    // like a non-2xx answer.
    const auto intent = parsed ? DojoIntent::fromJson(*parsed) : std::nullopt;
    if (!intent)
        refuse(*d, failure, answer);
    co_return *intent;
}

QCoro::Task<QString> startTerminalSession(StatePtr d, QString intentId)
{
    // Checked before any request, so an incomplete setup fails without contacting the provider.
    // This is a DojoException, not a refusal, so take treats it as a plain failure at the starting
    // stage.
    if (!d->canUseTerminal())
        throw DojoException(QStringLiteral(
            "Card machine not configured. A terminal id, software-house-id and reseller-id are "
            "all required for pay-at-counter."));
    Json body = Json::object();
    body["terminalId"] = toStdString(*d->terminalId);
    body["details"] = Json{{"sessionType", "Sale"},
                           {"sale", Json{{"paymentIntentId", toStdString(intentId)}}}};
    const QString failure = QStringLiteral("The card machine refused the payment: ");
    Call call{QByteArrayLiteral("POST"), QStringLiteral("/terminal-sessions"),
              Headers::cardMachine, body, d->timings.startTimeout, failure};
    const QByteArray answer = co_await send(d, std::move(call));
    const auto parsed = parseJson(answer);
    if (!parsed || !parsed->is_object())
        refuse(*d, failure, answer);
    const auto id = parsed->find("id");
    // The session id must be a non-empty text; the rest of the answer is not read.
    if (id == parsed->end() || !id->is_string() || id->get_ref<const std::string &>().empty())
        refuse(*d, failure, answer);
    co_return toQString(id->get<std::string>());
}

// A call answered with a terminal session.
QCoro::Task<DojoSession> sessionCall(StatePtr d, Call call)
{
    // The failure text is copied before call is moved into send, because it is still needed for
    // refuse afterwards.
    const QString failure = call.failure;
    const QByteArray answer = co_await send(d, std::move(call));
    const auto parsed = parseJson(answer);
    const auto session = parsed ? DojoSession::fromJson(*parsed) : std::nullopt;
    if (!session)
        refuse(*d, failure, answer);
    co_return *session;
}

QCoro::Task<DojoSession> fetchSession(StatePtr d, QString sessionId)
{
    Call call{QByteArrayLiteral("GET"), QStringLiteral("/terminal-sessions/") + segment(sessionId),
              Headers::cardMachine, std::nullopt, d->timings.requestTimeout,
              QStringLiteral("Could not read the card machine: ")};
    co_return co_await sessionCall(std::move(d), std::move(call));
}

// Only the status matters here; a 2xx body is discarded.
QCoro::Task<> answerSignature(StatePtr d, QString sessionId, bool accepted)
{
    Json body = Json::object();
    body["accepted"] = accepted;
    Call call{QByteArrayLiteral("PUT"),
              QStringLiteral("/terminal-sessions/") + segment(sessionId)
                  + QStringLiteral("/signature"),
              Headers::cardMachine, body, d->timings.requestTimeout,
              QStringLiteral("Could not confirm the signature: ")};
    co_await send(d, std::move(call));
}

QCoro::Task<DojoSession> cancelSession(StatePtr d, QString sessionId)
{
    Call call{QByteArrayLiteral("PUT"),
              QStringLiteral("/terminal-sessions/") + segment(sessionId) + QStringLiteral("/cancel"),
              Headers::cardMachine, std::nullopt, d->timings.requestTimeout,
              QStringLiteral("Could not cancel the payment on the card machine: ")};
    co_return co_await sessionCall(std::move(d), std::move(call));
}

QCoro::Task<Json> fetchIntent(StatePtr d, QString intentId)
{
    const QString failure = QStringLiteral("Could not read payment: ");
    // Without the flag a cancelled intent is answered 404, as if it had never been.
    const QString query = encodeQuery({{QStringLiteral("returnCanceled"), QStringLiteral("true")}});
    // The query comes after the id segment, giving "/payment-intents/<id>?…".
    Call call{QByteArrayLiteral("GET"), QStringLiteral("/payment-intents/") + segment(intentId) + query,
              Headers::plain, std::nullopt, d->timings.requestTimeout, failure};
    const QByteArray answer = co_await send(d, std::move(call));
    auto parsed = parseJson(answer);
    if (!parsed || !parsed->is_object())
        refuse(*d, failure, answer);
    co_return std::move(*parsed);
}

QCoro::Task<Json> cancelIntent(StatePtr d, QString intentId)
{
    const QString failure = QStringLiteral("Could not cancel the payment: ");
    Call call{QByteArrayLiteral("DELETE"), QStringLiteral("/payment-intents/") + segment(intentId), Headers::plain,
              std::nullopt, d->timings.requestTimeout, failure};
    const QByteArray answer = co_await send(d, std::move(call));
    auto parsed = parseJson(answer);
    if (!parsed || !parsed->is_object())
        refuse(*d, failure, answer);
    co_return std::move(*parsed);
}

// Only available card machines are requested. A single malformed item refuses the whole answer, so
// no partial list is returned.
QCoro::Task<QList<DojoTerminal>> listTerminals(StatePtr d)
{
    const QString failure = QStringLiteral("Could not list card machines: ");
    const QString query =
        encodeQuery({{QStringLiteral("statuses"), QStringLiteral("Available")}});
    Call call{QByteArrayLiteral("GET"), QStringLiteral("/terminals") + query, Headers::cardMachine,
              std::nullopt, d->timings.requestTimeout, failure};
    const QByteArray answer = co_await send(d, std::move(call));
    const auto parsed = parseJson(answer);
    if (!parsed || !parsed->is_array())
        refuse(*d, failure, answer);
    QList<DojoTerminal> terminals;
    for (const Json &item : *parsed) {
        const auto terminal = DojoTerminal::fromJson(item);
        if (!terminal)
            refuse(*d, failure, answer);
        terminals.append(*terminal);
    }
    co_return terminals;
}

QCoro::Task<PaymentResult> awaitTerminal(StatePtr d, QString sessionId)
{
    // The deadline counts the time spent in the fetches as well as the sleeps between them.
    const auto deadline = SteadyClock::now() + d->timings.terminalWait;
    bool signatureAnswered = false;
    while (SteadyClock::now() < deadline) {
        const DojoSession session = co_await fetchSession(d, sessionId);
        // Copied: the callback may replace itself.
        if (const DojoProvider::UpdateCallback onUpdate = d->onUpdate)
            onUpdate(session);
        // The update callback sees each polled session, including the one that ends the wait.
        if (std::optional<PaymentResult> ended = session.outcome())
            co_return std::move(*ended);
        // signatureAnswered makes sure the signature is answered only once, even if later polls
        // still report that it is needed.
        if (session.needsSignature() && !signatureAnswered) {
            bool accepted = true;
            // With no callback set, the signature is accepted.
            if (const DojoProvider::SignatureCallback onSignature = d->onSignature)
                accepted = co_await onSignature();
            co_await answerSignature(d, sessionId, accepted);
            // A rejection returns at once; the session is not polled again.
            if (!accepted)
                co_return PaymentResult{false, QStringLiteral("Signature rejected")};
            signatureAnswered = true;
        }
        co_await QCoro::sleepFor(d->timings.pollInterval);
    }
    // The third field marks the result as uncertain, because the card machine may still have taken
    // the money.
    co_return PaymentResult{false,
                            QStringLiteral("Timed out at the card machine. Check it before "
                                           "retrying — the payment may still have gone through."),
                            true};
}

// This is the hosted-checkout wait. Only the intent status is polled, with no signature step,
// until an ending status or intentWait runs out.
QCoro::Task<PaymentResult> confirm(StatePtr d, QString intentId)
{
    const auto deadline = SteadyClock::now() + d->timings.intentWait;
    while (SteadyClock::now() < deadline) {
        const Json intent = co_await fetchIntent(d, intentId);
        if (std::optional<PaymentResult> ended = DojoIntent::outcomeOf(DojoIntent::statusOf(intent)))
            co_return std::move(*ended);
        co_await QCoro::sleepFor(d->timings.pollInterval);
    }
    co_return PaymentResult{false,
                            QStringLiteral("Timed out waiting for the card. Check the terminal "
                                           "before retrying — the payment may still have gone "
                                           "through."),
                            true};
}

// Unlike announceSession, an exception from the callback reaches take. At that point the stage is
// still creating, so the failure is reported as certain.
QCoro::Task<> announceIntent(StatePtr d, QString intentId)
{
    // Copied: the callback may be cleared meanwhile.
    if (const DojoProvider::IntentCallback onIntent = d->onIntent)
        co_await onIntent(std::move(intentId));
}

QCoro::Task<> announceSession(StatePtr d, QString sessionId)
{
    // Copied: the callback may be cleared meanwhile.
    const DojoProvider::SessionCallback onSession = d->onSession;
    // An exception from the callback is swallowed, so a failing session callback never stops
    // awaitTerminal from starting.
    if (!onSession)
        co_return;
    try {
        co_await onSession(std::move(sessionId));
    } catch (...) {
        // The card machine holds the payment already: the wait goes on all the same.
    }
}

// Every outcome is unknown. A TillError keeps its own message, a std::exception has its what()
// text redacted, and any other exception gets a fixed text.
CardCheck unknownCheck(const State &d, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TillError &error) {
        return CardCheck{CardCheck::Outcome::unknown, error.message()};
    } catch (const std::exception &error) {
        return CardCheck{CardCheck::Outcome::unknown, redacted(d, QString::fromUtf8(error.what()))};
    } catch (...) {
    }
    return CardCheck{CardCheck::Outcome::unknown, QStringLiteral("No answer from the card provider.")};
}

// This never throws: any failure, including a refusal, becomes an unknown check with the reason.
QCoro::Task<CardCheck> check(StatePtr d, QString intentId)
{
    try {
        const Json intent = co_await fetchIntent(d, std::move(intentId));
        co_return DojoIntent::checkOf(DojoIntent::statusOf(intent));
    } catch (...) {
        co_return unknownCheck(*d, std::current_exception());
    }
}

QCoro::Task<CardCheck> checkSession(StatePtr d, QString sessionId)
{
    try {
        const DojoSession session = co_await fetchSession(d, std::move(sessionId));
        co_return session.check();
    } catch (...) {
        co_return unknownCheck(*d, std::current_exception());
    }
}

// A cancel already asked for is not asked again (the provider refuses it).
bool statusIsCancelRequested(const DojoSession &session)
{
    return session.status.compare(QLatin1StringView("CancelRequested"), Qt::CaseInsensitive) == 0;
}

// A session that has already ended is reported as it stands. A pending signature is rejected
// instead of cancelled. Otherwise a cancel is sent unless one is already in progress. After that,
// at least one fetch always runs, because the deadline is tested only after each fetch, so even a
// zero abandonWait reads the session once more.
QCoro::Task<CardCheck> abandonSession(StatePtr d, QString sessionId)
{
    using Outcome = CardCheck::Outcome;
    try {
        DojoSession session = co_await fetchSession(d, sessionId);
        if (session.outcome())
            co_return session.check();
        if (session.needsSignature()) {
            co_await answerSignature(d, sessionId, false);
        } else if (!statusIsCancelRequested(session)) {
            co_await cancelSession(d, sessionId);
        }
        const auto deadline = SteadyClock::now() + d->timings.abandonWait;
        for (;;) {
            session = co_await fetchSession(d, sessionId);
            if (session.outcome())
                co_return session.check();
            if (SteadyClock::now() >= deadline)
                break;
            co_await QCoro::sleepFor(d->timings.pollInterval);
        }
        // The message carries the last polled status in lower case, for example
        // "(cancelrequested)".
        co_return CardCheck{Outcome::unknown,
                            QStringLiteral("The card machine has not ended it yet (%1).").arg(session.status.toLower())};
    } catch (...) {
        co_return unknownCheck(*d, std::current_exception());
    }
}

QCoro::Task<CardCheck> abandonIntent(StatePtr d, QString intentId)
{
    using Outcome = CardCheck::Outcome;
    try {
        Json intent = co_await fetchIntent(d, intentId);
        // Only an open intent is cancelled. One that is already captured or not taken is reported
        // straight away.
        CardCheck check = DojoIntent::checkOf(DojoIntent::statusOf(intent));
        if (check.outcome != Outcome::open)
            co_return check;
        // Refused once the customer's card is being taken (or was): what it became is read below.
        std::optional<QString> refused;
        // Only a refusal is caught here. Any other error from the cancel reaches the outer catch
        // and becomes an unknown check.
        try {
            auto cancelling = cancelIntent(d, intentId);
            co_await cancelling;
        } catch (const DojoRefusal &error) {
            refused = error.message();
        }
        const auto deadline = SteadyClock::now() + d->timings.abandonWait;
        for (;;) {
            intent = co_await fetchIntent(d, intentId);
            const QString status = DojoIntent::statusOf(intent);
            check = DojoIntent::checkOf(status);
            if (check.outcome != Outcome::open)
                co_return check;
            // Not taken yet and not let go: waiting will not end it.
            if (refused && status == QLatin1StringView("created"))
                co_return CardCheck{Outcome::unknown, *refused};
            if (SteadyClock::now() >= deadline)
                break;
            co_await QCoro::sleepFor(d->timings.pollInterval);
        }
        // check.status is the lower-cased status from the last poll.
        co_return CardCheck{Outcome::unknown,
                            QStringLiteral("The card provider has not ended it yet (%1).").arg(check.status)};
    } catch (...) {
        co_return unknownCheck(*d, std::current_exception());
    }
}

using Stage = DojoProvider::Progress;

// stage records how far the payment got, so failureAt can tell a certain failure from one where
// money may have moved. checkout is fixed once at the start from the configured ids.
QCoro::Task<PaymentResult> take(StatePtr d, qint64 amountMinor, QString reference)
{
    Stage stage = Stage::creating;
    const bool checkout = !d->canUseTerminal();
    try {
        const DojoIntent intent = co_await createIntent(d, amountMinor, std::move(reference));
        co_await announceIntent(d, intent.id);
        if (checkout) {
            stage = Stage::waiting;
            co_return co_await confirm(d, intent.id);
        }
        stage = Stage::starting;
        const QString sessionId = co_await startTerminalSession(d, intent.id);
        // stage is set to waiting before the session is announced and awaited, so any failure
        // after the session exists is reported as uncertain.
        stage = Stage::waiting;
        co_await announceSession(d, sessionId);
        co_return co_await awaitTerminal(d, sessionId);
    } catch (const DojoRefusal &error) {
        // DojoRefusal is caught before TillError; as a subclass it would otherwise be handled as
        // an unanswered failure. For example, a refusal at starting gives a certain failure, while
        // a timeout at starting gives an uncertain one.
        co_return DojoProvider::failureAt(stage, true, error.message(), checkout);
    } catch (const TillError &error) {
        co_return DojoProvider::failureAt(stage, false, error.message(), checkout);
    } catch (const std::exception &error) {
        // Messages from a std::exception that is not a TillError are redacted before staff see
        // them.
        co_return DojoProvider::failureAt(stage, false, redacted(*d, QString::fromUtf8(error.what())), checkout);
    }
}

} // namespace

QUrl DojoProvider::builtInBase()
{
    // The base address is fixed at build time by the TILOMA_CARD_API_BASE macro.
    return QUrl(QStringLiteral(TILOMA_CARD_API_BASE));
}

PaymentResult DojoProvider::failureAt(Progress progress, bool refused, const QString &failure, bool hostedCheckout)
{
    // Creating always fails for certain, and so does a refused start. A start that got no answer
    // is uncertain, and so is any failure while waiting, even a refusal.
    const bool uncertain = progress == Progress::waiting || (progress == Progress::starting && !refused);
    return PaymentResult{false, uncertain ? uncertainFailure(failure, hostedCheckout) : failure, uncertain};
}

QString DojoProvider::uncertainFailure(const QString &failure, bool hostedCheckout)
{
    static const QString sentenceEnds = QStringLiteral(".!?…");
    // A full stop is added only when the text does not already end in ".", "!", "?" or "…". For
    // example, "Could not read payment: timeout" becomes "…timeout." followed by the advice
    // sentence. An empty failure becomes "." followed by the advice.
    const bool ended = !failure.isEmpty() && sentenceEnds.contains(failure.back());
    return failure + (ended ? QString() : QStringLiteral("."))
        + (hostedCheckout ? QStringLiteral(" Check Dojo before charging again — the payment may "
                                           "still have gone through.")
                          : QStringLiteral(" Check the card machine before retrying — the payment "
                                           "may still have gone through."));
}

// Empty ids become nullopt. The base is stored fully encoded with its trailing slashes removed,
// ready for send to append paths.
DojoProvider::DojoProvider(QString apiKey, std::optional<QString> softwareHouseId,
                           std::optional<QString> resellerId, std::optional<QString> terminalId,
                           const QUrl &base, DojoTimings timings)
    : m_d(std::make_shared<State>())
{
    m_d->apiKey = std::move(apiKey);
    m_d->softwareHouseId = presentOrNone(std::move(softwareHouseId));
    m_d->resellerId = presentOrNone(std::move(resellerId));
    m_d->terminalId = presentOrNone(std::move(terminalId));
    m_d->base = withoutTrailingSlash(base.toString(QUrl::FullyEncoded));
    m_d->timings = timings;
}

DojoProvider::~DojoProvider() = default;

std::optional<QString> DojoProvider::terminalId() const
{
    return m_d->terminalId;
}

std::optional<QString> DojoProvider::softwareHouseId() const
{
    return m_d->softwareHouseId;
}

std::optional<QString> DojoProvider::resellerId() const
{
    return m_d->resellerId;
}

DojoTimings DojoProvider::timings() const
{
    return m_d->timings;
}

// The callbacks are read from the shared state each time they are used, so a replacement also
// affects a payment already running from its next use on.
void DojoProvider::setOnUpdate(UpdateCallback callback)
{
    m_d->onUpdate = std::move(callback);
}

void DojoProvider::setOnSignature(SignatureCallback callback)
{
    m_d->onSignature = std::move(callback);
}

void DojoProvider::setOnIntent(IntentCallback callback)
{
    m_d->onIntent = std::move(callback);
}

void DojoProvider::setOnSession(SessionCallback callback)
{
    m_d->onSession = std::move(callback);
}

QCoro::Task<> DojoProvider::announceSession(QString sessionId) const
{
    return ::announceSession(m_d, std::move(sessionId));
}

QCoro::Task<> DojoProvider::announceIntent(QString intentId) const
{
    return ::announceIntent(m_d, std::move(intentId));
}

// Each public call forwards to the matching free coroutine with m_d. The coroutine keeps its own
// copy of the pointer, so destroying this object does not end a call already in progress.
QCoro::Task<CardCheck> DojoProvider::check(QString intentId)
{
    return ::check(m_d, std::move(intentId));
}

QCoro::Task<CardCheck> DojoProvider::checkSession(QString sessionId)
{
    return ::checkSession(m_d, std::move(sessionId));
}

QCoro::Task<CardCheck> DojoProvider::abandonSession(QString sessionId)
{
    return ::abandonSession(m_d, std::move(sessionId));
}

QCoro::Task<CardCheck> DojoProvider::abandon(QString intentId)
{
    return ::abandonIntent(m_d, std::move(intentId));
}

bool DojoProvider::canUseTerminal() const
{
    return m_d->canUseTerminal();
}

QCoro::Task<PaymentResult> DojoProvider::take(qint64 amountMinor, QString reference)
{
    // This is the full payment: it creates the intent, announces it, then either waits on the
    // hosted checkout or runs the card-machine session. Failures are returned in the PaymentResult
    // rather than thrown.
    return ::take(m_d, amountMinor, std::move(reference));
}

QCoro::Task<DojoIntent> DojoProvider::createIntent(qint64 amountMinor, QString reference) const
{
    return ::createIntent(m_d, amountMinor, std::move(reference));
}

QCoro::Task<QString> DojoProvider::startTerminalSession(QString intentId) const
{
    return ::startTerminalSession(m_d, std::move(intentId));
}

QCoro::Task<DojoSession> DojoProvider::fetchSession(QString sessionId) const
{
    return ::fetchSession(m_d, std::move(sessionId));
}

QCoro::Task<> DojoProvider::answerSignature(QString sessionId, bool accepted) const
{
    return ::answerSignature(m_d, std::move(sessionId), accepted);
}

QCoro::Task<DojoSession> DojoProvider::cancelSession(QString sessionId) const
{
    return ::cancelSession(m_d, std::move(sessionId));
}

QCoro::Task<Json> DojoProvider::cancelIntent(QString intentId) const
{
    return ::cancelIntent(m_d, std::move(intentId));
}

QCoro::Task<Json> DojoProvider::fetchIntent(QString intentId) const
{
    return ::fetchIntent(m_d, std::move(intentId));
}

QCoro::Task<QList<DojoTerminal>> DojoProvider::listTerminals() const
{
    return ::listTerminals(m_d);
}

QCoro::Task<PaymentResult> DojoProvider::awaitTerminal(QString sessionId) const
{
    return ::awaitTerminal(m_d, std::move(sessionId));
}

QCoro::Task<PaymentResult> DojoProvider::confirm(QString intentId) const
{
    return ::confirm(m_d, std::move(intentId));
}
