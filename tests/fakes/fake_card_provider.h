#pragma once

#include "core/json.h"
#include "payments/dojo_timings.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class QHttpServerResponder;
class QTcpSocket;

// The card provider's REST API on 127.0.0.1, for tests and for trying the till by hand, in the
// shapes of the provider's published API: full intent and terminal session objects, sessions
// whose notification and status events accumulate poll by poll (each with its "createdAt"), and
// the headers and bodies checked as a provider that checks its schema does (unknown keys and
// missing required ones are answered 400 with the provider's problem details).
// Every request is recorded; each route can be scripted (status and body, delay, hang, drop).
// Intents and terminal sessions step through scripted status sequences, one poll at a time.
class FakeCardProvider : public QAbstractHttpServer
{
    Q_OBJECT

public:
    enum class Route {
        createIntent,     // POST /payment-intents
        fetchIntent,      // GET /payment-intents/<id>
        cancelIntent,     // DELETE /payment-intents/<id>
        startSession,     // POST /terminal-sessions
        fetchSession,     // GET /terminal-sessions/<id>
        answerSignature,  // PUT /terminal-sessions/<id>/signature
        cancelSession,    // PUT /terminal-sessions/<id>/cancel
        listTerminals,    // GET /terminals
        checkout,         // GET /checkout/<id> (the hosted page)
    };

    // What a scripted route does instead of its normal answer.
    struct Script
    {
        int status = 0;          // 0: the normal answer
        QByteArray body;         // sent with status
        std::chrono::milliseconds delay{0};
        bool hang = false;       // never answer
        bool drop = false;       // close the connection without an answer
        int times = -1;          // how many requests it applies to; -1: all
        // The request still takes effect (an intent, a session or a capture moves on); only its
        // answer is replaced: the provider did the work and the answer was lost.
        bool takesEffect = false;
        QList<QPair<QByteArray, QByteArray>> headers{}; // extra answer headers ("Location")
    };

    struct SessionStep
    {
        QString status;
        std::optional<QString> notificationType; // none: the step adds no notification event
    };

    struct Request
    {
        QByteArray method;
        QByteArray path; // raw path and query, as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // First value of a header, regardless of case; nullopt when absent.
        std::optional<QByteArray> header(const QByteArray &name) const;
        // The body as JSON; a discarded value when it is not JSON.
        Json json() const;
    };

    struct Intent
    {
        QString id;
        qint64 amountMinor = 0;
        QString reference;
        QString captureMode;
        QString createdAt;
        int polls = 0;
        bool canceled = false;
        std::optional<QStringList> statuses; // its own, in place of every intent's
    };

    // Client timings for tests: polls every 5 ms, the given request time-out and waits.
    static DojoTimings quickTimings(std::chrono::milliseconds requestTimeout = std::chrono::seconds(2),
                                    std::chrono::milliseconds waits = std::chrono::seconds(3))
    {
        DojoTimings timings;
        timings.pollInterval = std::chrono::milliseconds(5);
        timings.startTimeout = requestTimeout;
        timings.requestTimeout = requestTimeout;
        timings.terminalWait = waits;
        timings.intentWait = waits;
        timings.abandonWait = waits;
        return timings;
    }

