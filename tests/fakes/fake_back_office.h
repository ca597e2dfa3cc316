#pragma once

#include "core/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;

// The back-office server on 127.0.0.1, seeded with a demo venue, for tests and for trying the
// till by hand. Every request is recorded; every route can be scripted (status, raw body, delay,
// hang, drop). The WebSocket at "/ws" shares the port and checks its path and bearer itself.
class FakeBackOffice : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // One request as it arrived.
    struct Request
    {
        QByteArray method;        // "GET", "POST", ...
        QByteArray path;          // raw path, without the query ("/till/products")
        QByteArray query;         // raw query without "?" ("office=a%40b.com"); empty when none
        Headers headers;
        QByteArray body;

        // path, and "?" + query when there is one.
        QByteArray target() const;
        // First value of a header, regardless of case; nullopt when absent.
        std::optional<QByteArray> header(const QByteArray &name) const;
        // A query value, percent-decoded; nullopt when the key is absent.
        std::optional<QString> queryValue(const QString &key) const;
        // The body as JSON; a discarded value when it is not JSON.
        Json json() const;
    };

    // What a route answers instead of its demo answer.
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Headers headers;          // extra response headers
        std::chrono::milliseconds delay{0};
        bool hang = false;        // never answer (the connection stays open)
        bool drop = false;        // close the connection without an answer
        bool demo = false;        // give the demo answer (after delay)

        static Reply json(int status, const Json &body);
        static Reply raw(int status, QByteArray body, QByteArray contentType = "application/json");
        static Reply demoAfter(std::chrono::milliseconds delay);
        static Reply hanging();
        static Reply dropped();
    };
    using Handler = std::function<Reply(const Request &)>;

    struct Account
    {
        QString email;
        QString password;
        QString name;
        std::optional<QString> officeEmail; // nullopt: sent as null, the office is the e-mail
        QString token;                      // issued at sign-in
    };

    // One WebSocket upgrade as it arrived.
    struct SocketAttempt
    {
        QByteArray path;
        std::optional<QByteArray> authorization;
        bool accepted = false;
    };

    static inline const QString demoEmail = QStringLiteral("manager@demo-venue.test");
    static inline const QString demoPassword = QStringLiteral("demo-till-2024");
    static inline const QString demoOffice = QStringLiteral("office@demo-venue.test");
    // An account whose office is its own e-mail ("officeEmail": null).
    static inline const QString soloEmail = QStringLiteral("solo.trader@demo-venue.test");
    static inline const QString soloPassword = QStringLiteral("solo-till-2024");

    explicit FakeBackOffice(QObject *parent = nullptr);
    ~FakeBackOffice() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one. false when the port is taken.
    bool start(quint16 port = 0);
    // Goes down as a stopped server does: stops listening and drops every connection, HTTP and
    // WebSocket. start(port()) brings it back on the same port with its accounts and data.
    void stop();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" without a trailing slash, and "ws://127.0.0.1:<port>/ws".
    QString apiBase() const;
    QString wsUrl() const;

    // Accounts: the demo manager and the solo trader are there from the start.
    void addAccount(Account account);
    // The token issued to an account at its last sign-in (or given in addAccount); empty if none.
    QString tokenFor(const QString &email) const;
    // Makes a token valid for the account's office without a sign-in.
    QString issueToken(const QString &email);
    // The token is no longer accepted: calls carrying it get 401 and its socket is refused. The
    // account's next sign-in gets a new one.
    void revokeToken(const QString &token);

    // On: a request without a bearer token (sign-in aside), WebSocket upgrades included, is
    // answered 401 and kept in tokenlessRequests(), so a test can fail on it.
    void setRequireToken(bool require) { m_requireToken = require; }
    QList<Request> tokenlessRequests() const { return m_tokenless; }

    // Scripting. A path is matched exactly, without its query; method "" matches any method.
    // A one-shot reply is used once, before any standing script of the same route.
    void script(const QByteArray &method, const QString &path, Reply reply);
    void scriptOnce(const QByteArray &method, const QString &path, Reply reply);
    void scriptHandler(const QByteArray &method, const QString &path, Handler handler);
    void clearScripts();

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // WebSocket.
    QList<SocketAttempt> socketAttempts() const { return m_socketAttempts; }
    int openSocketCount() const;
    // Sends {"type": type} to every open socket.
    void pushEvent(const QString &type);
    // Sends any text (for malformed messages).
    void pushText(const QString &text);
    void pushBinary(const QByteArray &data);
    void closeSockets();

    // The demo venue; tests may change it. Arrays and objects in the wire formats.
    Json &products() { return m_products; }
    Json &deals() { return m_deals; }
    Json &promotions() { return m_promotions; }
    Json &tenderSettings() { return m_tenderSettings; }
    Json &branding() { return m_branding; }
    Json &floor() { return m_floor; }
    Json &customers() { return m_customers; }
    Json &giftCards() { return m_giftCards; }
    Json &vouchers() { return m_vouchers; }
    Json &deposits() { return m_deposits; }
    Json &loyaltyMembers() { return m_loyalty; }
    Json &voidReasons() { return m_voidReasons; }
    // Receipts: the seeded ones and one per accepted order (newest first), each
    // {"order": summary, "lines": [...], "payments": [...]}.
    Json &receipts() { return m_receipts; }
    QByteArray logoPng() const { return m_logo; }

    // Order and void records accepted by "/till/orders" and "/till/voids" (bodies as posted).
    QList<Json> postedOrders() const { return m_postedOrders; }
    QList<Json> postedVoids() const { return m_postedVoids; }

