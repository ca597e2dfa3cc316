#pragma once

#include "payments/desktop_card_mode.h"
#include "payments/dojo_provider.h"
#include "payments/dojo_stage.h"
#include "payments/payment_provider.h"

#include <chrono>
#include <functional>
#include <memory>

class UrlLauncher;

// Takes card payments on the provider's hosted checkout page when there is no usable counter
// card machine: creates the intent, opens its payment link in the browser and polls the intent
// until it ends, the checkout deadline passes or staff cancel.
//
// One payment at a time: the cancel flag and the stage callback are shared by every take.
class DesktopDojoProvider : public PaymentProvider
{
public:
    using StageCallback = std::function<void(DojoStage)>;

    static constexpr std::chrono::seconds kCheckoutDeadline{180};

    // The polls pause for the wrapped provider's poll interval.
    DesktopDojoProvider(std::shared_ptr<DojoProvider> inner, std::shared_ptr<UrlLauncher> launcher,
                        std::chrono::milliseconds checkoutDeadline = kCheckoutDeadline);
    ~DesktopDojoProvider() override;
    DesktopDojoProvider(const DesktopDojoProvider &) = delete;
    DesktopDojoProvider &operator=(const DesktopDojoProvider &) = delete;

    // The wrapped provider, whose callbacks the payment screen sets as well.
    DojoProvider &inner() const;
    std::chrono::milliseconds checkoutDeadline() const;

    DesktopCardMode mode() const;
    void setOnStage(StageCallback callback);

    // Gives up the running checkout before its next poll; the intent stays open at the provider.
    void cancel();
    bool cancelled() const;

    QCoro::Task<PaymentResult> take(qint64 amountMinor, QString reference) override;
    // The wrapped provider's checks.
    QCoro::Task<CardCheck> check(QString intentId) override;
    QCoro::Task<CardCheck> checkSession(QString sessionId) override;
    QCoro::Task<CardCheck> abandonSession(QString sessionId) override;
    QCoro::Task<CardCheck> abandon(QString intentId) override;

    // Whether a payment link from the provider's answer may be handed to the browser: an https
    // page, or plain http on this machine. No input or output.
    static bool isCheckoutLink(const QString &link);

    struct State;

private:
    std::shared_ptr<State> m_d;
};
