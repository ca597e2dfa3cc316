/*
 * Tests the desktop card provider that wraps the inner card provider. Without a card machine id it
 * creates an intent, opens the returned checkout link through a URL launcher, and polls the intent
 * until a final status or its deadline. With a card machine id it hands the take to the inner
 * provider instead. Every test runs against a fresh fake provider server and a recording launcher,
 * and each stage the wrapper reports is appended to m_stages as a name. The tests cover final
 * statuses, missing or rejected links, staff cancel during creation or waiting, deadlines, failed
 * reads, default timings, and destroying the wrapper while a take is still running.
 */
#include "fakes/await_task.h"
#include "fakes/fake_card_provider.h"
#include "fakes/recording_url_launcher.h"
#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_provider.h"

#include <QCoroTask>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(FakeCardProvider::Script)

char *toString(const PaymentResult &result)
{
    // Gives QCOMPARE a readable ok flag and status for PaymentResult mismatches.
    return QTest::toString(QStringLiteral("{ok: %1, status: \"%2\"}")
                               .arg(result.ok ? QStringLiteral("true") : QStringLiteral("false"),
                                    result.status));
}

namespace {

// Status expected when staff cancel a take that is under way.
const QString kAbandoned = QStringLiteral(
    "Payment abandoned on the till. If the customer completed it, check Dojo before charging "
    "again.");

// Turns a stage into the name the tests compare m_stages against.
QString stageName(DojoStage stage)
{
    switch (stage) {
    case DojoStage::creating: return QStringLiteral("creating");
    case DojoStage::sendingToTerminal: return QStringLiteral("sendingToTerminal");
    case DojoStage::awaitingCard: return QStringLiteral("awaitingCard");
    case DojoStage::checking: return QStringLiteral("checking");
    }
    return {};
}

} // namespace

