#include "core/json.h"
#include "payments/dojo_intent.h"
#include "payments/dojo_session.h"
#include "payments/dojo_terminal.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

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
        QTest::newRow("last event counts")
            << QByteArray(R"({"id":"ts","status":"Authorized","notificationEvents":[{"notificationType":"PresentCard"},{"notificationType":"EnterPin"}]})")
            << true << "Authorized" << "EnterPin";
        QTest::newRow("last event without type")
            << QByteArray(R"({"id":"ts","status":"x","notificationEvents":[{"notificationType":"EnterPin"},{}]})")
            << true << "x" << "<none>";
        QTest::newRow("no status") << QByteArray(R"({"id":"ts"})") << true << "" << "<none>";
        QTest::newRow("numeric status") << QByteArray(R"({"id":"ts","status":3})") << true << "" << "<none>";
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
        const auto session = DojoSession::fromJson(*parseJson(answer));
        QCOMPARE(session.has_value(), valid);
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
        QTest::newRow("type is exact") << "Authorized" << std::optional<QString>("entERPin")
                                       << "Waiting for the card machine…";
        QTest::newRow("signature, no type") << "SIGNATUREVERIFICATIONREQUIRED" << none
                                            << "Check the signature";
        QTest::newRow("signature, other type") << "SignatureVerificationRequired"
                                               << std::optional<QString>("Signature")
                                               << "Check the signature";
        QTest::newRow("signature, known type wins") << "SignatureVerificationRequired"
                                                    << std::optional<QString>("RemoveCard")
                                                    << "Ask the customer to remove their card";
        QTest::newRow("nothing") << "" << none << "Waiting for the card machine…";
    }
    void sessionPrompt()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, notification);
        QFETCH(QString, prompt);
        QCOMPARE((DojoSession{status, notification}).prompt(), prompt);
    }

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
        const auto withoutLink = DojoIntent::fromJson(*parseJson(R"({"id":"pi_2","paymentLink":null})"));
        QCOMPARE(withoutLink, std::optional<DojoIntent>(DojoIntent{"pi_2", std::nullopt}));
        QVERIFY(!DojoIntent::fromJson(*parseJson(R"({"paymentLink":"x"})")));
        QVERIFY(!DojoIntent::fromJson(*parseJson(R"({"id":12})")));
    }

    void terminalFromAnswer()
    {
        QCOMPARE(DojoTerminal::fromJson(*parseJson(R"({"id":"tm","status":"Available","properties":{"tid":"T1"}})")),
                 std::optional<DojoTerminal>(DojoTerminal{"tm", "T1", "Available"}));
        QCOMPARE(DojoTerminal::fromJson(*parseJson(R"({"id":"tm","properties":"x"})")),
                 std::optional<DojoTerminal>(DojoTerminal{"tm", "", ""}));
        QVERIFY(!DojoTerminal::fromJson(*parseJson(R"({"status":"Available"})")));
    }
};

QTEST_GUILESS_MAIN(TestDojoRecords)
#include "tst_dojo_records.moc"
