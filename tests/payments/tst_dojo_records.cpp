/*
 * Table-driven Qt tests for the payment records. They check how JSON answers parse into
 * DojoSession, DojoIntent and DojoTerminal, and how a session's status and last notification
 * become a prompt, a PaymentResult and a CardCheck. Each slot ending in _data fills named rows,
 * and QtTest then runs the slot of the same name without the suffix once per row, fetching the
 * columns by name. The withEvents helper builds authorized-session answers whose notification
 * events carry optional times. This lets the rows pin down which event counts as the latest.
 */
#include "core/json.h"
#include "payments/dojo_intent.h"
#include "payments/dojo_session.h"
#include "payments/dojo_terminal.h"

#include <QTest>

// Registers std::optional<QString> with Qt's meta-type system, so sessionPrompt_data can declare a
// column of that type and QFETCH can read it back.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// An authorized session's answer with these notification events, each "type@createdAt" or a
// bare type for one without a time.
QByteArray withEvents(const QStringList &events)
{
    Json list = Json::array();
    for (const QString &event : events) {
        // A bare type has no '@', so the split gives one part and the event is left without a
        // createdAt key. That is how a row asks for an event without a time.
        const QStringList parts = event.split(QLatin1Char('@'));
        Json item{{"notificationType", toStdString(parts.at(0))}};
        if (parts.size() > 1)
            item["createdAt"] = toStdString(parts.at(1));
        list.push_back(std::move(item));
    }
    // The QByteArray copies the bytes from c_str() while the temporary std::string still exists,
    // which is until the end of this full expression.
    return toStdString(dumpCompact(Json{{"id", "ts"}, {"status", "Authorized"}, {"notificationEvents", list}})).c_str();
}

} // namespace