    explicit FakeCardProvider(QObject *parent = nullptr);
    ~FakeCardProvider() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one. false when the port is taken.
    bool start(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;

    // Statuses of every intent, one per poll; the last repeats. Default: "Created", "Captured".
    // An intent sent to a card machine answers from its session instead: "Captured" once the
    // session has been captured, "Canceled" once it ended otherwise, else "Created". A canceled
    // intent is answered 404 unless asked for with "returnCanceled=true". An intent whose status
    // (as last answered) is "Created" can be cancelled, and is "Canceled" from then on (its card
    // machine sessions end "Canceled" too); any other is refused with a 400.
    void setIntentStatuses(QStringList statuses);
    // The statuses of one intent, in place of every intent's.
    void setIntentStatusesOf(const QString &intentId, QStringList statuses);
    // Steps of every terminal session started from now on, one per poll; the last repeats. A
    // session that reached a final state ("Captured", "Canceled", "Declined", "Expired",
    // "SignatureVerificationRejected") stays in it. A rejected signature ends the session
    // "SignatureVerificationRejected", a cancel ends it "Canceled" at the next poll.
    void setSessionSteps(QList<SessionStep> steps);
    // With this on, a session stays in signature verification until the till answers; an
    // accepted signature moves on to the next step.
    void setHoldForSignature(bool hold);
    // What the provider does once a signature check's time runs out unanswered: every session
    // that waits for one has it accepted and moves on to its next step.
    void acceptUnansweredSignatures();
    // Whether new intents carry a "paymentLink" (to this server's /checkout/<id>), or this text.
    void setPaymentLink(bool include);
    void setPaymentLinkOverride(std::optional<QString> link);
    // The card machines answered by /terminals (filtered by the "statuses" query).
    void setTerminals(Json terminals);
    // When set, a request whose Authorization is not "Basic " + key gets 401.
    void setRequiredApiKey(std::optional<QString> key);

    void script(Route route, Script script);
    void clearScripts();

    QList<Request> requests() const;
    // The recorded requests whose path starts with prefix.
    QList<Request> requests(const QByteArray &method, const QByteArray &pathPrefix) const;
    void clearRequests();
    QList<Intent> intents() const;
    // The "accepted" values received on signature answers, in order.
    QList<bool> signatureAnswers() const;
    // The terminal sessions started, in no particular order, with how far each has stepped.
    struct SessionRecord
    {
        QString id;
        QString intentId;
        int polls = 0;
        QString status; // as last answered
    };
    QList<SessionRecord> sessions() const;

Q_SIGNALS:
    void requestRecorded();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    struct Session
    {
        QString id;
        QString intentId;
        QString terminalId;
        QString createdAt;
        int polls = 0;
        QList<SessionStep> steps;
        int reportedStep = -1; // the last step whose events were added
        bool signatureAnswered = false;
        bool cancelRequested = false;
        QString status;
        QString ended; // the status it ended with, once it has
        Json notificationEvents = Json::array();
        Json statusEvents = Json::array();
    };

    // A body that is no JSON object, as the provider refuses it.
    static Answer notAnObject();
    Answer route(Route route, const QStringList &segments, const Request &request);
    // A 400 for a missing "version" header, or a card-machine call without "software-house-id".
    std::optional<Answer> refusedHeaders(Route route, const Request &request) const;
    Answer createIntent(const Request &request);
    Answer fetchIntent(const QString &id, const Request &request);
    Answer cancelIntent(const QString &id);
    const QStringList &statusesOf(const Intent &intent) const;
    // The status of the intent as last answered, without moving it on.
    QString intentStatusNow(const Intent &intent) const;
    // The status of an intent sent to a card machine, from its sessions; none when it was not.
    std::optional<QString> statusFromSessions(const QString &intentId) const;
    Answer startSession(const Request &request);
    Answer fetchSession(const QString &id);
    Answer answerSignature(const QString &id, const Request &request);
    Answer cancelSession(const QString &id);
    Answer listTerminals(const Request &request);
    Answer checkoutPage(const QString &id);
    // The next event time: every answer's times move on, so the newest event is the latest.
    QString nextTime();
    Json intentJson(const Intent &intent, const QString &status) const;
    Json sessionJson(const Session &session) const;
    void addStatusEvent(Session &session, const QString &status);
    void respond(QHttpServerResponder &&responder, QTcpSocket *socket, const Answer &answer,
                 std::optional<Script> script);

    quint16 m_port = 0;
    QList<Request> m_requests;
    QList<QString> m_intentOrder;
    QHash<QString, Intent> m_intents;
    QHash<QString, Session> m_sessions;
    QList<bool> m_signatureAnswers;
    QStringList m_intentStatuses{QStringLiteral("Created"), QStringLiteral("Captured")};
    QList<SessionStep> m_sessionSteps;
    bool m_holdForSignature = false;
    bool m_includePaymentLink = true;
    std::optional<QString> m_paymentLinkOverride;
    Json m_terminals = Json::array();
    std::optional<QString> m_requiredApiKey;
    QMap<Route, Script> m_scripts;
    int m_nextId = 1;
    qint64 m_clockMs = 0;
    // Answers held back by a delay or a hang, released with the server.
    QList<std::shared_ptr<QHttpServerResponder>> m_held;
};
