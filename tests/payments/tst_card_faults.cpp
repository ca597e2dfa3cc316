/*
 * Runs one payment of 1250 minor units, either through the inner card provider given a card
 * machine id (counter flow) or through the desktop checkout wrapper with a recording URL launcher
 * (checkout flow). Each run goes against a fake provider server that is scripted to fail on
 * exactly one route. Afterwards the test counts the payments the fake really took, from its
 * recorded sessions and intents, and checks them against the result. At most one may be taken, ok
 * only when one was, and the "may still have gone through" warning must appear whenever a payment
 * was handed over and not recorded. A second loopback listener counts connections, so any redirect
 * that is followed shows up; init builds fresh fakes for every data row and cleanup destroys them.
 */
#include "fakes/await_task.h"
#include "fakes/fake_card_provider.h"
#include "fakes/recording_url_launcher.h"
#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_provider.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;
using Route = FakeCardProvider::Route;
using Script = FakeCardProvider::Script;

namespace {

// Given to the provider as its key, so the test can check that no result status ever echoes it
// back.
const QString kKey = QStringLiteral("sk_sandbox_faults_0123456789");
// The substring every uncertain failure must carry, and every failure before hand-over must not.
const QString kMayHaveGoneThrough = QStringLiteral("may still have gone through");

// counter uses the inner provider with a card machine id; checkout wraps it in the desktop
// provider that opens a payment page.
enum class Flow { counter, checkout };

// Where in a payment the provider fails.
enum class Step {
    intent,         // creating the payment intent
    sessionStart,   // sending it to the card machine
    polls,          // every poll of the session or the intent
    capturingPoll,  // only the poll that sees the payment taken
    signature,      // answering the card machine's signature check
};

// Each fault becomes one scripted answer in scriptFor: an error status, a redirect, no answer, a
// closed connection, or a 200 with an unreadable body.
enum class Fault { status500, status401, redirect, timeout, dropped, malformed };

// Another machine on the loopback network: the key must never reach it.
class OtherHost : public QTcpServer
{
public:
    // Port 0 lets the system pick a free port; a false return fails init through QVERIFY.
    bool start() { return listen(QHostAddress(QStringLiteral("127.0.0.2")), 0); }
    QString base() const { return QStringLiteral("http://127.0.0.2:%1").arg(serverPort()); }
    int connections = 0;

protected:
    // Counts the connection and aborts it at once, so a followed redirect raises connections
    // without any answer ever being served.
    void incomingConnection(qintptr handle) override
    {
        ++connections;
        QTcpSocket socket;
        socket.setSocketDescriptor(handle);
        socket.abort();
    }
};

// Polls go to a different route in each flow: the counter flow polls the card machine session and
// the checkout flow polls the intent. capturingPoll uses the same route as polls; only the times
// limit set in scriptFor tells the two apart.
Route routeFor(Flow flow, Step step)
{
    switch (step) {
    case Step::intent: return Route::createIntent;
    case Step::sessionStart: return Route::startSession;
    case Step::polls:
    case Step::capturingPoll: return flow == Flow::counter ? Route::fetchSession : Route::fetchIntent;
    case Step::signature: return Route::answerSignature;
    }
    // Reached only for values outside the enum.
    return Route::createIntent;
}

} // namespace

// Registers these types so QTest data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Flow)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Fault)

char *toString(const PaymentResult &result)
{
    // Lets QCOMPARE print a PaymentResult as its ok flag and status when a comparison fails; QTest
    // frees the returned string.
    return QTest::toString(QStringLiteral("{ok: %1, status: \"%2\"}")
                               .arg(result.ok ? QStringLiteral("true") : QStringLiteral("false"),
                                    result.status));
}

