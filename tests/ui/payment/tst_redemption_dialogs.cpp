/*
 * Tests the controllers behind the gift-card, voucher, deposit and loyalty dialogs directly,
 * without QML. Each test starts its own FakeBackOffice HTTP server and a CommerceRepository
 * pointed at it, signed in with a token for the demo account. A test may script replies or change
 * the demo data first. It then sets a code or phone on a controller and awaits the look-up or
 * enrol task. Finally it checks the controller's texts and flags, the RedemptionResult carried by
 * its finished signal, and the requests the server recorded. Data-driven tests read single-use
 * columns with fetched instead of QFETCH.
 */
#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"

#include "data/commerce/commerce_repository.h"
#include "core/money.h"
#include "ui/payment/loyalty_dialog_controller.h"
#include "ui/payment/redemption_dialog_controller.h"
#include "ui/payment/redemption_result.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using Kind = RedemptionDialogController::Kind;
using Reply = FakeBackOffice::Reply;

// Registers Reply as a metatype so it can be a test-data column in enrolFailures_data and
// lookupFailures_data.
Q_DECLARE_METATYPE(FakeBackOffice::Reply)

namespace {

// Maps each kind to the route its look-up calls. Deposit breaks out of the switch to the final
// return, so the deposit route is also what any unmatched value gets.
QString routeOf(Kind kind)
{
    switch (kind) {
    case Kind::GiftCard:
        return QStringLiteral("/api/gift-cards/lookup");
    case Kind::Voucher:
        return QStringLiteral("/api/vouchers/validate");
    case Kind::Deposit:
        break;
    }
    return QStringLiteral("/api/deposits/lookup");
}

// The same route serves the loyalty look-up (GET, with a phone query) and enrolment (POST, with a
// JSON body).
const QString loyaltyRoute = QStringLiteral("/api/loyalty/customer");

// A loyalty answer under the given rules.
Json member(qint64 balance, bool redeemable, qint64 step = 100, qint64 minimum = 100, qint64 pointValue = 1)
{
    // Builds a loyalty member record. Its worth is balance × pointValue; for example, 500 points
    // at 1 penny gives 500 minor units, shown as "£5.00". The record's phone, 07700900100, is what
    // redeemPoints later returns as the reference, not the number that was typed.
    return Json{{"id", "loy_t"},
                {"name", "Pat Doe"},
                {"points_balance", balance},
                {"points_value_minor", balance * pointValue},
                {"redeemable", redeemable},
                {"phone", "07700900100"},
                {"tier_name", "Silver"},
                {"settings",
                 {{"min_redeem_points", minimum},
                  {"redeem_step_points", step},
                  {"point_value_minor", pointValue},
                  {"points_per_pound", 1}}}};
}

// A column of the current row, for values read once.
template<typename T>
T fetched(const char *name)
{
    // QTest::qData returns a pointer to the named cell of the current data row, typed by metatype
    // id. The cell is copied out, so a column can be read inline without declaring a local
    // variable as QFETCH does.
    return *static_cast<T *>(QTest::qData(name, qMetaTypeId<T>()));
}

RedemptionResult resultOf(const QVariant &value)
{
    // The finished signal carries a QVariant. After a cancel that variant is invalid, so callers
    // only convert it where a result was expected.
    return value.value<RedemptionResult>();
}

} // namespace

class TestRedemptionDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackOffice> m_server;
    // The one network manager lives for the whole fixture. Each test's repository is given its
    // address, so the manager must outlive every repository.
    QNetworkAccessManager m_network;
    // The repository is shared with every controller the fixture creates. init replaces it for
    // each test.
    std::shared_ptr<CommerceRepository> m_repository;

    // Returns a controller that is already opened, because the tests drive a dialog that is
    // showing. The due amount is in minor units.
    std::unique_ptr<RedemptionDialogController> opened(Kind kind, qint64 dueMinor)
    {
        auto controller = std::make_unique<RedemptionDialogController>(kind, m_repository, dueMinor);
        controller->open();
        return controller;
    }

    // redeem true gives the "Loyalty" redeem mode; false gives "Attach customer", where points are
    // never offered.
    std::unique_ptr<LoyaltyDialogController> openedLoyalty(qint64 dueMinor, bool redeem = true)
    {
        auto controller = std::make_unique<LoyaltyDialogController>(m_repository, dueMinor, redeem);
        controller->open();
        return controller;
    }

    // The demo venue changed, or a route scripted, by a short name.
    void arrange(const QString &setup, Kind kind)
    {
        // Applies a named setup for the lookups rows. Some setups add records to the demo data,
        // "part deposit" edits a demo record, and the rest script the route for this kind. An
        // empty name leaves the demo data as it is. An unknown name fails through the final
        // QCOMPARE, which records the failure and returns from this helper only.
        if (setup == QLatin1String("card 5000")) {
            m_server->giftCards().push_back(Json{{"code", "GIFT-5000"}, {"balance_minor", 5000},
                                                 {"status", "active"}, {"expired", false},
                                                 {"recipient_name", "Ann Lee"}});
        } else if (setup == QLatin1String("blocked card")) {
            m_server->giftCards().push_back(Json{{"code", "GIFT-BLOCK"}, {"balance_minor", 500},
                                                 {"status", "blocked"}, {"expired", false}});
        } else if (setup == QLatin1String("reasonless voucher")) {
            m_server->script("GET", routeOf(kind),
                             Reply::json(200, Json{{"code", "ODD"}, {"valid", false}, {"discount_minor", 0},
                                                   {"reasons", Json::array()}}));
        } else if (setup == QLatin1String("nameless voucher")) {
            m_server->script("GET", routeOf(kind),
                             Reply::json(200, Json{{"code", "PLAIN"}, {"valid", true}, {"discount_minor", 250},
                                                   {"name", nullptr}, {"reasons", Json::array()}}));
        } else if (setup == QLatin1String("spent held deposit")) {
            // The full 3000 has already been redeemed, leaving nothing, yet the status is still
            // "held". The row expects "This deposit is held" and no balance card.
            m_server->deposits().push_back(Json{{"reference", "DEP-2001"}, {"amount_minor", 3000},
                                                {"redeemed_minor", 3000}, {"status", "held"},
                                                {"customer_name", "Lee Wong"}});
        } else if (setup == QLatin1String("part deposit")) {
            // Edits the first demo deposit, DEP-1001, which holds £50.00. With 4000 redeemed, 5000
            // − 4000 = 1000 is left, and the row expects "£10.00" and "Redeem £10.00".
            m_server->deposits()[0]["redeemed_minor"] = 4000;
        } else if (setup == QLatin1String("nameless deposit")) {
            // Both names are JSON null, so the row expects the fallback title "Deposit" and an
            // empty subtitle.
            m_server->deposits().push_back(Json{{"reference", "DEP-3001"}, {"amount_minor", 800},
                                                {"redeemed_minor", 0}, {"status", "held"},
                                                {"customer_name", nullptr}, {"description", nullptr}});
        } else if (setup == QLatin1String("network down")) {
            // Standing: the HTTP stack resends once when a connection closes unanswered.
            m_server->script("GET", routeOf(kind), Reply::dropped());
        } else if (setup == QLatin1String("unreadable")) {
            // The body is valid JSON but an array, not an object. The row expects the same "could
            // not reach" text as a dropped connection.
            m_server->script("GET", routeOf(kind), Reply::raw(200, "[1, 2]"));
        } else {
            QCOMPARE(setup, QString());
        }
    }

