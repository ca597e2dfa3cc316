/*
 * Runs one card payment and turns what the provider reports into the card dialog's state. take()
 * hooks the provider's callbacks to this controller through a QPointer, awaits the provider, and
 * then, however it ends, clears the callbacks and calls end(), which hides the dialog and drops
 * running. A signature check is held as a shared pending answer in m_signature. A new check, a
 * fresh show(), end() and the destructor each answer any older check with false before replacing
 * it. The last stage seen is kept because session polls carry no stage of their own.
 */
#include "ui/payment/card_payment_controller.h"

#include "core/errors.h"
#include "core/money.h"
#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_provider.h"

#include <QPointer>
#include <coroutine>
#include <utility>

namespace {

// A free coroutine, so that nothing it needs lives in a callback that may be cleared meanwhile.
QCoro::Task<bool> signatureFrom(QPointer<CardPaymentController> controller)
{
    // The controller may be destroyed between the provider asking and this running; a vanished
    // controller answers the check as a rejection.
    if (!controller)
        co_return false;
    // Only the QPointer is captured, so askSignature runs only on a controller that still exists
    // at this point.
    co_return co_await controller->askSignature();
}

// Clears every callback the payment set, on whatever way the payment ends.
class CallbackGuard
{
public:
    CallbackGuard(std::shared_ptr<PaymentProvider> provider, std::shared_ptr<DesktopDojoProvider> checkout,
                  DojoProvider *dojo)
        : m_provider(std::move(provider)), m_checkout(std::move(checkout)), m_dojo(dojo)
    {}
    // Not copyable, so one guard alone clears the callbacks for a payment.
    CallbackGuard(const CallbackGuard &) = delete;
    CallbackGuard &operator=(const CallbackGuard &) = delete;
    // The destructor also clears, which covers a take() frame destroyed while suspended; a second
    // clear only sets empty callbacks again.
    ~CallbackGuard() { clear(); }

    void clear()
    {
        if (m_dojo) {
            m_dojo->setOnUpdate({});
            m_dojo->setOnSignature({});
            m_dojo->setOnIntent({});
            m_dojo->setOnSession({});
        }
        if (m_checkout)
            m_checkout->setOnStage({});
    }

private:
    std::shared_ptr<PaymentProvider> m_provider; // keeps m_dojo alive
    std::shared_ptr<DesktopDojoProvider> m_checkout;
    DojoProvider *m_dojo;
};

} // namespace

CardPaymentController::CardPaymentController(QObject *parent) : QObject(parent) {}

CardPaymentController::~CardPaymentController()
{
    // The card machine waits for an answer; leaving without one would hold the payment open.
    if (m_signature)
        m_signature->give(false);
}

QCoro::Task<PaymentResult> CardPaymentController::take(std::shared_ptr<PaymentProvider> provider, qint64 amountMinor,
                                                       QString reference, std::function<QCoro::Task<>(QString)> onIntent,
                                                       std::function<QCoro::Task<>(QString)> onSession)
{
    // Both early returns come before any callback or dialog state is touched, so a call made while
    // a payment runs leaves that payment alone.
    if (!provider)
        co_return PaymentResult{false, notSetUpText};
    if (m_running)
        co_return PaymentResult{false, stillRunningText};

    // A checkout wraps the provider that reports sessions, reached through inner(); otherwise the
    // provider itself is tried. With neither, no callbacks are set and the dialog stays at the
    // starting step until the provider returns.
    std::shared_ptr<DesktopDojoProvider> checkout = std::dynamic_pointer_cast<DesktopDojoProvider>(provider);
    DojoProvider *dojo = checkout ? &checkout->inner() : dynamic_cast<DojoProvider *>(provider.get());
    // Read once and handed to every session update of this payment.
    const std::optional<QString> label = dojo ? dojo->terminalId() : std::nullopt;
    CallbackGuard guard(provider, checkout, dojo);
    const QPointer<CardPaymentController> self(this);

    // m_lastStage is reset so a stage left from the previous payment cannot steer this payment's
    // session updates.
    m_checkout = checkout;
    m_lastStage.reset();
    setRunning(true);
    // Only a checkout gets a cancel button, since cancel() can only reach a checkout.
    show(amountMinor, checkout != nullptr, checkout ? checkout->mode() : DesktopCardMode::terminal);
    if (dojo) {
        dojo->setOnUpdate([self, label](const DojoSession &session) {
            if (self)
                self->applySession(session, label);
        });
        dojo->setOnSignature([self] { return signatureFrom(self); });
        dojo->setOnIntent(std::move(onIntent));
        dojo->setOnSession(std::move(onSession));
    }
    if (checkout) {
        checkout->setOnStage([self](DojoStage stage) {
            if (self)
                self->applyStage(stage);
        });
    }

    PaymentResult result;
    try {
        result = co_await provider->take(amountMinor, std::move(reference));
    } catch (...) {
        // Providers report failures as results; should one throw, the dialog still closes.
        result = PaymentResult{false, failureText(std::current_exception()), true};
    }
    // The callbacks are cleared before end(), so no late stage or poll can redraw the dialog after
    // it closes.
    guard.clear();
    // The controller may have been destroyed during the await; in that case only the result is
    // returned.
    if (self)
        self->end();
    co_return result;
}

