/*
 * Tests VoidDialogController without QML. A VoidReasons source is attached, the controller is
 * reset, and it is then driven through select and setTypedText while its properties, signals and
 * confirmedReason are checked. Most cases use a source whose client factory returns no client,
 * which gives the built-in list at once. The last case points the source at a FakeBackOffice whose
 * reply is delayed, to cover the time before the list arrives. Where a source is used, setSource
 * comes before any select, and a choice that is not in the offered list leaves nothing chosen.
 */
#include "fakes/fake_back_office.h"

#include "data/sync/back_office_client.h"
#include "ui/sale/void_dialog_controller.h"
#include "ui/context/void_reasons.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Reasons with no back office: the built-in list, at once.
std::unique_ptr<VoidReasons> builtInReasons()
{
    // The factory hands back an empty shared_ptr, so there is no client. watch is called before
    // the source reaches any controller.
    auto reasons = std::make_unique<VoidReasons>([] { return std::shared_ptr<BackOfficeClient>(); });
    reasons->watch();
    return reasons;
}

} // namespace

class TestVoidDialogController : public QObject
{
    Q_OBJECT

private slots:
    void startsWithNothingChosen()
    {
        auto reasons = builtInReasons();
        VoidDialogController controller;
        controller.setSource(reasons.get());
        // reset is called even on a new controller, as the dialog does each time it opens.
        controller.reset();
        QVERIFY(!controller.hasChoice());
        QCOMPARE(controller.choice(), QString());
        QCOMPARE(controller.typedText(), QString());
        QVERIFY(!controller.canConfirm());
        QCOMPARE(controller.confirmedReason(), std::nullopt);
        // The built-in "Other" is offered as "Other reason…", once.
        QCOMPARE(controller.reasons(), VoidReasons::builtIn().mid(0, 4));
        QCOMPARE(VoidReasons::builtIn().last(), QStringLiteral("Other"));
    }

    void texts()
    {
        VoidDialogController controller;
        // The strings are read through meta-object properties, which is how QML reaches them.
        // customChoice is the sentinel that select takes for the typed-reason row.
        QCOMPARE(controller.property("titleText").toString(), QStringLiteral("Void this sale?"));
        QCOMPARE(controller.property("bodyText").toString(),
                 QStringLiteral("This clears the whole bill. Choose a reason \u2014 it is recorded against the "
                                "terminal."));
        QCOMPARE(controller.property("customLabel").toString(), QStringLiteral("Other reason\u2026"));
        QCOMPARE(controller.property("customHint").toString(), QStringLiteral("Type the reason"));
        QCOMPARE(controller.property("customChoice").toString(), QStringLiteral("__custom__"));
    }

    void choiceAndTextGiveReason_data()
    {
        // Each row gives what select receives (empty means select is not called), the typed text,
        // and the expected canConfirm and reason.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("canConfirm");
        QTest::addColumn<QString>("reason");

        const QString custom = VoidDialogController::customChoice;
        QTest::newRow("nothing chosen") << QString() << QString() << false << QString();
        QTest::newRow("nothing chosen, text typed") << QString() << "Till jammed" << false << QString();
        QTest::newRow("listed reason") << "Duplicate order" << QString() << true << "Duplicate order";
        // A listed reason ignores any typed text.
        QTest::newRow("listed reason ignores typed text") << "Kitchen error" << "Typed" << true << "Kitchen error";
        QTest::newRow("last listed reason") << "Kitchen error" << QString() << true << "Kitchen error";
        // "Other reason…" stands for it.
        QTest::newRow("a listed Other") << "Other" << QString() << false << QString();
        QTest::newRow("custom, nothing typed") << custom << QString() << false << QString();
        QTest::newRow("custom, typed") << custom << "Till jammed" << true << "Till jammed";
        // The custom choice trims only the ends: "  Till jammed \n" becomes "Till jammed", while
        // inner spacing is kept.
        QTest::newRow("custom, typed is trimmed") << custom << "  Till jammed \n" << true << "Till jammed";
        QTest::newRow("custom, spaces only") << custom << "   " << false << QString();
        QTest::newRow("custom, tabs and newlines") << custom << "\t\n " << false << QString();
        QTest::newRow("custom, inner spaces kept") << custom << " two  words " << true << "two  words";
        // Staff meal is not in the built-in list, so selecting it leaves nothing chosen.
        QTest::newRow("not offered") << "Staff meal" << QString() << false << QString();
    }
    void choiceAndTextGiveReason()
    {
        QFETCH(QString, choice);
        QFETCH(QString, typed);
        QFETCH(bool, canConfirm);
        QFETCH(QString, reason);

        auto reasons = builtInReasons();
        VoidDialogController controller;
        controller.setSource(reasons.get());
        controller.reset();
        if (!choice.isEmpty())
            controller.select(choice);
        controller.setTypedText(typed);
        QCOMPARE(controller.canConfirm(), canConfirm);
        // Checked both as a call and through the property that QML binds to.
        QCOMPARE(controller.property("canConfirm").toBool(), canConfirm);
        QCOMPARE(controller.confirmedReason().value_or(QString()), reason);
        // confirmedReason has a value exactly when Void can be confirmed. confirmedReasonText is
        // empty otherwise.
        QCOMPARE(controller.confirmedReason().has_value(), canConfirm);
        QCOMPARE(controller.confirmedReasonText(), reason);
    }