private slots:
    // Each test gets a fresh server and a repository bound to it, so scripts, demo-data edits and
    // recorded requests never carry over between tests.
    void init()
    {
        m_server = std::make_unique<FakeBackOffice>();
        QVERIFY(m_server->start());
        m_repository = std::make_shared<CommerceRepository>(&m_network, m_server->apiBase(),
                                                            FakeBackOffice::demoOffice,
                                                            m_server->issueToken(FakeBackOffice::demoEmail), 5s);
    }

    // Drops the repository before the server, the reverse of the order in which init creates them.
    void cleanup()
    {
        m_repository.reset();
        m_server.reset();
    }

    // The texts each kind shows before any look-up. The voucher field has no hint.
    void formTexts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("primary");
        QTest::newRow("gift card") << Kind::GiftCard << "Gift card" << "Card code" << "ABCD-EFGH-JKLM" << "Take";
        QTest::newRow("voucher") << Kind::Voucher << "Voucher" << "Voucher code" << "" << "Apply";
        QTest::newRow("deposit") << Kind::Deposit << "Redeem deposit" << "Deposit reference" << "DEP-123456"
                                 << "Redeem";
    }
    // A freshly opened dialog has nothing to take: the primary is disabled, there is no balance
    // card, and info and error are empty.
    void formTexts()
    {
        QFETCH(Kind, kind);
        const auto dialog = opened(kind, 1234);
        QCOMPARE(dialog->title(), fetched<QString>("title"));
        QCOMPARE(dialog->fieldLabel(), fetched<QString>("label"));
        QCOMPARE(dialog->fieldHint(), fetched<QString>("hint"));
        QCOMPARE(dialog->primaryText(), fetched<QString>("primary"));
        QVERIFY(!dialog->primaryEnabled());
        QVERIFY(!dialog->showBalanceCard());
        QCOMPARE(dialog->infoText(), QString());
        QCOMPARE(dialog->errorText(), QString());
    }

    // A gift card "settles the bill" only when it takes all the bill still owes: a keyed part of
    // it, or one payer's share, leaves the rest to pay.
    void giftCardSaysWhatIsLeftOfTheBill_data()
    {
        // due is what the dialog offers to take and owed is what the bill still owes. For example,
        // due 200 against owed 345 takes £2.00 and leaves 345 − 200 = 145, shown as "£1.45 still
        // to pay". With due 3000 the card's 2500 caps the take, leaving 4000 − 2500 = "£15.00".
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("owed");
        QTest::addColumn<QString>("info");
        QTest::newRow("keyed part of the bill") << qint64(200) << qint64(345) << "Takes £2.00 \u2014 £1.45 still to pay";
        QTest::newRow("all the bill owes") << qint64(345) << qint64(345) << "Takes £3.45 and settles the bill";
        QTest::newRow("one payer's share") << qint64(550) << qint64(1100) << "Takes £5.50 \u2014 £5.50 still to pay";
        QTest::newRow("more than the card holds") << qint64(3000) << qint64(4000)
                                                  << "Takes £25.00 \u2014 £15.00 still to pay";
    }
    void giftCardSaysWhatIsLeftOfTheBill()
    {
        QFETCH(qint64, due);
        QFETCH(qint64, owed);
        QFETCH(QString, info);
        const auto dialog = opened(Kind::GiftCard, due);
        // The bill's outstanding total is set before the look-up, and the info text compares the
        // amount taken against it.
        dialog->setBillOwedMinor(owed);
        dialog->setCode(QStringLiteral("GIFT-2500"));
        awaitTask(dialog->lookupTask());
        QVERIFY(dialog->showBalanceCard());
        QCOMPARE(dialog->infoText(), info);
        // The offer is the smaller of the due amount and the card's balance of 2500.
        QCOMPARE(dialog->offerMinor(), std::min<qint64>(due, 2500));
    }

    // What a look-up shows and what the primary action gives.
    void lookups_data()
    {
        // One row per look-up outcome. card says whether the balance card shows. amount and
        // reference are checked only where enabled is true, once accept has ended the dialog.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("cardTitle");
        QTest::addColumn<QString>("cardAmount");
        QTest::addColumn<QString>("cardSubtitle");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("reference");

        // The code carries spaces and lower case. The test upper-cases it but leaves the spaces,
        // and the server must still receive "GIFT-5000", trimmed.
        QTest::newRow("card settles the bill")
            << Kind::GiftCard << "card 5000" << "  gift-5000 " << qint64(1234) << "" << true << "Balance on card"
            << "£50.00" << "Ann Lee" << "Takes £12.34 and settles the bill" << "Take £12.34" << true
            << qint64(1234) << "GIFT-5000";
        // With 3000 due and 2500 on the card, the whole balance is taken and 3000 − 2500 = 500 is
        // left, shown as "£5.00 still to pay".
        QTest::newRow("card leaves some to pay")
            << Kind::GiftCard << "" << "GIFT-2500" << qint64(3000) << "" << true << "Balance on card" << "£25.00"
            << "Jo Bloggs" << "Takes £25.00 \u2014 £5.00 still to pay" << "Take £25.00" << true << qint64(2500)
            << "GIFT-2500";
        // Due and balance are equal, so the full 2500 is taken and the bill is settled.
        QTest::newRow("card exactly the amount due")
            << Kind::GiftCard << "" << "GIFT-2500" << qint64(2500) << "" << true << "Balance on card" << "£25.00"
            << "Jo Bloggs" << "Takes £25.00 and settles the bill" << "Take £25.00" << true << qint64(2500)
            << "GIFT-2500";
        QTest::newRow("expired card")
            << Kind::GiftCard << "" << "GIFT-OLD" << qint64(1234) << "This card has expired" << false << ""
            << "" << "" << "" << "Take" << false << qint64(0) << "";
        QTest::newRow("empty card")
            << Kind::GiftCard << "" << "GIFT-EMPTY" << qint64(1234) << "This card has no balance left" << false
            << "" << "" << "" << "" << "Take" << false << qint64(0) << "";
        QTest::newRow("blocked card")
            << Kind::GiftCard << "blocked card" << "GIFT-BLOCK" << qint64(1234) << "This card is blocked" << false
            << "" << "" << "" << "" << "Take" << false << qint64(0) << "";
        QTest::newRow("unknown card")
            << Kind::GiftCard << "" << "NOPE" << qint64(1234) << "Gift card not found" << false << "" << ""
            << "" << "" << "Take" << false << qint64(0) << "";
        // The error texts differ by kind: gift-card rows expect a longer unreachable message than
        // voucher and deposit rows.
        QTest::newRow("card, network down")
            << Kind::GiftCard << "network down" << "GIFT-2500" << qint64(1234)
            << "Could not reach the server. Check the network." << false << "" << "" << "" << "" << "Take"
            << false << qint64(0) << "";
        QTest::newRow("card, unreadable answer")
            << Kind::GiftCard << "unreadable" << "GIFT-2500" << qint64(1234)
            << "Could not reach the server. Check the network." << false << "" << "" << "" << "" << "Take"
            << false << qint64(0) << "";

        // For a voucher the info text is empty, and the card shows the discount rather than a
        // balance. £5.00 comes off a 2000 bill.
        QTest::newRow("voucher applies")
            << Kind::Voucher << "" << "welcome5" << qint64(2000) << "" << true << "£5 welcome voucher" << "£5.00"
            << "Comes off the bill" << "" << "Apply" << true << qint64(500) << "WELCOME5";
        // The same code fails at 900 but applies at 2000. The decision follows the subtotal_minor
        // query value the request carries.
        QTest::newRow("voucher below its minimum spend")
            << Kind::Voucher << "" << "WELCOME5" << qint64(900) << "Minimum spend not reached" << false << ""
            << "" << "" << "" << "Apply" << false << qint64(0) << "";
        // valid false with an empty reasons list falls back to "Not valid".
        QTest::newRow("voucher invalid without reasons")
            << Kind::Voucher << "reasonless voucher" << "ODD" << qint64(2000) << "Not valid" << false << "" << ""
            << "" << "" << "Apply" << false << qint64(0) << "";
        // A null name falls back to the title "Voucher".
        QTest::newRow("voucher without a name")
            << Kind::Voucher << "nameless voucher" << "PLAIN" << qint64(2000) << "" << true << "Voucher"
            << "£2.50" << "Comes off the bill" << "" << "Apply" << true << qint64(250) << "PLAIN";
        QTest::newRow("unknown voucher")
            << Kind::Voucher << "" << "NOPE" << qint64(2000) << "Voucher not found" << false << "" << "" << ""
            << "" << "Apply" << false << qint64(0) << "";
        QTest::newRow("voucher, network down")
            << Kind::Voucher << "network down" << "TENPC" << qint64(2000) << "Could not reach the server."
            << false << "" << "" << "" << "" << "Apply" << false << qint64(0) << "";

        // The deposit holds £50.00, but only the £12.34 due is redeemed. The balance card's title
        // is the customer's name.
        QTest::newRow("deposit up to the amount due")
            << Kind::Deposit << "" << "dep-1001" << qint64(1234) << "" << true << "Jane Smith" << "£50.00"
            << "Party of 12, Saturday" << "" << "Redeem £12.34" << true << qint64(1234) << "DEP-1001";
        QTest::newRow("deposit partly redeemed")
            << Kind::Deposit << "part deposit" << "DEP-1001" << qint64(2000) << "" << true << "Jane Smith"
            << "£10.00" << "Party of 12, Saturday" << "" << "Redeem £10.00" << true << qint64(1000) << "DEP-1001";
        QTest::newRow("deposit held with nothing left")
            << Kind::Deposit << "spent held deposit" << "DEP-2001" << qint64(1234) << "This deposit is held"
            << false << "" << "" << "" << "" << "Redeem" << false << qint64(0) << "";
        QTest::newRow("deposit redeemed")
            << Kind::Deposit << "" << "DEP-1002" << qint64(1234) << "This deposit is redeemed" << false << ""
            << "" << "" << "" << "Redeem" << false << qint64(0) << "";
        QTest::newRow("deposit without a customer")
            << Kind::Deposit << "nameless deposit" << "DEP-3001" << qint64(1234) << "" << true << "Deposit"
            << "£8.00" << "" << "" << "Redeem £8.00" << true << qint64(800) << "DEP-3001";
        QTest::newRow("unknown deposit")
            << Kind::Deposit << "" << "DEP-9" << qint64(1234) << "Deposit not found" << false << "" << "" << ""
            << "" << "Redeem" << false << qint64(0) << "";
        QTest::newRow("deposit, network down")
            << Kind::Deposit << "network down" << "DEP-1001" << qint64(1234) << "Could not reach the server."
            << false << "" << "" << "" << "" << "Redeem" << false << qint64(0) << "";
    }
    void lookups()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, setup);
        QFETCH(QString, code);
        QFETCH(qint64, due);
        QFETCH(bool, enabled);
        // The setup must be in place before the controller is opened and the code sent.
        arrange(setup, kind);

        const auto dialog = opened(kind, due);
        QSignalSpy finished(dialog.get(), &RedemptionDialogController::finished);
        // The field capitalises what is typed; the controller takes the text as it stands.
        dialog->setCode(code.toUpper());
        awaitTask(dialog->lookupTask());

        // Once the task has finished, the controller must no longer report busy.
        QVERIFY(!dialog->isBusy());
        QCOMPARE(dialog->errorText(), fetched<QString>("error"));
        QCOMPARE(dialog->showBalanceCard(), fetched<bool>("card"));
        QCOMPARE(dialog->balanceTitle(), fetched<QString>("cardTitle"));
        QCOMPARE(dialog->balanceText(), fetched<QString>("cardAmount"));
        QCOMPARE(dialog->balanceSubtitle(), fetched<QString>("cardSubtitle"));
        QCOMPARE(dialog->infoText(), fetched<QString>("info"));
        QCOMPARE(dialog->primaryText(), fetched<QString>("primary"));
        QCOMPARE(dialog->primaryEnabled(), enabled);

        // The code goes trimmed to the server.
        if (setup != QLatin1String("reasonless voucher") && setup != QLatin1String("nameless voucher")
            && setup != QLatin1String("network down") && setup != QLatin1String("unreadable")) {
            // One GET per look-up. The code goes in the "reference" key for deposits and in "code"
            // otherwise. Rows whose setup scripts the route or drops the connection are left out
            // of this check.
            const QList<FakeBackOffice::Request> sent = m_server->requests("GET", routeOf(kind));
            QCOMPARE(sent.size(), 1);
            const QString key = kind == Kind::Deposit ? QStringLiteral("reference") : QStringLiteral("code");
            QCOMPARE(sent.first().queryValue(key), code.trimmed().toUpper());
            if (kind == Kind::Voucher)
                QCOMPARE(sent.first().queryValue(QStringLiteral("subtotal_minor")), QString::number(due));
        }

        // With the primary disabled, accept must neither emit finished nor close the dialog.
        dialog->accept();
        if (!enabled) {
            QCOMPARE(finished.size(), 0);
            QVERIFY(dialog->isShown());
            return;
        }
        QCOMPARE(finished.size(), 1);
        QVERIFY(!dialog->isShown());
        // Gift cards, vouchers and deposits never carry a customer or points in their result.
        const RedemptionResult result = resultOf(finished.first().first());
        QCOMPARE(result.amountMinor, fetched<qint64>("amount"));
        QCOMPARE(result.reference, fetched<QString>("reference"));
        QVERIFY(!result.customer.has_value());
        QCOMPARE(result.points, qint64(0));
        // The dialog ended: a second press gives nothing more.
        dialog->accept();
        // dismiss after the dialog has ended must not emit a second, empty finished either.
        dialog->dismiss();
        QCOMPARE(finished.size(), 1);
    }

    // Each code is blank once trimmed: empty, spaces or a tab.
    void blankCodeDoesNothing_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("code");
        QTest::newRow("gift card, empty") << Kind::GiftCard << "";
        QTest::newRow("voucher, blank") << Kind::Voucher << "   ";
        QTest::newRow("deposit, tab") << Kind::Deposit << "\t";
    }
    void blankCodeDoesNothing()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, code);
        // A failed look-up first: a blank search must leave what it shows alone.
        m_server->script("GET", routeOf(kind), Reply::json(404, Json{{"error", "Nothing here"}}));
        // A failed look-up is run first, so its error text is visible to check afterwards.
        const auto dialog = opened(kind, 1234);
        dialog->setCode(QStringLiteral("X1"));
        awaitTask(dialog->lookupTask());
        QCOMPARE(dialog->errorText(), QStringLiteral("Nothing here"));
        // Requests are cleared so that the count at the end measures only the blank attempts.
        m_server->clearRequests();

        QSignalSpy changed(dialog.get(), &RedemptionDialogController::stateChanged);
        dialog->setCode(code);
        // Both the task form and the plain lookup are tried with the blank code. Neither may send
        // a request, change any state or clear the earlier error.
        awaitTask(dialog->lookupTask());
        dialog->lookup();
        QCOMPARE(changed.size(), 0);
        QVERIFY(!dialog->isBusy());
        QCOMPARE(dialog->errorText(), QStringLiteral("Nothing here"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Every look-up starts afresh: a failed one leaves no balance card behind.
    void lookupClearsThePreviousRecord()
    {
        const auto dialog = opened(Kind::GiftCard, 1234);
        dialog->setCode(QStringLiteral("GIFT-2500"));
        awaitTask(dialog->lookupTask());
        QVERIFY(dialog->showBalanceCard());

        // Only the next look-up is delayed, by 150 ms, and it gets the demo's own answer. This
        // leaves time to inspect the busy state.
        m_server->scriptOnce("GET", routeOf(Kind::GiftCard), Reply::demoAfter(150ms));
        dialog->setCode(QStringLiteral("NOPE"));
        auto running = dialog->lookupTask();
        // While it runs: no record, no error, busy, nothing to take; a second search is ignored.
        QVERIFY(dialog->isBusy());
        QVERIFY(!dialog->hasRecord());
        QVERIFY(!dialog->showBalanceCard());
        QCOMPARE(dialog->errorText(), QString());
        QVERIFY(!dialog->primaryEnabled());
        QCOMPARE(dialog->primaryText(), QStringLiteral("Take"));
        // This call is ignored while the first still runs, so the count below is 2 (GIFT-2500,
        // then NOPE) and not 3.
        dialog->lookup();
        awaitTask(std::move(running));

        QVERIFY(!dialog->isBusy());
        QVERIFY(!dialog->showBalanceCard());
        QCOMPARE(dialog->errorText(), QStringLiteral("Gift card not found"));
        QCOMPARE(dialog->infoText(), QString());
        QCOMPARE(m_server->count("GET", routeOf(Kind::GiftCard)), 2);
    }

    // A dialog closed while its look-up runs is left alone, and so is the next showing.
    void closedDuringLookupStops_data()
    {
        // Whether the dialog is shown again before the late answer arrives.
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closed") << false;
        QTest::newRow("closed and shown again") << true;
    }
    void closedDuringLookupStops()
    {
        QFETCH(bool, reopen);
        // Every deposit look-up in this test answers after 150 ms, so the dismiss below lands
        // while the request is in flight.
        m_server->script("GET", routeOf(Kind::Deposit), Reply::demoAfter(150ms));
        const auto dialog = opened(Kind::Deposit, 1234);
        QSignalSpy finished(dialog.get(), &RedemptionDialogController::finished);
        dialog->setCode(QStringLiteral("DEP-1001"));
        auto running = dialog->lookupTask();
        QVERIFY(dialog->isBusy());
        // Dismissing while busy still ends the dialog once, with an invalid result.
        dialog->dismiss();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished.first().first().isValid());
        if (reopen) {
            // A new showing starts idle even though the old request has not answered yet.
            dialog->open();
            QVERIFY(!dialog->isBusy());
        }
        // The spy is made after the dismiss, so it sees only what the late answer does, which must
        // be nothing: no record, no error, and no change to whether the dialog is shown.
        QSignalSpy changed(dialog.get(), &RedemptionDialogController::stateChanged);
        awaitTask(std::move(running));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!dialog->hasRecord());
        QCOMPARE(dialog->errorText(), QString());
        QCOMPARE(dialog->isShown(), reopen);
        QCOMPARE(finished.size(), 1);
    }

    // The controller may go while the call runs.
    void controllerGoneDuringLookup()
    {
        m_server->script("GET", routeOf(Kind::GiftCard), Reply::demoAfter(100ms));
        auto dialog = opened(Kind::GiftCard, 1234);
        dialog->setCode(QStringLiteral("GIFT-2500"));
        auto running = dialog->lookupTask();
        // The controller is destroyed while its request is in flight. Awaiting the task must still
        // finish, and the server still sees exactly one request.
        dialog.reset();
        awaitTask(std::move(running));
        QCOMPARE(m_server->count("GET", routeOf(Kind::GiftCard)), 1);
    }

    void cancelGivesNothing()
    {
        const auto dialog = opened(Kind::GiftCard, 1234);
        QSignalSpy finished(dialog.get(), &RedemptionDialogController::finished);
        dialog->setCode(QStringLiteral("GIFT-2500"));
        awaitTask(dialog->lookupTask());
        QVERIFY(dialog->primaryEnabled());
        // A second dismiss must not emit again: finished fires once, with an invalid value.
        dialog->dismiss();
        dialog->dismiss();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished.first().first().isValid());
        // A new showing starts empty.
        dialog->open();
        // Reopening clears the code and the record, so nothing is left to take.
        QCOMPARE(dialog->code(), QString());
        QVERIFY(!dialog->hasRecord());
        QVERIFY(!dialog->primaryEnabled());
    }

    // Loyalty: the points a member can redeem against a bill.
    void redeemablePoints_data()
    {
        // The rows pin down the redeemable points. Nothing is redeemable unless redeemable is true
        // and the result reaches the minimum. The points are otherwise the lesser of the balance
        // and what the due amount buys, rounded down to whole steps. For example, due 250 with
        // step 100 gives 200 points, and balance 480 with step 50 gives 450. At 2 pence a point,
        // due 1235 buys 617 points worth 1234. A step of 0 counts as 1. A zero point value, zero
        // or negative due, or a negative balance gives 0.
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("redeemable");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("pointValue");
        QTest::addColumn<qint64>("points");
        QTest::addColumn<qint64>("value");
        QTest::newRow("whole balance") << qint64(1234) << qint64(500) << true << qint64(100) << qint64(100)
                                       << qint64(1) << qint64(500) << qint64(500);
        QTest::newRow("capped by the bill") << qint64(250) << qint64(5000) << true << qint64(100) << qint64(100)
                                            << qint64(1) << qint64(200) << qint64(200);
        QTest::newRow("below the minimum") << qint64(1234) << qint64(80) << true << qint64(100) << qint64(100)
                                           << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("not redeemable") << qint64(1234) << qint64(500) << false << qint64(100) << qint64(100)
                                        << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("steps round down") << qint64(1234) << qint64(480) << true << qint64(50) << qint64(100)
                                          << qint64(1) << qint64(450) << qint64(450);
        QTest::newRow("step below one counts as one") << qint64(1234) << qint64(137) << true << qint64(0)
                                                      << qint64(100) << qint64(1) << qint64(137) << qint64(137);
        QTest::newRow("bill left under the minimum") << qint64(150) << qint64(5000) << true << qint64(100)
                                                     << qint64(200) << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("points worth two pence") << qint64(1235) << qint64(5000) << true << qint64(1) << qint64(100)
                                                << qint64(2) << qint64(617) << qint64(1234);
        QTest::newRow("no point value") << qint64(1234) << qint64(500) << true << qint64(100) << qint64(100)
                                        << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("nothing due") << qint64(0) << qint64(500) << true << qint64(100) << qint64(0)
                                     << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("negative due, no minimum") << qint64(-500) << qint64(500) << true << qint64(1) << qint64(0)
                                                  << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("negative balance, no minimum") << qint64(1234) << qint64(-300) << true << qint64(1)
                                                      << qint64(0) << qint64(1) << qint64(0) << qint64(0);
    }
    void redeemablePoints()
    {
        QFETCH(qint64, due);
        // The customer is parsed straight from the member JSON, and redeemableFor is static, so
        // this test sends no request.
        const LoyaltyCustomer customer = LoyaltyCustomer::fromJson(
            member(fetched<qint64>("balance"), fetched<bool>("redeemable"), fetched<qint64>("step"), fetched<qint64>("minimum"),
                   fetched<qint64>("pointValue")));
        const LoyaltyDialogController::Redeemable can = LoyaltyDialogController::redeemableFor(customer, due);
        QCOMPARE(can.points, fetched<qint64>("points"));
        QCOMPARE(can.valueMinor, fetched<qint64>("value"));
    }

    // What a looked-up member shows in redeem mode, and what each action gives.
    void loyaltyMember_data()
    {
        // Rows for redeem mode. line is the redeem line, and button is the redeem button's text.
        // points is both the points and the amount given when redeeming is enabled.
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("redeemable");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("points");
        QTest::newRow("whole balance") << qint64(1234) << qint64(500) << true
                                       << "Can redeem 500 points (£5.00) against this bill" << "Redeem £5.00" << true
                                       << qint64(500);
        QTest::newRow("capped by the bill") << qint64(250) << qint64(5000) << true
                                            << "Can redeem 200 points (£2.00) against this bill" << "Redeem £2.00"
                                            << true << qint64(200);
        // The balance of 80 is below the default minimum of 100, so the line names the minimum
        // instead of an amount.
        QTest::newRow("below the minimum") << qint64(1234) << qint64(80) << false << "Needs 100 points to redeem"
                                           << "Redeem" << false << qint64(0);
        QTest::newRow("not redeemable at the minimum") << qint64(1234) << qint64(500) << false
                                                       << "Nothing to redeem against this bill" << "Redeem" << false
                                                       << qint64(0);
        // A due of 99 buys less than one step of 100 points, so nothing is redeemable even though
        // the balance is 500.
        QTest::newRow("bill under one step") << qint64(99) << qint64(500) << true
                                             << "Nothing to redeem against this bill" << "Redeem" << false
                                             << qint64(0);
    }
    void loyaltyMember()
    {
        QFETCH(qint64, due);
        QFETCH(qint64, balance);
        QFETCH(bool, enabled);
        QFETCH(qint64, points);
        // The member uses the defaults of step 100, minimum 100 and 1 penny per point.
        m_server->script("GET", loyaltyRoute, Reply::json(200, member(balance, fetched<bool>("redeemable"))));

        const auto dialog = openedLoyalty(due);
        QSignalSpy finished(dialog.get(), &LoyaltyDialogController::finished);
        QCOMPARE(dialog->title(), QStringLiteral("Loyalty"));
        // The number has spaces both around it and inside it. Only the outer spaces are trimmed
        // before sending, so "07700 900100" goes to the server.
        dialog->setPhone(QStringLiteral(" 07700 900100 "));
        awaitTask(dialog->lookupTask());
        QCOMPARE(m_server->requests("GET", loyaltyRoute).first().queryValue(QStringLiteral("phone")),
                 QStringLiteral("07700 900100"));

        QVERIFY(dialog->hasMember());
        QVERIFY(!dialog->isNotMember());
        QCOMPARE(dialog->errorText(), QString());
        QCOMPARE(dialog->memberName(), QStringLiteral("Pat Doe"));
        QCOMPARE(dialog->tierName(), QStringLiteral("Silver"));
        // For example, a balance of 500 reads "500 points · worth £5.00", since each point is
        // worth 1 penny.
        QCOMPARE(dialog->pointsText(), QString::number(balance) + QStringLiteral(" points \u00b7 worth ") + money(balance));
        QCOMPARE(dialog->redeemLine(), fetched<QString>("line"));
        QCOMPARE(dialog->redeemText(), fetched<QString>("button"));
        QCOMPARE(dialog->redeemEnabled(), enabled);
        QVERIFY(dialog->attachEnabled());

        // When redeeming is disabled this gives nothing, and the test falls through to attach,
        // which ends with the member but no points or amount.
        dialog->redeemPoints();
        if (enabled) {
            QCOMPARE(finished.size(), 1);
            const RedemptionResult result = resultOf(finished.first().first());
            QCOMPARE(result.amountMinor, points);
            QCOMPARE(result.points, points);
            // The reference is the phone in the member's record (without spaces), not the text
            // that was typed.
            QCOMPARE(result.reference, QStringLiteral("07700900100"));
            QVERIFY(result.customer.has_value());
            QCOMPARE(result.customer->id(), QStringLiteral("loy_t"));
            return;
        }
        QCOMPARE(finished.size(), 0);
        dialog->attach();
        QCOMPARE(finished.size(), 1);
        const RedemptionResult result = resultOf(finished.first().first());
        QCOMPARE(result.amountMinor, qint64(0));
        QCOMPARE(result.points, qint64(0));
        QCOMPARE(result.customerName(), QStringLiteral("Pat Doe"));
    }

    // Attach mode: no redeem line, no "Redeem"; "Attach only" gives the member and no points.
    void attachMode()
    {
        // In attach mode there is nothing to attach before a member is found, so attach is a
        // no-op.
        const auto dialog = openedLoyalty(1234, false);
        QSignalSpy finished(dialog.get(), &LoyaltyDialogController::finished);
        QCOMPARE(dialog->title(), QStringLiteral("Attach customer"));
        QVERIFY(!dialog->attachEnabled());
        dialog->attach();
        QCOMPARE(finished.size(), 0);

        dialog->setPhone(QStringLiteral("07700900001"));
        awaitTask(dialog->lookupTask());
        QCOMPARE(dialog->memberName(), QStringLiteral("Sam Taylor"));
        QCOMPARE(dialog->pointsText(), QStringLiteral("450 points \u00b7 worth £4.50"));
        // Even with 450 points held, attach mode shows no redeem line and redeemPoints is ignored.
        QCOMPARE(dialog->redeemLine(), QString());
        QVERIFY(!dialog->redeemEnabled());
        dialog->redeemPoints();
        QCOMPARE(finished.size(), 0);

        dialog->attach();
        QCOMPARE(finished.size(), 1);
        const RedemptionResult result = resultOf(finished.first().first());
        QCOMPARE(result.amountMinor, qint64(0));
        QCOMPARE(result.points, qint64(0));
        QCOMPARE(result.reference, QStringLiteral("07700900001"));
        // The result carries the full customer record, which here is the demo member with id
        // loy_sam.
        QVERIFY(result.customer.has_value());
        QCOMPARE(result.customer->id(), QStringLiteral("loy_sam"));
        QVERIFY(result.hasCustomer());
    }

    // A member without a phone in the record: the reference is empty.
    void memberWithoutPhone()
    {
        // The record has no phone and a null tier. The tier therefore reads empty, and the
        // reference is empty even though a number was typed.
        Json answer = member(500, true);
        answer.erase("phone");
        answer["tier_name"] = nullptr;
        m_server->script("GET", loyaltyRoute, Reply::json(200, answer));
        const auto dialog = openedLoyalty(1234);
        QSignalSpy finished(dialog.get(), &LoyaltyDialogController::finished);
        dialog->setPhone(QStringLiteral("07700900100"));
        awaitTask(dialog->lookupTask());
        QCOMPARE(dialog->tierName(), QString());
        dialog->redeemPoints();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(resultOf(finished.first().first()).reference, QString());
    }

    // A number that belongs to no member offers the enrol form; an empty name enrols "Guest".
    void enrolsAGuest()
    {
        // The demo back office does not know this number. The look-up ends as "not a member", with
        // no error and nothing to attach yet.
        const auto dialog = openedLoyalty(1234);
        dialog->setPhone(QStringLiteral("07700900555"));
        awaitTask(dialog->lookupTask());
        QVERIFY(dialog->isNotMember());
        QVERIFY(!dialog->hasMember());
        QCOMPARE(dialog->errorText(), QString());
        QVERIFY(!dialog->attachEnabled());

        // A name that is blank once trimmed is sent as "Guest", together with the looked-up phone.
        dialog->setName(QStringLiteral("   "));
        awaitTask(dialog->enrolTask());
        const QList<FakeBackOffice::Request> posted = m_server->requests("POST", loyaltyRoute);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().json().value("name", ""), std::string("Guest"));
        QCOMPARE(posted.first().json().value("phone", ""), std::string("07700900555"));
        QVERIFY(!dialog->isNotMember());
        QVERIFY(dialog->hasMember());
        QCOMPARE(dialog->memberName(), QStringLiteral("Guest"));
        QCOMPARE(dialog->tierName(), QStringLiteral("Bronze"));
        // The new member has no points yet, so the line asks for the minimum of 100.
        QCOMPARE(dialog->redeemLine(), QStringLiteral("Needs 100 points to redeem"));
        QVERIFY(dialog->attachEnabled());
        // Enrolment is only offered with the form shown.
        awaitTask(dialog->enrolTask());
        QCOMPARE(m_server->requests("POST", loyaltyRoute).size(), 1);
    }

    // Surrounding spaces are trimmed from the name both in the POST body and in the member name
    // shown.
    void enrolsWithTheTrimmedName()
    {
        const auto dialog = openedLoyalty(1234);
        dialog->setPhone(QStringLiteral("07700900556"));
        awaitTask(dialog->lookupTask());
        dialog->setName(QStringLiteral("  Robin Fox "));
        awaitTask(dialog->enrolTask());
        QCOMPARE(m_server->requests("POST", loyaltyRoute).first().json().value("name", ""), std::string("Robin Fox"));
        QCOMPARE(dialog->memberName(), QStringLiteral("Robin Fox"));
    }

    // Failures of the enrolment: the form stays with the reason under it.
    void enrolFailures_data()
    {
        // A refusal with no error text falls back to "Could not enrol", and a dropped connection
        // reads as unreachable. In every case the enrol form stays up.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << Reply::json(409, Json{{"error", "Could not enrol"}}) << "Could not enrol";
        QTest::newRow("refused without text") << Reply::json(422, Json::object()) << "Could not enrol";
        QTest::newRow("network down") << Reply::dropped() << "Could not reach the server.";
    }
    void enrolFailures()
    {
        QFETCH(Reply, reply);
        const auto dialog = openedLoyalty(1234);
        dialog->setPhone(QStringLiteral("07700900557"));
        awaitTask(dialog->lookupTask());
        QVERIFY(dialog->isNotMember());
        // Only the POST is scripted, so the look-up above still got the demo's not-found answer
        // and showed the form.
        m_server->script("POST", loyaltyRoute, reply);
        awaitTask(dialog->enrolTask());
        QCOMPARE(dialog->errorText(), fetched<QString>("error"));
        QVERIFY(dialog->isNotMember());
        QVERIFY(!dialog->hasMember());
        QVERIFY(!dialog->isBusy());
    }

    // Only a 404, with or without text, counts as an unknown number that offers enrolment. Other
    // answers leave the form hidden and put the server's error text up. A 500 carrying an empty
    // JSON object falls back to "No customer with that number", while a non-JSON or empty error
    // body reports the HTTP status.
    void lookupFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("notMember");
        QTest::addColumn<QString>("error");
        // Only a number the back office does not know offers the enrolment.
        QTest::newRow("unknown number") << Reply::json(404, Json{{"error", "No loyalty member with that phone number"}})
                                        << true << "";
        QTest::newRow("unknown number, no text") << Reply::json(404, Json::object()) << true << "";
        QTest::newRow("loyalty off") << Reply::json(403, Json{{"error", "Loyalty is off"}}) << false
                                     << "Loyalty is off";
        QTest::newRow("session lapsed") << Reply::json(401, Json{{"error", "Session expired"}}) << false
                                        << "Session expired";
        QTest::newRow("server fault") << Reply::json(500, Json::object()) << false << "No customer with that number";
        QTest::newRow("network down") << Reply::dropped() << false << "Could not reach the server.";
        QTest::newRow("unreadable") << Reply::raw(200, "not json") << false << "Could not reach the server.";
        // The server answered: it was reached, and failed.
        QTest::newRow("server fault, page of text")
            << Reply::raw(500, "<html><body>Internal Server Error</body></html>", "text/html") << false
            << "The server failed (HTTP 500). Try again.";
        QTest::newRow("gateway fault, empty") << Reply::raw(502, "") << false
                                              << "The server failed (HTTP 502). Try again.";
    }
    void lookupFailures()
    {
        QFETCH(Reply, reply);
        const auto dialog = openedLoyalty(1234);
        // A member first: each look-up starts afresh.
        dialog->setPhone(QStringLiteral("07700900001"));
        awaitTask(dialog->lookupTask());
        QVERIFY(dialog->hasMember());

        // The failure is scripted only after the first look-up has found the demo member, so the
        // test shows that the earlier member is cleared.
        m_server->script("GET", loyaltyRoute, reply);
        awaitTask(dialog->lookupTask());
        QVERIFY(!dialog->hasMember());
        QCOMPARE(dialog->isNotMember(), fetched<bool>("notMember"));
        QCOMPARE(dialog->errorText(), fetched<QString>("error"));
        QCOMPARE(dialog->redeemLine(), QString());
        QVERIFY(!dialog->redeemEnabled());
        QVERIFY(!dialog->isBusy());
    }

    // A blank phone sends nothing and emits no stateChanged.
    void loyaltyBlankPhoneDoesNothing()
    {
        const auto dialog = openedLoyalty(1234);
        QSignalSpy changed(dialog.get(), &LoyaltyDialogController::stateChanged);
        dialog->setPhone(QStringLiteral("  "));
        awaitTask(dialog->lookupTask());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(m_server->requests().size(), 0);
    }

    void loyaltyClosedDuringLookupStops()
    {
        m_server->script("GET", loyaltyRoute, Reply::demoAfter(150ms));
        const auto dialog = openedLoyalty(1234);
        QSignalSpy finished(dialog.get(), &LoyaltyDialogController::finished);
        dialog->setPhone(QStringLiteral("07700900001"));
        auto running = dialog->lookupTask();
        QVERIFY(dialog->isBusy());
        // A second search and an enrolment while it runs are ignored.
        dialog->lookup();
        dialog->dismiss();
        QSignalSpy changed(dialog.get(), &LoyaltyDialogController::stateChanged);
        awaitTask(std::move(running));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!dialog->hasMember());
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished.first().first().isValid());
        QCOMPARE(m_server->count("GET", loyaltyRoute), 1);
    }

    // Enter on another number while a look-up waits: that number is looked up once the first
    // has answered, and only its answer shows.
    void aNewNumberWhileALookupWaitsIsLookedUp()
    {
        // Only the first look-up is delayed, by 200 ms. The second number gets the demo's answer
        // straight away once it is sent.
        m_server->scriptOnce("GET", loyaltyRoute, Reply::demoAfter(200ms));
        const auto dialog = openedLoyalty(1234);
        dialog->setPhone(QStringLiteral("07700900999"));
        auto running = dialog->lookupTask();
        QVERIFY(dialog->isBusy());
        dialog->setPhone(QStringLiteral("07700900001"));
        dialog->lookup();
        awaitTask(std::move(running));
        // QTRY is used because the queued number is sent only after the first answer arrives, so
        // the member appears some time after the first task ends.
        QTRY_VERIFY(dialog->hasMember());
        QVERIFY(!dialog->isNotMember());
        QVERIFY(!dialog->isBusy());
        const QList<FakeBackOffice::Request> asked = m_server->requests("GET", loyaltyRoute);
        QCOMPARE(asked.size(), 2);
        // Requests arrive in order: the first number, then the one entered while it waited.
        QCOMPARE(asked.at(0).queryValue(QStringLiteral("phone")), std::optional<QString>(QStringLiteral("07700900999")));
        QCOMPARE(asked.at(1).queryValue(QStringLiteral("phone")), std::optional<QString>(QStringLiteral("07700900001")));
    }

    // The same number again while it is being looked up asks nothing more.
    void theSameNumberWhileItIsLookedUpAsksOnce()
    {
        m_server->scriptOnce("GET", loyaltyRoute, Reply::demoAfter(150ms));
        const auto dialog = openedLoyalty(1234);
        dialog->setPhone(QStringLiteral("07700900001"));
        auto running = dialog->lookupTask();
        dialog->lookup();
        awaitTask(std::move(running));
        QVERIFY(dialog->hasMember());
        // The wait gives any stray second request time to reach the server before the count.
        QTest::qWait(100);
        QCOMPARE(m_server->count("GET", loyaltyRoute), 1);
    }

    // Dismissing after a not-member answer with a name typed, then reopening, must clear the
    // phone, the name, the not-member state and the error.
    void loyaltyReopensEmpty()
    {
        const auto dialog = openedLoyalty(1234);
        dialog->setPhone(QStringLiteral("07700900999"));
        awaitTask(dialog->lookupTask());
        dialog->setName(QStringLiteral("Someone"));
        QVERIFY(dialog->isNotMember());
        dialog->dismiss();
        dialog->open();
        QVERIFY(!dialog->isNotMember());
        QCOMPARE(dialog->phone(), QString());
        QCOMPARE(dialog->name(), QString());
        QCOMPARE(dialog->errorText(), QString());
    }
};

// The controllers need no windows, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRedemptionDialogs)
#include "tst_redemption_dialogs.moc"
