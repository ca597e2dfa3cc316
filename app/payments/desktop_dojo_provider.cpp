/*
 * Wraps a Dojo provider to take a card payment, either on a card machine or, when none can be
 * used, through a checkout page opened in the browser and polled until it ends. All state sits in
 * one shared State held by the coroutines, so a running payment keeps it alive and sees cancel()
 * and callback changes. take creates and announces the intent. It then either starts and awaits a
 * terminal session, or opens the link and polls. The check and abandon calls pass straight to the
 * inner provider.
 */
#include "payments/desktop_dojo_provider.h"

#include "core/json.h"
#include "core/errors.h"
#include "payments/dojo_exception.h"
#include "payments/web_address.h"
#include "platform/url_launcher.h"

#include <QCoroTimer>
#include <QUrl>

struct DesktopDojoProvider::State
{
    std::shared_ptr<DojoProvider> inner;
    std::shared_ptr<UrlLauncher> launcher;
    std::chrono::milliseconds checkoutDeadline{0};
    StageCallback onStage;
    bool cancelled = false;

    void report(DojoStage stage) const
    {
        // Copied: the callback may replace itself.
        if (const StageCallback callback = onStage)
            callback(stage);
    }
};

namespace {

using StatePtr = std::shared_ptr<DesktopDojoProvider::State>;
using SteadyClock = std::chrono::steady_clock;

// Only a web page goes to the browser: a link from the provider's answer must not start
// another program or open a local file.
bool isWebLink(const QUrl &url)
{
    // A link with no host, such as a file address, is refused whatever its scheme.
    return !url.host().isEmpty() && isHttpsOrLoopback(url);
}

QCoro::Task<PaymentResult> waitOnCheckout(StatePtr d, QString intentId)
{
    // The deadline is measured on the steady clock, so wall clock changes cannot shorten or
    // stretch the wait. A zero deadline skips polling and times out at once.
    const auto deadline = SteadyClock::now() + d->checkoutDeadline;
    const auto pause = d->inner->timings().pollInterval;
    while (SteadyClock::now() < deadline) {
        // The cancel flag is read before each fetch, so a cancel made during a pause takes effect
        // at the next round.
        if (d->cancelled)
            co_return PaymentResult{false,
                                    QStringLiteral("Payment abandoned on the till. If the customer "
                                                   "completed it, check Dojo before charging "
                                                   "again."),
                                    true};
        // Checking is reported before each fetch and awaiting card after it, so the callback
        // alternates once per poll.
        d->report(DojoStage::checking);
        const Json intent = co_await d->inner->fetchIntent(intentId);
        // The loop ends early only when the intent's status maps to an outcome; a status with none
        // means keep waiting.
        if (std::optional<PaymentResult> ended = DojoIntent::outcomeOf(DojoIntent::statusOf(intent)))
            co_return std::move(*ended);
        d->report(DojoStage::awaitingCard);
        co_await QCoro::sleepFor(pause);
    }
    co_return PaymentResult{false,
                            QStringLiteral("Timed out waiting for the card. Check the terminal or "
                                           "Dojo before retrying — the payment may still have "
                                           "gone through."),
                            true};
}

QCoro::Task<PaymentResult> take(StatePtr d, qint64 amountMinor, QString reference)
{
    // Once the card machine has been asked for the card, or the checkout page is open, a failure
    // cannot tell whether the customer paid; a refused start is the one sure failure after that.
    using Stage = DojoProvider::Progress;
    Stage stage = Stage::creating;
    // Whether the terminal can be used is read once, so the path taken and the failure wording
    // stay fixed for the whole payment.
    const bool checkout = !d->inner->canUseTerminal();
    try {
        // Cleared at the start so that a cancel left from an earlier payment does not end this
        // one.
        d->cancelled = false;
        d->report(DojoStage::creating);
        const DojoIntent intent = co_await d->inner->createIntent(amountMinor, std::move(reference));
        co_await d->inner->announceIntent(intent.id);
        if (!checkout) {
            d->report(DojoStage::sendingToTerminal);
            // The stage tracks how far the payment got so failureAt can word the failure. It
            // becomes starting before the terminal is asked and waiting once a session id is back.
            stage = Stage::starting;
            const QString sessionId = co_await d->inner->startTerminalSession(intent.id);
            stage = Stage::waiting;
            co_await d->inner->announceSession(sessionId);
            d->report(DojoStage::awaitingCard);
            co_return co_await d->inner->awaitTerminal(sessionId);
        }
        if (!intent.paymentLink || intent.paymentLink->isEmpty())
            co_return PaymentResult{false,
                                    QStringLiteral("Dojo did not return a checkout link for this "
                                                   "payment. Attach a card reader in Settings, or "
                                                   "contact Dojo support.")};
        const QUrl link(*intent.paymentLink, QUrl::StrictMode);
        // The link is validated before the launcher is checked or used, so a link that fails the
        // check is never opened.
        if (!DesktopDojoProvider::isCheckoutLink(*intent.paymentLink) || !d->launcher
            || !d->launcher->openUrl(link))
            co_return PaymentResult{false,
                                    QStringLiteral("Could not open the card payment window.")};
        stage = Stage::waiting;
        d->report(DojoStage::awaitingCard);
        co_return co_await waitOnCheckout(d, intent.id);
    } catch (const DojoRefusal &error) {
        // Only a provider refusal passes true to failureAt; till errors and other exceptions pass
        // false with their message.
        co_return DojoProvider::failureAt(stage, true, error.message(), checkout);
    } catch (const TillError &error) {
        co_return DojoProvider::failureAt(stage, false, error.message(), checkout);
    } catch (const std::exception &error) {
        co_return DojoProvider::failureAt(stage, false, QString::fromUtf8(error.what()), checkout);
    }
}

} // namespace