    void enablementFollowsEveryChange()
    {
        auto reasons = builtInReasons();
        VoidDialogController controller;
        controller.setSource(reasons.get());
        controller.reset();
        // The spy counts canConfirmChanged, which must fire only when the value flips.
        QSignalSpy enablement(&controller, &VoidDialogController::canConfirmChanged);

        controller.select(VoidDialogController::customChoice);
        QVERIFY(controller.isCustomSelected());
        QVERIFY(!controller.canConfirm());
        QCOMPARE(enablement.count(), 0);

        controller.setTypedText(QStringLiteral("T"));
        QVERIFY(controller.canConfirm());
        QCOMPARE(enablement.count(), 1);
        controller.setTypedText(QStringLiteral("Ti"));
        // "T" enables the button (count 1). "Ti" keeps it enabled, so nothing fires and the count
        // stays at 1.
        QCOMPARE(enablement.count(), 1);

        controller.setTypedText(QString());
        QVERIFY(!controller.canConfirm());
        QCOMPARE(enablement.count(), 2);

        controller.setTypedText(QStringLiteral("   "));
        QVERIFY(!controller.canConfirm());
        // Empty text disables (count 2). Spaces keep it disabled, so the count stays at 2.
        QCOMPARE(enablement.count(), 2);

        // A listed reason needs no text; going back to the typed reason needs it again.
        controller.select(QStringLiteral("Wrong item rung up"));
        QVERIFY(controller.canConfirm());
        // A listed reason flips to enabled (3). Going back to custom flips back (4) because the
        // kept text is blank.
        QCOMPARE(enablement.count(), 3);
        controller.select(VoidDialogController::customChoice);
        QVERIFY(!controller.canConfirm());
        QCOMPARE(enablement.count(), 4);
        // Selecting another reason does not clear the typed text; the same text is used again on
        // return.
        QCOMPARE(controller.typedText(), QStringLiteral("   "));
    }

    void resetClearsTheDialog()
    {
        auto reasons = builtInReasons();
        VoidDialogController controller;
        controller.setSource(reasons.get());
        // Here select and setTypedText are used before any reset.
        controller.select(VoidDialogController::customChoice);
        controller.setTypedText(QStringLiteral("Till jammed"));
        QVERIFY(controller.canConfirm());
        QSignalSpy choice(&controller, &VoidDialogController::choiceChanged);
        QSignalSpy typed(&controller, &VoidDialogController::typedTextChanged);
        controller.reset();
        QVERIFY(!controller.hasChoice());
        QCOMPARE(controller.typedText(), QString());
        QVERIFY(!controller.canConfirm());
        // With both values set, reset emits choiceChanged and typedTextChanged once each.
        QCOMPARE(choice.count(), 1);
        QCOMPARE(typed.count(), 1);
    }

    void onlyTypedReasonUntilTheListArrives()
    {
        FakeBackOffice server;
        QVERIFY(server.start());
        server.script("GET", VoidReasons::path, FakeBackOffice::Reply::demoAfter(300ms));
        QNetworkAccessManager network;
        const QString token = server.issueToken(FakeBackOffice::demoEmail);
        // The factory builds a client for the fake server, whose GET of the reasons replies after
        // 300 ms.
        VoidReasons reasons([&] { return std::make_shared<BackOfficeClient>(&network, server.apiBase(), token); });

        VoidDialogController controller;
        controller.setSource(&reasons);
        QSignalSpy listed(&controller, &VoidDialogController::reasonsChanged);
        controller.reset();
        // Once the source is set and the controller reset, the fetch is in flight and nothing is
        // offered yet.
        QVERIFY(reasons.isLoading());
        QCOMPARE(controller.reasons(), QStringList());
        // A reason that is not offered yet cannot be chosen.
        controller.select(QStringLiteral("Spillage"));
        QVERIFY(!controller.hasChoice());
        // The custom choice needs no list, so it can be taken before the reply arrives.
        controller.select(VoidDialogController::customChoice);
        QVERIFY(controller.isCustomSelected());

        QVERIFY(QTest::qWaitFor([&] { return !controller.reasons().isEmpty(); }, 15000));
        QCOMPARE(controller.reasons(),
                 (QStringList{"Customer changed mind", "Wrong item rung up", "Spillage", "Staff meal"}));
        // At least once, since reasonsChanged may fire more than once while loading.
        QVERIFY(listed.count() >= 1);
        // The list arriving does not disturb a custom choice already made.
        QVERIFY(controller.isCustomSelected());
        controller.select(QStringLiteral("Spillage"));
        QCOMPARE(controller.confirmedReason(), std::optional<QString>(QStringLiteral("Spillage")));

        // Reopening the dialog asks nothing more of the server.
        controller.reset();
        // The reset above must not add a second GET.
        QCOMPARE(server.count("GET", VoidReasons::path), 1);
    }
};

QTEST_GUILESS_MAIN(TestVoidDialogController)
#include "tst_void_dialog_controller.moc"