Q_SIGNALS:
    void requestRecorded();
    void socketConnected();
    void socketRejected();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Script
    {
        QByteArray method;
        QString path;
        Handler handler;
        bool once = false;
    };

    void seed();
    std::optional<Reply> scripted(const Request &request);
    Reply demoReply(const Request &request);
    void send(QTcpSocket *socket, const Reply &reply);
    void writeNow(const QPointer<QTcpSocket> &socket, const Reply &reply);
    void acceptSockets();

    // The office of a valid bearer token; nullopt when the request carries none that is valid.
    std::optional<QString> officeOf(const Request &request) const;
    // The checks every office call makes: a valid bearer and the token's own office.
    std::optional<Reply> checkOffice(const Request &request, const std::optional<QString> &office,
                                     QString *resolved) const;

    Reply login(const Request &request);
    Reply receiptList(const Request &request, const QString &office);
    Reply receiptDetail(const QString &id);
    Reply postRecord(const Request &request, bool isVoid);
    Reply giftCardLookup(const Request &request);
    Reply giftCardRedeem(const Json &body);
    Reply depositLookup(const Request &request);
    Reply depositRedeem(const Json &body);
    Reply voucherValidate(const Request &request);
    Reply voucherRedeem(const Json &body);
    Reply loyaltyLookup(const Request &request);
    Reply loyaltyEnrol(const Json &body);
    Reply loyaltyPoints(const Json &body);
    Reply customerSearch(const Request &request);
    Reply customerCreate(const Json &body);
    Json *findLoyaltyByPhone(const QString &phone);
    Json receiptFromOrder(const Json &order) const;

    quint16 m_port = 0;
    QList<Account> m_accounts;
    QHash<QString, QString> m_tokenOffices; // token -> office
    std::vector<Script> m_scripts;
    QList<Request> m_requests;
    QList<Request> m_tokenless;
    bool m_requireToken = false;
    QList<SocketAttempt> m_socketAttempts;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    QList<QPointer<QTcpSocket>> m_hanging;
    QSet<QString> m_orderKeys;
    QSet<QString> m_voidKeys;
    QList<Json> m_postedOrders;
    QList<Json> m_postedVoids;
    int m_nextId = 1;

    Json m_products;
    Json m_deals;
    Json m_promotions;
    Json m_tenderSettings;
    Json m_branding;
    Json m_floor;
    Json m_customers;
    Json m_giftCards;
    Json m_vouchers;
    Json m_deposits;
    Json m_loyalty;
    Json m_voidReasons;
    Json m_receipts;
    QByteArray m_logo;
};