// Both ways of taking a card, with the provider failing at each step: a payment is recorded
// (ok) only when the provider took it, one taken without being recorded always comes with the
// "may still have gone through" warning, and one tender never takes two payments.
class TestCardFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeCardProvider> m_fake;
    // Second loopback host that a redirect points at; its connection count must stay zero.
    std::unique_ptr<OtherHost> m_other;
    // Shared pointer because the checkout wrapper's constructor takes the launcher as shared;
    // opened records every URL handed over.
    std::shared_ptr<RecordingUrlLauncher> m_launcher;

    // Builds the fake's answer for one fault. The redirect's Location points at the other host's
    // "/stolen", so following it would show up either there or in the fake's request log.
    Script scriptFor(Fault fault, Step step) const
    {
        Script script;
        switch (fault) {
        case Fault::status500: script = {500, R"({"error":"boom"})"}; break;
        case Fault::status401: script = {401, R"({"error":"unauthorized"})"}; break;
        case Fault::redirect:
            script = {302, R"({"error":"moved"})"};
            script.headers.append({"Location", (m_other->base() + QStringLiteral("/stolen")).toUtf8()});
            break;
        case Fault::timeout: script.hang = true; break;
        case Fault::dropped: script.drop = true; break;
        // Unreadable for every step: no id text, no status text.
        case Fault::malformed: script = {200, R"({"id":[],"status":7,"paymentLink":7})"}; break;
        }
        // Faults only one answer, so the fault hides the single poll that reports the capture
        // instead of every poll.
        if (step == Step::capturingPoll)
            script.times = 1;
        return script;
    }

    // How many payments the fake provider took: sessions that reached their captured step, and
    // intents that reached their captured status.
    int captures(const QList<FakeCardProvider::SessionStep> &steps, const QStringList &statuses) const
    {
        // Index of the first captured session step, matched case-insensitively. A session took the
        // payment if it was polled more times than this index; with the default three steps
        // capturedAt is 2, so three polls count as one payment.
        int capturedAt = -1;
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i).status.compare(QLatin1String("Captured"), Qt::CaseInsensitive) == 0) {
                capturedAt = i;
                break;
            }
        }
        // Exact-case index of "Captured" in the intent statuses: 1 by default, so an intent polled
        // twice was taken.
        const int succeededAt = int(statuses.indexOf(QStringLiteral("Captured")));
        int taken = 0;
        for (const auto &session : m_fake->sessions()) {
            if (capturedAt >= 0 && session.polls > capturedAt)
                ++taken;
        }
        // Intent polls count as a payment only if a checkout page was opened, because without a
        // page no customer could have paid.
        if (!m_launcher->opened.isEmpty()) {
            for (const auto &intent : m_fake->intents()) {
                if (succeededAt >= 0 && intent.polls > succeededAt)
                    ++taken;
            }
        }
        return taken;
    }

