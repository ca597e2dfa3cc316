/*
 * Tests the card-payment client against a local fake of the provider's HTTP API, which records
 * every request and can be scripted per route with a status, a body, a delay, silence or a dropped
 * connection. A counter payment creates a payment intent, starts a session on a card machine and
 * polls that session; a checkout payment creates an intent and polls the intent itself. The tests
 * cover the exact wire format and headers, how each final status becomes a PaymentResult or
 * CardCheck, time-outs, signature handling, later checks and the abandoning of open sessions and
 * intents, and that the API key never shows in a failure. init() starts a fresh fake before each
 * test function and cleanup() drops it.
 */
#include "fakes/await_task.h"
#include "fakes/fake_card_provider.h"
#include "payments/dojo_exception.h"
#include "payments/dojo_provider.h"
#include "payments/dojo_transport_error.h"

#include "core/errors.h"
#include "data/sync/http_client.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using Step = FakeCardProvider::SessionStep;

// These registrations let optional ids, routes, session steps, scripts and checks be QTest data
// columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(FakeCardProvider::Route)
Q_DECLARE_METATYPE(FakeCardProvider::SessionStep)
Q_DECLARE_METATYPE(FakeCardProvider::Script)
Q_DECLARE_METATYPE(CardCheck)

char *toString(const PaymentResult &result)
{
    // How QCOMPARE prints PaymentResult values when they differ.
    return QTest::toString(QStringLiteral("{ok: %1, status: \"%2\"}")
                               .arg(result.ok ? QStringLiteral("true") : QStringLiteral("false"),
                                    result.status));
}

// The outcome is printed as its integer value, because the enum has no text form here.
char *toString(const CardCheck &check)
{
    return QTest::toString(QStringLiteral("{outcome: %1, status: \"%2\", signature: %3}")
                               .arg(int(check.outcome))
                               .arg(check.status)
                               .arg(check.awaitingSignature));
}

// Prints a card machine as its id, tid and status.
char *toString(const DojoTerminal &terminal)
{
    return QTest::toString(QStringLiteral("{%1, %2, %3}").arg(terminal.id, terminal.tid, terminal.status));
}

namespace {

// A distinctive key, so a failure text can be searched for it with contains().
const QString kKey = QStringLiteral("sk_sandbox_c0ffee_test_key");

// Builds a provider with a terminal id and both partner ids, so canUseTerminal() is true and
// take() goes through a card-machine session.
std::unique_ptr<DojoProvider> counterProvider(const FakeCardProvider &fake,
                                              DojoTimings timings = FakeCardProvider::quickTimings())
{
    return std::make_unique<DojoProvider>(kKey, QStringLiteral("shid-1"), QStringLiteral("rsid-1"),
                                          QStringLiteral("tm_counter"), QUrl(fake.baseUrl()),
                                          timings);
}

// Builds a provider without a terminal id, so take() polls the payment intent instead of starting
// a session.
std::unique_ptr<DojoProvider> checkoutProvider(const FakeCardProvider &fake,
                                               DojoTimings timings = FakeCardProvider::quickTimings())
{
    return std::make_unique<DojoProvider>(kKey, QStringLiteral("shid-1"), QStringLiteral("rsid-1"),
                                          std::nullopt, QUrl(fake.baseUrl()), timings);
}

// QCoro::waitFor cannot carry an exception out of a task, so the tasks are settled here.
template<typename T>
QCoro::Task<T> settled(QCoro::Task<T> task, QString *failure, QByteArray *kind)
{
    // The catch clauses are tried in order: the two provider types first, then anything else
    // derived from std::exception as "other". Exceptions of any other type still escape.
    try {
        co_return co_await std::move(task);
    } catch (const DojoException &error) {
        *failure = error.message();
        *kind = "DojoException";
    } catch (const DojoTransportError &error) {
        *failure = error.message();
        *kind = "DojoTransportError";
    } catch (const std::exception &error) {
        *failure = QString::fromUtf8(error.what());
        *kind = "other";
    }
    // After a caught failure the task yields a value-initialised T, so callers must look at
    // failure to tell it from a real result.
    co_return T{};
}

// The text of what a request operation threw; empty when it did not throw.
template<typename T>
QString failureOf(QCoro::Task<T> task, QByteArray *kind = nullptr)
{
    // Runs the task to the end through settled(); kind receives the thrown type's label only when
    // the caller asks for it.
    QString failure;
    QByteArray thrown;
    awaitTask(settled(std::move(task), &failure, &thrown));
    if (kind)
        *kind = thrown;
    return failure;
}

// The value of a request operation that must not throw.
template<typename T>
T valueOf(QCoro::Task<T> task)
{
    // A failure here is only logged, not asserted, so the test goes on and its own comparisons
    // show what the default-constructed value broke.
    QString failure;
    QByteArray kind;
    T value = awaitTask(settled(std::move(task), &failure, &kind));
    if (!failure.isEmpty())
        qWarning("unexpected %s: %s", kind.constData(), qPrintable(failure));
    return value;
}

QByteArray headerOr(const FakeCardProvider::Request &request, const QByteArray &name)
{
    // An absent header becomes a visible marker, so a comparison can tell a missing header from an
    // empty one and print it.
    return request.header(name).value_or(QByteArrayLiteral("<absent>"));
}

} // namespace

class TestDojoProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A QVERIFY failure in init() fails the test function about to run, so no test runs against a
    // fake that did not start.
    void init()
    {
        m_fake = std::make_unique<FakeCardProvider>();
        QVERIFY(m_fake->start());
    }
    void cleanup() { m_fake.reset(); }

    // steps is the session status and notification the fake returns, one per poll; polls is the
    // number of session GETs expected before take() ends.
    void counterPaymentEndsOnTheSessionStatus_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("polls");

        // Three steps, and only Captured is final, so exactly three polls are expected.
        QTest::newRow("captured after polls")
            << QList<Step>{{"InitiateRequested", std::nullopt}, {"Authorized", "PresentCard"},
                           {"Captured", "RemoveCard"}}
            << true << "Captured" << 3;
        // Success is recognised without regard to case, but the status is handed back as received.
        QTest::newRow("captured in capitals is kept as received")
            << QList<Step>{{"CAPTURED", std::nullopt}} << true << "CAPTURED" << 1;
        // A decline ends the payment with a fixed text, whatever the case of the status.
        QTest::newRow("declined in capitals")
            << QList<Step>{{"Pending", "PresentCard"}, {"DECLINED", std::nullopt}} << false
            << "Card payment declined" << 2;
        QTest::newRow("expired") << QList<Step>{{"Expired", std::nullopt}} << false
                                 << "Card payment expired" << 1;
        QTest::newRow("canceled") << QList<Step>{{"Canceled", std::nullopt}} << false
                                  << "Card payment canceled" << 1;
        QTest::newRow("canceled in capitals") << QList<Step>{{"CANCELED", std::nullopt}} << false
                                              << "Card payment canceled" << 1;
        // Staff may also answer on the card machine itself: the wait ends at once all the same.
        QTest::newRow("signature rejected on the machine")
            << QList<Step>{{"Authorized", "PresentCard"}, {"SignatureVerificationRejected", std::nullopt}} << false
            << "Signature rejected" << 2;
    }
    // Each row sets the fake's steps, runs one counter payment, and counts the session polls; a
    // counter payment never polls the intent.
    void counterPaymentEndsOnTheSessionStatus()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(bool, ok);
        QFETCH(QString, status);
        QFETCH(int, polls);
        m_fake->setSessionSteps(steps);
        auto provider = counterProvider(*m_fake);
        QCOMPARE(provider->canUseTerminal(), true);

        const PaymentResult result = awaitTask(provider->take(1250, QStringLiteral("order-1")));

        QCOMPARE(result.ok, ok);
        QCOMPARE(result.status, status);
        QCOMPARE(m_fake->requests("GET", "/terminal-sessions/").size(), polls);
        QCOMPARE(m_fake->requests("GET", "/payment-intents").size(), 0);
    }

    // A counter payment that is captured on its first poll sends exactly three requests: create
    // intent, start session, one poll.
    void counterPaymentSendsTheWireFormat()
    {
        m_fake->setSessionSteps({{"Captured", std::nullopt}});
        auto provider = counterProvider(*m_fake);
        QVERIFY(awaitTask(provider->take(1250, QStringLiteral("order-1"))).ok);

        const auto requests = m_fake->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).method, "POST");
        QCOMPARE(requests.at(0).path, "/payment-intents");
        // The amount is sent in minor units (1250 here) with a currency code, and capture is
        // automatic.
        QCOMPARE(requests.at(0).body,
                 R"({"amount":{"value":1250,"currencyCode":"GBP"},"reference":"order-1","captureMode":"Auto"})");
        QCOMPARE(requests.at(1).method, "POST");
        QCOMPARE(requests.at(1).path, "/terminal-sessions");
        // The session references the intent id the fake returned to the first request.
        QCOMPARE(requests.at(1).body,
                 R"({"terminalId":"tm_counter","details":{"sessionType":"Sale","sale":{"paymentIntentId":"pi_test_1"}}})");
        QCOMPARE(requests.at(2).method, "GET");
        // The poll path uses the session id the fake returned when the session was started.
        QCOMPARE(requests.at(2).path, "/terminal-sessions/ts_test_2");
        QCOMPARE(m_fake->intents().at(0).amountMinor, 1250);
        QCOMPARE(m_fake->intents().at(0).reference, QStringLiteral("order-1"));
    }

    // The intent's body holds the keys the provider's schema names and no other (it allows no
    // additional properties).
    void intentBodyHoldsTheDocumentedKeys()
    {
        // Checks the intent body's keys and their order exactly, at both levels, and the JSON
        // types of the values.
        auto provider = checkoutProvider(*m_fake);
        QCOMPARE(valueOf(provider->createIntent(1250, QStringLiteral("order-1"))).id, QStringLiteral("pi_test_1"));
        const Json body = m_fake->requests("POST", "/payment-intents").at(0).json();
        QStringList keys;
        for (const auto &[key, value] : body.items())
            keys << toQString(key);
        QCOMPARE(keys, (QStringList{"amount", "reference", "captureMode"}));
        QStringList amountKeys;
        for (const auto &[key, value] : body["amount"].items())
            amountKeys << toQString(key);
        QCOMPARE(amountKeys, (QStringList{"value", "currencyCode"}));
        // The amount must be a JSON integer; a floating-point 1250.0 would not pass.
        QVERIFY(body["amount"]["value"].is_number_integer());
        QCOMPARE(body["amount"]["value"].get<qint64>(), 1250);
        QVERIFY(body["amount"]["currencyCode"] == "GBP");
        QVERIFY(body["reference"] == "order-1");
        QVERIFY(body["captureMode"] == "Auto");
    }

    // The fake provider checks bodies as the provider does: a body its schema does not allow is
    // refused, naming the field.
    void theProviderRefusesWhatItsSchemaRefuses_data()
    {
        // Sends raw bodies straight to the fake over HTTP, bypassing the provider client, to show
        // that the fake itself refuses what the real schema refuses.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field"); // named in the refusal's errors
        QTest::newRow("the documented body")
            << QByteArray(R"({"amount":{"value":1250,"currencyCode":"GBP"},"reference":"o-1","captureMode":"Auto"})")
            << 200 << "";
        // Key names are case-sensitive: capitalised keys are refused, naming the first offending
        // key.
        QTest::newRow("the keys in capitals")
            << QByteArray(R"({"Amount":{"Value":1250,"CurrencyCode":"GBP"},"Reference":"o-1","CaptureMode":"Auto"})")
            << 400 << "Amount";
        QTest::newRow("a key the schema does not name")
            << QByteArray(R"({"amount":{"value":1,"currencyCode":"GBP"},"reference":"o-1","till":"7"})") << 400 << "till";
        // A nested unknown key is named by its dotted path.
        QTest::newRow("money with another key")
            << QByteArray(R"({"amount":{"value":1,"currencyCode":"GBP","vat":0},"reference":"o-1"})") << 400
            << "amount.vat";
        QTest::newRow("no reference") << QByteArray(R"({"amount":{"value":1,"currencyCode":"GBP"}})") << 400
                                      << "reference";
        QTest::newRow("a capture mode it does not know")
            << QByteArray(R"({"amount":{"value":1,"currencyCode":"GBP"},"reference":"o-1","captureMode":"Now"})")
            << 400 << "captureMode";
    }
    // The refusal is checked through its problem body: an errors object keyed by the field name
    // and a status field equal to the HTTP status.
    void theProviderRefusesWhatItsSchemaRefuses()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, field);
        QNetworkAccessManager manager;
        HttpClient client(&manager);
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(m_fake->baseUrl() + QStringLiteral("/payment-intents"));
        request.headers = {{"Authorization", "Basic k"}, {"version", DojoProvider::kVersion},
                           {"Content-Type", "application/json"}};
        request.body = body;
        request.timeout = 2s;
        const HttpResponse answer = awaitTask(client.send(std::move(request)));
        QCOMPARE(answer.status, status);
        if (field.isEmpty())
            return;
        // Parsing with exceptions turned off yields a discarded value on bad input, so the
        // contains() checks fail and QVERIFY2 prints the raw body.
        const Json problem = Json::parse(answer.body.constBegin(), answer.body.constEnd(), nullptr, false);
        QVERIFY2(problem.contains("errors") && problem["errors"].contains(toStdString(field)), answer.body.constData());
        QVERIFY(problem["status"] == status);
        // A refused body must leave no intent recorded at the fake.
        QCOMPARE(m_fake->intents().size(), 0);
    }

    // The later check of a payment whose answer was lost: what the intent says of the money.
    void laterCheckOfAnIntent_data()
    {
        // Maps each intent status to an outcome: created and authorized stay open, captured is
        // captured, and canceled, reversed and refunded are not taken. The status text comes back
        // lowercased.
        QTest::addColumn<QString>("intentStatus");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("status");
        QTest::newRow("created") << "Created" << int(CardCheck::Outcome::open) << "created";
        QTest::newRow("authorized") << "Authorized" << int(CardCheck::Outcome::open) << "authorized";
        QTest::newRow("captured") << "Captured" << int(CardCheck::Outcome::captured) << "captured";
        // A canceled intent is only answered when asked for as such (404 otherwise).
        QTest::newRow("canceled") << "Canceled" << int(CardCheck::Outcome::notTaken) << "canceled";
        QTest::newRow("reversed") << "Reversed" << int(CardCheck::Outcome::notTaken) << "reversed";
        QTest::newRow("refunded") << "Refunded" << int(CardCheck::Outcome::notTaken) << "refunded";
    }
    // Creates one intent whose status the fake fixes, then asks check() about it by id.
    void laterCheckOfAnIntent()
    {
        QFETCH(QString, intentStatus);
        QFETCH(int, outcome);
        QFETCH(QString, status);
        m_fake->setIntentStatuses({intentStatus});
        auto provider = checkoutProvider(*m_fake);
        const QString id = valueOf(provider->createIntent(700, QStringLiteral("o"))).id;
        QCOMPARE(awaitTask(provider->check(id)), (CardCheck{CardCheck::Outcome(outcome), status}));
    }

    // A server error while checking is not thrown: the check reports unknown, with the answer's
    // body in the text.
    void laterCheckThatCannotAskIsUnknown()
    {
        // Both the intent and the session read are scripted, so each kind of later check meets the
        // same failure.
        m_fake->script(FakeCardProvider::Route::fetchIntent, {500, R"({"error":"down"})"});
        m_fake->script(FakeCardProvider::Route::fetchSession, {500, R"({"error":"down"})"});
        auto provider = counterProvider(*m_fake);
        QCOMPARE(awaitTask(provider->check(QStringLiteral("pi_x"))),
                 (CardCheck{CardCheck::Outcome::unknown, R"(Could not read payment: {"error":"down"})"}));
        QCOMPARE(awaitTask(provider->checkSession(QStringLiteral("ts_x"))),
                 (CardCheck{CardCheck::Outcome::unknown, R"(Could not read the card machine: {"error":"down"})"}));
    }

    // The later check of a payment sent to a card machine: what its session says, a signature
    // check waiting for staff included.
    void laterCheckOfASession_data()
    {
        // Maps session statuses to outcomes. Only the signature-required state sets the third,
        // awaiting-signature field; the status is lowercased.
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<CardCheck>("expected");
        using O = CardCheck::Outcome;
        QTest::newRow("initiated") << QList<Step>{{"Initiated", "PresentCard"}} << CardCheck{O::open, "initiated"};
        QTest::newRow("waiting for the signature check")
            << QList<Step>{{"SignatureVerificationRequired", "PleaseWait"}}
            << CardCheck{O::open, "signatureverificationrequired", true};
        QTest::newRow("signature accepted, not yet captured")
            << QList<Step>{{"SignatureVerificationAccepted", "PleaseWait"}}
            << CardCheck{O::open, "signatureverificationaccepted"};
        QTest::newRow("captured") << QList<Step>{{"Captured", "RemoveCard"}} << CardCheck{O::captured, "captured"};
        QTest::newRow("canceled") << QList<Step>{{"Canceled", std::nullopt}} << CardCheck{O::notTaken, "canceled"};
        QTest::newRow("declined") << QList<Step>{{"Declined", "Declined"}} << CardCheck{O::notTaken, "declined"};
        QTest::newRow("expired") << QList<Step>{{"Expired", std::nullopt}} << CardCheck{O::notTaken, "expired"};
        QTest::newRow("signature rejected") << QList<Step>{{"SignatureVerificationRejected", std::nullopt}}
                                            << CardCheck{O::notTaken, "signatureverificationrejected"};
    }
    // Starts a real session at the fake so the checked id exists, then checks it once.
    void laterCheckOfASession()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(CardCheck, expected);
        m_fake->setSessionSteps(steps);
        auto provider = counterProvider(*m_fake);
        const QString sessionId = startedSession(*provider);
        QCOMPARE(awaitTask(provider->checkSession(sessionId)), expected);
        QCOMPARE(m_fake->requests("PUT", "/terminal-sessions/").size(), 0); // a check changes nothing
    }

    // A session left open is ended without the money before the bill is charged again: a
    // signature check it waits for is rejected (left alone it would be accepted when its time
    // runs out), anything else is cancelled; then it is followed until it ends.
    void abandonSessionEndsItWithoutTheMoney_data()
    {
        // steps drive the session; polled is how many polls ran before the till stopped; script
        // optionally overrides one route; puts lists each PUT sent during abandoning as path, a
        // space, then body.
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("polled"); // before the till stopped
        QTest::addColumn<FakeCardProvider::Route>("scripted"); // checkout: nothing scripted
        QTest::addColumn<FakeCardProvider::Script>("script");
        QTest::addColumn<CardCheck>("expected");
        QTest::addColumn<QStringList>("puts"); // "path body" of the PUTs sent
        using O = CardCheck::Outcome;
        using R = FakeCardProvider::Route;
        const FakeCardProvider::Script none;
        // After two polls the fake sits on SignatureVerificationRequired; abandoning answers the
        // signature with accepted false instead of cancelling, and the session ends as rejected.
        QTest::newRow("a signature check waiting is rejected")
            << QList<Step>{{"Authorized", "PleaseWait"}, {"SignatureVerificationRequired", std::nullopt},
                           {"Captured", "RemoveCard"}} << 2
            << R::checkout << none << CardCheck{O::notTaken, "signatureverificationrejected"}
            << QStringList{R"(/terminal-sessions/ts_test_2/signature {"accepted":false})"};
        // A running session is ended with a cancel PUT with an empty body, which is why the
        // expected path is followed by a lone space.
        QTest::newRow("a running one is cancelled")
            << QList<Step>{{"Initiated", "PresentCard"}} << 0 << R::checkout << none << CardCheck{O::notTaken, "canceled"}
            << QStringList{"/terminal-sessions/ts_test_2/cancel "};
        // A session already captured or ended is not touched: no PUT is sent and its final state
        // is reported.
        QTest::newRow("one captured meanwhile is found captured")
            << QList<Step>{{"Captured", "RemoveCard"}} << 0 << R::checkout << none << CardCheck{O::captured, "captured"}
            << QStringList{};
        QTest::newRow("one already ended is left as it is")
            << QList<Step>{{"Declined", "Declined"}} << 0 << R::checkout << none << CardCheck{O::notTaken, "declined"}
            << QStringList{};
        // The provider refuses a second cancel: one asked for already is only followed.
        QTest::newRow("a cancel already asked for is not asked again")
            << QList<Step>{{"CancelRequested", std::nullopt}, {"Canceled", std::nullopt}} << 0 << R::checkout << none
            << CardCheck{O::notTaken, "canceled"} << QStringList{};
        // The cancel route is scripted to refuse with 422; the outcome is unknown and carries the
        // provider's body.
        QTest::newRow("one the machine will not cancel")
            << QList<Step>{{"Authorized", "PleaseWait"}} << 0 << R::cancelSession
            << FakeCardProvider::Script{422, R"({"title":"Session cannot be canceled."})"}
            << CardCheck{O::unknown,
                         R"(Could not cancel the payment on the card machine: {"title":"Session cannot be canceled."})"}
            << QStringList{"/terminal-sessions/ts_test_2/cancel "};
        // Every poll is scripted to answer Authorized, so after the cancel the session never ends;
        // once abandonWait has passed, the result is unknown and names the last status.
        QTest::newRow("one that does not end")
            << QList<Step>{{"Authorized", "PleaseWait"}} << 0 << R::fetchSession
            << FakeCardProvider::Script{200, R"({"id":"ts_test_2","status":"Authorized","notificationEvents":[]})"}
            << CardCheck{O::unknown, "The card machine has not ended it yet (authorized)."}
            << QStringList{"/terminal-sessions/ts_test_2/cancel "};
    }
    // Holding for signature keeps the fake at the signature step until it is answered; the short
    // abandonWait bounds how long rows that never end take.
    void abandonSessionEndsItWithoutTheMoney()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(int, polled);
        QFETCH(FakeCardProvider::Route, scripted);
        QFETCH(FakeCardProvider::Script, script);
        QFETCH(CardCheck, expected);
        QFETCH(QStringList, puts);
        m_fake->setHoldForSignature(true);
        m_fake->setSessionSteps(steps);
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.abandonWait = 200ms;
        auto provider = counterProvider(*m_fake, timings);
        const QString sessionId = startedSession(*provider, polled);
        // Route::checkout is used here only as the marker for "no route scripted".
        if (scripted != FakeCardProvider::Route::checkout)
            m_fake->script(scripted, script);

        QCOMPARE(awaitTask(provider->abandonSession(sessionId)), expected);
        QStringList sent;
        for (const auto &request : m_fake->requests("PUT", "/terminal-sessions/"))
            sent << QString::fromLatin1(request.path + ' ' + request.body);
        QCOMPARE(sent, puts);
        // Card-machine PUTs must carry the software-house id and the API version header.
        for (const auto &request : m_fake->requests("PUT", "/terminal-sessions/")) {
            QCOMPARE(headerOr(request, "software-house-id"), "shid-1");
            QCOMPARE(headerOr(request, "version"), "2026-02-27");
        }
    }

    // An open payment intent (a checkout page left open, or an intent whose session the till
    // never heard of) is cancelled before the bill is charged again, so the old page can no
    // longer be paid; one paid meanwhile is found captured, and one being taken is followed.
    void abandonIntentEndsItWithoutTheMoney_data()
    {
        // statuses are the intent's states, one per read; polled reads happen before abandon();
        // deletes counts the DELETE requests abandon() sends; canceled is the fake's record of the
        // intent afterwards.
        QTest::addColumn<QStringList>("statuses"); // the intent's, poll by poll
        QTest::addColumn<int>("polled");           // before the till gave up on it
        QTest::addColumn<FakeCardProvider::Route>("scripted"); // checkout: nothing scripted
        QTest::addColumn<FakeCardProvider::Script>("script");
        QTest::addColumn<CardCheck>("expected");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<bool>("canceled"); // at the provider, afterwards
        using O = CardCheck::Outcome;
        using R = FakeCardProvider::Route;
        const FakeCardProvider::Script none;
        QTest::newRow("an open checkout is cancelled")
            << QStringList{"Created"} << 1 << R::checkout << none << CardCheck{O::notTaken, "canceled"} << 1 << true;
        // With one status already used up by the earlier read, abandon()'s first read sees
        // Captured, so no DELETE is sent.
        QTest::newRow("one paid meanwhile is found captured")
            << QStringList{"Created", "Captured"} << 1 << R::checkout << none << CardCheck{O::captured, "captured"}
            << 0 << false;
        // An intent already in a final state is reported as it is, without a DELETE.
        QTest::newRow("one already ended is left as it is")
            << QStringList{"Reversed"} << 0 << R::checkout << none << CardCheck{O::notTaken, "reversed"} << 0 << false;
        // The provider lets go of an intent only while it is "Created".
        QTest::newRow("one being paid is followed until captured")
            << QStringList{"Created", "Authorized", "Captured"} << 1 << R::checkout << none
            << CardCheck{O::captured, "captured"} << 1 << false;
        // An intent stuck at Authorized gets one DELETE and, once abandonWait has passed, an
        // unknown result that names the status.
        QTest::newRow("one being paid that does not end")
            << QStringList{"Authorized"} << 0 << R::checkout << none
            << CardCheck{O::unknown, "The card provider has not ended it yet (authorized)."} << 1 << false;
        // A scripted 401 on the cancel makes the outcome unknown with the body, and nothing is
        // cancelled.
        QTest::newRow("a cancel refused while nothing was taken")
            << QStringList{"Created"} << 0 << R::cancelIntent
            << FakeCardProvider::Script{401, R"({"title":"Unauthorized"})"}
            << CardCheck{O::unknown, R"(Could not cancel the payment: {"title":"Unauthorized"})"} << 1 << false;
        // If the intent cannot be read, nothing is deleted and the outcome is unknown.
        QTest::newRow("the provider cannot be asked")
            << QStringList{"Created"} << 0 << R::fetchIntent << FakeCardProvider::Script{500, R"({"error":"down"})"}
            << CardCheck{O::unknown, R"(Could not read payment: {"error":"down"})"} << 0 << false;
    }
    void abandonIntentEndsItWithoutTheMoney()
    {
        QFETCH(QStringList, statuses);
        QFETCH(int, polled);
        QFETCH(FakeCardProvider::Route, scripted);
        QFETCH(FakeCardProvider::Script, script);
        QFETCH(CardCheck, expected);
        QFETCH(int, deletes);
        QFETCH(bool, canceled);
        m_fake->setIntentStatuses(statuses);
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.abandonWait = 200ms;
        auto provider = checkoutProvider(*m_fake, timings);
        const QString intent = valueOf(provider->createIntent(500, QStringLiteral("order-1"))).id;
        // These earlier reads use up statuses from the fake's list, as a till's own polls would
        // have.
        for (int i = 0; i < polled; ++i)
            valueOf(provider->fetchIntent(intent));
        // Clearing the log here means the counts below see only the requests abandon() makes.
        m_fake->clearRequests();
        if (scripted != FakeCardProvider::Route::checkout)
            m_fake->script(scripted, script);

        QCOMPARE(awaitTask(provider->abandon(intent)), expected);
        const auto sent = m_fake->requests("DELETE", "/payment-intents/");
        QCOMPARE(sent.size(), qsizetype(deletes));
        for (const auto &request : sent) {
            QCOMPARE(request.path, "/payment-intents/" + intent.toLatin1());
            QCOMPARE(headerOr(request, "version"), "2026-02-27");
            QCOMPARE(headerOr(request, "Authorization"), "Basic " + kKey.toUtf8());
            QVERIFY(request.body.isEmpty());
        }
        // value(0) yields a default intent when none exists, so the comparison is still defined.
        QCOMPARE(m_fake->intents().value(0).canceled, canceled);
        // Every read after the cancel asks for a cancelled intent as such.
        for (const auto &request : m_fake->requests("GET", "/payment-intents/"))
            QVERIFY2(request.path.endsWith("?returnCanceled=true"), request.path.constData());
    }

    // A provider without card machines cannot say what became of a session, nor end one: the
    // payment stays unconfirmed rather than being taken again.
    void aProviderWithoutCardMachinesKnowsNoSession()
    {
        // Overrides only take and check, so checkSession and abandonSession fall back to
        // PaymentProvider's own versions, which must both answer unknown with the fixed text.
        struct NoMachines : PaymentProvider
        {
            QCoro::Task<PaymentResult> take(qint64, QString) override { co_return PaymentResult{}; }
            QCoro::Task<CardCheck> check(QString) override { co_return CardCheck{}; }
        } provider;
        const CardCheck expected{CardCheck::Outcome::unknown, QStringLiteral("This card provider has no card machines.")};
        QCOMPARE(awaitTask(provider.checkSession(QStringLiteral("ts_1"))), expected);
        QCOMPARE(awaitTask(provider.abandonSession(QStringLiteral("ts_1"))), expected);
    }

    // The session's id is handed on once the card machine has the payment, before it is polled;
    // a failure to take it ends nothing (the machine holds the payment already).
    void theSessionIsToldOnceTheMachineHasIt_data()
    {
        // Whether the onSession callback throws; either way the payment must still complete.
        QTest::addColumn<bool>("throws");
        QTest::newRow("taken") << false;
        QTest::newRow("could not be kept") << true;
    }
    void theSessionIsToldOnceTheMachineHasIt()
    {
        QFETCH(bool, throws);
        m_fake->setSessionSteps({{"Authorized", "PresentCard"}, {"Captured", "RemoveCard"}});
        auto provider = counterProvider(*m_fake);
        QStringList told;
        FakeCardProvider *fake = m_fake.get();
        // Records the session id with the number of session polls made so far, which proves when
        // the callback ran.
        provider->setOnSession([&told, fake, throws](QString sessionId) -> QCoro::Task<> {
            told << sessionId + QLatin1Char('@') + QString::number(fake->requests("GET", "/terminal-sessions/").size());
            if (throws)
                throw TillError(QStringLiteral("disk full"));
            co_return;
        });
        QCOMPARE(awaitTask(provider->take(100, QStringLiteral("o"))), (PaymentResult{true, QStringLiteral("Captured")}));
        // "ts_test_2@0" means the callback ran exactly once, before the first poll.
        QCOMPARE(told, QStringList{"ts_test_2@0"});
    }

    // The warning that a payment may have gone through is a sentence of its own.
    void uncertainFailuresEndTheirSentence_data()
    {
        // uncertainFailure adds a warning sentence; the checkout flag switches between
        // card-machine wording and wording for a checkout payment.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("checkout");
        QTest::addColumn<QString>("text");
        // Text without a full stop gets one before the warning is added.
        QTest::newRow("no full stop") << "Connection closed" << false
                                      << "Connection closed. Check the card machine before retrying — the payment "
                                         "may still have gone through.";
        // A body ending in a brace is closed with a full stop in the same way.
        QTest::newRow("an answer's body") << R"(Could not read payment: {"error":"boom"})" << true
                                          << R"(Could not read payment: {"error":"boom"}. Check Dojo before )"
                                             "charging again — the payment may still have gone through.";
        // Text that already ends with a full stop does not get a second one.
        QTest::newRow("one full stop only") << "The request timed out." << false
                                            << "The request timed out. Check the card machine before retrying — "
                                               "the payment may still have gone through.";
    }
    void uncertainFailuresEndTheirSentence()
    {
        QFETCH(QString, failure);
        QFETCH(bool, checkout);
        QFETCH(QString, text);
        QCOMPARE(DojoProvider::uncertainFailure(failure, checkout), text);
    }

    // The card machine's session start dropped before its answer: the machine may hold it.
    void aDroppedSessionStartWarnsInWholeSentences()
    {
        // This script, also used for the "dropped mid-call" row further down, closes the
        // connection without an answer; here it happens on the session start.
        m_fake->script(FakeCardProvider::Route::startSession, {0, {}, 0ms, false, true});
        auto provider = counterProvider(*m_fake);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        // The third member marks the result as uncertain, since the machine may already hold the
        // payment.
        QCOMPARE(result, (PaymentResult{false,
                                        QStringLiteral("Connection closed. Check the card machine before retrying — "
                                                       "the payment may still have gone through."),
                                        true}));
    }

    // A counter payment with a signature step, then an intent read and a card-machine list. The
    // seven requests are: intent POST, session POST, poll, signature PUT, poll, intent GET,
    // terminals GET.
    void headersAreExact()
    {
        m_fake->setSessionSteps({{"SignatureVerificationRequired", std::nullopt}, {"Captured", std::nullopt}});
        auto provider = counterProvider(*m_fake);
        QVERIFY(awaitTask(provider->take(500, QStringLiteral("order-2"))).ok);
        QVERIFY(valueOf(provider->fetchIntent(QStringLiteral("pi_test_1"))).is_object());
        QCOMPARE(valueOf(provider->listTerminals()).size(), 0);

        const auto requests = m_fake->requests();
        QCOMPARE(requests.size(), 7);
        // Intent calls (0 and 5) carry no partner headers and no JSON Accept header.
        const QList<int> plain{0, 5};        // intents
        // Session, signature and terminal calls carry Accept plus both partner headers.
        const QList<int> cardMachine{1, 2, 3, 4, 6}; // sessions, signature, card machines
        for (const auto &request : requests) {
            // Compared without printing: the key never reaches the test log.
            QVERIFY(request.header("Authorization") == "Basic " + kKey.toUtf8());
            QCOMPARE(headerOr(request, "version"), "2026-02-27");
            QCOMPARE(headerOr(request, "Content-Type"), "application/json");
        }
        for (int index : plain) {
            QCOMPARE(headerOr(requests.at(index), "software-house-id"), "<absent>");
            QCOMPARE(headerOr(requests.at(index), "reseller-id"), "<absent>");
            // Only a JSON Accept value is ruled out here; the intent calls may send another Accept
            // value or none.
            QVERIFY(headerOr(requests.at(index), "Accept") != "application/json");
        }
        for (int index : cardMachine) {
            QCOMPARE(headerOr(requests.at(index), "Accept"), "application/json");
            QCOMPARE(headerOr(requests.at(index), "software-house-id"), "shid-1");
            QCOMPARE(headerOr(requests.at(index), "reseller-id"), "rsid-1");
        }
        // The signature answer is a PUT to the session's signature sub-path.
        QCOMPARE(requests.at(3).method, "PUT");
        QCOMPARE(requests.at(3).path, "/terminal-sessions/ts_test_2/signature");
        // Intent reads always ask for cancelled intents as well.
        QCOMPARE(requests.at(5).path, "/payment-intents/pi_test_1?returnCanceled=true");
        // The card-machine list asks only for available machines.
        QCOMPARE(requests.at(6).path, "/terminals?statuses=Available");
    }

    void missingPartnerIdsSendNoPartnerHeaders()
    {
        // A missing software-house id and an empty reseller id each lead to the header being left
        // out, not sent empty.
        DojoProvider provider(kKey, std::nullopt, QString(), std::nullopt, QUrl(m_fake->baseUrl()),
                              FakeCardProvider::quickTimings());
        // The provider refuses a card machine call without its software house: no matter here.
        failureOf(provider.listTerminals());
        const auto request = m_fake->requests().at(0);
        // Accept is still sent on a card-machine call even without partner ids.
        QCOMPARE(headerOr(request, "Accept"), "application/json");
        QCOMPARE(headerOr(request, "software-house-id"), "<absent>");
        QCOMPARE(headerOr(request, "reseller-id"), "<absent>");
    }

    // canUseTerminal() needs terminal, software-house and reseller ids that are all present and
    // non-empty; nullopt and an empty string both count as missing.
    void canUseTerminalNeedsAllThreeIds_data()
    {
        QTest::addColumn<std::optional<QString>>("terminal");
        QTest::addColumn<std::optional<QString>>("softwareHouse");
        QTest::addColumn<std::optional<QString>>("reseller");
        QTest::addColumn<bool>("usable");
        const std::optional<QString> none;
        const std::optional<QString> empty = QString();
        const std::optional<QString> t = QStringLiteral("tm"), s = QStringLiteral("sh"),
                                     r = QStringLiteral("rs");
        QTest::newRow("all") << t << s << r << true;
        QTest::newRow("no terminal") << none << s << r << false;
        QTest::newRow("empty terminal") << empty << s << r << false;
        QTest::newRow("no software house") << t << none << r << false;
        QTest::newRow("empty software house") << t << empty << r << false;
        QTest::newRow("no reseller") << t << s << none << false;
        QTest::newRow("empty reseller") << t << s << empty << false;
    }
    void canUseTerminalNeedsAllThreeIds()
    {
        QFETCH(std::optional<QString>, terminal);
        QFETCH(std::optional<QString>, softwareHouse);
        QFETCH(std::optional<QString>, reseller);
        QFETCH(bool, usable);
        DojoProvider provider(kKey, softwareHouse, reseller, terminal, QUrl(m_fake->baseUrl()),
                              FakeCardProvider::quickTimings());
        QCOMPARE(provider.canUseTerminal(), usable);
        // When the ids are incomplete, startTerminalSession fails with the configuration text
        // before any request is sent.
        const QString failure = failureOf(provider.startTerminalSession(QStringLiteral("pi_x")));
        if (usable) {
            QVERIFY(!failure.startsWith(QStringLiteral("Card machine not configured")));
        } else {
            QCOMPARE(failure, QStringLiteral("Card machine not configured. A terminal id, "
                                             "software-house-id and reseller-id are all required "
                                             "for pay-at-counter."));
            QCOMPARE(m_fake->requests().size(), 0);
        }
    }

    // Each row makes one route answer with a refusal status and a body; the failure text starts
    // with a phrase for that step and then quotes the body.
    void refusalsCarryTheAnswersBody_data()
    {
        QTest::addColumn<FakeCardProvider::Route>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("intent 401") << FakeCardProvider::Route::createIntent << 401
                                    << "Could not start payment: {\"error\":\"nope\"}";
        QTest::newRow("session 409") << FakeCardProvider::Route::startSession << 409
                                     << "The card machine refused the payment: {\"error\":\"nope\"}";
        QTest::newRow("poll 500") << FakeCardProvider::Route::fetchSession << 500
                                  << "Could not read the card machine: {\"error\":\"nope\"}";
        QTest::newRow("signature 400") << FakeCardProvider::Route::answerSignature << 400
                                       << "Could not confirm the signature: {\"error\":\"nope\"}";
        // A redirect status counts as a failure, not as success.
        QTest::newRow("redirect is no success") << FakeCardProvider::Route::createIntent << 302
                                                << "Could not start payment: {\"error\":\"nope\"}";
    }
    void refusalsCarryTheAnswersBody()
    {
        QFETCH(FakeCardProvider::Route, route);
        QFETCH(int, status);
        QFETCH(QString, expected);
        m_fake->setSessionSteps({{"SignatureVerificationRequired", std::nullopt}, {"Captured", std::nullopt}});
        m_fake->script(route, {status, R"({"error":"nope"})"});
        auto provider = counterProvider(*m_fake);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        // Once the card machine holds the payment, a failure cannot tell whether it went through.
        const bool afterStart = route == FakeCardProvider::Route::fetchSession
            || route == FakeCardProvider::Route::answerSignature;
        QCOMPARE(result, (PaymentResult{false, afterStart ? DojoProvider::uncertainFailure(expected, false)
                                                          : expected, afterStart}));
    }

    // A 200 answer is still refused when it is not JSON or when it lacks a string id; the failure
    // quotes the raw body after the step's prefix.
    void malformedSuccessIsRefused_data()
    {
        QTest::addColumn<FakeCardProvider::Route>("route");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("intent without id") << FakeCardProvider::Route::createIntent
                                           << QByteArray(R"({"status":"Created"})")
                                           << "Could not start payment: ";
        QTest::newRow("intent not json") << FakeCardProvider::Route::createIntent
                                         << QByteArray("<html>") << "Could not start payment: ";
        QTest::newRow("session without id") << FakeCardProvider::Route::startSession
                                            << QByteArray("{}")
                                            << "The card machine refused the payment: ";
        QTest::newRow("poll without id") << FakeCardProvider::Route::fetchSession
                                         << QByteArray(R"({"status":"Captured"})")
                                         << "Could not read the card machine: ";
        // An id that is a number, not a string, counts as missing.
        QTest::newRow("poll with numeric id") << FakeCardProvider::Route::fetchSession
                                              << QByteArray(R"({"id":7,"status":"Captured"})")
                                              << "Could not read the card machine: ";
    }
    void malformedSuccessIsRefused()
    {
        QFETCH(FakeCardProvider::Route, route);
        QFETCH(QByteArray, body);
        QFETCH(QString, prefix);
        m_fake->script(route, {200, body});
        auto provider = counterProvider(*m_fake);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        const QString failure = prefix + QString::fromUtf8(body);
        // A start answered without a session id may still have woken the card machine.
        QCOMPARE(result, (PaymentResult{false, route == FakeCardProvider::Route::createIntent
                                                   ? failure
                                                   : DojoProvider::uncertainFailure(failure, false),
                                        route != FakeCardProvider::Route::createIntent}));
    }

    // The fake echoes the key inside its 401 body; the failure text must mask it.
    void theKeyNeverAppearsInAFailure_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("a long key") << kKey;
        // Short keys are mistakes, but a mistaken key is still a key.
        QTest::newRow("a three-letter key") << QStringLiteral("k3y");
    }
    void theKeyNeverAppearsInAFailure()
    {
        QFETCH(QString, key);
        const QByteArray echo = "{\"error\":\"bad key " + key.toUtf8() + "\"}";
        m_fake->script(FakeCardProvider::Route::createIntent, {401, echo});
        DojoProvider provider(key, QStringLiteral("shid-1"), QStringLiteral("rsid-1"), QStringLiteral("tm_counter"),
                              QUrl(m_fake->baseUrl()), FakeCardProvider::quickTimings());
        const PaymentResult result = awaitTask(provider.take(100, QStringLiteral("o")));
        QVERIFY(!result.ok);
        QVERIFY(result.status.startsWith(QStringLiteral("Could not start payment: ")));
        QVERIFY(!result.status.contains(key));
        // The key's place in the quoted body is shown as four asterisks.
        QVERIFY(result.status.contains(QStringLiteral("****")));
    }

    // The signature callback answering false sends accepted false, ends the payment as rejected,
    // and stops polling after the first poll.
    void signatureRejectedEndsThePayment()
    {
        m_fake->setSessionSteps({{"SignatureVerificationRequired", std::nullopt}, {"Captured", std::nullopt}});
        auto provider = counterProvider(*m_fake);
        int asked = 0;
        provider->setOnSignature([&asked]() -> QCoro::Task<bool> {
            ++asked;
            // The callback suspends briefly, so take() has to wait for an answer that arrives
            // later.
            co_await QCoro::sleepFor(10ms);
            co_return false;
        });
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral("Signature rejected")}));
        QCOMPARE(asked, 1);
        const auto answers = m_fake->requests("PUT", "/terminal-sessions/");
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).body, R"({"accepted":false})");
        QCOMPARE(m_fake->requests("GET", "/terminal-sessions/").size(), 1);
    }

    // One payment with several signature-required polls, one in lowercase; the signature is
    // answered once, and a provider without a callback answers accepted.
    void signatureIsAskedOncePerPayment_data()
    {
        QTest::addColumn<bool>("withCallback");
        QTest::newRow("staff accept") << true;
        QTest::newRow("no callback counts as accepted") << false;
    }
    void signatureIsAskedOncePerPayment()
    {
        QFETCH(bool, withCallback);
        m_fake->setSessionSteps({{"SignatureVerificationRequired", std::nullopt},
                                 {"signatureverificationrequired", std::nullopt},
                                 {"SignatureVerificationRequired", std::nullopt},
                                 {"Captured", std::nullopt}});
        auto provider = counterProvider(*m_fake);
        int asked = 0;
        if (withCallback)
            provider->setOnSignature([&asked]() -> QCoro::Task<bool> {
                ++asked;
                co_return true;
            });
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{true, QStringLiteral("Captured")}));
        QCOMPARE(asked, withCallback ? 1 : 0);
        QCOMPARE(m_fake->signatureAnswers(), QList<bool>{true});
        QCOMPARE(m_fake->requests("PUT", "/terminal-sessions/").at(0).body, R"({"accepted":true})");
        // All four steps are polled even though the signature is answered only once.
        QCOMPARE(m_fake->requests("GET", "/terminal-sessions/").size(), 4);
    }

    // The fake holds the session at the signature step until it gets an answer; without a callback
    // the provider must still answer, or the session would not move on to Captured.
    void signatureHeldByTheMachineUntilAnswered()
    {
        m_fake->setHoldForSignature(true);
        m_fake->setSessionSteps({{"Authorized", "PresentCard"},
                                 {"SignatureVerificationRequired", std::nullopt},
                                 {"Captured", "RemoveCard"}});
        auto provider = counterProvider(*m_fake);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{true, QStringLiteral("Captured")}));
        QCOMPARE(m_fake->signatureAnswers(), QList<bool>{true});
    }

    // onUpdate gets every polled session in order, and prompt() maps the status and notification
    // to text for staff.
    void everyPollReachesOnUpdateInOrder()
    {
        m_fake->setSessionSteps({{"InitiateRequested", std::nullopt},
                                 {"Authorized", "PresentCard"},
                                 {"Authorized", "EnterPin"},
                                 {"SignatureVerificationRequired", std::nullopt},
                                 {"Authorized", "PleaseWait"},
                                 {"Captured", "RemoveCard"}});
        auto provider = counterProvider(*m_fake);
        QStringList prompts;
        // Statuses repeat here (Authorized three times), so the prompt alone tells these updates
        // apart.
        provider->setOnUpdate([&prompts](const DojoSession &session) {
            prompts.append(session.status + QLatin1Char('|') + session.prompt());
        });
        QVERIFY(awaitTask(provider->take(100, QStringLiteral("o"))).ok);
        QCOMPARE(prompts, (QStringList{
                              "InitiateRequested|Waiting for the card machine…",
                              "Authorized|Ask the customer to present their card",
                              "Authorized|Customer is entering their PIN",
                              "SignatureVerificationRequired|Check the signature matches the card",
                              "Authorized|Please wait…",
                              "Captured|Ask the customer to remove their card",
                          }));
    }

    // The callback clears itself on its first call; take() must still finish, and the two later
    // polls must not call it again.
    void onUpdateMayBeClearedMidPayment()
    {
        m_fake->setSessionSteps({{"Pending", std::nullopt}, {"Pending", std::nullopt}, {"Captured", std::nullopt}});
        auto provider = counterProvider(*m_fake);
        int calls = 0;
        DojoProvider *raw = provider.get();
        provider->setOnUpdate([&calls, raw](const DojoSession &) {
            ++calls;
            raw->setOnUpdate({}); // destroys this very callback
        });
        QVERIFY(awaitTask(provider->take(100, QStringLiteral("o"))).ok);
        QCOMPARE(calls, 1);
    }

    // The session stays Pending; with a 150 ms wait and 20 ms polls, take() must give up with the
    // uncertain time-out text after at least two polls.
    void terminalWaitTimesOut()
    {
        m_fake->setSessionSteps({{"Pending", "PresentCard"}});
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.terminalWait = 150ms;
        timings.pollInterval = 20ms;
        auto provider = counterProvider(*m_fake, timings);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral(
                              "Timed out at the card machine. Check it before retrying — the "
                              "payment may still have gone through."), true}));
        QVERIFY(m_fake->requests("GET", "/terminal-sessions/").size() >= 2);
    }

    // The poll is slowed to 250 ms, past the 50 ms terminal wait; an answer to a poll sent before
    // the deadline is still used, so the payment counts as captured.
    void aPollStartedBeforeTheDeadlineStillCounts()
    {
        m_fake->setSessionSteps({{"Captured", std::nullopt}});
        m_fake->script(FakeCardProvider::Route::fetchSession, {0, {}, 250ms});
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.terminalWait = 50ms;
        auto provider = counterProvider(*m_fake, timings);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{true, QStringLiteral("Captured")}));
    }

    void pollWithoutAnswerTimesOut()
    {
        // This script's fourth field makes the fake send no answer at all, so only the 150 ms
        // request time-out can end the poll.
        m_fake->script(FakeCardProvider::Route::fetchSession, {0, {}, 0ms, true});
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.requestTimeout = 150ms;
        auto provider = counterProvider(*m_fake, timings);
        QElapsedTimer clock;
        clock.start();
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, DojoProvider::uncertainFailure(
                                                   QStringLiteral("The request timed out."), false), true}));
        // The 1.5 s bound shows that the request time-out ended the call, not some longer wait.
        QVERIFY(clock.elapsed() < 1500);
    }

    // Creating uses the longer start time-out, polls the shorter request time-out.
    void timeOutsDependOnTheCall_data()
    {
        QTest::addColumn<FakeCardProvider::Route>("slowRoute");
        QTest::addColumn<bool>("ok");
        QTest::newRow("slow intent within start time-out") << FakeCardProvider::Route::createIntent << true;
        QTest::newRow("slow session within start time-out") << FakeCardProvider::Route::startSession << true;
        QTest::newRow("slow poll beyond request time-out") << FakeCardProvider::Route::fetchSession << false;
    }
    void timeOutsDependOnTheCall()
    {
        QFETCH(FakeCardProvider::Route, slowRoute);
        QFETCH(bool, ok);
        m_fake->setSessionSteps({{"Captured", std::nullopt}});
        m_fake->script(slowRoute, {0, {}, 300ms});
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.startTimeout = 1500ms;
        timings.requestTimeout = 100ms;
        auto provider = counterProvider(*m_fake, timings);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result.ok, ok);
        if (!ok)
            QCOMPARE(result.status, DojoProvider::uncertainFailure(QStringLiteral("The request timed out."), false));
    }

    // A silent intent creation ends at the 120 ms start time-out, not the 5 s request time-out,
    // and the failure is certain, since no card machine was involved yet.
    void startTimeOutEndsTheTake()
    {
        m_fake->script(FakeCardProvider::Route::createIntent, {0, {}, 0ms, true});
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.startTimeout = 120ms;
        timings.requestTimeout = 5s;
        auto provider = counterProvider(*m_fake, timings);
        QElapsedTimer clock;
        clock.start();
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral("The request timed out.")}));
        QVERIFY(clock.elapsed() < 2000);
    }

    void lostConnectionIsAFailedResult_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("dropped mid-call") << false;
        QTest::newRow("nothing listening") << true;
    }
    // Either the fake is destroyed first, so nothing listens at the saved address, or it drops the
    // connection; both must give a failed result with some text, no key, and not the time-out
    // text.
    void lostConnectionIsAFailedResult()
    {
        QFETCH(bool, refused);
        QString base = m_fake->baseUrl();
        if (refused)
            m_fake.reset();
        else
            m_fake->script(FakeCardProvider::Route::createIntent, {0, {}, 0ms, false, true});
        DojoProvider provider(kKey, QStringLiteral("s"), QStringLiteral("r"), QStringLiteral("t"),
                              QUrl(base), FakeCardProvider::quickTimings());
        const PaymentResult result = awaitTask(provider.take(100, QStringLiteral("o")));
        QVERIFY(!result.ok);
        QVERIFY(!result.status.isEmpty());
        QVERIFY(!result.status.contains(kKey));
        QVERIFY(result.status != QStringLiteral("The request timed out."));
    }

    // Time-outs are thrown as DojoTransportError, while an HTTP refusal and missing configuration
    // are thrown as DojoException.
    void transportFailuresThrowTheirOwnType()
    {
        m_fake->script(FakeCardProvider::Route::listTerminals, {0, {}, 0ms, true});
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.requestTimeout = 80ms;
        DojoProvider provider(kKey, QStringLiteral("s"), QStringLiteral("r"), std::nullopt,
                              QUrl(m_fake->baseUrl()), timings);
        QByteArray kind;
        // The kind label shows which catch clause in settled() caught the failure.
        QCOMPARE(failureOf(provider.listTerminals(), &kind), QStringLiteral("The request timed out."));
        QCOMPARE(kind, "DojoTransportError");

        m_fake->script(FakeCardProvider::Route::listTerminals, {503, "down"});
        QCOMPARE(failureOf(provider.listTerminals(), &kind),
                 QStringLiteral("Could not list card machines: down"));
        QCOMPARE(kind, "DojoException");

        QCOMPARE(failureOf(provider.startTerminalSession(QStringLiteral("pi")), &kind),
                 QStringLiteral("Card machine not configured. A terminal id, software-house-id "
                                "and reseller-id are all required for pay-at-counter."));
        QCOMPARE(kind, "DojoException");
    }

    // Only available machines are returned; tid comes from properties and is empty when properties
    // or its tid field is missing.
    void listsTheAvailableCardMachines()
    {
        m_fake->setTerminals(Json::array({
            Json{{"id", "tm_1"}, {"status", "Available"}, {"properties", {{"tid", "COUNTER-1"}}}},
            Json{{"id", "tm_2"}, {"status", "Offline"}, {"properties", {{"tid", "X"}}}},
            Json{{"id", "tm_3"}, {"status", "Available"}},
            Json{{"id", "tm_4"}, {"status", "Available"}, {"properties", {{"model", "V400"}}}},
        }));
        DojoProvider provider(kKey, QStringLiteral("s"), QStringLiteral("r"), std::nullopt,
                              QUrl(m_fake->baseUrl()), FakeCardProvider::quickTimings());
        const QList<DojoTerminal> terminals = valueOf(provider.listTerminals());
        QCOMPARE(terminals, (QList<DojoTerminal>{{"tm_1", "COUNTER-1", "Available"},
                                                 {"tm_3", "", "Available"},
                                                 {"tm_4", "", "Available"}}));
    }

    // A 200 answer whose body is an object rather than an array is refused, quoting the body.
    void listOfCardMachinesMustBeAnArray()
    {
        m_fake->script(FakeCardProvider::Route::listTerminals, {200, R"({"terminals":[]})"});
        DojoProvider provider(kKey, QStringLiteral("s"), QStringLiteral("r"), std::nullopt,
                              QUrl(m_fake->baseUrl()), FakeCardProvider::quickTimings());
        QCOMPARE(failureOf(provider.listTerminals()),
                 QStringLiteral(R"(Could not list card machines: {"terminals":[]})"));
    }

    // Without a card machine, take() polls the intent; polls counts the intent reads. A captured
    // intent reports lowercase "captured", unlike the session path.
    void withoutACardMachineTheIntentIsConfirmed_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("polls");
        // Every final state of an intent ends the wait at once, each with its own text.
        QTest::newRow("captured in capitals") << QStringList{"Created", "Authorized", "CAPTURED"}
                                              << true << "captured" << 3;
        QTest::newRow("captured") << QStringList{"Captured"} << true << "captured" << 1;
        QTest::newRow("canceled") << QStringList{"Created", "Canceled"} << false
                                  << "Card payment canceled" << 2;
        QTest::newRow("reversed") << QStringList{"Authorized", "Reversed"} << false
                                  << "Card payment reversed" << 2;
        QTest::newRow("refunded") << QStringList{"REFUNDED"} << false << "Card payment refunded" << 1;
    }
    void withoutACardMachineTheIntentIsConfirmed()
    {
        QFETCH(QStringList, statuses);
        QFETCH(bool, ok);
        QFETCH(QString, status);
        QFETCH(int, polls);
        m_fake->setIntentStatuses(statuses);
        auto provider = checkoutProvider(*m_fake);
        QCOMPARE(provider->canUseTerminal(), false);
        const PaymentResult result = awaitTask(provider->take(999, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{ok, status}));
        // Exactly polls reads of the intent and no session start.
        QCOMPARE(m_fake->requests("GET", "/payment-intents/pi_test_1").size(), polls);
        QCOMPARE(m_fake->requests("POST", "/terminal-sessions").size(), 0);
    }

    // The intent stays Created; after the 120 ms intent wait, take() fails with the uncertain
    // time-out text.
    void confirmTimesOut()
    {
        m_fake->setIntentStatuses({"Created"});
        DojoTimings timings = FakeCardProvider::quickTimings();
        timings.intentWait = 120ms;
        timings.pollInterval = 20ms;
        auto provider = checkoutProvider(*m_fake, timings);
        const PaymentResult result = awaitTask(provider->take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral(
                              "Timed out waiting for the card. Check the terminal before "
                              "retrying — the payment may still have gone through."), true}));
    }

    // Ids are percent-encoded into a single path segment, so "/", "?", "=" and spaces cannot
    // change which route is called.
    void idsStayInsideTheirPathSegment()
    {
        auto provider = counterProvider(*m_fake);
        failureOf(provider->fetchSession(QStringLiteral("../terminals?x=1")));
        failureOf(provider->fetchIntent(QStringLiteral("a/b c")));
        const auto requests = m_fake->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).path, "/terminal-sessions/..%2Fterminals%3Fx%3D1");
        QCOMPARE(requests.at(1).path, "/payment-intents/a%2Fb%20c?returnCanceled=true");
    }

    // A plain-http base that is not the local machine is refused before any request, while the
    // fake's own http base, used by every other test, is accepted.
    void plainHttpIsOnlyForThisMachine()
    {
        DojoProvider provider(kKey, QStringLiteral("s"), QStringLiteral("r"), QStringLiteral("t"),
                              QUrl(QStringLiteral("http://cards.example.invalid")), FakeCardProvider::quickTimings());
        const PaymentResult result = awaitTask(provider.take(100, QStringLiteral("o")));
        QCOMPARE(result, (PaymentResult{false, QStringLiteral("The card provider address must use https.")}));
    }

    // A trailing slash on the base must not lead to a double slash in request paths.
    void trailingSlashOfTheBaseIsIgnored()
    {
        m_fake->setSessionSteps({{"Captured", std::nullopt}});
        DojoProvider provider(kKey, QStringLiteral("s"), QStringLiteral("r"), QStringLiteral("t"),
                              QUrl(m_fake->baseUrl() + QStringLiteral("/")), FakeCardProvider::quickTimings());
        QVERIFY(awaitTask(provider.take(100, QStringLiteral("o"))).ok);
        QCOMPARE(m_fake->requests().at(0).path, "/payment-intents");
    }

    // The provider is destroyed while its take() task is still pending; the task must still run to
    // the end and report the capture.
    void aProviderDroppedMidPaymentFinishesSafely()
    {
        m_fake->setSessionSteps({{"Pending", std::nullopt}, {"Pending", std::nullopt}, {"Captured", std::nullopt}});
        auto provider = counterProvider(*m_fake);
        QCoro::Task<PaymentResult> task = provider->take(100, QStringLiteral("o"));
        provider.reset();
        const PaymentResult result = awaitTask(std::move(task));
        QCOMPARE(result, (PaymentResult{true, QStringLiteral("Captured")}));
    }

    // builtInBase() must equal the URL defined when the program is compiled.
    void builtInBaseComesFromTheBuild()
    {
        QCOMPARE(DojoProvider::builtInBase(), QUrl(QStringLiteral(TILOMA_CARD_API_BASE)));
    }

private:
    // A sale session started on the card machine and polled polls times (as a till would have
    // before it stopped); returns its id.
    QString startedSession(DojoProvider &provider, int polls = 0)
    {
        // Creates the intent and starts its session, then polls it, so the fake's step position
        // matches a till that stopped after that many polls.
        const QString intent = valueOf(provider.createIntent(500, QStringLiteral("order-1"))).id;
        QString session = valueOf(provider.startTerminalSession(intent));
        for (int i = 0; i < polls; ++i)
            valueOf(provider.fetchSession(session));
        // Clearing the log lets callers count only the requests made after setup.
        m_fake->clearRequests();
        return session;
    }

    // Recreated by init() before each test function, so scripts, steps and request logs never
    // carry over between tests.
    std::unique_ptr<FakeCardProvider> m_fake;
};

QTEST_GUILESS_MAIN(TestDojoProvider)
#include "tst_dojo_provider.moc"