DesktopDojoProvider::DesktopDojoProvider(std::shared_ptr<DojoProvider> inner,
                                         std::shared_ptr<UrlLauncher> launcher,
                                         std::chrono::milliseconds checkoutDeadline)
    : m_d(std::make_shared<State>())
{
    // inner must not be null, because every method dereferences it.
    Q_ASSERT(inner);
    m_d->inner = std::move(inner);
    m_d->launcher = std::move(launcher);
    m_d->checkoutDeadline = checkoutDeadline;
}

DesktopDojoProvider::~DesktopDojoProvider() = default;

bool DesktopDojoProvider::isCheckoutLink(const QString &link)
{
    return isWebLink(QUrl(link, QUrl::StrictMode));
}

DojoProvider &DesktopDojoProvider::inner() const
{
    return *m_d->inner;
}

std::chrono::milliseconds DesktopDojoProvider::checkoutDeadline() const
{
    return m_d->checkoutDeadline;
}

DesktopCardMode DesktopDojoProvider::mode() const
{
    return m_d->inner->canUseTerminal() ? DesktopCardMode::terminal
                                        : DesktopCardMode::hostedCheckout;
}

void DesktopDojoProvider::setOnStage(StageCallback callback)
{
    m_d->onStage = std::move(callback);
}

void DesktopDojoProvider::cancel()
{
    m_d->cancelled = true;
}

bool DesktopDojoProvider::cancelled() const
{
    return m_d->cancelled;
}

QCoro::Task<PaymentResult> DesktopDojoProvider::take(qint64 amountMinor, QString reference)
{
    // The shared state is passed rather than this, so the running task holds the state it uses for
    // as long as it runs.
    return ::take(m_d, amountMinor, std::move(reference));
}

QCoro::Task<CardCheck> DesktopDojoProvider::check(QString intentId)
{
    return m_d->inner->check(std::move(intentId));
}

QCoro::Task<CardCheck> DesktopDojoProvider::checkSession(QString sessionId)
{
    return m_d->inner->checkSession(std::move(sessionId));
}

QCoro::Task<CardCheck> DesktopDojoProvider::abandonSession(QString sessionId)
{
    return m_d->inner->abandonSession(std::move(sessionId));
}

QCoro::Task<CardCheck> DesktopDojoProvider::abandon(QString intentId)
{
    return m_d->inner->abandon(std::move(intentId));
}