// Test class. QTEST_GUILESS_MAIN runs each private slot, and calls the matching _data slot first
// to supply its rows.
class TestDojoRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionFromAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("notification"); // "<none>" when absent

        QTest::newRow("no events") << QByteArray(R"({"id":"ts","status":"Authorized"})") << true
                                   << "Authorized" << "<none>";
        QTest::newRow("empty events") << QByteArray(R"({"id":"ts","status":"Authorized","notificationEvents":[]})")
                                      << true << "Authorized" << "<none>";
        // When no event has a time, list order decides: EnterPin comes after PresentCard, so it
        // wins.
        QTest::newRow("last event counts")
            << QByteArray(R"({"id":"ts","status":"Authorized","notificationEvents":[{"notificationType":"PresentCard"},{"notificationType":"EnterPin"}]})")
            << true << "Authorized" << "EnterPin";
        // Every poll carries every event so far: the newest by its time counts, wherever it is.
        QTest::newRow("newest event by its time")
            << withEvents({"EnterPin@2026-03-02T09:00:02.500Z", "PresentCard@2026-03-02T09:00:01Z"}) << true
            << "Authorized" << "EnterPin";
        QTest::newRow("an event without a time is older than one with")
            << withEvents({"RemoveCard@2026-03-02T09:00:03Z", "PleaseWait"}) << true << "Authorized" << "RemoveCard";
        QTest::newRow("events at the same time: the later in the list")
            << withEvents({"PleaseWait@2026-03-02T09:00:03Z", "RemoveCard@2026-03-02T09:00:03Z"}) << true
            << "Authorized" << "RemoveCard";
        // A last event without a notificationType clears the notification rather than falling back
        // to the earlier EnterPin. The status "x" shows that any string status is kept as given.
        QTest::newRow("last event without type")
            << QByteArray(R"({"id":"ts","status":"x","notificationEvents":[{"notificationType":"EnterPin"},{}]})")
            << true << "x" << "<none>";
        // A missing or non-string status still gives a valid session; only the status reads as
        // empty.
        QTest::newRow("no status") << QByteArray(R"({"id":"ts"})") << true << "" << "<none>";
        QTest::newRow("numeric status") << QByteArray(R"({"id":"ts","status":3})") << true << "" << "<none>";
        // A session needs a non-empty string id, and the top-level value must be an object rather
        // than an array.
        QTest::newRow("no id") << QByteArray(R"({"status":"Captured"})") << false << "" << "";
        QTest::newRow("empty id") << QByteArray(R"({"id":"","status":"Captured"})") << false << "" << "";
        QTest::newRow("array") << QByteArray(R"([{"id":"ts"}])") << false << "" << "";
    }
    void sessionFromAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, valid);
        QFETCH(QString, status);
        QFETCH(QString, notification);
        // The parse result is dereferenced without a check, so every answer row must hold
        // well-formed JSON.
        const auto session = DojoSession::fromJson(*parseJson(answer));
        QCOMPARE(session.has_value(), valid);
        // For invalid rows the status and notification columns are placeholders and are never
        // compared.
        if (!valid)
            return;
        QCOMPARE(session->status, status);
        QCOMPARE(session->notificationType.value_or(QStringLiteral("<none>")), notification);
    }

    void sessionPrompt_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("notification");
        QTest::addColumn<QString>("prompt");
        const std::optional<QString> none;
        QTest::newRow("present") << "Authorized" << std::optional<QString>("PresentCard")
                                 << "Ask the customer to present their card";
        QTest::newRow("pin") << "Authorized" << std::optional<QString>("EnterPin")
                             << "Customer is entering their PIN";
        QTest::newRow("remove") << "Captured" << std::optional<QString>("RemoveCard")
                                << "Ask the customer to remove their card";
        QTest::newRow("wait") << "Authorized" << std::optional<QString>("PleaseWait") << "Please wait…";
        // Notification types match exactly: a wrongly cased "EnterPin" gets the generic waiting
        // text.
        QTest::newRow("type is exact") << "Authorized" << std::optional<QString>("entERPin")
                                       << "Waiting for the card machine…";
        // Staff are to check the signature, whatever the card machine last showed.
        QTest::newRow("signature, no type") << "SIGNATUREVERIFICATIONREQUIRED" << none
                                            << "Check the signature matches the card";
        QTest::newRow("signature, other type") << "SignatureVerificationRequired"
                                               << std::optional<QString>("Signature")
                                               << "Check the signature matches the card";
        QTest::newRow("signature, after please wait") << "SignatureVerificationRequired"
                                                      << std::optional<QString>("PleaseWait")
                                                      << "Check the signature matches the card";
        QTest::newRow("signature, after remove card") << "SignatureVerificationRequired"
                                                      << std::optional<QString>("RemoveCard")
                                                      << "Check the signature matches the card";
        // An empty status with no notification gives the default waiting text.
        QTest::newRow("nothing") << "" << none << "Waiting for the card machine…";
    }
    void sessionPrompt()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, notification);
        QFETCH(QString, prompt);
        // The braces build a DojoSession from the status and the notification, in that order.
        QCOMPARE((DojoSession{status, notification}).prompt(), prompt);
    }

    // The documented final states of a terminal session and of a payment intent end a payment,
    // each with its own text; every other status has not ended. An intent's status is read in
    // lower case.
    void finalStates_data()
    {
        QTest::addColumn<bool>("session"); // else an intent
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outcome"); // of the later check
        // The CardCheck outcomes are stored as ints, so the column needs no extra meta-type
        // registration.
        const int captured = int(CardCheck::Outcome::captured), notTaken = int(CardCheck::Outcome::notTaken),
                  open = int(CardCheck::Outcome::open);
        QTest::newRow("session captured") << true << "Captured" << true << true << "Captured" << captured;
        QTest::newRow("session captured in capitals") << true << "CAPTURED" << true << true << "CAPTURED" << captured;
        QTest::newRow("session canceled") << true << "Canceled" << true << false << "Card payment canceled" << notTaken;
        QTest::newRow("session declined") << true << "Declined" << true << false << "Card payment declined" << notTaken;
        QTest::newRow("session expired") << true << "Expired" << true << false << "Card payment expired" << notTaken;
        QTest::newRow("session signature rejected")
            << true << "SignatureVerificationRejected" << true << false << "Signature rejected" << notTaken;
        // Every other session status, including an empty one, gives no result and an open check.
        // addRow puts each status into the row name through %s.
        for (const char *running : {"InitiateRequested", "Initiated", "Authorized", "CancelRequested",
                                    "SignatureVerificationRequired", "SignatureVerificationAccepted", ""})
            QTest::addRow("session %s has not ended", running) << true << running << false << false << "" << open;
        // A captured intent likewise echoes its status as the text, while the failed ones get
        // fixed wording.
        QTest::newRow("intent captured") << false << "captured" << true << true << "captured" << captured;
        QTest::newRow("intent canceled") << false << "canceled" << true << false << "Card payment canceled" << notTaken;
        QTest::newRow("intent reversed") << false << "reversed" << true << false << "Card payment reversed" << notTaken;
        QTest::newRow("intent refunded") << false << "refunded" << true << false << "Card payment refunded" << notTaken;
        for (const char *running : {"created", "authorized", ""})
            QTest::addRow("intent %s has not ended", running) << false << running << false << false << "" << open;
    }
    void finalStates()
    {
        QFETCH(bool, session);
        QFETCH(QString, status);
        QFETCH(bool, ended);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, outcome);
        // The notification is fixed at PleaseWait, so every difference across rows comes from the
        // status alone.
        const DojoSession polled{status, QStringLiteral("PleaseWait")};
        // Session rows ask the polled record, while intent rows pass the bare status to
        // DojoIntent's static functions.
        const std::optional<PaymentResult> result = session ? polled.outcome() : DojoIntent::outcomeOf(status);
        const CardCheck check = session ? polled.check() : DojoIntent::checkOf(status);
        QCOMPARE(result.has_value(), ended);
        if (ended)
            QCOMPARE(*result, (PaymentResult{ok, text}));
        QCOMPARE(int(check.outcome), outcome);
        // Both record kinds report the status lower-cased, e.g. "CAPTURED" becomes "captured".
        QCOMPARE(check.status, status.toLower());
        // awaitingSignature holds only for a session whose status is exactly
        // "SignatureVerificationRequired". Intent rows always expect false.
        QCOMPARE(check.awaitingSignature, session && status == QLatin1StringView("SignatureVerificationRequired"));
    }

    // The state predicates compare the status without regard to case, and an empty status
    // satisfies none of them.
    void sessionStatesIgnoreCase()
    {
        QVERIFY((DojoSession{"AUTHORIZED", std::nullopt}).authorized());
        QVERIFY((DojoSession{"captured", std::nullopt}).captured());
        QVERIFY((DojoSession{"SignatureVerificationRequired", std::nullopt}).needsSignature());
        QVERIFY(!(DojoSession{"Authorized", std::nullopt}).captured());
        QVERIFY(!(DojoSession{"", std::nullopt}).authorized());
    }

    void intentFromAnswer()
    {
        const QByteArray linked = "{\"id\":\"pi_1\",\"paymentLink\":\"https:\\/\\/pay\\/x\"}";
        const auto withLink = DojoIntent::fromJson(*parseJson(linked));
        const DojoIntent expected{"pi_1", QStringLiteral("https:") + QStringLiteral("//pay/x")};
        QCOMPARE(withLink, std::optional<DojoIntent>(expected));
        // A null paymentLink still gives an intent, with the link left empty rather than the parse
        // failing.
        const auto withoutLink = DojoIntent::fromJson(*parseJson(R"({"id":"pi_2","paymentLink":null})"));
        QCOMPARE(withoutLink, std::optional<DojoIntent>(DojoIntent{"pi_2", std::nullopt}));
        // An intent needs an id, and that id must be a string: a numeric id is rejected.
        QVERIFY(!DojoIntent::fromJson(*parseJson(R"({"paymentLink":"x"})")));
        QVERIFY(!DojoIntent::fromJson(*parseJson(R"({"id":12})")));
    }

    void terminalFromAnswer()
    {
        // The terminal's second field is read from properties.tid, and its third from the
        // top-level status.
        QCOMPARE(DojoTerminal::fromJson(*parseJson(R"({"id":"tm","status":"Available","properties":{"tid":"T1"}})")),
                 std::optional<DojoTerminal>(DojoTerminal{"tm", "T1", "Available"}));
        // Properties that are not an object, and a missing status, leave those fields empty
        // instead of rejecting the terminal.
        QCOMPARE(DojoTerminal::fromJson(*parseJson(R"({"id":"tm","properties":"x"})")),
                 std::optional<DojoTerminal>(DojoTerminal{"tm", "", ""}));
        QVERIFY(!DojoTerminal::fromJson(*parseJson(R"({"status":"Available"})")));
    }
};

// Builds main with a QCoreApplication and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDojoRecords)
#include "tst_dojo_records.moc"