void CardPaymentController::setState(const CardPaymentState &state)
{
    // An equal state emits nothing, so repeated polls with an unchanged session do not redraw the
    // dialog.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void CardPaymentController::show(qint64 amountMinor, bool cancellable, DesktopCardMode mode)
{
    if (m_signature)
        std::exchange(m_signature, {})->give(false);
    m_amountMinor = amountMinor;
    m_cancellable = cancellable;
    m_mode = mode;
    // amountText and cancelOffered also notify through stateChanged, so the signal is sent even
    // when the fresh state equals the old one.
    m_state = CardPaymentState{};
    Q_EMIT stateChanged();
    setShown(true);
}

void CardPaymentController::applyStage(DojoStage stage)
{
    // Kept for applySession, whose polls carry no stage.
    m_lastStage = stage;
    setState(m_state.copyWith(cardStepFor(stage, std::nullopt, m_mode)));
}

void CardPaymentController::applySession(const DojoSession &session, std::optional<QString> terminalLabel)
{
    setState(m_state.copyWith(cardStepFor(m_lastStage, session, m_mode), session.prompt(), std::move(terminalLabel)));
}

QCoro::Task<bool> CardPaymentController::askSignature()
{
    // The buttons answer the latest check; an earlier one still open is refused.
    if (m_signature)
        std::exchange(m_signature, {})->give(false);
    // The awaiter and m_signature share this answer; give() on it resumes the awaiting provider.
    auto pending = std::make_shared<PendingSignature>();
    m_signature = pending;
    m_state = m_state.copyWith(CardStep::signature);
    Q_EMIT stateChanged(); // also when the step was signature already: the buttons follow the new check
    co_return co_await AnswerAwaiter<bool>(pending);
}

bool CardPaymentController::signaturePending() const
{
    // A check that has already been answered no longer counts as pending, so a second press does
    // nothing.
    return m_signature && !m_signature->answer;
}

void CardPaymentController::answerSignature(bool accepted)
{
    if (!signaturePending())
        return;
    // A local reference keeps this check alive for give() even if m_signature is replaced in the
    // meantime.
    const std::shared_ptr<PendingSignature> pending = m_signature;
    // The dialog moves on before the provider resumes, so nothing it reports is overwritten.
    setState(accepted ? m_state.copyWith(CardStep::processing, finishingText)
                      : m_state.copyWith(CardStep::starting, cancellingText));
    pending->give(accepted);
}

void CardPaymentController::cancel()
{
    // m_cancellable is set only for a checkout; m_running ignores a press that comes after take()
    // has ended.
    if (!m_cancellable || !m_running)
        return;
    if (m_checkout)
        m_checkout->cancel();
    setShown(false);
}

QString CardPaymentController::amountText() const
{
    return money(m_amountMinor);
}

QString CardPaymentController::stepName() const
{
    return card_step::name(m_state.step);
}

void CardPaymentController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void CardPaymentController::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void CardPaymentController::end()
{
    // Answered false so no provider is left waiting, and the checkout is released so that it is
    // not held past the payment.
    if (m_signature)
        std::exchange(m_signature, {})->give(false);
    m_checkout.reset();
    setShown(false);
    setRunning(false);
}
