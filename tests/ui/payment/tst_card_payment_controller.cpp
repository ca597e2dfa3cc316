/*
 * Qt tests for the card payment dialog's controller, run against a fake card provider that plays
 * back scripted session steps or intent statuses. Each test scripts the fake, takes a payment
 * through either a counter provider (one card machine, "tm_counter") or a hosted checkout provider
 * (no machine, a launched page), and checks the result, the trail of dialog states and the shown
 * and running flags. Many tests end with a second payment made straight on the same provider while
 * states or callbacks are still recorded; an empty record there shows the controller's callbacks
 * left the provider when its payment ended. `init` gives every test a fresh fake and launcher.
 */
#include "fakes/await_task.h"
#include "fakes/fake_card_provider.h"
#include "fakes/recording_url_launcher.h"
#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_provider.h"
#include "ui/payment/card_payment_controller.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The status a hosted checkout payment ends with when staff cancel it; the test expects it with
// the result's third field set to true.
const QString kAbandoned =
    QStringLiteral("Payment abandoned on the till. If the customer completed it, check Dojo before charging again.");

// Every state the dialog was given, as "step|prompt|terminal label".
QStringList &recordStates(CardPaymentController &controller, QStringList &into)
{
    // The controller is the connection's context, so the lambda is disconnected when the
    // controller goes. Only a change is recorded: two reports in a row with the same step, prompt
    // and label leave one line, e.g. two "Authorized/PresentCard" reports give one "present" line.
    QObject::connect(&controller, &CardPaymentController::stateChanged, &controller, [&controller, &into] {
        const QString line = controller.stepName() + QLatin1Char('|') + controller.prompt() + QLatin1Char('|') +
                             controller.terminalLabel();
        if (into.isEmpty() || into.last() != line)
            into << line;
    });
    // The list passed in is returned so a caller can keep using it; it must outlive the
    // controller's state changes.
    return into;
}

} // namespace

// The card payment's rules without a window: the dialog's state from each provider report, the
// signature check, cancel, and the provider's callbacks cleared on every way out.
class TestCardPaymentController : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeCardProvider> m_fake;
    // Shared with each checkout provider, so the test can see which pages the provider opened.
    std::shared_ptr<RecordingUrlLauncher> m_launcher;

    // A new provider on every call, aimed at the fake's URL, with terminal "tm_counter"; that id
    // is what the dialog shows as its terminal label.
    std::shared_ptr<DojoProvider> counter() const
    {
        return std::make_shared<DojoProvider>(QStringLiteral("sk_test"), QStringLiteral("shid"), QStringLiteral("rsid"),
                                              QStringLiteral("tm_counter"), QUrl(m_fake->baseUrl()),
                                              FakeCardProvider::quickTimings(2s, 5s));
    }
    // No terminal id is given to the inner provider, so the wrapper takes payments through a
    // launched checkout page; the states it produces end with an empty label.
    std::shared_ptr<DesktopDojoProvider> checkout() const
    {
        auto inner = std::make_shared<DojoProvider>(QStringLiteral("sk_test"), QStringLiteral("shid"),
                                                    QStringLiteral("rsid"), std::nullopt, QUrl(m_fake->baseUrl()),
                                                    FakeCardProvider::quickTimings(2s, 5s));
        return std::make_shared<DesktopDojoProvider>(inner, m_launcher, 5s);
    }

