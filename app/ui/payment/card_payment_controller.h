#pragma once

#include "payments/card_payment_state.h"
#include "payments/desktop_card_mode.h"
#include "payments/payment_result.h"
#include "ui/payment/pending_answer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class DesktopDojoProvider;
class PaymentProvider;

// One card payment on the till: follows the provider's stages and terminal-session polls into the
// card dialog's state, asks staff for the signature check and lets them cancel a hosted checkout.
// CardPaymentView.qml draws from it and holds no rule of its own.
//
// The dialog closes (shown) at once on cancel, but the payment runs on until the provider returns
// (running), so the page stays busy and no second payment can start. Whatever way take() ends,
// the provider's three callbacks are cleared; a signature check still pending when the controller
// goes away is answered "reject".
class CardPaymentController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString amountText READ amountText NOTIFY stateChanged)
    // The picture's name: "starting", "present", "pin", "processing", "signature", "removeCard", "done".
    Q_PROPERTY(QString stepName READ stepName NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY stateChanged)
    // The lit dot of the progress line, 0 to dotCount - 1.
    Q_PROPERTY(int dot READ dot NOTIFY stateChanged)
    Q_PROPERTY(int dotCount READ dotCount CONSTANT)
    // Empty when there is none.
    Q_PROPERTY(QString terminalLabel READ terminalLabel NOTIFY stateChanged)
    Q_PROPERTY(bool pulsing READ isPulsing NOTIFY stateChanged)
    Q_PROPERTY(bool cancelOffered READ cancelOffered NOTIFY stateChanged)
    Q_PROPERTY(bool signatureOffered READ signatureOffered NOTIFY stateChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    static inline const QString notSetUpText =
        QStringLiteral("Card payments are not set up. Add your Dojo key in Settings \u203a Card payments.");
    static inline const QString finishingText = QStringLiteral("Finishing the payment");
    static inline const QString cancellingText = QStringLiteral("Cancelling");
    static inline const QString stillRunningText = QStringLiteral("A card payment is still running.");

    explicit CardPaymentController(QObject *parent = nullptr);
    ~CardPaymentController() override;

    // Takes the payment: the dialog is shown from the start until the provider returns (or staff
    // cancel), and the result is the provider's. No provider (card payments not set up) or a
    // payment still running gives a failed result at once, without a dialog. reference is the
    // order's id.
    // onIntent is told the payment's intent id before the card can be taken, onSession its card
    // machine's session once the machine has it (see DojoProvider::IntentCallback and
    // SessionCallback).
    QCoro::Task<PaymentResult> take(std::shared_ptr<PaymentProvider> provider, qint64 amountMinor, QString reference,
                                    std::function<QCoro::Task<>(QString)> onIntent = {},
                                    std::function<QCoro::Task<>(QString)> onSession = {});

    const CardPaymentState &state() const { return m_state; }
    // Replaces the whole state.
    void setState(const CardPaymentState &state);
    // Shows the dialog at step starting for this amount; cancellable offers "Cancel payment".
    // On the hosted checkout the wait for the customer reads as such.
    void show(qint64 amountMinor, bool cancellable, DesktopCardMode mode = DesktopCardMode::terminal);

    // What the provider's callbacks do.
    void applyStage(DojoStage stage);
    void applySession(const DojoSession &session, std::optional<QString> terminalLabel);
    // A signature check: the dialog offers Reject and Signature OK until one is pressed.
    QCoro::Task<bool> askSignature();
    // Answers the pending check once; later presses and presses without a check do nothing.
    void answerSignature(bool accepted);
    bool signaturePending() const;

    Q_INVOKABLE void acceptSignature() { answerSignature(true); }
    Q_INVOKABLE void rejectSignature() { answerSignature(false); }
    // Gives up a hosted checkout: the dialog closes now, the payment ends at the provider's next
    // check. Does nothing when cancel is not offered.
    Q_INVOKABLE void cancel();

    QString amountText() const;
    QString stepName() const;
    QString title() const { return m_state.title(); }
    QString prompt() const { return m_state.prompt(); }
    int dot() const { return m_state.dot(); }
    static int dotCount() { return card_step::kDotCount; }
    QString terminalLabel() const { return m_state.terminalLabel.value_or(QString()); }
    bool isPulsing() const { return m_state.step != CardStep::done && m_state.step != CardStep::signature; }
    bool cancelOffered() const { return m_cancellable; }
    bool signatureOffered() const { return m_state.step == CardStep::signature && signaturePending(); }
    bool isShown() const { return m_shown; }
    bool isRunning() const { return m_running; }

    using PendingSignature = PendingAnswer<bool>;

Q_SIGNALS:
    void stateChanged();
    void shownChanged();
    void runningChanged();

private:
    void setShown(bool shown);
    void setRunning(bool running);
    void end();

    CardPaymentState m_state;
    qint64 m_amountMinor = 0;
    bool m_cancellable = false;
    DesktopCardMode m_mode = DesktopCardMode::terminal;
    bool m_shown = false;
    bool m_running = false;
    std::optional<DojoStage> m_lastStage;
    std::shared_ptr<DesktopDojoProvider> m_checkout;
    std::shared_ptr<PendingSignature> m_signature;
};
