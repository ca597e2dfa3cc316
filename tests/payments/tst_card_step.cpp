/*
 * Checks the pure mapping behind the card dialog: for each step the title, prompt and progress
 * dot, and which step follows from the provider's stage and the last polled session in card
 * machine or hosted checkout mode. It also checks that copyWith returns a new state, replacing
 * only the fields it is given and keeping the rest. Every case is table-driven through QTest data
 * functions, and none of them needs an event loop.
 */
#include "payments/card_payment_state.h"
#include "payments/card_step.h"

#include <QTest>

// Registered so QTest data columns can hold these types and optionals.
Q_DECLARE_METATYPE(CardStep)
Q_DECLARE_METATYPE(DesktopCardMode)
Q_DECLARE_METATYPE(std::optional<DojoStage>)
Q_DECLARE_METATYPE(std::optional<DojoSession>)

namespace {

// Builds a polled session from a status and an optional card machine notification; the
// notification is absent unless given.
DojoSession session(const char *status, std::optional<QString> notification = std::nullopt)
{
    return DojoSession{QString::fromLatin1(status), std::move(notification)};
}

} // namespace

// The card dialog's steps: their texts and dots, and the step for each provider report.
class TestCardStep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Dots run 0 to 4 and some steps share one: checkout shares present's dot 1, signature shares
    // processing's dot 3, and done shares removeCard's dot 4.
    void stepsShowTheirTexts_data()
    {
        QTest::addColumn<CardStep>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("dot");
        QTest::newRow("starting") << CardStep::starting << "Starting"
                                  << "Setting up the payment" << 0;
        QTest::newRow("present") << CardStep::present << "Present card"
                                 << "Ask the customer to tap, insert or swipe" << 1;
        QTest::newRow("checkout") << CardStep::checkout << "Checkout page open"
                                  << "Waiting for the customer to pay on the checkout page" << 1;
        QTest::newRow("pin") << CardStep::pin << "Enter PIN"
                             << "The customer is entering their PIN" << 2;
        QTest::newRow("processing") << CardStep::processing << "Processing"
                                    << "Authorising with the bank" << 3;
        QTest::newRow("signature shares processing's dot") << CardStep::signature << "Signature"
                                                           << "Check the signature matches the card" << 3;
        QTest::newRow("remove card") << CardStep::removeCard << "Remove card"
                                     << "Ask the customer to take their card" << 4;
        QTest::newRow("done shares card removal's dot") << CardStep::done << "Complete"
                                                        << "Payment approved" << 4;
    }
    void stepsShowTheirTexts()
    {
        QFETCH(CardStep, step);
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        QFETCH(int, dot);
        // A state with no card machine prompt or label, so title and prompt come from the step's
        // defaults.
        const CardPaymentState state{step, std::nullopt, std::nullopt};
        QCOMPARE(state.title(), title);
        QCOMPARE(state.prompt(), prompt);
        QCOMPARE(state.dot(), dot);
        // Every dot must lie inside the dialog's dot count.
        QVERIFY(dot >= 0 && dot < card_step::kDotCount);
        // The card machine's own prompt wins over the default.
        QCOMPARE(state.copyWith(step, QStringLiteral("Please wait…")).prompt(), QStringLiteral("Please wait…"));
    }

    // Rules shown by the rows: a captured status in any case gives done whatever the notification
    // says, and a signature status wins over its notification. Otherwise the notification picks
    // the step, and when neither is recognised the stage decides, with starting if there is no
    // stage.
    void stepForTheProvidersReport_data()
    {
        QTest::addColumn<std::optional<DojoStage>>("stage");
        QTest::addColumn<std::optional<DojoSession>>("polled");
        QTest::addColumn<CardStep>("step");
        const std::optional<DojoSession> none;
        const std::optional<DojoStage> noStage;
        QTest::newRow("nothing yet") << noStage << none << CardStep::starting;
        QTest::newRow("creating") << std::optional(DojoStage::creating) << none << CardStep::starting;
        QTest::newRow("sending to the machine")
            << std::optional(DojoStage::sendingToTerminal) << none << CardStep::starting;
        QTest::newRow("awaiting the card") << std::optional(DojoStage::awaitingCard) << none << CardStep::present;
        QTest::newRow("checking") << std::optional(DojoStage::checking) << none << CardStep::processing;
        QTest::newRow("captured whatever it says")
            << noStage << std::optional(session("CAPTURED", QStringLiteral("PresentCard"))) << CardStep::done;
        QTest::newRow("captured in lower case") << noStage << std::optional(session("captured")) << CardStep::done;
        QTest::newRow("signature before its notification")
            << noStage << std::optional(session("SignatureVerificationRequired", QStringLiteral("EnterPin")))
            << CardStep::signature;
        QTest::newRow("present card") << noStage
                                      << std::optional(session("InitiateRequested", QStringLiteral("PresentCard")))
                                      << CardStep::present;
        QTest::newRow("enter pin") << noStage << std::optional(session("Authorized", QStringLiteral("EnterPin")))
                                   << CardStep::pin;
        QTest::newRow("remove card") << noStage << std::optional(session("Authorized", QStringLiteral("RemoveCard")))
                                     << CardStep::removeCard;
        // Pending is not recognised, so PleaseWait alone gives processing here.
        QTest::newRow("please wait") << noStage << std::optional(session("Pending", QStringLiteral("PleaseWait")))
                                     << CardStep::processing;
        // An authorised status with no notification means the card is read and the bank is being
        // asked, so the step is processing.
        QTest::newRow("authorized without notification")
            << noStage << std::optional(session("authorized")) << CardStep::processing;
        // "enterpin" is not matched because its case differs, so the step comes from the
        // awaitingCard stage instead of becoming pin.
        QTest::newRow("notification names are exact")
            << std::optional(DojoStage::awaitingCard) << std::optional(session("Pending", QStringLiteral("enterpin")))
            << CardStep::present;
        QTest::newRow("an unknown session falls back on the stage")
            << std::optional(DojoStage::checking) << std::optional(session("InitiateRequested"))
            << CardStep::processing;
        // InitiateRequested without a notification is not recognised, and with no stage either the
        // result stays starting.
        QTest::newRow("an unknown session and no stage")
            << noStage << std::optional(session("InitiateRequested")) << CardStep::starting;
    }
    void stepForTheProvidersReport()
    {
        QFETCH(std::optional<DojoStage>, stage);
        QFETCH(std::optional<DojoSession>, polled);
        QFETCH(CardStep, step);
        // Called without a mode, so these rows cover the default mode.
        QCOMPARE(cardStepFor(stage, polled), step);
    }

    // No card machine takes the card on the hosted checkout: the wait reads as the open checkout
    // page, and does not flip to "Processing" at every poll of the intent.
    void hostedCheckoutWaitIsOneStep_data()
    {
        // In hosted checkout mode both awaitingCard and checking show as checkout, so the dialog
        // holds still between intent polls. Card machine mode keeps present and processing for the
        // same stages.
        QTest::addColumn<std::optional<DojoStage>>("stage");
        QTest::addColumn<DesktopCardMode>("mode");
        QTest::addColumn<CardStep>("step");
        const std::optional<DojoStage> noStage;
        QTest::newRow("checkout: nothing yet") << noStage << DesktopCardMode::hostedCheckout << CardStep::starting;
        QTest::newRow("checkout: creating")
            << std::optional(DojoStage::creating) << DesktopCardMode::hostedCheckout << CardStep::starting;
        QTest::newRow("checkout: awaiting the customer")
            << std::optional(DojoStage::awaitingCard) << DesktopCardMode::hostedCheckout << CardStep::checkout;
        QTest::newRow("checkout: asking the provider")
            << std::optional(DojoStage::checking) << DesktopCardMode::hostedCheckout << CardStep::checkout;
        QTest::newRow("card machine: awaiting the card")
            << std::optional(DojoStage::awaitingCard) << DesktopCardMode::terminal << CardStep::present;
        QTest::newRow("card machine: checking")
            << std::optional(DojoStage::checking) << DesktopCardMode::terminal << CardStep::processing;
    }
    void hostedCheckoutWaitIsOneStep()
    {
        QFETCH(std::optional<DojoStage>, stage);
        QFETCH(DesktopCardMode, mode);
        QFETCH(CardStep, step);
        QCOMPARE(cardStepFor(stage, std::nullopt, mode), step);
        // The checkout step's name must be "checkout".
        QCOMPARE(card_step::name(CardStep::checkout), QStringLiteral("checkout"));
    }

    // Arguments left out keep the old values and arguments given replace them. The result is a new
    // state and the original keeps its own step.
    void copyWithKeepsWhatItIsNotGiven()
    {
        const CardPaymentState first =
            CardPaymentState{}.copyWith(CardStep::present, QStringLiteral("Tap"), QStringLiteral("TID-1"));
        const CardPaymentState next = first.copyWith(CardStep::pin);
        QCOMPARE(next.step, CardStep::pin);
        QCOMPARE(next.readerPrompt, std::optional<QString>(QStringLiteral("Tap")));
        QCOMPARE(next.terminalLabel, std::optional<QString>(QStringLiteral("TID-1")));
        const CardPaymentState replaced = next.copyWith(CardStep::done, QStringLiteral("Done"));
        QCOMPARE(replaced.readerPrompt, std::optional<QString>(QStringLiteral("Done")));
        QCOMPARE(replaced.terminalLabel, std::optional<QString>(QStringLiteral("TID-1")));
        QCOMPARE(first.step, CardStep::present); // the old state is unchanged
    }
};

// No application object is created, since nothing here uses events, timers or sockets.
QTEST_APPLESS_MAIN(TestCardStep)
#include "tst_card_step.moc"