private Q_SLOTS:
    // A new fake per test, so scripted steps, recorded intents, requests and signature answers
    // never carry over.
    void init()
    {
        m_fake = std::make_unique<FakeCardProvider>();
        QVERIFY(m_fake->start());
        m_launcher = std::make_shared<RecordingUrlLauncher>();
    }
    void cleanup() { m_fake.reset(); }

    void counterPaymentFollowsTheCardMachine()
    {
        // One dialog state per step: InitiateRequested gives "Waiting for the card machine…", then
        // PresentCard, EnterPin, PleaseWait and RemoveCard give present, pin, processing and done.
        m_fake->setSessionSteps({{"InitiateRequested", std::nullopt},
                                 {"Authorized", "PresentCard"},
                                 {"Authorized", "EnterPin"},
                                 {"Authorized", "PleaseWait"},
                                 {"Captured", "RemoveCard"}});
        CardPaymentController controller;
        QStringList states;
        recordStates(controller, states);
        QSignalSpy shown(&controller, &CardPaymentController::shownChanged);
        const auto provider = counter();
        QCOMPARE(awaitTask(controller.take(provider, 1250, QStringLiteral("order-1"))),
                 (PaymentResult{true, QStringLiteral("Captured")}));
        // The first line comes before the machine has reported, which is why its terminal label is
        // still empty.
        QCOMPARE(states, (QStringList{
                             "starting|Setting up the payment|",
                             "starting|Waiting for the card machine…|tm_counter",
                             "present|Ask the customer to present their card|tm_counter",
                             "pin|Customer is entering their PIN|tm_counter",
                             "processing|Please wait…|tm_counter",
                             "done|Ask the customer to remove their card|tm_counter",
                         }));
        // 1250 minor units are shown as £12.50.
        QCOMPARE(controller.amountText(), QStringLiteral("£12.50"));
        QCOMPARE(controller.dot(), 4);
        QVERIFY(!controller.cancelOffered()); // the counter machine has no cancel
        // shownChanged fires once on showing and once on closing, so two signals for one payment.
        QCOMPARE(shown.count(), 2);           // shown, then closed
        QVERIFY(!controller.isShown() && !controller.isRunning());
        QCOMPARE(m_fake->intents().at(0).reference, QStringLiteral("order-1"));

        // The callbacks went with the payment: a later payment on the provider leaves it alone.
        states.clear();
        // Had the controller's state callback stayed on the provider, this payment would add lines
        // to states.
        QVERIFY(awaitTask(provider->take(100, QStringLiteral("other"))).ok);
        QVERIFY(states.isEmpty());
    }

    void signatureCheck_data()
    {
        // Rows: accepting moves to processing with "Finishing the payment" and succeeds; rejecting
        // moves back to starting with "Cancelling" and fails with "Signature rejected".
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("ok");
        QTest::newRow("signature OK") << true << "processing"
                                      << "Finishing the payment" << true;
        QTest::newRow("reject") << false << "starting"
                                << "Cancelling" << false;
    }
    void signatureCheck()
    {
        QFETCH(bool, accept);
        QFETCH(QString, step);
        QFETCH(QString, prompt);
        QFETCH(bool, ok);
        // The fake waits at SignatureVerificationRequired until it gets an answer, so the
        // signature step stays open for the test.
        m_fake->setHoldForSignature(true);
        m_fake->setSessionSteps({{"Authorized", "PresentCard"},
                                 {"SignatureVerificationRequired", std::nullopt},
                                 {"Captured", "RemoveCard"}});
        CardPaymentController controller;
        QVERIFY(!controller.signatureOffered());
        // Called before any payment; the fake's answers later hold exactly one entry, so this
        // press was not passed on.
        controller.acceptSignature(); // nothing pending: nothing happens
        auto task = controller.take(counter(), 800, QStringLiteral("o"));
        QTRY_VERIFY(controller.signatureOffered());
        QCOMPARE(controller.stepName(), QStringLiteral("signature"));
        // The signature step shows dot 3 and does not pulse.
        QCOMPARE(controller.dot(), 3);
        QVERIFY(!controller.isPulsing());

        accept ? controller.acceptSignature() : controller.rejectSignature();
        QCOMPARE(controller.stepName(), step);
        QCOMPARE(controller.prompt(), prompt);
        QVERIFY(!controller.signatureOffered());
        // A second press finds the answer given.
        controller.rejectSignature();
        controller.acceptSignature();
        QCOMPARE(controller.prompt(), prompt);

        const PaymentResult result = awaitTask(std::move(task));
        QCOMPARE(result.ok, ok);
        if (!ok)
            QCOMPARE(result.status, QStringLiteral("Signature rejected"));
        QCOMPARE(m_fake->signatureAnswers(), QList<bool>{accept});
        QVERIFY(!controller.isShown() && !controller.isRunning());
    }

    // The page goes away while the card machine waits for the check: it is answered "reject".
    void aPendingSignatureIsRejectedWhenTheControllerGoes()
    {
        m_fake->setHoldForSignature(true);
        m_fake->setSessionSteps({{"SignatureVerificationRequired", std::nullopt}, {"Captured", std::nullopt}});
        auto controller = std::make_unique<CardPaymentController>();
        auto task = controller->take(counter(), 800, QStringLiteral("o"));
        QTRY_VERIFY(controller->signatureOffered());
        // The task outlives its controller; destroying the controller answers the pending check
        // with a rejection, which the fake records as false.
        controller.reset();
        QCOMPARE(awaitTask(std::move(task)), (PaymentResult{false, QStringLiteral("Signature rejected")}));
        QCOMPARE(m_fake->signatureAnswers(), QList<bool>{false});
    }

    void cancelClosesAtOnceAndStaysRunningUntilTheEnd()
    {
        // The intent never leaves "Created", so the checkout payment only ends when it is
        // cancelled.
        m_fake->setIntentStatuses({"Created"});
        CardPaymentController controller;
        QStringList states;
        recordStates(controller, states);
        const auto provider = checkout();
        auto task = controller.take(provider, 2000, QStringLiteral("o"));
        QVERIFY(controller.isShown());
        QVERIFY(controller.cancelOffered());
        QTRY_COMPARE(m_launcher->opened.size(), 1);
        // No card machine takes this card: the dialog says the checkout page is open and waits,
        // through every poll of the intent.
        QTRY_VERIFY(m_fake->requests("GET", "/payment-intents/").size() >= 3);
        QCOMPARE(states, (QStringList{"starting|Setting up the payment|",
                                      "checkout|Waiting for the customer to pay on the checkout page|"}));
        QCOMPARE(controller.title(), QStringLiteral("Checkout page open"));
        QCOMPARE(controller.dot(), 1);
        QVERIFY(controller.isPulsing());

        // Cancel hides the dialog at once, but the controller counts as running until the
        // payment's task finishes.
        controller.cancel();
        QVERIFY(!controller.isShown());
        QVERIFY(controller.isRunning());
        // Cancel and a quick tap: the second payment is refused while the first runs.
        QCOMPARE(awaitTask(controller.take(provider, 2000, QStringLiteral("o"))),
                 (PaymentResult{false, CardPaymentController::stillRunningText}));
        QCOMPARE(awaitTask(std::move(task)), (PaymentResult{false, kAbandoned, true}));
        QVERIFY(!controller.isRunning());
        QCOMPARE(m_fake->intents().size(), 1);
        // Hosted checkout: never a card machine's name.
        for (const QString &state : std::as_const(states))
            QVERIFY2(state.endsWith(QLatin1Char('|')), qPrintable(state));

        // The stage callback went too.
        m_fake->setIntentStatuses({"Captured"});
        states.clear();
        QVERIFY(awaitTask(provider->take(100, QStringLiteral("later"))).ok);
        QVERIFY(states.isEmpty());
    }

    // At the signature step the dialog asks staff to check the customer's signature, whatever
    // the card machine showed last ("Please wait…").
    void signatureStepAsksStaffToCheckTheSignature()
    {
        m_fake->setHoldForSignature(true);
        m_fake->setSessionSteps({{"Authorized", "PresentCard"},
                                 {"Authorized", "PleaseWait"},
                                 {"SignatureVerificationRequired", std::nullopt},
                                 {"Captured", "RemoveCard"}});
        CardPaymentController controller;
        QStringList states;
        recordStates(controller, states);
        auto task = controller.take(counter(), 800, QStringLiteral("o"));
        QTRY_VERIFY(controller.signatureOffered());
        QCOMPARE(controller.title(), QStringLiteral("Signature"));
        QCOMPARE(controller.prompt(), QStringLiteral("Check the signature matches the card"));
        // The first two lines (setup and present) are skipped; the signature prompt replaces the
        // machine's last "Please wait…".
        QCOMPARE(states.mid(2), (QStringList{"processing|Please wait…|tm_counter",
                                             "signature|Check the signature matches the card|tm_counter"}));
        controller.acceptSignature();
        QVERIFY(awaitTask(std::move(task)).ok);
    }

    // The card machine's session is handed to the caller once the machine has the payment.
    void theSessionIsHandedOn()
    {
        m_fake->setSessionSteps({{"Authorized", "PresentCard"}, {"Captured", "RemoveCard"}});
        CardPaymentController controller;
        QStringList told;
        const auto provider = counter();
        // Builds a coroutine callback that records its label and the id it receives; the intent
        // and session callbacks are handed to take in that order.
        auto note = [&told](const QString &what) {
            return [&told, what](QString id) -> QCoro::Task<> {
                told << what + QLatin1Char(' ') + id;
                co_return;
            };
        };
        QVERIFY(awaitTask(controller.take(provider, 500, QStringLiteral("o"), note(QStringLiteral("intent")),
                                          note(QStringLiteral("session"))))
                    .ok);
        // The fake hands out "pi_test_1" for the intent and "ts_test_2" for the session.
        QCOMPARE(told, (QStringList{"intent pi_test_1", "session ts_test_2"}));
        // Gone with the payment.
        told.clear();
        QVERIFY(awaitTask(provider->take(100, QStringLiteral("later"))).ok);
        QVERIFY(told.isEmpty());
    }

    void cancelIsIgnoredWithoutAHostedCheckout()
    {
        // Two PresentCard reports keep the payment running while cancel is pressed; on a counter
        // provider cancel leaves the dialog shown and the payment goes on to capture.
        m_fake->setSessionSteps(
            {{"Authorized", "PresentCard"}, {"Authorized", "PresentCard"}, {"Captured", std::nullopt}});
        CardPaymentController controller;
        auto task = controller.take(counter(), 500, QStringLiteral("o"));
        controller.cancel();
        QVERIFY(controller.isShown());
        QVERIFY(awaitTask(std::move(task)).ok);
    }

    void failedPaymentsEndWithTheirText()
    {
        // A DECLINED session ends the payment with "Card payment declined".
        m_fake->setSessionSteps({{"Authorized", "PresentCard"}, {"DECLINED", std::nullopt}});
        CardPaymentController controller;
        const auto provider = counter();
        QCOMPARE(awaitTask(controller.take(provider, 500, QStringLiteral("o"))),
                 (PaymentResult{false, QStringLiteral("Card payment declined")}));
        QVERIFY(!controller.isShown() && !controller.isRunning());
        // The recording starts only after the failed payment, so an empty list shows the failure
        // path also cleared the provider's callbacks.
        QStringList states;
        recordStates(controller, states);
        m_fake->setSessionSteps({{"Captured", std::nullopt}});
        QVERIFY(awaitTask(provider->take(100, QStringLiteral("o"))).ok);
        QVERIFY(states.isEmpty());
    }

    void noProviderMeansNotSetUp()
    {
        CardPaymentController controller;
        QSignalSpy shown(&controller, &CardPaymentController::shownChanged);
        // Without a provider the result is notSetUpText and the dialog is never shown, so
        // shownChanged does not fire.
        QCOMPARE(awaitTask(controller.take(nullptr, 500, QStringLiteral("o"))),
                 (PaymentResult{false, CardPaymentController::notSetUpText}));
        QCOMPARE(shown.count(), 0);
        QCOMPARE(CardPaymentController::notSetUpText,
                 QStringLiteral("Card payments are not set up. Add your Dojo key in Settings › Card payments."));
    }

    // Every payment starts afresh: step starting, no prompt or label from the last one.
    void aNewPaymentStartsAtStarting()
    {
        CardPaymentController controller;
        // show and applySession are driven directly, without a provider, to put the dialog in done
        // with a terminal label before the next show.
        controller.show(100, false);
        controller.applySession(DojoSession{QStringLiteral("Captured"), QStringLiteral("RemoveCard")},
                                QStringLiteral("tm_counter"));
        QCOMPARE(controller.stepName(), QStringLiteral("done"));
        // The next show resets the whole state to a default CardPaymentState, dropping the last
        // step, prompt and label; 200 minor units read as £2.00.
        controller.show(200, true);
        QCOMPARE(controller.state(), CardPaymentState{});
        QCOMPARE(controller.prompt(), QStringLiteral("Setting up the payment"));
        QCOMPARE(controller.terminalLabel(), QString());
        QCOMPARE(controller.amountText(), QStringLiteral("£2.00"));
        QVERIFY(controller.isPulsing());
    }
};

// Runs the tests with a non-GUI application object, so no window system is needed.
QTEST_GUILESS_MAIN(TestCardPaymentController)
#include "tst_card_payment_controller.moc"