// Each test gets a 3 s hosted-checkout provider from init unless it builds its own through
// makeProvider.
class TestDesktopDojoProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No card machine id, so m_provider runs in hosted checkout mode; m_stages is cleared first so
    // each test sees only its own stages.
    void init()
    {
        m_fake = std::make_unique<FakeCardProvider>();
        QVERIFY(m_fake->start());
        m_launcher = std::make_shared<RecordingUrlLauncher>();
        m_stages.clear();
        m_provider = makeProvider(std::nullopt, 3s);
    }
    void cleanup()
    {
        m_provider.reset();
        m_fake.reset();
    }

    // Each row's last status is final, so the take ends on the third poll, and the status text is
    // lowercase whatever case the provider used.
    void checkoutEndsOnTheIntentStatus_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("status");
        // Every final state of the intent ends the wait at its poll, with its own text.
        QTest::newRow("captured on the third poll") << QStringList{"Created", "Authorized", "Captured"}
                                                    << true << "captured";
        QTest::newRow("captured in capitals") << QStringList{"Created", "Created", "CAPTURED"} << true << "captured";
        QTest::newRow("canceled") << QStringList{"Created", "Created", "Canceled"} << false
                                  << "Card payment canceled";
        QTest::newRow("reversed") << QStringList{"Created", "Authorized", "Reversed"} << false
                                  << "Card payment reversed";
        QTest::newRow("refunded") << QStringList{"Created", "Authorized", "Refunded"} << false
                                  << "Card payment refunded";
    }
    void checkoutEndsOnTheIntentStatus()
    {
        QFETCH(QStringList, statuses);
        QFETCH(bool, ok);
        QFETCH(QString, status);
        m_fake->setIntentStatuses(statuses);
        QCOMPARE(m_provider->mode(), DesktopCardMode::hostedCheckout);

        const PaymentResult result = awaitTask(m_provider->take(1250, QStringLiteral("order-9")));

        QCOMPARE(result, (PaymentResult{ok, status}));
        // The fake's checkout link for its first intent, opened exactly once.
        QCOMPARE(m_launcher->opened,
                 QList<QUrl>{QUrl(m_fake->baseUrl() + QStringLiteral("/checkout/pi_test_1"))});
        // One poll for each listed status.
        QCOMPARE(m_fake->requests("GET", "/payment-intents/pi_test_1").size(), 3);
        // Creation is reported once, then each poll is preceded by awaitingCard and reported as
        // checking: three polls give three pairs. sendingToTerminal never appears in checkout
        // mode.
        QCOMPARE(m_stages, (QStringList{"creating", "awaitingCard", "checking", "awaitingCard",
                                        "checking", "awaitingCard", "checking"}));
        QCOMPARE(m_fake->intents().at(0).amountMinor, 1250);
        QCOMPARE(m_fake->intents().at(0).reference, QStringLiteral("order-9"));
    }

    void noCheckoutLinkEndsAtOnce_data()
    {
        QTest::addColumn<std::optional<QString>>("link");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    // absent makes the fake send no link field at all; empty makes it send an empty link. Both
    // must end before anything is opened or polled.
    void noCheckoutLinkEndsAtOnce()
    {
        QFETCH(std::optional<QString>, link);
        if (link)
            m_fake->setPaymentLinkOverride(link);
        else
            m_fake->setPaymentLink(false);
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral(
                              "Dojo did not return a checkout link for this payment. Attach a "
                              "card reader in Settings, or contact Dojo support.")}));
        QVERIFY(m_launcher->opened.isEmpty());
        QCOMPARE(m_fake->requests("GET", "/payment-intents/").size(), 0);
    }

    // handedOver is 1 when the link is acceptable but the system refuses to open it, and 0 when
    // the wrapper rejects the link before giving it to the launcher.
    void linkThatDoesNotOpen_data()
    {
        QTest::addColumn<bool>("launcherOpens");
        QTest::addColumn<std::optional<QString>>("link");
        QTest::addColumn<int>("handedOver");
        QTest::newRow("the system refuses it") << false << std::optional<QString>() << 1;
        QTest::newRow("a local file is never opened")
            << true << std::optional<QString>(QStringLiteral("file:///etc/passwd")) << 0;
        QTest::newRow("nor another program")
            << true << std::optional<QString>(QStringLiteral("ms-settings:privacy")) << 0;
        // Plain http is rejected even for a web host; httpsLinksAreOpened shows that the https
        // form is handed over.
        QTest::newRow("nor plain http to another host")
            << true << std::optional<QString>(QStringLiteral("http://pay.example.invalid/x")) << 0;
    }
    void linkThatDoesNotOpen()
    {
        QFETCH(bool, launcherOpens);
        QFETCH(std::optional<QString>, link);
        QFETCH(int, handedOver);
        m_launcher->result = launcherOpens;
        m_fake->setPaymentLinkOverride(link);
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral("Could not open the card payment window.")}));
        QCOMPARE(m_launcher->opened.size(), handedOver);
        QCOMPARE(m_fake->requests("GET", "/payment-intents/").size(), 0);
    }

    void httpsLinksAreOpened()
    {
        m_fake->setPaymentLinkOverride(QStringLiteral("https://pay.example.invalid/checkout/abc"));
        m_fake->setIntentStatuses({"Captured"});
        QVERIFY(awaitTask(m_provider->take(100, QStringLiteral("o"))).ok);
        QCOMPARE(m_launcher->opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://pay.example.invalid/checkout/abc"))});
    }

    // Cancels from inside the stage callback on the second checking stage, that is during the
    // second poll.
    void cancelDuringTheWaitEndsBeforeTheNextPoll()
    {
        m_fake->setIntentStatuses({"Created"});
        int checks = 0;
        m_provider->setOnStage([this, &checks](DojoStage stage) {
            m_stages.append(stageName(stage));
            if (stage == DojoStage::checking && ++checks == 2)
                m_provider->cancel();
        });
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, kAbandoned, true}));
        // The poll in progress when staff cancelled still completes, and nothing follows it.
        QCOMPARE(m_fake->requests("GET", "/payment-intents/").size(), 2);
        // After the cancelled poll answers, the wrapper reports awaitingCard again and then ends
        // without starting a third poll.
        QCOMPARE(m_stages.last(), QStringLiteral("awaitingCard"));
        QVERIFY(m_provider->cancelled());
    }

    // A cancel before take is cleared when the take starts: the capture on the second poll is
    // still returned and cancelled() is false afterwards.
    void cancelBeforeATakeDoesNotAffectIt()
    {
        m_fake->setIntentStatuses({"Created", "Captured"});
        m_provider->cancel();
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{true, QStringLiteral("captured")}));
        QVERIFY(!m_provider->cancelled());
    }

    void cancelWhileCreatingStillOpensTheLinkButNeverPolls()
    {
        // Delays the answer to intent creation by 60 ms, so the cancel 10 ms after the creating
        // stage lands while creation is still running.
        m_fake->script(FakeCardProvider::Route::createIntent, {0, {}, 60ms});
        m_provider->setOnStage([this](DojoStage stage) {
            m_stages.append(stageName(stage));
            if (stage == DojoStage::creating)
                QTimer::singleShot(10ms, m_fake.get(), [this] { m_provider->cancel(); });
        });
        // The intent is created anyway, so its link is still opened once, but polling is skipped
        // and the take ends as abandoned.
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, kAbandoned, true}));
        QCOMPARE(m_launcher->opened.size(), 1);
        QCOMPARE(m_fake->requests("GET", "/payment-intents/").size(), 0);
        QCOMPARE(m_stages, (QStringList{"creating", "awaitingCard"}));
    }

    // A 120 ms deadline with the intent stuck at Created: the take must time out with the warning
    // after at least two polls.
    void checkoutDeadline()
    {
        m_provider = makeProvider(std::nullopt, 120ms);
        m_fake->setIntentStatuses({"Created"});
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral(
                              "Timed out waiting for the card. Check the terminal or Dojo before "
                              "retrying — the payment may still have gone through."), true}));
        QVERIFY(m_fake->requests("GET", "/payment-intents/").size() >= 2);
    }

    // With only a key given, the wrapper waits 3 minutes and the inner provider uses these default
    // intervals and timeouts.
    void defaultDeadlineIsThreeMinutes()
    {
        auto inner = std::make_shared<DojoProvider>(QStringLiteral("k"), std::nullopt, std::nullopt);
        DesktopDojoProvider provider(inner, m_launcher);
        QCOMPARE(provider.checkoutDeadline(), std::chrono::milliseconds(180s));
        QCOMPARE(inner->timings().pollInterval, std::chrono::milliseconds(2s));
        QCOMPARE(inner->timings().terminalWait, std::chrono::milliseconds(120s));
        QCOMPARE(inner->timings().intentWait, std::chrono::milliseconds(120s));
        QCOMPARE(inner->timings().startTimeout, std::chrono::milliseconds(30s));
        QCOMPARE(inner->timings().requestTimeout, std::chrono::milliseconds(20s));
        QCOMPARE(inner->timings().abandonWait, std::chrono::milliseconds(20s));
    }

    // The 500 row puts the error body into the status; the no-answer row hangs, so it ends on the
    // 100 ms request timeout set in the test.
    void failedIntentReadIsAResult_data()
    {
        QTest::addColumn<FakeCardProvider::Script>("script");
        QTest::addColumn<QString>("status");
        QTest::newRow("500") << FakeCardProvider::Script{500, "{\"error\":\"boom\"}"}
                             << "Could not read payment: {\"error\":\"boom\"}";
        QTest::newRow("no answer") << FakeCardProvider::Script{0, {}, 0ms, true}
                                   << "The request timed out.";
    }
    void failedIntentReadIsAResult()
    {
        QFETCH(FakeCardProvider::Script, script);
        QFETCH(QString, status);
        // A short request timeout keeps the hanging row quick.
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.requestTimeout = 100ms;
        m_provider = makeProvider(std::nullopt, 3s, timings);
        m_fake->script(FakeCardProvider::Route::fetchIntent, script);
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        // The checkout page is open: the customer may have paid whatever the poll said.
        QCOMPARE(result, (PaymentResult{false, DojoProvider::uncertainFailure(status, true), true}));
    }

    // A refused creation ends before any link exists: no page is opened, only the creating stage
    // is reported, and the status carries no warning.
    void failedIntentCreationIsAResult()
    {
        m_fake->script(FakeCardProvider::Route::createIntent, {401, "Unauthorized"});
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral("Could not start payment: Unauthorized")}));
        QVERIFY(m_launcher->opened.isEmpty());
        QCOMPARE(m_stages, QStringList{"creating"});
    }

    // With a card machine id the wrapper switches to terminal mode and returns the inner
    // provider's result, which keeps its capitalised "Captured".
    void withACardMachineTheWrappedProviderWaits()
    {
        m_provider = makeProvider(QStringLiteral("tm_counter"), 3s);
        m_fake->setSessionSteps({{"Authorized", "PresentCard"}, {"Captured", "RemoveCard"}});
        QStringList prompts;
        m_provider->inner().setOnUpdate(
            [&prompts](const DojoSession &session) { prompts.append(session.prompt()); });
        QStringList sessions;
        // The session callback records each card machine session id the inner provider reports.
        m_provider->inner().setOnSession([&sessions](QString id) -> QCoro::Task<> {
            sessions << id;
            co_return;
        });
        QCOMPARE(m_provider->mode(), DesktopCardMode::terminal);
        const PaymentResult result = awaitTask(m_provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{true, QStringLiteral("Captured")}));
        QCOMPARE(sessions, QStringList{"ts_test_2"});
        // In terminal mode the stages stop at awaitingCard; per-poll progress arrives through the
        // update callback instead, once for each of the two session steps.
        QCOMPARE(m_stages, (QStringList{"creating", "sendingToTerminal", "awaitingCard"}));
        QCOMPARE(prompts.size(), 2);
        QVERIFY(m_launcher->opened.isEmpty());
    }

    // The wrapper is destroyed right after take starts, and the task must still run to the capture
    // on the third poll.
    void aProviderDroppedMidCheckoutFinishesSafely()
    {
        m_fake->setIntentStatuses({"Created", "Authorized", "Captured"});
        QCoro::Task<PaymentResult> task = m_provider->take(100, QStringLiteral("o"));
        m_provider.reset();
        QCOMPARE(awaitTask(std::move(task)), (PaymentResult{true, QStringLiteral("captured")}));
    }

