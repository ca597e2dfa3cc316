#pragma once

#include "core/json_fwd.h"
#include "payments/dojo_intent.h"
#include "payments/dojo_session.h"
#include "payments/dojo_terminal.h"
#include "payments/dojo_timings.h"
#include "payments/payment_provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// The client of the card provider's REST API: payment intents, terminal sessions on the counter
// card machine, signature checks, the account's card machines, and the polling waits of a
// payment. The request operations throw DojoException (refused) or DojoTransportError (no answer).
//
// A running operation keeps the client's state alive, so dropping the provider mid-payment is
// safe; the callbacks are read afresh at every poll.
class DojoProvider : public PaymentProvider
{
public:
    // Receives each polled terminal session.
    using UpdateCallback = std::function<void(const DojoSession &)>;
    // Asks staff whether the signature matches (true = it does).
    using SignatureCallback = std::function<QCoro::Task<bool>()>;
    // Told the id of a payment's intent once the provider has created it, before the card can be
    // taken; the payment waits for it, and a failure ends the payment before the card is asked.
    using IntentCallback = std::function<QCoro::Task<>(QString intentId)>;
    // Told the id of a payment's terminal session once the card machine has it; the wait goes
    // on whatever becomes of it (the machine already holds the payment).
    using SessionCallback = std::function<QCoro::Task<>(QString sessionId)>;

    // The provider API version sent with every request: the one whose shapes the client follows.
    static constexpr char kVersion[] = "2026-02-27";

    // The built-in API base of this build.
    static QUrl builtInBase();

    // A failure once the card machine or the checkout page may have taken the card: the till
    // cannot tell whether it did, so staff are told, in a sentence of its own, to check before
    // charging again.
    static QString uncertainFailure(const QString &failure, bool hostedCheckout);

    // How far a payment got: a failure from `starting` on may come after the card was taken,
    // unless the provider plainly refused the start itself (refused).
    enum class Progress { creating, starting, waiting };
    static PaymentResult failureAt(Progress progress, bool refused, const QString &failure, bool hostedCheckout);

    // Empty ids count as none. base is the API endpoint without a trailing slash; only https,
    // or plain http to a loopback address, is ever sent the key.
    DojoProvider(QString apiKey, std::optional<QString> softwareHouseId,
                 std::optional<QString> resellerId, std::optional<QString> terminalId = std::nullopt,
                 const QUrl &base = builtInBase(), DojoTimings timings = {});
    ~DojoProvider() override;
    DojoProvider(const DojoProvider &) = delete;
    DojoProvider &operator=(const DojoProvider &) = delete;

    std::optional<QString> terminalId() const;
    std::optional<QString> softwareHouseId() const;
    std::optional<QString> resellerId() const;
    DojoTimings timings() const;

    void setOnUpdate(UpdateCallback callback);
    void setOnSignature(SignatureCallback callback);
    void setOnIntent(IntentCallback callback);
    void setOnSession(SessionCallback callback);
    // Hands a created intent's id to the intent callback and waits for it; throws what it throws.
    QCoro::Task<> announceIntent(QString intentId) const;
    // Hands a started session's id to the session callback and waits for it; never throws.
    QCoro::Task<> announceSession(QString sessionId) const;

    // A terminal id and both partner ids are present.
    bool canUseTerminal() const;

    QCoro::Task<PaymentResult> take(qint64 amountMinor, QString reference) override;
    // Reads the intent: captured is captured; canceled, reversed or refunded kept nothing; any
    // other status has not ended yet.
    QCoro::Task<CardCheck> check(QString intentId) override;
    // Reads the session: captured is captured; canceled, declined, expired or its signature
    // rejected took nothing; any other status has not ended yet.
    QCoro::Task<CardCheck> checkSession(QString sessionId) override;
    QCoro::Task<CardCheck> abandonSession(QString sessionId) override;
    QCoro::Task<CardCheck> abandon(QString intentId) override;

    QCoro::Task<DojoIntent> createIntent(qint64 amountMinor, QString reference) const;
    // Returns the terminal session's id.
    QCoro::Task<QString> startTerminalSession(QString intentId) const;
    QCoro::Task<DojoSession> fetchSession(QString sessionId) const;
    QCoro::Task<> answerSignature(QString sessionId, bool accepted) const;
    // Asks the card machine to cancel the session; returns the session as then answered.
    QCoro::Task<DojoSession> cancelSession(QString sessionId) const;
    // Cancels an intent that has not been paid; returns the intent as then answered. An intent
    // the provider no longer lets go (authorised, captured) is refused.
    QCoro::Task<Json> cancelIntent(QString intentId) const;
    // The intent as the provider answers it (an object), a cancelled one included.
    QCoro::Task<Json> fetchIntent(QString intentId) const;
    // The account's available card machines.
    QCoro::Task<QList<DojoTerminal>> listTerminals() const;

    // Polls the terminal session until it ends or the terminal wait passes. Throws like the
    // request operations.
    QCoro::Task<PaymentResult> awaitTerminal(QString sessionId) const;
    // Polls the intent until it ends or the intent wait passes. Throws like the request
    // operations.
    QCoro::Task<PaymentResult> confirm(QString intentId) const;

    struct State;

private:
    std::shared_ptr<State> m_d;
};