private Q_SLOTS:
    // Fresh fakes for every row, so request logs, poll counts and connection counts start from
    // zero.
    void init()
    {
        m_fake = std::make_unique<FakeCardProvider>();
        QVERIFY(m_fake->start());
        m_other = std::make_unique<OtherHost>();
        QVERIFY(m_other->start());
        m_launcher = std::make_shared<RecordingUrlLauncher>();
    }
    void cleanup()
    {
        m_fake.reset();
        m_other.reset();
        m_launcher.reset();
    }

    // 5 counter steps by 6 faults make 30 rows, and 3 checkout steps by 6 faults make 18 more.
    // Session start and signature are left out for checkout because no card machine is used there.
    void aFailingProviderNeverLosesOrDoublesAPayment_data()
    {
        QTest::addColumn<Flow>("flow");
        QTest::addColumn<Step>("step");
        QTest::addColumn<Fault>("fault");
        const QList<QPair<const char *, Fault>> faults{
            {"500", Fault::status500},         {"401", Fault::status401},
            {"redirect elsewhere", Fault::redirect}, {"time-out", Fault::timeout},
            {"dropped", Fault::dropped},       {"malformed 200", Fault::malformed},
        };
        const QList<QPair<const char *, Step>> counterSteps{
            {"intent", Step::intent},          {"session start", Step::sessionStart},
            {"polls", Step::polls},            {"capturing poll", Step::capturingPoll},
            {"signature", Step::signature},
        };
        const QList<QPair<const char *, Step>> checkoutSteps{
            {"intent", Step::intent},
            {"polls", Step::polls},
            {"capturing poll", Step::capturingPoll},
        };
        for (const auto &[stepName, step] : counterSteps) {
            for (const auto &[faultName, fault] : faults)
                QTest::addRow("counter, %s: %s", stepName, faultName) << Flow::counter << step << fault;
        }
        for (const auto &[stepName, step] : checkoutSteps) {
            for (const auto &[faultName, fault] : faults)
                QTest::addRow("checkout, %s: %s", stepName, faultName) << Flow::checkout << step << fault;
        }
    }
    void aFailingProviderNeverLosesOrDoublesAPayment()
    {
        QFETCH(Flow, flow);
        QFETCH(Step, step);
        QFETCH(Fault, fault);

        // Default session: waiting, then authorised with a card prompt, then captured on the third
        // poll.
        QList<FakeCardProvider::SessionStep> steps{
            {QStringLiteral("InitiateRequested"), std::nullopt},
            {QStringLiteral("Authorized"), QStringLiteral("PresentCard")},
            {QStringLiteral("Captured"), QStringLiteral("RemoveCard")},
        };
        QStringList statuses{QStringLiteral("Created"), QStringLiteral("Captured")};
        // The capture is moved to the very first poll, so the single faulted answer from scriptFor
        // is exactly the one that would have reported it.
        if (step == Step::capturingPoll) {
            steps = {{QStringLiteral("Captured"), QStringLiteral("RemoveCard")}};
            statuses = {QStringLiteral("Captured")};
        }
        // The session stops for a signature check before capture, so the run has to reach the
        // answer-signature route that carries the fault.
        if (step == Step::signature) {
            steps = {{QStringLiteral("SignatureVerificationRequired"), std::nullopt},
                     {QStringLiteral("Captured"), QStringLiteral("RemoveCard")}};
            m_fake->setHoldForSignature(true);
        }
        m_fake->setSessionSteps(steps);
        m_fake->setIntentStatuses(statuses);
        // Only the route for this step is scripted; every other route answers normally.
        m_fake->script(routeFor(flow, step), scriptFor(fault, step));

        // Only the counter flow gets a card machine id; without one the inner provider is left for
        // the checkout wrapper to drive.
        auto inner = std::make_shared<DojoProvider>(
            kKey, QStringLiteral("shid-1"), QStringLiteral("rsid-1"),
            flow == Flow::counter ? std::optional<QString>(QStringLiteral("tm_counter")) : std::nullopt,
            QUrl(m_fake->baseUrl()), FakeCardProvider::quickTimings(300ms));
        PaymentResult result;
        if (flow == Flow::counter) {
            result = awaitTask(inner->take(1250, QStringLiteral("order-1")));
        } else {
            // Checkout wrapper with a 3 s deadline, opening its link through the recording
            // launcher.
            DesktopDojoProvider checkout(inner, m_launcher, 3s);
            result = awaitTask(checkout.take(1250, QStringLiteral("order-1")));
        }

        // Counts what the fake took, independent of what the client reported.
        const int taken = captures(steps, statuses);
        QVERIFY2(taken <= 1, qPrintable(QStringLiteral("%1 payments taken for one tender").arg(taken)));
        if (result.ok)
            QVERIFY2(taken == 1, "a payment was recorded that the provider never took");
        else if (taken == 1)
            QVERIFY2(result.status.contains(kMayHaveGoneThrough), qPrintable(result.status));
        // Every outcome, including hangs and dropped connections, must give staff some status
        // text.
        QVERIFY(!result.status.isEmpty());
        // Error bodies and request failures must never put the key into the text shown to staff.
        QVERIFY(!result.status.contains(kKey));

        // Once the card machine or the checkout page holds the payment, every failure warns.
        const bool refusedStart = step == Step::sessionStart
            && (fault == Fault::status500 || fault == Fault::status401 || fault == Fault::redirect);
        // Every step after intent creation counts as held, except a session start the provider
        // refused outright. A start that timed out, dropped or returned unreadable data may
        // already have created a session; for example sessionStart with timeout is held and must
        // warn if it fails.
        const bool held = step != Step::intent && !refusedStart;
        if (!result.ok && held)
            QVERIFY2(result.status.contains(kMayHaveGoneThrough), qPrintable(result.status));
        if (!result.ok && !held)
            QVERIFY2(!result.status.contains(kMayHaveGoneThrough), qPrintable(result.status));

        // One tender, one intent and at most one card machine session, even when a connection
        // drops before its answer.
        QCOMPARE(m_fake->requests("POST", "/payment-intents").size(), 1);
        // A dropped start must not be retried into a second session.
        QVERIFY(m_fake->requests("POST", "/terminal-sessions").size() <= 1);
        // The checkout page is opened at most once per tender.
        QVERIFY(m_launcher->opened.size() <= 1);
        // Redirects are not followed: nothing reaches the other host, nothing asks for "/stolen".
        QTest::qWait(20);
        // The short wait just before this gives a pending connection to the other host time to be
        // accepted and counted.
        QCOMPARE(m_other->connections, 0);
        for (const auto &request : m_fake->requests())
            QVERIFY(!request.path.startsWith("/stolen"));
    }

    // The hosted checkout page itself: a link the browser must not be given, or one it cannot
    // open, ends the payment before the customer can pay, so nothing can be taken.
    void aCheckoutThatCannotOpenTakesNothing_data()
    {
        // A row with a link overrides the fake's payment link, and an empty string stands for a
        // link with no text. nullopt keeps the fake's own link, and opens is the launcher's
        // answer.
        QTest::addColumn<std::optional<QString>>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no link") << std::optional<QString>(QString()) << true;
        QTest::newRow("a local file") << std::optional<QString>(QStringLiteral("file:///etc/passwd")) << true;
        QTest::newRow("a script") << std::optional<QString>(QStringLiteral("javascript:alert(1)")) << true;
        QTest::newRow("plain http elsewhere")
            << std::optional<QString>(QStringLiteral("http://pay.example.invalid/c/1")) << true;
        QTest::newRow("the browser does not open") << std::optional<QString>() << false;
    }
    // Each row must fail without the warning and without a single intent poll, since no page
    // reached the customer.
    void aCheckoutThatCannotOpenTakesNothing()
    {
        QFETCH(std::optional<QString>, link);
        QFETCH(bool, opens);
        // Only rows that name a link replace the fake's link.
        if (link)
            m_fake->setPaymentLinkOverride(*link);
        m_launcher->result = opens;
        auto inner = std::make_shared<DojoProvider>(kKey, QStringLiteral("shid-1"), QStringLiteral("rsid-1"),
                                                    std::nullopt, QUrl(m_fake->baseUrl()),
                                                    FakeCardProvider::quickTimings(300ms));
        DesktopDojoProvider checkout(inner, m_launcher, 3s);
        const PaymentResult result = awaitTask(checkout.take(1250, QStringLiteral("order-1")));
        QVERIFY(!result.ok);
        QVERIFY(!result.status.contains(kMayHaveGoneThrough));
        QCOMPARE(m_fake->requests("GET", "/payment-intents/").size(), 0);
        // Where the launcher would have opened the link, the link must be rejected before it is
        // handed over; the refusal row hands it over and gets false back.
        if (opens)
            QVERIFY(m_launcher->opened.isEmpty());
    }
};

// Runs the tests under a core application with no GUI, whose event loop serves the fake sockets
// and timers.
QTEST_GUILESS_MAIN(TestCardFaults)
#include "tst_card_faults.moc"