private:
    // Builds the inner provider against the fake's URL with the given card machine id and timings,
    // wraps it with the given deadline, and records every stage name into m_stages.
    std::unique_ptr<DesktopDojoProvider> makeProvider(std::optional<QString> terminalId,
                                                      std::chrono::milliseconds deadline,
                                                      DojoTimings timings = FakeCardProvider::quickTimings())
    {
        auto inner = std::make_shared<DojoProvider>(
            QStringLiteral("sk_sandbox_desktop_key"), QStringLiteral("shid"), QStringLiteral("rsid"),
            terminalId, QUrl(m_fake->baseUrl()), timings);
        auto provider = std::make_unique<DesktopDojoProvider>(inner, m_launcher, deadline);
        provider->setOnStage([this](DojoStage stage) { m_stages.append(stageName(stage)); });
        return provider;
    }

    std::unique_ptr<FakeCardProvider> m_fake;
    std::shared_ptr<RecordingUrlLauncher> m_launcher;
    std::unique_ptr<DesktopDojoProvider> m_provider;
    // Stage names in the order the wrapper reported them; cleared in init.
    QStringList m_stages;
};

// Core application with no GUI, whose event loop drives the fake server, timers and coroutines.
QTEST_GUILESS_MAIN(TestDesktopDojoProvider)
#include "tst_desktop_dojo_provider.moc"
