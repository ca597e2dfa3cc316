/*
 * Drives PaymentController, the payment page, against a till harness with a fake back office and,
 * for card tests, a fake card provider. A test opens a bill, performs staff steps (keys, tenders,
 * undo, discounts, splits), answers the page's dialogs from queued answers, then checks stored
 * payments, kept tenders, order status, the records posted to the server, receipts and till
 * reports. Card tests restart the till on the same database file to show that a kept pending card
 * payment is settled with the provider before any new charge. init builds a signed-in harness for
 * every test and cleanup destroys it.
 */
#include "support/till_harness.h"

#include "payment_bill_support.h"

#include "core/json.h"
#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/commerce/loyalty_customer.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/till/session_repository.h"
#include "data/till/till_report.h"
#include "data/orders/tender_repository.h"
#include "data/sync/sync_service.h"
#include "fakes/fake_card_provider.h"
#include "fakes/recording_print_service.h"
#include "fakes/recording_url_launcher.h"
#include "payments/dojo_config.h"
#include "payments/dojo_config_controller.h"
#include "payments/dojo_provider.h"
#include "printing/kitchen_ticket_document.h"
#include "ui/context/session_scope.h"
#include "ui/payment/card_payment_controller.h"
#include "ui/payment/gratuity_dialog_controller.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/print_receipt_sheet_controller.h"
#include "ui/payment/redemption_dialog_controller.h"
#include "ui/payment/redemption_result.h"
#include "ui/payment/split_choice.h"
#include "ui/payment/tender_panel_state.h"
#include "ui/sale/sale_controller.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// One thing staff do on the page.
struct Step
{
    // What selects the page call that perform makes. The other fields are read only by the kinds
    // noted beside them.
    enum What { Key, Take, Undo, Discount, SplitEqually, SplitByItem, Share } what;
    QString text;                             // the key
    TenderKind kind = TenderKind::cash;       // Take
    // With no amount, perform uses the panel's amount at the moment the step runs, so keys typed
    // in earlier steps decide it.
    std::optional<qint64> amount;             // Take: none takes the panel's amount
    // For SplitEqually this is the number of ways; for Share it is the zero-based share index
    // passed to selectShare.
    int number = 0;                           // ways, share index
};

// step() is for kinds that need at most a number; key() and takeIt() fill the remaining fields
// with the same defaults.
Step step(Step::What what, int number = 0) { return {what, QString(), TenderKind::cash, std::nullopt, number}; }
Step key(const QString &text) { return {Step::Key, text, TenderKind::cash, std::nullopt, 0}; }
Step takeIt(TenderKind kind, std::optional<qint64> amount = std::nullopt) { return {Step::Take, QString(), kind, amount, 0}; }

using Answers = QHash<QString, QList<QVariant>>;

using namespace payment_test;

} // namespace

// How the card payment is taken: on the counter card machine, or on the hosted checkout page.
enum class CardFlow { counter, checkout };
// What the card provider does with the first card payment of a bill.
enum class FirstCard {
    // Each value pairs with a scripted 500 on the provider's poll and a status for the first
    // payment, as set up in lostCardAnswer.
    capturedAnswerLost, // it took the money; its answer to the capturing poll was a 500
    answerLostOpen,     // the poll failed before anything happened; the payment stays open
    answerLostDeclined, // it declined the card; that answer was a 500
};
// What the till does next.
enum class Then {
    cardAgain,          // Card again on the same page
    restartThenCard,    // the till is killed and started again; Card on the reopened bill
    cardAgainUnchecked, // Card again while the provider cannot be asked
};

// These declarations let Step and the three enums travel in QTest data columns and come back
// through QFETCH.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(CardFlow)
Q_DECLARE_METATYPE(FirstCard)
Q_DECLARE_METATYPE(Then)

using namespace std::chrono_literals;

class TestPaymentController : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    DialogAnswers m_dialogs;
    // An alias into the dialog helper's queue, keyed by dialog name such as "giftCard", "confirm"
    // or "split". Assigning m_answers therefore replaces the answers the helper hands to the
    // page's dialogs.
    QHash<QString, QList<QVariant>> &m_answers = m_dialogs.queue;
    // The names of the dialogs the page asked for, in the order it asked; tests compare this to
    // prove which questions were or were not put to staff.
    QStringList &m_asked = m_dialogs.asked;

    AppContext &context() { return *m_till->context; }
    OrderRepository &orders() { return context().orderRepository(); }

    void putProducts(const std::vector<Product> &products) { QVERIFY(payment_test::putProducts(context(), products)); }
    void loadCommerce() { QVERIFY(payment_test::loadCommerce(context())); }
    // Stores one product per price, with ids from 100 up, all in the "Food" department. It then
    // opens an order with one line for each product, in the order the prices were given.
    QString billOf(const QList<qint64> &prices)
    {
        std::vector<Product> products;
        for (int i = 0; i < prices.size(); ++i)
            products.push_back(productOf(100 + i, QStringLiteral("Item %1").arg(i + 1), prices[i], QStringLiteral("Food")));
        putProducts(products);
        const QString id = result(orders().openOrder());
        for (const Product &p : products)
            result(orders().addLine(id, p));
        return id;
    }
    std::unique_ptr<PaymentController> pageOn(const QString &orderId) { return m_dialogs.pageOn(context(), orderId); }
    // Turns one Step into the page call staff would make. Take and Undo wait until their work has
    // finished, so the next step sees its result.
    void perform(PaymentController &page, const Step &step)
    {
        switch (step.what) {
        case Step::Key:
            page.key(step.text);
            break;
        case Step::Take:
            // The amount is read when the step runs, so keys pressed in earlier steps set what is
            // taken.
            awaitTask(page.takeTask(step.kind, step.amount.value_or(page.panel()->amountMinor())));
            break;
        case Step::Undo:
            page.undo();
            // Undo can wait on a confirmation or on the card provider, so the step blocks until
            // the page is idle again before the next step starts.
            QTRY_VERIFY(!page.actionBusy());
            break;
        case Step::Discount:
            page.applyManualDiscount();
            break;
        case Step::SplitEqually:
            // The split answer is queued before chooseSplit so that the answering helper already
            // has it when the page opens the split dialog.
            m_answers[QStringLiteral("split")] << QVariant::fromValue(SplitChoice::equally(step.number));
            page.chooseSplit();
            break;
        case Step::SplitByItem: {
            // Reads the bill's lines from the database and makes each line its own group, so share
            // i is line i. For the bill {1000, 250}, share 0 is 1000 and share 1 is 250.
            const auto lines = result(context().database().run(
                [id = page.orderId()](Connection &c) { return OrderRepository::linesIn(c, id); }));
            QList<QStringList> groups;
            for (const OrderLine &line : lines)
                groups << QStringList{line.id};
            m_answers[QStringLiteral("split")] << QVariant::fromValue(SplitChoice::byItems(groups));
            page.chooseSplit();
            break;
        }
        case Step::Share:
            page.selectShare(step.number);
            break;
        }
    }
    // The columns of a tender taken once cash (none when 0) was, with that amount keyed, and the
    // amount it comes to.
    static void keyedTenderColumns(const char *amount)
    {
        // The name of the last column comes from the caller ("charged" or "offered"), so the same
        // first three columns can serve tests that check different amounts.
        QTest::addColumn<TenderKind>("kind");
        QTest::addColumn<qint64>("cashFirst");
        QTest::addColumn<QString>("keyed");
        QTest::addColumn<qint64>(amount);
    }
    // A page on the bill, the cash of the row taken and its amount keyed.
    std::unique_ptr<PaymentController> pageKeyed(const QString &orderId, qint64 cashFirst, const QString &keyed)
    {
        // A null page is returned as it is, so the caller's QVERIFY reports the failure.
        auto page = pageOn(orderId);
        if (!page)
            return page;
        if (cashFirst > 0)
            perform(*page, takeIt(TenderKind::cash, cashFirst));
        // Keys are pressed one character at a time, as on the keypad: "4.5" is '4', '.', '5'.
        for (const QChar c : keyed)
            perform(*page, key(c));
        return page;
    }
    // The bill's kept tenders as "kind amount reference state".
    QStringList storedTenders(const QString &orderId)
    {
        // Reads the bill's tenders from the tender store, not from the page. A missing reference
        // shows as "-", and the state reads for example "taken" or "pending".
        QStringList out;
        for (const Tender &t : result(context().tenderRepository().tendersOf(orderId)))
            out << QStringLiteral("%1 %2 %3 %4").arg(t.kind).arg(t.amountMinor).arg(t.reference.value_or("-"), t.state);
        return out;
    }
    // The card machine sessions kept with the bill's tenders ("-" for none).
    QStringList storedSessions(const QString &orderId)
    {
        // One entry per kept tender, in the order the store returns them, so this lines up with
        // storedTenders.
        QStringList out;
        for (const Tender &t : result(context().tenderRepository().tendersOf(orderId)))
            out << t.sessionId.value_or(QStringLiteral("-"));
        return out;
    }
    // The card provider's requests as "METHOD path", without their queries.
    static QList<QByteArray> requestOrder(const FakeCardProvider &card)
    {
        // The query is cut off each path so that order checks compare only the method and the
        // route.
        QList<QByteArray> out;
        for (const FakeCardProvider::Request &request : card.requests())
            out << request.method + ' ' + request.path.split('?').constFirst();
        return out;
    }
    // What the page itself shows as taken, which can differ from the store when a write has
    // failed.
    QStringList shownTenders(const PaymentController &page)
    {
        QStringList out;
        for (const TenderEntry &t : page.tenderState().tenders())
            out << tenderKindName(t.kind()) + QLatin1Char(' ') + QString::number(t.amountMinor());
        return out;
    }
    // The till killed and started again on the same file: a new context and a signed-in session.
    void restart(const AppPlatform &platform)
    {
        // The old context is destroyed before the new one is built on the same platform, so only
        // one context at a time works on the database file. The restored session must come back
        // signed in.
        m_till->context.reset();
        m_till->context = std::make_unique<AppContext>(platform);
        QVERIFY(m_till->restore());
        QVERIFY(context().isSignedIn());
    }
    // A till whose card settings point at the fake card provider (a card machine for counter).
    AppPlatform cardTill(FakeCardProvider &card, CardFlow flow)
    {
        // The till is restarted so that the fake provider's base URL and the recording URL
        // launcher take effect. Only the counter flow saves a terminal id. The platform is
        // returned so that later restarts in the test keep the same card settings.
        AppPlatform platform = m_till->platform();
        platform.cardApiBase = QUrl(card.baseUrl());
        platform.urlLauncher = std::make_shared<RecordingUrlLauncher>();
        restart(platform);
        DojoConfig config;
        config.apiKey = QStringLiteral("sk_test_key");
        if (flow == CardFlow::counter)
            config.terminalId = QStringLiteral("tm_counter");
        awaitTask(context().dojoConfigController()->save(config));
        return platform;
    }
    // Reads the payments table, not the page, as "method amount", for example "cash 1250".
    QStringList storedPayments(const QString &orderId)
    {
        QStringList out;
        for (const Payment &p : result(context().database().run(
                 [orderId](Connection &c) { return OrderRepository::paymentsIn(c, orderId); })))
            out << p.method + QLatin1Char(' ') + QString::number(p.amountMinor);
        return out;
    }
    Order order(const QString &id) { return storedOrder(context(), id); }
    QList<Json> postedFor(const QString &id) { return postedOrdersFor(m_till->server, id); }

private slots:
    // The dialog state is cleared before the new harness is built, and answering is switched back
    // on, because tests switch it off to keep a dialog open.
    void init()
    {
        m_answers.clear();
        m_asked.clear();
        m_dialogs.handed.clear();
        m_dialogs.answering = true;
        m_till = std::make_unique<TillHarness>();
        QVERIFY(m_till->start());
        m_till->storeSignedInSession();
        QVERIFY(m_till->restore());
        QVERIFY(context().isSignedIn());
    }
    void cleanup() { m_till.reset(); }

    // ---- Tenders ----

    void tenders_data()
    {
        // Each row gives the bill's prices, the staff steps, the dialog answers, the payments
        // expected in the store, and whether the bill should close.
        QTest::addColumn<QList<qint64>>("prices");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QStringList>("payments");
        QTest::addColumn<bool>("closed");

        using A = Answers;
        // "12.5" keyed comes to 1250, exactly the bill.
        QTest::newRow("keyed cash") << QList<qint64>{1250} << QList<Step>{key("1"), key("2"), key("."), key("5"),
                                                                           takeIt(TenderKind::cash)}
                                    << A{} << QStringList{"cash 1250"} << true;
        // The 2000 tendered is recorded in full. The 750 change is not taken off the payment.
        QTest::newRow("cash above due, change kept")
            << QList<qint64>{1250} << QList<Step>{key("2"), key("0"), takeIt(TenderKind::cash)} << A{}
            << QStringList{"cash 2000"} << true;
        // 500 of 1250 leaves the bill open and no payment row is written.
        QTest::newRow("cash short stays open")
            << QList<qint64>{1250} << QList<Step>{key("5"), takeIt(TenderKind::cash)} << A{} << QStringList{} << false;
        // Cash takes 500, and the gift card dialog is answered with the remaining 750.
        QTest::newRow("cash then gift card")
            << QList<qint64>{1250} << QList<Step>{key("5"), takeIt(TenderKind::cash), takeIt(TenderKind::giftCard)}
            << A{{"giftCard", {redemption(750, "GIFT-2500")}}} << QStringList{"cash 500", "giftcard 750"} << true;
        // The page asks for 5000 and the dialog answers 1250, so only what is due is recorded.
        QTest::newRow("gift card asked above due is capped")
            << QList<qint64>{1250} << QList<Step>{takeIt(TenderKind::giftCard, 5000)}
            << A{{"giftCard", {redemption(1250, "GIFT-2500")}}} << QStringList{"giftcard 1250"} << true;
        QTest::newRow("deposit") << QList<qint64>{1250} << QList<Step>{takeIt(TenderKind::deposit)}
                                 << A{{"deposit", {redemption(1250, "DEP-1001")}}} << QStringList{"deposit 1250"}
                                 << true;
        // No gift card answer is queued, so the dialog is dismissed.
        QTest::newRow("dialog dismissed records nothing")
            << QList<qint64>{1250} << QList<Step>{takeIt(TenderKind::giftCard)} << A{} << QStringList{} << false;
        // Undo takes the 500 off, so the next cash step's panel amount is the full 1250.
        QTest::newRow("undo then pay") << QList<qint64>{1250}
                                       << QList<Step>{key("5"), takeIt(TenderKind::cash), step(Step::Undo),
                                                      takeIt(TenderKind::cash)}
                                       << A{} << QStringList{"cash 1250"} << true;
        // Two ways make 625 each, and each Take uses the panel amount of the share then shown.
        QTest::newRow("equal split") << QList<qint64>{1250}
                                     << QList<Step>{step(Step::SplitEqually, 2), takeIt(TenderKind::cash),
                                                    takeIt(TenderKind::cash)}
                                     << A{} << QStringList{"cash 625", "cash 625"} << true;
        // Share 1 (the 250 line) is paid in cash first; share 0 (the 1000 line) is paid by gift
        // card after.
        QTest::newRow("split by item, second share first")
            << QList<qint64>{1000, 250}
            << QList<Step>{step(Step::SplitByItem), step(Step::Share, 1), takeIt(TenderKind::cash),
                           step(Step::Share, 0), takeIt(TenderKind::giftCard)}
            << A{{"giftCard", {redemption(1000, "GIFT-2500")}}} << QStringList{"cash 250", "giftcard 1000"} << true;
        // Keying "2" and pressing Discount takes 200 off, so 1250 − 200 = 1050 closes the bill.
        QTest::newRow("page discount then cash")
            << QList<qint64>{1250} << QList<Step>{key("2"), step(Step::Discount), takeIt(TenderKind::cash)} << A{}
            << QStringList{"cash 1050"} << true;
    }

    void tenders()
    {
        QFETCH(QList<qint64>, prices);
        QFETCH(QList<Step>, steps);
        QFETCH(Answers, answers);
        QFETCH(QStringList, payments);
        QFETCH(bool, closed);

        // The answers are set after the page has opened and just before the steps, so nothing the
        // page asks while loading consumes them.
        const QString id = billOf(prices);
        auto page = pageOn(id);
        QVERIFY(page);
        m_answers = answers;
        QSignalSpy done(page.get(), &PaymentController::done);
        for (const Step &step : steps)
            perform(*page, step);

        // On close, the bill must be closed in the store, must have asked for the receipt sheet,
        // and must have been posted to the server once with every payment.
        if (closed) {
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
            QCOMPARE(order(id).status, QStringLiteral("closed"));
            QCOMPARE(storedPayments(id), payments);
            QVERIFY(m_asked.contains(QStringLiteral("receipt")));
            // Sent once, carrying every payment.
            QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
            QCOMPARE(qsizetype(postedFor(id).at(0)["payments"].size()), payments.size());
            QCOMPARE(page->closedReceipt().payments.size(), payments.size());
        } else {
            // A short wait gives any asynchronous closing a chance to run; the bill must still be
            // open and hold no payments.
            QTest::qWait(50);
            QCOMPARE(done.size(), 0);
            QCOMPARE(order(id).status, QStringLiteral("open"));
            QCOMPARE(storedPayments(id), QStringList{});
        }
    }

    // ---- Guards ----

    void closingOnceAndSaleAcceptedOnce()
    {
        // With answering off the receipt sheet stays up, so the page stays closed but alive while
        // the extra calls arrive.
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy finished(context().scope()->syncService(), &SyncService::accepted);
        QSignalSpy messages(page.get(), &PaymentController::message);
        // The receipt sheet stays up: the bill is closed, the page is not gone yet.
        m_answers.clear();
        m_dialogs.answering = false;
        m_asked.clear();
        // The first take covers the bill and starts the closing. Every call after it, during or
        // after the closing, must be ignored.
        page->take(TenderKind::cash, 1250);
        // Further tenders, a second closing and undo while or after closing change nothing.
        page->take(TenderKind::cash, 1250);
        page->closeBill();
        page->undo();
        QTRY_VERIFY_WITH_TIMEOUT(page->isClosed(), 15000);
        page->take(TenderKind::cash, 500);
        page->closeBill();
        page->undo();
        // Only the first tender stands, and only it is stored.
        QCOMPARE(page->tenderState().tenders().size(), 1);
        QCOMPARE(storedPayments(id), QStringList{"cash 1250"});
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        // The accepted signal carries the entity kind first and its id second.
        QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("order"));
        QCOMPARE(finished.at(0).at(1).toString(), id);
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        // Only the receipt sheet was asked for, so undo and the repeated closings raised no
        // confirmation.
        QCOMPARE(m_asked, QStringList{"receipt"});
        // A later sync pass must not announce the same sale again.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
    }

    // An earlier order and its outbox entry are written straight into the database, and the server
    // delays its reply to the first order POST by 800 ms. This keeps a sync pass running while the
    // new sale closes.
    void saleClosedDuringAPassIsAnnouncedOnceAccepted()
    {
        // A pass is under way, held up by a slow answer for a record queued earlier.
        m_till->server.scriptOnce("POST", QStringLiteral("/till/orders"), FakeBackOffice::Reply::demoAfter(800ms));
        context().database().run([](Connection &c) {
            c.insert(OrdersCompanion::insert(QStringLiteral("o-earlier")));
            c.insert(OutboxEntriesCompanion::insert(QStringLiteral("e-earlier"), QStringLiteral("order"),
                                                    QStringLiteral("o-earlier"), QStringLiteral("{\"id\":\"o-earlier\"}")));
        }).waitForFinished();
        SyncService *sync = context().scope()->syncService();
        sync->send();
        // The test waits until the pass is under way before opening the bill, so the closing
        // happens during it.
        QTRY_VERIFY(sync->isDraining());

        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        QStringList announced;
        QList<qsizetype> postedWhenAnnounced;
        connect(sync, &SyncService::accepted, this, [&](const QString &, const QString &entityId) {
            announced << entityId;
            postedWhenAnnounced << postedFor(entityId).size();
        });
        page->take(TenderKind::cash, 1250);
        QTRY_VERIFY_WITH_TIMEOUT(page->isClosed(), 15000);
        QVERIFY(sync->isDraining());
        // At this point the sale is closed but not yet announced, because its record has not been
        // accepted yet.
        QVERIFY(!announced.contains(id));

        QTRY_VERIFY_WITH_TIMEOUT(announced.contains(id), 15000);
        QCOMPARE(announced, (QStringList{QStringLiteral("o-earlier"), id}));
        // Each entity had been posted exactly once when it was announced, so an announcement
        // follows that entity's acceptance and comes in outbox order.
        QCOMPARE(postedWhenAnnounced, (QList<qsizetype>{1, 1}));
        QCOMPARE(postedFor(id).size(), 1);
    }

    void backAsksWhileTakenMoneyStands_data()
    {
        // Rows cover no tender, a gift card of 500, and cash of 500, each with the answer given to
        // the leave confirmation.
        QTest::addColumn<QString>("taken"); // the kind of tender taken first; empty: none
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("nothing taken leaves at once") << QString() << QVariant() << true;
        QTest::newRow("gift card, stay") << "giftCard" << QVariant(false) << false;
        QTest::newRow("gift card, leave") << "giftCard" << QVariant(true) << true;
        // Cash stays on the bill too, where a void cannot reach it.
        QTest::newRow("cash, stay") << "cash" << QVariant(false) << false;
        QTest::newRow("cash, leave") << "cash" << QVariant(true) << true;
    }

    void backAsksWhileTakenMoneyStands()
    {
        QFETCH(QString, taken);
        QFETCH(QVariant, answer);
        QFETCH(bool, leaves);
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        // A gift card answer of 500 is queued for the gift card row; the cash row takes 500
        // without a dialog.
        const bool giftCard = taken == QLatin1String("giftCard");
        if (giftCard) {
            m_answers[QStringLiteral("giftCard")] << redemption(500, QStringLiteral("GIFT-2500"));
            awaitTask(page->takeTask(TenderKind::giftCard, 500));
        } else if (!taken.isEmpty()) {
            awaitTask(page->takeTask(TenderKind::cash, 500));
        }
        QCOMPARE(page->tenderState().tenders().size(), taken.isEmpty() ? 0 : 1);
        // The confirm answer is queued even when no tender stands. The check on m_asked then
        // proves the page left without asking.
        m_answers[QStringLiteral("confirm")] << answer;
        QSignalSpy left(page.get(), &PaymentController::done);
        page->back();
        QTRY_COMPARE(left.size(), leaves ? 1 : 0);
        QCOMPARE(m_asked.contains(QStringLiteral("confirm")), !taken.isEmpty());
        // Undo of a gift card asks too, and a refusal keeps the tender.
        if (giftCard && !leaves) {
            // Two answers are queued: the first undo is refused and keeps the gift card tender,
            // the second is accepted and takes it off.
            m_answers[QStringLiteral("confirm")] << QVariant(false) << QVariant(true);
            page->undo();
            QTRY_VERIFY(!page->actionBusy());
            QCOMPARE(page->tenderState().tenders().size(), 1);
            page->undo();
            QTRY_COMPARE(page->tenderState().tenders().size(), 0);
        }
    }

    // Each dialog takes only its own answer: a late or stray answer of another dialog, or one of
    // the wrong kind, leaves the open one waiting; a dismissal ends the action and changes nothing.
    void aDialogTakesOnlyItsOwnAnswer()
    {
        // With answering off, the gratuity dialog stays open. Answers meant for the split, confirm
        // and redemption dialogs then arrive and must not end it or change the bill.
        const QString id = billOf({1000});
        auto page = pageOn(id);
        QVERIFY(page);
        m_dialogs.answering = false;
        page->chooseGratuity();
        QCOMPARE(m_asked, QStringList{"gratuity"});
        QVERIFY(page->actionBusy());
        page->splitChosen(QVariant::fromValue(SplitChoice::equally(2)));
        page->confirmAnswered(true);
        page->redemptionChosen(QVariant::fromValue(redemption(300, QStringLiteral("WELCOME5"))));
        QVERIFY(page->actionBusy());
        QVERIFY(!page->tenderState().isSplit());
        QCOMPARE(page->totals().voucherMinor(), 0);
        // Only the gratuity answer ends the action; on this 1000 bill it charges 100.
        page->gratuityChosen(qint64(100));
        QVERIFY(!page->actionBusy());
        QCOMPARE(page->totals().gratuityMinor(), 100);
        // Answered already: a second answer is no one's.
        page->gratuityChosen(qint64(200));
        QCOMPARE(page->totals().gratuityMinor(), 100);
        // An answer that is no rate is a dismissal.
        page->chooseGratuity();
        QVERIFY(page->actionBusy());
        // A string is no rate, so the page treats it as a dismissal and keeps the earlier 100.
        page->gratuityChosen(QStringLiteral("a lot"));
        QVERIFY(!page->actionBusy());
        QCOMPARE(page->totals().gratuityMinor(), 100);

        page->chooseSplit();
        QVERIFY(page->actionBusy());
        // An empty QVariant dismisses the split dialog, and the bill stays unsplit.
        page->splitChosen(QVariant());
        QVERIFY(!page->actionBusy());
        QVERIFY(!page->tenderState().isSplit());
        QCOMPARE(m_asked, (QStringList{"gratuity", "gratuity", "split"}));
    }

    void pageGoneWhileDialogOpen()
    {
        // The gift card dialog is left open. The cash take then waits behind it and records
        // nothing.
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        m_dialogs.answering = false;
        page->take(TenderKind::giftCard, 1250);
        QVERIFY(page->actionBusy());
        // Other tenders wait for the running one.
        page->take(TenderKind::cash, 1250);
        QCOMPARE(page->tenderState().tenders().size(), 0);
        // Destroying the page while its dialog is awaited must leave the order open and untouched.
        page.reset(); // the awaited dialog ends with the page, touching nothing
        QCOMPARE(order(id).status, QStringLiteral("open"));
    }

    // ---- Failures ----

    void failures_data()
    {
        // A status of 0 makes the server drop the connection, and the page is expected to show its
        // own network text. A real status returns the error text, which the page passes on as it
        // is.
        QTest::addColumn<QString>("path");
        QTest::addColumn<TenderKind>("kind");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("gift card unreachable") << "/api/gift-cards/redeem" << TenderKind::giftCard << "GIFT-2500"
                                               << 0 << PaymentController::giftCardNetworkText;
        QTest::newRow("deposit unreachable") << "/api/deposits/redeem" << TenderKind::deposit << "DEP-1001" << 0
                                             << PaymentController::depositNetworkText;
        QTest::newRow("gift card refused") << "/api/gift-cards/redeem" << TenderKind::giftCard << "GIFT-2500"
                                           << 422 << "Card is blocked";
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(TenderKind, kind);
        QFETCH(QString, reference);
        QFETCH(int, status);
        QFETCH(QString, text);
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        // The scripted reply replaces the server's answer on the redeem path for the rest of the
        // test.
        m_till->server.script("", path,
                              status == 0 ? FakeBackOffice::Reply::dropped()
                                          : FakeBackOffice::Reply::json(status, Json{{"error", text.toStdString()}}));
        QSignalSpy messages(page.get(), &PaymentController::message);
        m_answers[kind == TenderKind::giftCard ? QStringLiteral("giftCard") : QStringLiteral("deposit")]
            << redemption(1250, reference);
        awaitTask(page->takeTask(kind, 1250));
        // A failed redemption leaves no tender and an idle page, and the page emits exactly one
        // message.
        QCOMPARE(page->tenderState().tenders().size(), 0);
        QVERIFY(!page->actionBusy());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), text);
    }

    void cardNotSetUp()
    {
        // No card settings are saved in this test, so both card and manual card are refused, each
        // with one message. The first message is notSetUpText.
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy messages(page.get(), &PaymentController::message);
        awaitTask(page->takeTask(TenderKind::card, 1250));
        awaitTask(page->takeTask(TenderKind::manualCard, 1250));
        QCOMPARE(page->tenderState().tenders().size(), 0);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).at(0).toString(), CardPaymentController::notSetUpText);
    }

    // Without a keyed amount, Discount only shows a hint. With "5" keyed it takes 500 off 1250,
    // leaving 750, and clears the keyed entry.
    void discountNeedsAKeyedAmount()
    {
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy messages(page.get(), &PaymentController::message);
        page->applyManualDiscount();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), PaymentController::discountHintText);
        page->key(QStringLiteral("5"));
        page->applyManualDiscount();
        QCOMPARE(page->totals().manualDiscountMinor(), 500);
        QCOMPARE(page->keyed(), QString());
        QCOMPARE(page->totalMinor(), 750);
    }

    // The void is written to the store before the take. The take is then refused there, and the
    // page neither shows nor stores the tender.
    void closingFailureWritesNothingAndRetries()
    {
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        m_answers.clear();
        // The bill is voided elsewhere before it is paid: the tender is refused by the store, so
        // it is not taken (nor shown as taken), and the bill is not closed.
        result(orders().voidOrder(id, QStringLiteral("Other")));
        QSignalSpy messages(page.get(), &PaymentController::message);
        awaitTask(page->takeTask(TenderKind::cash, 1250));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QStringLiteral("This bill has been voided and can no longer be changed."));
        QCOMPARE(page->tenderState().tenders().size(), 0);
        // A refused tender leaves no text on the page about an unstored tender.
        QCOMPARE(page->unstoredText(), QString());
        QVERIFY(!page->isClosed());
        QTRY_VERIFY(!page->isClosing());
        QCOMPARE(storedPayments(id), QStringList{});
        QCOMPARE(storedTenders(id), QStringList{});
        // Close bill again writes nothing either.
        awaitTask(page->closeTask());
        QVERIFY(!page->isClosed());
        QCOMPARE(storedPayments(id), QStringList{});
        QCOMPARE(order(id).status, QStringLiteral("void"));
    }

    void freeBillClosesWithoutTender()
    {
        // A 500 bill with 500 discounted comes to 0. The page allows a free close but waits for
        // staff to press Close bill.
        const QString id = billOf({500});
        auto page = pageOn(id);
        QVERIFY(page);
        page->key(QStringLiteral("5"));
        page->applyManualDiscount();
        QVERIFY(page->canCloseFree());
        QVERIFY(!page->isClosed()); // never on its own
        QSignalSpy done(page.get(), &PaymentController::done);
        page->closeBill();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        QCOMPARE(order(id).status, QStringLiteral("closed"));
        QCOMPARE(order(id).totalMinor, 0);
        QCOMPARE(storedPayments(id), QStringList{});
    }

    void changingLoyaltyCustomerClearsPoints()
    {
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        // Points worth 200 are redeemed for the first member.
        m_answers[QStringLiteral("loyalty")] << redemption(200, "07700900001", sam(), 200);
        awaitTask(page->takeTask(TenderKind::points, 0));
        QCOMPARE(page->totals().pointsMinor(), 200);
        QCOMPARE(page->pointsUsed(), 200);
        // "Attach only" with the same member keeps the points; another member drops them.
        m_answers[QStringLiteral("loyalty")] << redemption(0, "07700900001", sam(), 0);
        page->attachCustomer();
        QTRY_VERIFY(!page->actionBusy());
        QCOMPARE(page->totals().pointsMinor(), 200);
        const LoyaltyCustomer kim = LoyaltyCustomer::fromJson(Json{{"id", "loy_kim"}, {"name", "Kim Lee"}});
        m_answers[QStringLiteral("loyalty")] << redemption(0, "07700900002", kim, 0);
        page->attachCustomer();
        QTRY_VERIFY(!page->actionBusy());
        QCOMPARE(page->totals().pointsMinor(), 0);
        QCOMPARE(page->pointsUsed(), 0);
        QCOMPARE(page->loyaltyCustomer()->name(), QStringLiteral("Kim Lee"));
    }

    // ---- Tenders kept as they are taken ----

    void tendersAreKeptAndComeBack_data()
    {
        // "kept" lists the tender store's rows as storedTenders formats them. "payments" ends with
        // the cash that closes the remainder, for example 1250 − 200 = 1050.
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("payments");
        QTest::newRow("cash part") << QList<Step>{key("2"), takeIt(TenderKind::cash)} << Answers{}
                                   << QStringList{"cash 200 - taken"} << QStringList{"cash 200", "cash 1050"};
        QTest::newRow("gift card part")
            << QList<Step>{takeIt(TenderKind::giftCard, 300)}
            << Answers{{"giftCard", {redemption(300, "GIFT-2500")}}} << QStringList{"giftCard 300 GIFT-2500 taken"}
            << QStringList{"giftcard 300", "cash 950"};
        QTest::newRow("deposit and cash")
            << QList<Step>{takeIt(TenderKind::deposit, 400), key("1"), takeIt(TenderKind::cash)}
            << Answers{{"deposit", {redemption(400, "DEP-1001")}}}
            << QStringList{"deposit 400 DEP-1001 taken", "cash 100 - taken"}
            << QStringList{"deposit 400", "cash 100", "cash 750"};
        // Undo removes the 200, so only the later 300 is kept, and 1250 − 300 = 950 closes the
        // bill.
        QTest::newRow("undo takes the kept tender off")
            << QList<Step>{key("2"), takeIt(TenderKind::cash), step(Step::Undo), key("3"), takeIt(TenderKind::cash)}
            << Answers{} << QStringList{"cash 300 - taken"} << QStringList{"cash 300", "cash 950"};
    }

    // A tender is kept in the store before the page shows it: the till killed and started again
    // opens the bill with it, and the closing pays the bill with it.
    void tendersAreKeptAndComeBack()
    {
        // The inner block destroys the first page before the restart, as a killed till would lose
        // it.
        QFETCH(QList<Step>, steps);
        QFETCH(Answers, answers);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, payments);
        const QString id = billOf({1250});
        {
            auto page = pageOn(id);
            QVERIFY(page);
            m_answers = answers;
            for (const Step &step : steps)
                perform(*page, step);
            QCOMPARE(storedTenders(id), kept);
        }
        restart(m_till->platform());
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QCOMPARE(storedTenders(id), kept);

        auto page = pageOn(id);
        QVERIFY(page);
        // The reopened page loads the kept tenders from the store, so the test waits until it
        // shows as many as were kept.
        QTRY_COMPARE(shownTenders(*page).size(), kept.size());
        qint64 paid = 0;
        for (const TenderEntry &t : page->tenderState().tenders())
            paid += t.amountMinor();
        // What is outstanding is 1250 less the sum of the tenders shown.
        QCOMPARE(page->tenderState().outstandingMinor(), 1250 - paid);
        QSignalSpy done(page.get(), &PaymentController::done);
        // dueNowMinor pays the rest. The closing turns every kept tender into a payment and
        // empties the tender store.
        awaitTask(page->takeTask(TenderKind::cash, page->tenderState().dueNowMinor()));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        QCOMPARE(storedPayments(id), payments);
        QCOMPARE(storedTenders(id), QStringList{});
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        QCOMPARE(qsizetype(postedFor(id).at(0)["payments"].size()), payments.size());
    }

    // Tenders that already cover the bill (the till stopped before its closing) close it as soon
    // as the bill is opened.
    void keptTendersCoveringTheBillCloseIt()
    {
        // 500 + 750 = 1250 is written straight into the tender store before any page exists.
        // Opening the page is enough to close the bill.
        const QString id = billOf({1250});
        result(context().tenderRepository().add(id, TenderKind::cash, 500));
        result(context().tenderRepository().add(id, TenderKind::giftCard, 750, QStringLiteral("GIFT-2500")));
        auto page = pageOn(id);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->isClosed(), 15000);
        QCOMPARE(storedPayments(id), (QStringList{"cash 500", "giftcard 750"}));
        QCOMPARE(page->closedReceipt().payments.size(), 2);
    }

    // ---- A card payment whose answer was lost ----

    void lostCardAnswer_data()
    {
        // For each flow there are five rows; the counter flow alone has a declined row. "intents"
        // is 2 only when a second charge was started, and "pendingLeft" counts the pending card
        // payments still on the page.
        QTest::addColumn<CardFlow>("flow");
        QTest::addColumn<FirstCard>("first");
        QTest::addColumn<Then>("then");
        QTest::addColumn<QVariant>("startAgain"); // the answer to "start a new payment?"
        QTest::addColumn<int>("intents");         // payment intents created in all
        QTest::addColumn<QStringList>("payments");
        QTest::addColumn<int>("pendingLeft");

        const QStringList one{"card 1250"};
        for (const CardFlow flow : {CardFlow::counter, CardFlow::checkout}) {
            const char *f = flow == CardFlow::counter ? "counter" : "checkout";
            QTest::addRow("%s: captured, Card again records it", f)
                << flow << FirstCard::capturedAnswerLost << Then::cardAgain << QVariant() << 1 << one << 0;
            QTest::addRow("%s: captured, restart, Card records it", f)
                << flow << FirstCard::capturedAnswerLost << Then::restartThenCard << QVariant() << 1 << one << 0;
            // The check fails, so no new payment is started and the pending payment stays.
            QTest::addRow("%s: provider cannot be asked, no new payment", f)
                << flow << FirstCard::capturedAnswerLost << Then::cardAgainUnchecked << QVariant() << 1
                << QStringList{} << 1;
            // The earlier payment is still open. Answering false to "start a new payment?" creates
            // no new intent.
            QTest::addRow("%s: still open, staff wait", f)
                << flow << FirstCard::answerLostOpen << Then::cardAgain << QVariant(false) << 1 << QStringList{} << 1;
            QTest::addRow("%s: still open, staff start a new one", f)
                << flow << FirstCard::answerLostOpen << Then::cardAgain << QVariant(true) << 2 << one << 0;
        }
        // The lost answer was a decline, so a new intent starts without any question.
        QTest::newRow("counter: declined, a new payment starts")
            << CardFlow::counter << FirstCard::answerLostDeclined << Then::cardAgain << QVariant() << 2
            << QStringList{} << 0;
    }

    // The capture poll fails with a 500: the till says the payment may have gone through, keeps
    // it as pending with its intent, and asks the provider about that intent before any new card
    // payment, so the same bill is never charged twice.
    void lostCardAnswer()
    {
        QFETCH(CardFlow, flow);
        QFETCH(FirstCard, first);
        QFETCH(Then, then);
        QFETCH(QVariant, startAgain);
        QFETCH(int, intents);
        QFETCH(QStringList, payments);
        QFETCH(int, pendingLeft);

        FakeCardProvider card;
        QVERIFY(card.start());
        const AppPlatform platform = cardTill(card, flow);
        const bool captured = first == FirstCard::capturedAnswerLost;
        if (flow == CardFlow::counter) {
            // On the counter flow, this is the session status the first poll would report; the
            // scripted 500 keeps it from the till.
            const QString status = captured                              ? QStringLiteral("Captured")
                                   : first == FirstCard::answerLostOpen ? QStringLiteral("Authorized")
                                                                         : QStringLiteral("Declined");
            card.setSessionSteps({{status, std::nullopt}});
        } else {
            card.setIntentStatuses({captured ? QStringLiteral("Captured") : QStringLiteral("Created")});
        }
        FakeCardProvider::Script lost{500, R"({"error":"boom"})"};
        lost.times = 1;
        // The failing poll takes effect unless the payment is meant to be still open, matching the
        // FirstCard comments.
        lost.takesEffect = first != FirstCard::answerLostOpen;
        card.script(flow == CardFlow::counter ? FakeCardProvider::Route::fetchSession
                                              : FakeCardProvider::Route::fetchIntent,
                    lost);

        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy messages(page.get(), &PaymentController::message);
        // The first Card step shows nothing as taken and emits one message. The payment is kept as
        // pending, with the provider's intent id as its reference.
        awaitTask(page->takeTask(TenderKind::card, 1250));
        QCOMPARE(page->tenderState().tenders().size(), 0);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.at(0).at(0).toString().contains(QStringLiteral("may still have gone through")),
                 qPrintable(messages.at(0).at(0).toString()));
        const QString intent = card.intents().value(0).id;
        QCOMPARE(storedTenders(id), QStringList{QStringLiteral("card 1250 %1 pending").arg(intent)});
        // A payment the card machine holds is kept with its session.
        const QString firstSession = card.sessions().value(0).id;
        // Only the counter flow keeps a session with the tender; a checkout tender shows "-".
        QCOMPARE(storedSessions(id), QStringList{flow == CardFlow::counter ? firstSession : "-"});
        QCOMPARE(page->pendingCards().size(), 1);
        QVERIFY(!page->pendingCardText().isEmpty());
        QCOMPARE(order(id).status, QStringLiteral("open"));

        if (then == Then::restartThenCard) {
            // The page is dropped before the restart, and the reopened page must find the pending
            // payment in the store.
            page.reset();
            restart(platform);
            page = pageOn(id);
            QVERIFY(page);
            QTRY_COMPARE(page->pendingCards().size(), 1);
        }
        if (then == Then::cardAgainUnchecked) {
            // The card machine's session, or the checkout's intent, is what the till asks.
            FakeCardProvider::Script down{500, R"({"error":"down"})"};
            card.script(flow == CardFlow::counter ? FakeCardProvider::Route::fetchSession
                                                  : FakeCardProvider::Route::fetchIntent,
                        down);
        } else {
            // Clearing the scripts lets the till's check of the earlier payment succeed.
            card.clearScripts();
        }
        if (flow == CardFlow::checkout)
            card.setIntentStatuses({QStringLiteral("Created"), QStringLiteral("Captured")});
        // The earlier checkout page stays open (unpaid) until it is cancelled.
        if (flow == CardFlow::checkout && first == FirstCard::answerLostOpen)
            card.setIntentStatusesOf(intent, {QStringLiteral("Created")});
        if (flow == CardFlow::counter && first == FirstCard::answerLostOpen)
            card.setSessionSteps({{QStringLiteral("Captured"), std::nullopt}}); // the new payment's
        // A confirmation answer is queued only when the row expects the question; the check on
        // m_asked later relies on this.
        if (startAgain.isValid())
            m_answers[QStringLiteral("confirm")] << startAgain;
        QSignalSpy done(page.get(), &PaymentController::done);
        QSignalSpy later(page.get(), &PaymentController::message);
        awaitTask(page->takeTask(TenderKind::card, 1250));
        // Rows that end paid wait for the closing; the others give the page a short moment
        // instead.
        if (!payments.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        else
            QTest::qWait(50);

        // Counting the intent POSTs proves whether a second charge was started.
        QCOMPARE(card.requests("POST", "/payment-intents").size(), qsizetype(intents));
        QCOMPARE(storedPayments(id), payments);
        QCOMPARE(page->pendingCards().size(), pendingLeft);
        QCOMPARE(m_asked.contains(QStringLiteral("confirm")), startAgain.isValid());
        // The card machine's open session was cancelled before the new payment was asked for.
        if (flow == CardFlow::counter && startAgain.toBool()) {
            const QList<QByteArray> order = requestOrder(card);
            const qsizetype cancel =
                order.indexOf("PUT /terminal-sessions/" + firstSession.toLatin1() + "/cancel");
            QVERIFY2(cancel >= 0 && cancel < order.lastIndexOf("POST /payment-intents"),
                     order.join(", ").constData());
        }
        // So was the open checkout's intent, so that its page can no longer be paid.
        if (flow == CardFlow::checkout && startAgain.toBool()) {
            const QList<QByteArray> order = requestOrder(card);
            const qsizetype cancel = order.indexOf("DELETE /payment-intents/" + intent.toLatin1());
            QVERIFY2(cancel >= 0 && cancel < order.lastIndexOf("POST /payment-intents"),
                     order.join(", ").constData());
            // The first intent is marked cancelled by the provider, so its checkout page can no
            // longer take money.
            QVERIFY(card.intents().value(0).canceled);
        }
        if (then == Then::cardAgainUnchecked) {
            QCOMPARE(later.size(), 1);
            // When the check fails, the Card step emits one message saying the earlier payment
            // could not be checked.
            QVERIFY2(later.at(0).at(0).toString().startsWith(QStringLiteral("Could not check the earlier card payment")),
                     qPrintable(later.at(0).at(0).toString()));
            // Undo takes it off once staff have checked.
            m_answers[QStringLiteral("confirm")] << QVariant(true);
            page->undo();
            QTRY_COMPARE(page->pendingCards().size(), 0);
            QCOMPARE(storedTenders(id), QStringList{});
        }
        if (!payments.isEmpty()) {
            QCOMPARE(storedTenders(id), QStringList{});
            QCOMPARE(order(id).status, QStringLiteral("closed"));
        }
    }

    // ---- A card machine's session left open by a crash ----

    void aSessionLeftOpenIsSettledBeforeANewPayment_data()
    {
        // "meanwhile" is empty when the provider did nothing; otherwise it is "accepted" or
        // "unreachable".
        QTest::addColumn<QString>("meanwhile");   // what the provider did while the till was down
        QTest::addColumn<QVariant>("startAgain"); // the answer to "start a new payment?"
        QTest::addColumn<int>("intents");         // payment intents created in all
        QTest::addColumn<QStringList>("payments");
        QTest::addColumn<QList<bool>>("answers"); // signature answers the till sent
        QTest::addColumn<int>("pendingLeft");
        QTest::newRow("staff start a new payment: the signature check is rejected first")
            << "" << QVariant(true) << 2 << QStringList{"card 1250"} << QList<bool>{false} << 0;
        QTest::newRow("staff wait: nothing is sent")
            << "" << QVariant(false) << 1 << QStringList{} << QList<bool>{} << 1;
        QTest::newRow("accepted when its time ran out: taken, no new payment")
            << "accepted" << QVariant() << 1 << QStringList{"card 1250"} << QList<bool>{} << 0;
        QTest::newRow("the card machine cannot be asked: no new payment")
            << "unreachable" << QVariant() << 1 << QStringList{} << QList<bool>{} << 1;
    }

    // The till killed while the card machine waited for staff to check the signature, and
    // started again: before "New payment" charges the bill again, the earlier session is ended
    // with the provider (left alone, its signature check is accepted when its time runs out),
    // or found captured and recorded as taken. No second intent is asked for before that.
    void aSessionLeftOpenIsSettledBeforeANewPayment()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QVariant, startAgain);
        QFETCH(int, intents);
        QFETCH(QStringList, payments);
        QFETCH(QList<bool>, answers);
        QFETCH(int, pendingLeft);

        FakeCardProvider card;
        QVERIFY(card.start());
        const AppPlatform platform = cardTill(card, CardFlow::counter);
        // The provider stops at the signature check instead of moving past it, and three polls
        // walk the session to SignatureVerificationRequired.
        card.setHoldForSignature(true);
        card.setSessionSteps({{QStringLiteral("Authorized"), QStringLiteral("PresentCard")},
                              {QStringLiteral("Authorized"), QStringLiteral("PleaseWait")},
                              {QStringLiteral("SignatureVerificationRequired"), std::nullopt},
                              {QStringLiteral("Captured"), QStringLiteral("RemoveCard")}});
        const QString id = billOf({1250});

        // What the till had kept when it was killed: the pending payment with its intent and its
        // session, and the card machine waiting at the signature check.
        {
            // A separate provider object with quick timings rebuilds what the till had done before
            // it was killed: a pending card tender, its intent, its session, and the polls.
            DojoProvider before(QStringLiteral("sk_test_key"), QStringLiteral("shid"), QStringLiteral("rsid"),
                                QStringLiteral("tm_counter"), QUrl(card.baseUrl()), FakeCardProvider::quickTimings());
            const Tender pending = result(context().tenderRepository().add(id, TenderKind::card, 1250, std::nullopt, true));
            const QString intent = awaitTask(before.createIntent(1250, id)).id;
            result(context().tenderRepository().setReference(pending.id, intent));
            const QString session = awaitTask(before.startTerminalSession(intent));
            result(context().tenderRepository().setSession(pending.id, session));
            // Three polls move the session through the first three steps to the signature check.
            for (int poll = 0; poll < 3; ++poll)
                awaitTask(before.fetchSession(session));
        }
        const QString session = card.sessions().value(0).id;
        QCOMPARE(card.sessions().value(0).status, QStringLiteral("SignatureVerificationRequired"));
        // Accepting unanswered signatures makes the provider act as if the check's time had run
        // out.
        if (meanwhile == QLatin1StringView("accepted"))
            card.acceptUnansweredSignatures();
        if (meanwhile == QLatin1StringView("unreachable"))
            card.script(FakeCardProvider::Route::fetchSession, {500, R"({"error":"down"})"});

        restart(platform);
        auto page = pageOn(id);
        QVERIFY(page);
        QTRY_COMPARE(page->pendingCards().size(), 1);
        QCOMPARE(page->pendingCards().at(0).sessionId, std::optional<QString>(session));
        // A new session is captured at once. Clearing the requests means requestOrder sees only
        // what happened after the restart.
        card.setSessionSteps({{QStringLiteral("Captured"), QStringLiteral("RemoveCard")}}); // a new payment's
        card.clearRequests();
        if (startAgain.isValid())
            m_answers[QStringLiteral("confirm")] << startAgain;
        QSignalSpy asked(page.get(), &PaymentController::confirmWanted);
        QSignalSpy messages(page.get(), &PaymentController::message);
        QSignalSpy done(page.get(), &PaymentController::done);
        awaitTask(page->takeTask(TenderKind::card, 1250));
        if (!payments.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);

        QCOMPARE(card.intents().size(), intents);
        QCOMPARE(storedPayments(id), payments);
        QCOMPARE(card.signatureAnswers(), answers);
        QCOMPARE(page->pendingCards().size(), pendingLeft);
        QCOMPARE(asked.size(), startAgain.isValid() ? 1 : 0);
        if (startAgain.isValid())
            QCOMPARE(asked.at(0).at(0).toString(), PaymentController::cardAwaitsSignatureFormat.arg(money(1250)));
        if (meanwhile == QLatin1StringView("accepted"))
            QCOMPARE(messages.at(0).at(0).toString(), PaymentController::cardCapturedFormat.arg(money(1250)));
        if (meanwhile == QLatin1StringView("unreachable"))
            QVERIFY(messages.at(0).at(0).toString().startsWith(QStringLiteral("Could not check the earlier card payment")));
        // When a new payment was made, the signature rejection must come before the new intent,
        // and a GET of the old session must follow the rejection before that intent.
        if (intents == 2) {
            // The signature check answered and the session seen ended, then the new intent.
            const QList<QByteArray> order = requestOrder(card);
            const qsizetype newIntent = order.indexOf("POST /payment-intents");
            const qsizetype rejected = order.indexOf("PUT /terminal-sessions/" + session.toLatin1() + "/signature");
            QVERIFY2(rejected >= 0 && rejected < newIntent, order.join(", ").constData());
            // lastIndexOf with a start index searches backwards from the new intent, so this finds
            // the last poll of the old session before it.
            QVERIFY2(order.lastIndexOf("GET /terminal-sessions/" + session.toLatin1(), newIntent) > rejected,
                     order.join(", ").constData());
            QCOMPARE(card.sessions().size(), 2);
        }
        // The old session ends rejected when a new payment was made, captured when it was accepted
        // meanwhile, and still waiting otherwise.
        for (const auto &each : card.sessions()) {
            if (each.id == session)
                QCOMPARE(each.status, intents == 2 ? QStringLiteral("SignatureVerificationRejected")
                                      : meanwhile == QLatin1StringView("accepted") ? QStringLiteral("Captured")
                                                                                   : QStringLiteral("SignatureVerificationRequired"));
        }
        QCOMPARE(storedTenders(id).size(), pendingLeft);
    }

    // A pending card payment whose payment may still go through after the till stopped (the
    // card machine waits at the signature check, which is accepted when its time runs out; the
    // checkout page is still open): Undo and "New payment" end it with the provider before it
    // leaves the bill, or find it paid and keep it as taken. Neither leaves a charge with no
    // sale, and no second charge starts beside a live one.
    void aPendingCardIsEndedBeforeItLeavesTheBill_data()
    {
        // "undo" picks the Undo path; otherwise Card is taken and "New payment" is confirmed.
        // "ended" says whether the first payment was ended at the provider.
        QTest::addColumn<bool>("undo");         // Undo; otherwise Card, then "New payment"
        QTest::addColumn<CardFlow>("flow");
        QTest::addColumn<QString>("meanwhile"); // what the provider did while the till was down
        QTest::addColumn<QStringList>("payments");
        QTest::addColumn<int>("intents");       // payment intents created in all
        QTest::addColumn<bool>("ended");        // the first payment was ended at the provider
        // "message" is an expected prefix, because the reason part of the text varies.
        QTest::addColumn<QString>("message");   // how the first message starts; "" none

        const QStringList card{"card 1250"};
        const QString captured = PaymentController::cardCapturedFormat.arg(money(1250));
        const QString &format = PaymentController::undoUnendedFormat;
        // The text is cut just before "%2", and arg() fills the remaining "%1" with the amount, so
        // only the part before the reason is compared.
        const QString unended = format.left(format.indexOf(QStringLiteral("%2"))).arg(money(1250)); // up to the reason
        for (const CardFlow flow : {CardFlow::counter, CardFlow::checkout}) {
            const char *f = flow == CardFlow::counter ? "counter" : "checkout";
            QTest::addRow("%s: Undo ends the open payment first", f)
                << true << flow << "" << QStringList{} << 1 << true << "";
            QTest::addRow("%s: Undo finds it paid meanwhile and keeps it", f)
                << true << flow << "paid" << card << 1 << false << captured;
            QTest::addRow("%s: Undo while the provider cannot be asked still takes it off", f)
                << true << flow << "unreachable" << QStringList{} << 1 << false << unended;
            QTest::addRow("%s: New payment ends the open payment first", f)
                << false << flow << "" << card << 2 << true << "";
            QTest::addRow("%s: New payment finds it paid meanwhile", f)
                << false << flow << "paid" << card << 1 << false << captured;
        }
    }
    void aPendingCardIsEndedBeforeItLeavesTheBill()
    {
        QFETCH(bool, undo);
        QFETCH(CardFlow, flow);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, payments);
        QFETCH(int, intents);
        QFETCH(bool, ended);
        QFETCH(QString, message);

        FakeCardProvider card;
        QVERIFY(card.start());
        const AppPlatform platform = cardTill(card, flow);
        const bool counter = flow == CardFlow::counter;
        card.setHoldForSignature(true);
        // Here two polls reach the signature check, one step fewer than in the test above.
        card.setSessionSteps({{QStringLiteral("Authorized"), QStringLiteral("PresentCard")},
                              {QStringLiteral("SignatureVerificationRequired"), std::nullopt},
                              {QStringLiteral("Captured"), QStringLiteral("RemoveCard")}});
        const QString id = billOf({1250});

        // What the till had kept when it stopped: the pending payment with its intent (and the
        // card machine's session, waiting at the signature check).
        QString intent;
        QString session;
        {
            // The counter flow passes a terminal id and so gets a session; the checkout flow
            // passes none and keeps only the intent.
            DojoProvider before(QStringLiteral("sk_test_key"), QStringLiteral("shid"), QStringLiteral("rsid"),
                                counter ? std::optional<QString>(QStringLiteral("tm_counter")) : std::nullopt,
                                QUrl(card.baseUrl()), FakeCardProvider::quickTimings());
            const Tender pending =
                result(context().tenderRepository().add(id, TenderKind::card, 1250, std::nullopt, true));
            intent = awaitTask(before.createIntent(1250, id)).id;
            result(context().tenderRepository().setReference(pending.id, intent));
            if (counter) {
                session = awaitTask(before.startTerminalSession(intent));
                result(context().tenderRepository().setSession(pending.id, session));
                for (int poll = 0; poll < 2; ++poll)
                    awaitTask(before.fetchSession(session));
                QCOMPARE(card.sessions().value(0).status, QStringLiteral("SignatureVerificationRequired"));
            }
        }
        // Paid meanwhile means an accepted signature on the counter flow and a captured intent on
        // the checkout flow.
        if (meanwhile == QLatin1StringView("paid")) {
            if (counter)
                card.acceptUnansweredSignatures();
            else
                card.setIntentStatusesOf(intent, {QStringLiteral("Captured")});
        } else {
            // Otherwise the old intent stays unpaid, so the till has to end it before anything
            // else.
            card.setIntentStatusesOf(intent, {QStringLiteral("Created")});
        }
        if (meanwhile == QLatin1StringView("unreachable"))
            card.script(counter ? FakeCardProvider::Route::fetchSession : FakeCardProvider::Route::fetchIntent,
                        {500, R"({"error":"down"})"});
        // A new payment's.
        card.setSessionSteps({{QStringLiteral("Captured"), QStringLiteral("RemoveCard")}});
        // Any new intent is captured at once.
        card.setIntentStatuses({QStringLiteral("Captured")});

        restart(platform);
        auto page = pageOn(id);
        QVERIFY(page);
        QTRY_COMPARE(page->pendingCards().size(), 1);
        card.clearRequests();
        // One true answer covers both the Undo confirmation and "New payment".
        m_answers[QStringLiteral("confirm")] << QVariant(true);
        QSignalSpy messages(page.get(), &PaymentController::message);
        QSignalSpy done(page.get(), &PaymentController::done);
        if (undo) {
            page->undo();
            // Undo can wait on the provider, so the test waits until the page is idle.
            QTRY_VERIFY_WITH_TIMEOUT(!page->actionBusy(), 15000);
        } else {
            awaitTask(page->takeTask(TenderKind::card, 1250));
        }
        if (!payments.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);

        QCOMPARE(storedPayments(id), payments);
        QCOMPARE(card.intents().size(), intents);
        // Every row ends with no pending card payment, whether it was ended, found paid, or
        // removed while unreachable.
        QCOMPARE(page->pendingCards().size(), 0);
        QCOMPARE(storedTenders(id), QStringList{});
        QCOMPARE(order(id).status, payments.isEmpty() ? QStringLiteral("open") : QStringLiteral("closed"));
        if (message.isEmpty()) {
            QCOMPARE(messages.size(), 0);
        } else {
            QVERIFY(!messages.isEmpty());
            QVERIFY2(messages.at(0).at(0).toString().startsWith(message), qPrintable(messages.at(0).at(0).toString()));
        }
        // Ended at the provider: the signature check rejected, or the intent cancelled, so the
        // earlier payment can no longer take the money.
        if (counter) {
            // Ending a counter payment means answering its signature check false, which leaves the
            // session SignatureVerificationRejected.
            QCOMPARE(card.signatureAnswers(), ended ? QList<bool>{false} : QList<bool>{});
            for (const auto &each : card.sessions()) {
                if (each.id == session && ended)
                    QCOMPARE(each.status, QStringLiteral("SignatureVerificationRejected"));
            }
        } else {
            // Ending a checkout payment means cancelling its intent.
            QCOMPARE(card.intents().value(0).canceled, ended);
        }
        // And before a second payment was asked for.
        if (intents == 2) {
            const QList<QByteArray> order = requestOrder(card);
            // The ending request must come before the second intent's POST.
            const QByteArray ending = counter ? "PUT /terminal-sessions/" + session.toLatin1() + "/signature"
                                              : "DELETE /payment-intents/" + intent.toLatin1();
            const qsizetype at = order.indexOf(ending);
            QVERIFY2(at >= 0 && at < order.indexOf("POST /payment-intents"), order.join(", ").constData());
        }
    }

    // ---- A damaged database ----

    // The store's file is damaged after cash was taken: the closing fails, the page says the
    // database is damaged, keeps the tenders on screen and lets staff leave.
    void damagedDatabaseKeepsTheTendersAndLetsStaffLeave()
    {
        // 500 cash is taken and kept first, so the store is known to be working before it is
        // damaged.
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        awaitTask(page->takeTask(TenderKind::cash, 500));
        QCOMPARE(storedTenders(id), QStringList{"cash 500 - taken"});

        // Garbage over every page of the payments table and its index, with the file's change
        // counter moved on so the till reads the pages afresh.
        const auto pages = result(context().database().run([](Connection &c) {
            QList<qint64> roots;
            for (const SqlRow &row : c.query(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE tbl_name = ?"),
                                             {QStringLiteral("payments")}))
                roots << std::get<qint64>(row.values().front());
            const qint64 size = std::get<qint64>(c.query(QStringLiteral("PRAGMA page_size")).front().values().front());
            return std::make_pair(roots, size);
        }));
        {
            QFile file(m_till->folder.filePath(QStringLiteral("tiloma_epos.sqlite")));
            QVERIFY(file.open(QIODevice::ReadWrite));
            for (const qint64 root : pages.first) {
                // Page 1 holds the database header and schema and is never overwritten. Pages are
                // numbered from 1, so page root starts at byte (root − 1) × page size.
                QVERIFY(root > 1);
                file.seek((root - 1) * pages.second);
                file.write(QByteArray(int(pages.second), char(0x5a)));
            }
            // Offset 24 holds SQLite's file change counter, a 4-byte big-endian value. Adding one
            // makes connections drop their cached pages and read the damaged ones.
            file.seek(24);
            const QByteArray counter = file.read(4);
            quint32 value = (quint8(counter[0]) << 24) | (quint8(counter[1]) << 16) | (quint8(counter[2]) << 8)
                | quint8(counter[3]);
            ++value;
            file.seek(24);
            QByteArray bumped(4, '\0');
            for (int i = 0; i < 4; ++i)
                bumped[i] = char((value >> (8 * (3 - i))) & 0xff);
            file.write(bumped);
        }

        QSignalSpy messages(page.get(), &PaymentController::message);
        // The 750 fills the bill to 1250, so the page tries to close the bill and the write fails.
        awaitTask(page->takeTask(TenderKind::cash, 750));
        QTRY_VERIFY_WITH_TIMEOUT(!page->closeFailure().isEmpty(), 15000);
        QCOMPARE(page->closeFailure(), PaymentController::damagedDatabaseText);
        QVERIFY(!page->isClosed());
        QVERIFY(!page->isClosing());
        // Both tenders are still shown and the receipt has two tender rows. Nothing is
        // outstanding, yet the bill is not closed.
        QCOMPARE(shownTenders(*page), (QStringList{"cash 500", "cash 750"}));
        QCOMPARE(page->receipt()->property("tenderRows").toList().size(), 2);
        QCOMPARE(page->tenderState().outstandingMinor(), 0);
        // Retry fails the same way, and the page still lets staff go (asked first: the cash
        // stays with the bill).
        awaitTask(page->closeTask());
        QCOMPARE(page->closeFailure(), PaymentController::damagedDatabaseText);
        QSignalSpy left(page.get(), &PaymentController::done);
        // The cash stays with the bill, so leaving asks first; the queued true lets staff go.
        m_answers[QStringLiteral("confirm")] << QVariant(true);
        page->back();
        QTRY_COMPARE(left.size(), 1);
        QVERIFY(m_asked.contains(QStringLiteral("confirm")));
    }

    // ---- After the closing ----

    // A £10.70 bill with a £3.00 voucher paid exactly by gift card: once closed, the page shows
    // the bill as it was closed, and the closing's own write prices nothing again.
    void closedBillIsShownAsClosed()
    {
        // 1070 with a 300 voucher comes to 770, paid exactly by gift card.
        const QString id = billOf({1070});
        auto page = pageOn(id);
        QVERIFY(page);
        m_answers[QStringLiteral("voucher")] << redemption(300, QStringLiteral("WELCOME5"));
        awaitTask(page->takeTask(TenderKind::voucher, 0));
        QCOMPARE(page->totalMinor(), 770);
        m_answers[QStringLiteral("giftCard")] << redemption(770, QStringLiteral("GIFT-2500"));
        const QString totalText = page->receipt()->totalText();
        awaitTask(page->takeTask(TenderKind::giftCard, 770));
        QTRY_VERIFY_WITH_TIMEOUT(page->isClosed(), 15000);
        // The store keeps the voucher as the order's discount. Once closed, the page must still
        // show it as the voucher and not as an order discount as well, or 770 would drop to 470.
        QCOMPARE(order(id).discountMinor, 300);
        QTest::qWait(200); // the closing's writes reach the page's live query
        QCOMPARE(page->totals().voucherMinor(), 300);
        QCOMPARE(page->totals().orderDiscountMinor(), 0);
        QCOMPARE(page->totalMinor(), 770);
        // Paid exactly, so the bill shows no change and the total text is unchanged.
        QCOMPARE(page->tenderState().changeMinor(), 0);
        QCOMPARE(page->receipt()->totalText(), totalText);
        QVERIFY(!page->receipt()->showChange());
    }

    // The receipt lists the payments stored for the order, one stored before the page's own
    // tenders included.
    void receiptListsTheStoredPayments()
    {
        // A 200 cash payment is written straight into the payments table, with no tender, before
        // the page opens.
        const QString id = billOf({1250});
        result(context().database().run([id](Connection &c) {
            c.insert(PaymentsCompanion::insert(QStringLiteral("earlier"), id, QStringLiteral("cash"), 200));
        }));
        auto page = pageOn(id);
        QVERIFY(page);
        awaitTask(page->takeTask(TenderKind::cash, 1250));
        QTRY_VERIFY_WITH_TIMEOUT(page->isClosed(), 15000);
        QStringList printed;
        // The receipt lists the stored payments in the store's order, the earlier one first.
        for (const ReceiptTender &t : page->closedReceipt().payments)
            printed << t.method + QLatin1Char(' ') + QString::number(t.amountMinor);
        QCOMPARE(printed, storedPayments(id));
        QCOMPARE(printed, (QStringList{"cash 200", "cash 1250"}));
    }

    // ---- Gratuity ----

    // The dialog works the rate out on what is left after voucher and points, as the bill does:
    // £40.00 with a £10.00 voucher at 12.5% charges £3.75, and the dialog says so.
    void gratuityDialogShowsWhatIsCharged_data()
    {
        // The gratuity is 12.5 % of the bill less voucher and points. With no reductions: 4000
        // gives 500. With the voucher: 3000 gives 375. With points: 3800 gives 475. With both:
        // 2800 gives 350.
        QTest::addColumn<qint64>("voucher");
        QTest::addColumn<qint64>("points");
        QTest::addColumn<QString>("base");
        QTest::addColumn<qint64>("gratuity");
        QTest::newRow("no reductions") << qint64(0) << qint64(0) << QStringLiteral("£40.00") << qint64(500);
        QTest::newRow("voucher") << qint64(1000) << qint64(0) << QStringLiteral("£30.00") << qint64(375);
        QTest::newRow("points") << qint64(0) << qint64(200) << QStringLiteral("£38.00") << qint64(475);
        QTest::newRow("voucher and points") << qint64(1000) << qint64(200) << QStringLiteral("£28.00") << qint64(350);
    }
    void gratuityDialogShowsWhatIsCharged()
    {
        QFETCH(qint64, voucher);
        QFETCH(qint64, points);
        QFETCH(QString, base);
        QFETCH(qint64, gratuity);
        const QString id = billOf({4000});
        auto page = pageOn(id);
        QVERIFY(page);
        // Voucher and points are taken as zero-amount tenders answered by their dialogs, which
        // sets their amounts.
        if (voucher > 0) {
            m_answers[QStringLiteral("voucher")] << redemption(voucher, QStringLiteral("TENOFF"));
            awaitTask(page->takeTask(TenderKind::voucher, 0));
        }
        if (points > 0) {
            m_answers[QStringLiteral("loyalty")] << redemption(points, QStringLiteral("07700900001"), sam(), points);
            awaitTask(page->takeTask(TenderKind::points, 0));
        }
        // A real gratuity dialog is started by the page, so it is handed the same base the bill
        // uses.
        GratuityDialogController dialog;
        page->startGratuity(&dialog);
        QCOMPARE(dialog.baseText(), QStringLiteral("On ") + base);
        const QList<GratuityDialogController::Preset> presets = dialog.presetList();
        int twelveAndAHalf = -1;
        // The loop scans every preset; the last one with rate value 125 is the one pressed.
        for (int i = 0; i < presets.size(); ++i)
            twelveAndAHalf = presets.at(i).rateBp == 125 ? i : twelveAndAHalf;
        QVERIFY(twelveAndAHalf >= 0);
        dialog.pressPreset(twelveAndAHalf);
        QCOMPARE(dialog.gratuityMinor(), gratuity);
        // What the dialog showed is what the bill then charges.
        m_answers[QStringLiteral("gratuity")] << dialog.applyValue();
        page->chooseGratuity();
        QTRY_VERIFY(!page->actionBusy());
        QCOMPARE(page->totals().gratuityMinor(), gratuity);
        // For example 4000 − 1000 − 200 + 350 = 3150.
        QCOMPARE(page->totalMinor(), 4000 - voucher - points + gratuity);
    }

    // Automatic service from a number of covers: none below the minimum, the default rate at and
    // above it, and none at all once staff chose "None". The bill keeps what was charged.
    void automaticGratuity_data()
    {
        // Rows give the covers set on the order (none when invalid), whether staff then choose
        // None, and the gratuity expected at the end.
        QTest::addColumn<QVariant>("covers");
        QTest::addColumn<bool>("chooseNone");
        QTest::addColumn<qint64>("gratuity");
        QTest::newRow("no covers") << QVariant() << false << qint64(0);
        // The rows put the minimum at 6 covers. At 6 and above, 2000 at rate 125 is charged 250.
        QTest::newRow("below the minimum") << QVariant(5) << false << qint64(0);
        QTest::newRow("at the minimum") << QVariant(6) << false << qint64(250);
        QTest::newRow("above the minimum") << QVariant(8) << false << qint64(250);
        QTest::newRow("None chosen") << QVariant(8) << true << qint64(0);
    }
    void automaticGratuity()
    {
        QFETCH(QVariant, covers);
        QFETCH(bool, chooseNone);
        QFETCH(qint64, gratuity);
        // The setting is changed on the server before loadCommerce, so the till loads automatic
        // gratuity.
        m_till->server.tenderSettings()["gratuity_mode"] = "auto";
        loadCommerce();
        QVERIFY(context().scope()->tenderSettings().autoGratuity());
        const QString id = billOf({2000});
        if (covers.isValid())
            result(orders().setCovers(id, covers.toInt()));
        auto page = pageOn(id);
        QVERIFY(page);
        if (covers.isValid())
            QTRY_COMPARE(page->totals().gratuityMinor(), gratuity > 0 || chooseNone ? qint64(250) : qint64(0));
        if (chooseNone) {
            // A rate answer of 0 is the None choice.
            m_answers[QStringLiteral("gratuity")] << QVariant(qint64(0));
            page->chooseGratuity();
            QTRY_VERIFY(!page->actionBusy());
            // A redraw (the order changing) does not bring it back.
            result(orders().setNotes(id, QStringLiteral("window table")));
            QTest::qWait(100);
        }
        QCOMPARE(page->totals().gratuityMinor(), gratuity);
        QCOMPARE(page->totals().gratuityBp(), gratuity > 0 ? qint64(125) : qint64(0));
        QCOMPARE(page->totalMinor(), 2000 + gratuity);

        QSignalSpy done(page.get(), &PaymentController::done);
        // A 5000 note covers the bill and its service.
        awaitTask(page->takeTask(TenderKind::cash, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        const Order closed = order(id);
        // The order's total leaves the service out; the service is stored as its own gratuity
        // field.
        QCOMPARE(closed.totalMinor, 2000);
        QCOMPARE(closed.gratuityMinor, gratuity);
        QCOMPARE(page->closedReceipt().order.serviceMinor, gratuity);
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        const TillReport x = result(context().sessionRepository().xReport());
        QCOMPARE(x.gratuityMinor, gratuity);
        // £50 taken, what was above the bill and its service handed back.
        QCOMPARE(x.changeGivenMinor, 5000 - 2000 - gratuity);
        QCOMPARE(x.expectedCashMinor(), 2000 + gratuity);
    }

    // ---- Splits ----

    // Every share paid, then a gratuity: what the bill still owes is due now and every tender
    // takes it; the bill closes once it is paid.
    void sharesPaidButBillStillOwed()
    {
        // 2000 split two ways gives 1000 per share. The first share is paid, then a gratuity at
        // rate 125 adds 250, making 2250.
        const QString id = billOf({1000, 1000});
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy done(page.get(), &PaymentController::done);
        perform(*page, step(Step::SplitEqually, 2));
        QVERIFY(page->tenderState().isSplit());
        awaitTask(page->takeTask(TenderKind::cash, 1000));
        m_answers[QStringLiteral("gratuity")] << QVariant(qint64(125));
        page->chooseGratuity();
        QTRY_VERIFY(!page->actionBusy());
        QCOMPARE(page->totalMinor(), 2250);
        // The panel amount is the second share's 1000, as the stored payments show, so both shares
        // are settled while 250 is still owed.
        awaitTask(page->takeTask(TenderKind::cash, page->panel()->amountMinor()));
        QVERIFY(page->tenderState().sharesSettled());
        QCOMPARE(done.size(), 0);
        // Once the shares are settled, the panel shows the whole bill's remainder as "To pay", and
        // every tender stays enabled.
        QCOMPARE(page->panel()->dueMinor(), 250);
        QCOMPARE(page->panel()->dueLabel(), QStringLiteral("To pay"));
        QVERIFY(page->panel()->tenderEnabled(TenderPanelState::Kind::Cash));
        QVERIFY(page->panel()->tenderEnabled(TenderPanelState::Kind::Card));
        QVERIFY(page->receipt()->showStillToPay());
        awaitTask(page->takeTask(TenderKind::cash, page->panel()->amountMinor()));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        QCOMPARE(storedPayments(id), (QStringList{"cash 1000", "cash 1000", "cash 250"}));
        QCOMPARE(order(id).gratuityMinor, 250);
    }

    // The print sheet shows the change to hand back with the tender that closed the bill: on a
    // split bill an earlier payer's change was handed back as they paid, and is not shown again.
    void printSheetShowsTheClosingTendersChange_data()
    {
        // The bill is 550 + 550 = 1100. Unsplit, a 2000 note gets 900 back. Split, the first
        // payer's 1000 gets 450 back at once; an exact second payer sees 0 now, and a 600 sees 50,
        // with 450 + 50 = 500 on the receipt.
        QTest::addColumn<bool>("split");
        QTest::addColumn<QList<qint64>>("cash"); // the tenders, in turn
        QTest::addColumn<qint64>("changeNow");
        QTest::addColumn<qint64>("receiptChange");
        QTest::newRow("not split, a note") << false << QList<qint64>{2000} << qint64(900) << qint64(900);
        QTest::newRow("split, the second payer exact") << true << QList<qint64>{1000, 550} << qint64(0) << qint64(450);
        QTest::newRow("split, both with a note") << true << QList<qint64>{1000, 600} << qint64(50) << qint64(500);
    }
    void printSheetShowsTheClosingTendersChange()
    {
        QFETCH(bool, split);
        QFETCH(QList<qint64>, cash);
        QFETCH(qint64, changeNow);
        QFETCH(qint64, receiptChange);
        const QString id = billOf({550, 550});
        auto page = pageOn(id);
        QVERIFY(page);
        if (split)
            perform(*page, step(Step::SplitEqually, 2));
        QSignalSpy offered(page.get(), &PaymentController::receiptWanted);
        for (const qint64 amount : cash)
            awaitTask(page->takeTask(TenderKind::cash, amount));
        QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, 15000);
        // Argument 4 of receiptWanted is the change to hand back now, and argument 1 is the
        // ReceiptDetail.
        QCOMPARE(offered.at(0).at(4).toLongLong(), changeNow);
        PrintReceiptSheetController sheet(std::make_shared<RecordingPrintService>());
        sheet.setReceiptDetail(offered.at(0).at(1).value<ReceiptDetail>());
        sheet.setChangeDueValue(offered.at(0).at(4));
        QCOMPARE(sheet.hasChange(), changeNow > 0);
        // The sheet is filled as the screen would fill it. It shows change only when there is some
        // to hand back now.
        QCOMPARE(sheet.changeText(), money(changeNow));
        // The receipt itself counts every payer's change.
        QCOMPARE(page->closedReceipt().changeMinor(), std::optional<qint64>(receiptChange));
    }

    // A split bill's first payer gives a ten-pound note for a £5.50 share and has £4.50 back;
    // the till is then stopped and started again, which loses the split. The bill still owes
    // £5.50, everywhere it is shown, and its closing hands back and records what it does when
    // the till was not stopped.
    void aPayersChangeOutlivesARestart_data()
    {
        // Each row runs the same payments, either on one page or with a restart between the two
        // payers.
        QTest::addColumn<bool>("restarted");
        QTest::newRow("the same page") << false;
        QTest::newRow("after a restart") << true;
    }
    void aPayersChangeOutlivesARestart()
    {
        QFETCH(bool, restarted);
        const QString id = billOf({550, 550});
        auto page = pageOn(id);
        QVERIFY(page);
        perform(*page, step(Step::SplitEqually, 2));
        awaitTask(page->takeTask(TenderKind::cash, 1000));
        QCOMPARE(storedTenders(id), QStringList{"cash 1000 - taken"});
        if (restarted) {
            page.reset();
            restart(m_till->platform());
            page = pageOn(id);
            QVERIFY(page);
            QTRY_COMPARE(shownTenders(*page), QStringList{"cash 1000"});
        }
        // 1100 less the 1000 tendered plus the 450 handed back leaves 550 outstanding, even though
        // the restart lost the split.
        QCOMPARE(page->tenderState().outstandingMinor(), 550);
        QCOMPARE(page->panel()->dueMinor(), 550);
        // What the sale screen, the open-orders chip and the table tile count as taken.
        QCOMPARE(TenderRepository::takenMinor(result(context().tenderRepository().tendersOf(id))), 550);

        QSignalSpy offered(page.get(), &PaymentController::receiptWanted);
        // An exact 550 closes the bill, so no change is due now. The receipt still counts the
        // first payer's 450.
        awaitTask(page->takeTask(TenderKind::cash, 550));
        QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, 15000);
        QCOMPARE(offered.at(0).at(4).toLongLong(), 0); // the first payer had theirs
        QCOMPARE(page->closedReceipt().changeMinor(), std::optional<qint64>(450));
        QCOMPARE(storedPayments(id), (QStringList{"cash 1000", "cash 550"}));
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        const Json posted = postedFor(id).at(0);
        QStringList sent;
        // The posted record carries the amounts as tendered, 1000 and 550, not net of change.
        for (const Json &p : posted["payments"])
            sent << QString::number(p["amount_minor"].get<qint64>());
        QCOMPARE(sent, (QStringList{"1000", "550"}));
    }

    // One payer of a by-item split gives a ten-pound note for a £6.00 share: £4.00 change at
    // once, and the other share still owes its £5.00.
    void overpaidShareGivesChangeAtOnce()
    {
        // The split by item gives shares of 600 and 500. A 1000 note for the first share gives 400
        // change, and the second share's 500 is still to pay.
        const QString id = billOf({600, 500});
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy done(page.get(), &PaymentController::done);
        perform(*page, step(Step::SplitByItem));
        awaitTask(page->takeTask(TenderKind::cash, 1000));
        QCOMPARE(done.size(), 0);
        QCOMPARE(page->panel()->dueLabel(), QStringLiteral("Share 2 of 2"));
        QCOMPARE(page->panel()->dueText(), QStringLiteral("£5.00"));
        QVERIFY(page->receipt()->showChange());
        QCOMPARE(page->receipt()->changeText(), QStringLiteral("£4.00"));
        QCOMPARE(page->receipt()->stillToPayText(), QStringLiteral("£5.00"));
        // The first share's pill reads £0.00 once it is paid, and the second share's pill reads
        // its £5.00.
        QCOMPARE(page->receipt()->splitPills().at(0).text, QStringLiteral("1: £0.00"));
        QCOMPARE(page->receipt()->splitPills().at(1).text, QStringLiteral("2: £5.00"));
        awaitTask(page->takeTask(TenderKind::cash, page->panel()->amountMinor()));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        QCOMPARE(storedPayments(id), (QStringList{"cash 1000", "cash 500"}));
        // The receipt and the drawer count the change handed back.
        QCOMPARE(page->closedReceipt().changeMinor(), std::optional<qint64>(400));
        const TillReport x = result(context().sessionRepository().xReport());
        QCOMPARE(x.changeGivenMinor, 400);
        // 1000 + 500 − 400 = 1100 in the drawer.
        QCOMPARE(x.expectedCashMinor(), 1100);
    }

    // ---- Voucher and points at the back office ----

    // The voucher is redeemed once, when the bill closes: a bill left unpaid burns nothing, and a
    // bill left after the voucher, opened again, given it again and paid redeems it once.
    void voucherRedeemedWhenTheBillCloses_data()
    {
        // Rows: the bill is paid; the bill is left after the voucher; or the bill is left, opened
        // again, given the voucher again and paid.
        QTest::addColumn<QString>("path");
        QTest::newRow("paid") << "paid";
        QTest::newRow("left unpaid") << "left";
        QTest::newRow("left, opened again and paid") << "again";
    }
    void voucherRedeemedWhenTheBillCloses()
    {
        QFETCH(QString, path);
        const QString id = billOf({2000});
        auto page = pageOn(id);
        QVERIFY(page);
        // The request keeps its form: the code and the office.
        const auto redemptions = [this] {
            QStringList codes;
            for (const FakeBackOffice::Request &r : m_till->server.requests()) {
                if (r.path == "/api/vouchers/redeem")
                    codes << QString::fromStdString(r.json().value("code", std::string())) + QLatin1Char(' ')
                            + QString::fromStdString(r.json().value("office", std::string()));
            }
            return codes;
        };
        m_answers[QStringLiteral("voucher")] << redemption(500, QStringLiteral("WELCOME5"));
        awaitTask(page->takeTask(TenderKind::voucher, 0));
        QCOMPARE(page->totalMinor(), 1500);
        // The wait gives any request a chance to go out; applying the voucher alone must send
        // nothing.
        QTest::qWait(200);
        QCOMPARE(redemptions(), QStringList{});
        if (path != QLatin1String("paid")) {
            QSignalSpy left(page.get(), &PaymentController::done);
            page->back();
            // No tender stands, so back leaves without asking.
            QCOMPARE(left.size(), 1);
            page.reset();
            QTest::qWait(200);
            QCOMPARE(redemptions(), QStringList{});
            if (path == QLatin1String("left"))
                return;
            page = pageOn(id);
            QVERIFY(page);
            // The reopened page starts without the voucher, at the full 2000.
            QCOMPARE(page->totalMinor(), 2000);
            m_answers[QStringLiteral("voucher")] << redemption(500, QStringLiteral("WELCOME5"));
            awaitTask(page->takeTask(TenderKind::voucher, 0));
            QCOMPARE(page->totalMinor(), 1500);
        }
        QSignalSpy done(page.get(), &PaymentController::done);
        awaitTask(page->takeTask(TenderKind::cash, 1500));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        // Exactly one redemption is sent after the closing, carrying the demo office.
        QTRY_COMPARE_WITH_TIMEOUT(redemptions(), QStringList{QStringLiteral("WELCOME5 ") + FakeBackOffice::demoOffice},
                                  15000);
        QCOMPARE(page->closedReceipt().order.voucherCode, std::optional<QString>(QStringLiteral("WELCOME5")));
        QCOMPARE(page->closedReceipt().order.voucherMinor, 500);
        // A further wait makes sure no second redemption follows.
        QTest::qWait(200);
        QCOMPARE(redemptions().size(), 1);
    }

    // After the closing the member's points move: the redeemed points first, then the points
    // earned on the spend; a refused redeem earns nothing and says so. The receipt prints what
    // happened.
    void pointsMoves_data()
    {
        // The bill is 2000, and the member starts with 450 points and earns 10 points a pound, so
        // 200 are earned on 2000. Attaching only gives 450 + 200 = 650. Redeeming 200 gives 450 −
        // 200 + 200 = 450.
        QTest::addColumn<qint64>("redeem");    // points used on the bill
        QTest::addColumn<bool>("redeemFails");
        QTest::addColumn<QStringList>("moves"); // "kind points spend"
        QTest::addColumn<qint64>("redeemed");
        QTest::addColumn<qint64>("earned");
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<bool>("message");
        // Sam has 450 points, 10 a pound; the bill is £20.00.
        QTest::newRow("attached only, earns") << qint64(0) << false << QStringList{"earn - 2000"} << qint64(0)
                                              << qint64(200) << QVariant(qint64(650)) << false;
        QTest::newRow("redeems, then earns on the rest")
            << qint64(200) << false << QStringList{"redeem 200 0", "earn - 2000"} << qint64(200) << qint64(200)
            << QVariant(qint64(450)) << false;
        QTest::newRow("refused redeem earns nothing")
            << qint64(200) << true << QStringList{"redeem 200 0"} << qint64(0) << qint64(0) << QVariant() << true;
    }
    void pointsMoves()
    {
        QFETCH(qint64, redeem);
        QFETCH(bool, redeemFails);
        QFETCH(QStringList, moves);
        QFETCH(qint64, redeemed);
        QFETCH(qint64, earned);
        QFETCH(QVariant, balance);
        QFETCH(bool, message);
        const QString id = billOf({2000});
        auto page = pageOn(id);
        QVERIFY(page);
        if (redeem > 0) {
            // Points are redeemed through the Points tender; otherwise the member is only
            // attached.
            m_answers[QStringLiteral("loyalty")] << redemption(redeem, QStringLiteral("07700900001"), sam(), redeem);
            awaitTask(page->takeTask(TenderKind::points, 0));
        } else {
            m_answers[QStringLiteral("loyalty")] << redemption(0, QStringLiteral("07700900001"), sam(), 0);
            page->attachCustomer();
            QTRY_VERIFY(!page->actionBusy());
        }
        QCOMPARE(page->totals().pointsMinor(), redeem);
        if (redeemFails)
            m_till->server.script("", "/api/loyalty/points", FakeBackOffice::Reply::json(422, Json{{"error", "Not enough points"}}));
        QSignalSpy messages(page.get(), &PaymentController::message);
        QSignalSpy done(page.get(), &PaymentController::done);
        awaitTask(page->takeTask(TenderKind::cash, page->totalMinor()));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        QStringList seen;
        // Each points request becomes "kind points spend", with "-" when the body has no points
        // field, and must belong to this order and member.
        for (const FakeBackOffice::Request &r : m_till->server.requests()) {
            if (r.path != "/api/loyalty/points")
                continue;
            const Json body = r.json();
            QCOMPARE(QString::fromStdString(body.value("order_id", std::string())), id);
            QCOMPARE(QString::fromStdString(body.value("customer_id", std::string())), QStringLiteral("loy_sam"));
            seen << QString::fromStdString(body.value("kind", std::string())) + QLatin1Char(' ')
                        + (body.contains("points") ? QString::number(body["points"].get<qint64>()) : QStringLiteral("-"))
                        + QLatin1Char(' ') + QString::number(body.value("spend_minor", qint64(0)));
        }
        QCOMPARE(seen, moves);
        const ReceiptSummary &printed = page->closedReceipt().order;
        QCOMPARE(printed.pointsRedeemed, redeemed);
        QCOMPARE(printed.pointsEarned, earned);
        QCOMPARE(printed.pointsBalance.has_value(), balance.isValid());
        if (balance.isValid())
            QCOMPARE(*printed.pointsBalance, balance.toLongLong());
        QCOMPARE(messages.size(), message ? 1 : 0);
        if (message)
            QCOMPARE(messages.at(0).at(0).toString(), PaymentController::pointsFailedText);
        // The bill itself closed as priced, points and all.
        QCOMPARE(order(id).totalMinor, 2000 - redeem);
    }

    // ---- What the page hands its tenders and dialogs ----

    // A card payment never takes more than is due, however much was keyed: the card provider is
    // asked for what is left, and that is what the bill records.
    void cardAmountIsCappedAtWhatIsDue_data()
    {
        // The keyed "50" is 5000 and is capped at 1250. After 500 cash, "20" is 2000 and is capped
        // at 750. "4.5" is 450, below the bill, and is charged as keyed.
        keyedTenderColumns("charged");
        QTest::newRow("card keyed above the bill") << TenderKind::card << qint64(0) << "50" << qint64(1250);
        QTest::newRow("manual card keyed above the bill") << TenderKind::manualCard << qint64(0) << "50" << qint64(1250);
        QTest::newRow("card keyed above what cash left") << TenderKind::card << qint64(500) << "20" << qint64(750);
        QTest::newRow("manual card keyed above what cash left")
            << TenderKind::manualCard << qint64(500) << "20" << qint64(750);
        QTest::newRow("card keyed below the bill") << TenderKind::card << qint64(0) << "4.5" << qint64(450);
    }
    void cardAmountIsCappedAtWhatIsDue()
    {
        QFETCH(TenderKind, kind);
        QFETCH(qint64, cashFirst);
        QFETCH(QString, keyed);
        QFETCH(qint64, charged);
        FakeCardProvider card;
        QVERIFY(card.start());
        // The checkout flow is used, so no card machine session is involved; only the intent
        // amount matters.
        cardTill(card, CardFlow::checkout);
        const QString id = billOf({1250});
        auto page = pageKeyed(id, cashFirst, keyed);
        QVERIFY(page);
        perform(*page, takeIt(kind));

        // Exactly one intent is created, for the capped amount.
        QCOMPARE(card.intents().size(), 1);
        QCOMPARE(card.intents().at(0).amountMinor, charged);
        QCOMPARE(shownTenders(*page).constLast(), tenderKindName(kind) + QLatin1Char(' ') + QString::number(charged));
        const qint64 paid = cashFirst + charged;
        QCOMPARE(page->tenderState().outstandingMinor(), 1250 - paid);
        // The bill closes only when the cash and the card together make 1250.
        if (paid == 1250) {
            QTRY_COMPARE_WITH_TIMEOUT(order(id).status, QStringLiteral("closed"), 15000);
            QVERIFY(storedPayments(id).contains(QStringLiteral("card %1").arg(charged)));
        }
    }

    // The gift card and deposit dialogs are offered what is still due, or less when less was
    // keyed: the back office takes exactly what the bill then records.
    void redemptionIsOfferedWhatIsDue_data()
    {
        // Nothing keyed offers all 1250. "20" is capped at 1250, or at 750 after 500 cash. "4"
        // offers 400.
        keyedTenderColumns("offered");
        QTest::newRow("deposit, nothing keyed") << TenderKind::deposit << qint64(0) << "" << qint64(1250);
        QTest::newRow("deposit keyed above the bill") << TenderKind::deposit << qint64(0) << "20" << qint64(1250);
        QTest::newRow("deposit keyed above what cash left") << TenderKind::deposit << qint64(500) << "20" << qint64(750);
        QTest::newRow("deposit keyed below the bill") << TenderKind::deposit << qint64(0) << "4" << qint64(400);
        QTest::newRow("gift card keyed above the bill") << TenderKind::giftCard << qint64(0) << "20" << qint64(1250);
    }
    void redemptionIsOfferedWhatIsDue()
    {
        QFETCH(TenderKind, kind);
        QFETCH(qint64, cashFirst);
        QFETCH(QString, keyed);
        QFETCH(qint64, offered);
        const bool deposit = kind == TenderKind::deposit;
        const QString dialogKind = deposit ? QStringLiteral("deposit") : QStringLiteral("giftCard");
        const QString code = deposit ? QStringLiteral("DEP-1001") : QStringLiteral("GIFT-2500");
        const QString redeemPath = deposit ? QStringLiteral("/api/deposits/redeem") : QStringLiteral("/api/gift-cards/redeem");
        const QString id = billOf({1250});
        auto page = pageKeyed(id, cashFirst, keyed);
        QVERIFY(page);
        // The dialog stays open until the test answers it as the screen's dialog would.
        m_dialogs.answering = false;
        // The panel amount is either what was keyed or what is due.
        page->take(kind, page->panel()->amountMinor());
        QTRY_VERIFY(m_dialogs.handed.contains(dialogKind));
        // The dialog is handed a single argument: the amount offered.
        QCOMPARE(m_dialogs.lastHanded(dialogKind), QVariantList{offered});

        // A real redemption dialog is built with the handed amount and connected to the page. The
        // code is looked up at the fake back office and accepted, as the screen's dialog would do.
        RedemptionDialogController dialog(deposit ? RedemptionDialogController::Kind::Deposit
                                                  : RedemptionDialogController::Kind::GiftCard,
                                          context().scope()->commerceRepository(),
                                          m_dialogs.lastHanded(dialogKind).at(0).toLongLong());
        dialog.open();
        QObject::connect(&dialog, &RedemptionDialogController::finished, page.get(), &PaymentController::redemptionChosen);
        dialog.setCode(code);
        awaitTask(dialog.lookupTask());
        QVERIFY(dialog.primaryEnabled());
        dialog.accept();
        QTRY_VERIFY_WITH_TIMEOUT(!page->actionBusy(), 15000);

        const QList<FakeBackOffice::Request> redeemed = m_till->server.requests("POST", redeemPath);
        // One redeem request is sent, for the offered amount.
        QCOMPARE(redeemed.size(), 1);
        QCOMPARE(redeemed.at(0).json()["amount_minor"].get<qint64>(), offered);
        QCOMPARE(shownTenders(*page).constLast(), tenderKindName(kind) + QLatin1Char(' ') + QString::number(offered));
        // Part of the bill leaves a kept tender carrying the code; covering the bill closes it and
        // stores a payment instead.
        if (cashFirst + offered < 1250) {
            QCOMPARE(storedTenders(id).constLast(),
                     QStringLiteral("%1 %2 %3 taken").arg(tenderKindName(kind)).arg(offered).arg(code));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(order(id).status, QStringLiteral("closed"), 15000);
            QCOMPARE(storedPayments(id).constLast(), paymentMethodFor(kind) + QLatin1Char(' ') + QString::number(offered));
        }
    }

    // The voucher is checked against the goods: the subtotal less the stored reductions, the
    // promotions and the page's own discount; a gratuity is no part of it.
    void voucherIsCheckedAgainstTheReducedGoods_data()
    {
        // 1200 + 1000 + 450 = 2650. The promotion and the page discount each take 100 off, and
        // both together take 200. The gratuity leaves the base at 2650.
        QTest::addColumn<QStringList>("reductions");
        QTest::addColumn<qint64>("base");
        QTest::newRow("nothing off") << QStringList{} << qint64(2650);
        QTest::newRow("promotion") << QStringList{"promotion"} << qint64(2550);
        QTest::newRow("page discount") << QStringList{"page"} << qint64(2550);
        QTest::newRow("promotion and page discount") << QStringList{"promotion", "page"} << qint64(2450);
        QTest::newRow("the order's own reductions too")
            << QStringList{"line", "order", "promotion", "page"} << qint64(2100);
        QTest::newRow("gratuity") << QStringList{"gratuity"} << qint64(2650);
    }
    void voucherIsCheckedAgainstTheReducedGoods()
    {
        QFETCH(QStringList, reductions);
        QFETCH(qint64, base);
        // The promotion is set or cleared before loadCommerce, so each row loads only its own
        // promotions.
        if (reductions.contains(QLatin1String("promotion"))) {
            m_till->server.promotions() =
                Json::array({Json{{"id", 1}, {"name", "Pasta week"}, {"kind", "percent"}, {"value", 100},
                                  {"scope", "department"}, {"scope_value", "Pasta"}, {"days_of_week", "1111111"},
                                  {"priority", 10}}});
        } else {
            m_till->server.promotions() = Json::array();
        }
        loadCommerce();
        const Product burger = productOf(1, QStringLiteral("Burger"), 1200, QStringLiteral("Food"));
        const Product pasta = productOf(2, QStringLiteral("Pasta"), 1000, QStringLiteral("Pasta"));
        const Product beer = productOf(3, QStringLiteral("Beer"), 450, QStringLiteral("Drinks"));
        putProducts({burger, pasta, beer});
        const QString id = result(orders().openOrder());
        for (const Product &p : {burger, pasta, beer})
            result(orders().addLine(id, p));
        // The order's own reductions are stored before the page opens; the page's reductions are
        // then applied through its dialogs.
        applyOrderReductions(orders(), context().database(), id, reductions);
        auto page = pageOn(id);
        QVERIFY(page);
        applyPageReductions(*page, m_dialogs, reductions);

        awaitTask(page->takeTask(TenderKind::voucher, 0));
        // Only the amount handed to the voucher dialog is checked.
        QCOMPARE(m_dialogs.lastHanded(QStringLiteral("voucher")), QVariantList{base});
    }

    // The Customer chip opens the loyalty dialog to attach a member only; the Points tender opens
    // it to redeem. The member's points pay nothing through the chip.
    void customerChipOnlyAttaches_data()
    {
        // Rows open the loyalty dialog through the Customer chip or through the Points tender.
        QTest::addColumn<bool>("points");
        QTest::newRow("Customer chip") << false;
        QTest::newRow("Points tender") << true;
    }
    void customerChipOnlyAttaches()
    {
        QFETCH(bool, points);
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        m_answers[QStringLiteral("loyalty")] << redemption(150, QStringLiteral("07700900001"), sam(), 150);
        if (points)
            page->panel()->pressTender(TenderPanelState::Kind::Points);
        else
            page->panel()->pressCustomer();
        QTRY_VERIFY(!page->actionBusy());
        // The dialog is handed the bill's 1250 and whether points may be redeemed.
        QCOMPARE(m_dialogs.handed.value(QStringLiteral("loyalty")), (QList<QVariantList>{{qint64(1250), points}}));
        QVERIFY(page->loyaltyCustomer());
        QCOMPARE(page->loyaltyCustomer()->name(), QStringLiteral("Sam Taylor"));
        QCOMPARE(page->pointsUsed(), qint64(points ? 150 : 0));
        // 150 points are taken only through the tender, giving 1250 − 150 = 1100; through the chip
        // the total stays 1250.
        QCOMPARE(page->totalMinor(), qint64(points ? 1100 : 1250));
    }

    // Once the bill is closed the print sheet is handed the venue's branding, the receipt of the
    // closing, whether the bill was on a table and the venue name printed when the branding names
    // none: the office, or "Tiloma" without one. The sheet made of them prints that venue.
    void printSheetIsHandedTheClosedBill_data()
    {
        // Rows vary whether the venue's branding is loaded, whether the bill was on a table,
        // whether the session has an office, and the venue line expected first on the printed
        // receipt.
        QTest::addColumn<bool>("branding");
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("office");
        QTest::addColumn<QString>("officeName");
        QTest::addColumn<QString>("venueLine");
        const QString office = FakeBackOffice::demoOffice;
        QTest::newRow("venue's branding, on a table") << true << true << true << office << "THE DEMO ARMS";
        QTest::newRow("venue's branding, no table") << true << false << true << office << "THE DEMO ARMS";
        QTest::newRow("built-in branding, the office's name") << false << false << true << office << office.toUpper();
        QTest::newRow("built-in branding, no office") << false << true << false << "Tiloma" << "TILOMA";
    }
    void printSheetIsHandedTheClosedBill()
    {
        QFETCH(bool, branding);
        QFETCH(bool, table);
        QFETCH(bool, office);
        QFETCH(QString, officeName);
        QFETCH(QString, venueLine);
        // Storing a session with an empty office and restarting leaves the context with no office.
        if (!office) {
            m_till->storeSession(QString(), m_till->server.issueToken(FakeBackOffice::demoEmail));
            restart(m_till->platform());
            QCOMPARE(context().office(), QString());
        }
        SessionScope *scope = context().scope();
        if (branding) {
            QSignalSpy loaded(scope, &SessionScope::brandingChanged);
            // The branding refresh is watched until it reports a change, so the closed bill is
            // handed the venue's branding.
            scope->brandingRefresh()->watch();
            QVERIFY(loaded.wait(15000));
            QCOMPARE(scope->branding().venueName, QStringLiteral("The Demo Arms"));
        }
        const QString id = billOf({1250});
        if (table) {
            // Parking and recalling the bill marks it as having been on a table.
            result(context().tableRepository().park(id, 4));
            result(context().tableRepository().recall(id));
        }
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy done(page.get(), &PaymentController::done);
        awaitTask(page->takeTask(TenderKind::cash, 1250));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);

        const QList<QVariantList> handed = m_dialogs.handed.value(QStringLiteral("receipt"));
        QCOMPARE(handed.size(), 1);
        const QVariantList &sheetGot = handed.at(0);
        // The sheet gets four arguments: branding, receipt detail, whether the bill was on a
        // table, and the office name.
        QCOMPARE(sheetGot.size(), 4);
        const Branding handedBranding = sheetGot.at(0).value<Branding>();
        QCOMPARE(handedBranding.venueName, scope->branding().venueName);
        QCOMPARE(handedBranding.addressLines(), scope->branding().addressLines());
        QCOMPARE(handedBranding.vatNumber, scope->branding().vatNumber);
        QCOMPARE(sheetGot.at(1).value<ReceiptDetail>().order.id, id);
        QCOMPARE(sheetGot.at(2).toBool(), table);
        QCOMPARE(sheetGot.at(3).toString(), officeName);

        // The sheet as the screen fills it.
        PrintReceiptSheetController sheet(std::make_shared<RecordingPrintService>());
        sheet.setBrandingValue(sheetGot.at(0));
        sheet.setDetailValue(sheetGot.at(1));
        sheet.setHasTable(sheetGot.at(2).toBool());
        sheet.setOfficeName(sheetGot.at(3).toString());
        // A kitchen ticket is offered only when the bill was on a table, and the first line of the
        // PDF text is the venue line.
        QCOMPARE(sheet.isKitchenTicketOffered(), table);
        const QString text = pdfText(awaitTask(sheet.receiptPdf()));
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty() && lines.at(0).trimmed() == venueLine, qPrintable(text));
    }

    // ---- One bill amount ----

    void oneBillAmount_data()
    {
        // Rows apply each kind of reduction alone, then all of them together.
        QTest::addColumn<QStringList>("reductions");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("line discount") << QStringList{"line"};
        QTest::newRow("deal") << QStringList{"deal"};
        QTest::newRow("order discount") << QStringList{"order"};
        QTest::newRow("customer discount") << QStringList{"customer"};
        QTest::newRow("promotion") << QStringList{"promotion"};
        QTest::newRow("page discount") << QStringList{"page"};
        QTest::newRow("voucher") << QStringList{"voucher"};
        QTest::newRow("points") << QStringList{"points"};
        QTest::newRow("gratuity") << QStringList{"gratuity"};
        QTest::newRow("everything") << QStringList{"line",    "deal",   "order",  "customer", "promotion",
                                                   "page",    "voucher", "points", "gratuity"};
    }

    // The bill is burger 1200, pasta 1000 and two beers of 450, a subtotal of 3100. The deal row
    // adds a two-beer deal before the lines are added.
    void oneBillAmount()
    {
        QFETCH(QStringList, reductions);
        const auto has = [&](const char *what) { return reductions.contains(QLatin1String(what)); };
        if (has("promotion")) {
            m_till->server.promotions() =
                Json::array({Json{{"id", 1}, {"name", "Pasta week"}, {"kind", "percent"}, {"value", 100},
                                  {"scope", "department"}, {"scope_value", "Pasta"}, {"days_of_week", "1111111"},
                                  {"priority", 10}}});
        }
        loadCommerce();
        const Product burger = productOf(1, QStringLiteral("Burger"), 1200, QStringLiteral("Food"));
        const Product pasta = productOf(2, QStringLiteral("Pasta"), 1000, QStringLiteral("Pasta"));
        const Product beer = productOf(3, QStringLiteral("Beer"), 450, QStringLiteral("Drinks"));
        putProducts({burger, pasta, beer});
        if (has("deal"))
            addTwoBeersDeal(context());
        const QString id = result(orders().openOrder());
        result(orders().addLine(id, burger));
        result(orders().addLine(id, pasta));
        result(orders().addLine(id, beer));
        result(orders().addLine(id, beer));
        applyOrderReductions(orders(), context().database(), id, reductions);

        // The sale screen's amount is the payment screen's before the page's own reductions.
        SaleController sale;
        sale.setAppContext(&context());
        sale.setOrderId(id);
        QVERIFY(QTest::qWaitFor([&] { return sale.isLoaded(); }, 15000));
        auto page = pageOn(id);
        QVERIFY(page);
        // Before the page's own reductions, the page's total must match the sale screen's.
        QTRY_COMPARE(page->totalMinor(), sale.billTotalMinor());
        const qint64 storedDiscount = order(id).discountMinor;
        QCOMPARE(page->totals().orderDiscountMinor(), storedDiscount);

        applyPageReductions(*page, m_dialogs, reductions);
        const BasketTotals t = page->totals();
        const qint64 due = page->totalMinor();
        // The five discount kinds are summed, so that due = subtotal − discount + gratuity.
        const qint64 discount =
            t.orderDiscountMinor() + t.discountMinor() + t.manualDiscountMinor() + t.voucherMinor() + t.pointsMinor();
        QCOMPARE(t.subtotalMinor() - discount + t.gratuityMinor(), due);
        QCOMPARE(page->panel()->dueMinor(), due);

        QSignalSpy done(page.get(), &PaymentController::done);
        awaitTask(page->takeTask(TenderKind::cash, due));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);

        // The stored order and its record.
        const Order closed = order(id);
        QCOMPARE(closed.status, QStringLiteral("closed"));
        QCOMPARE(closed.subtotalMinor, t.subtotalMinor());
        QCOMPARE(closed.discountMinor, discount);
        // The stored and posted totals leave out the gratuity.
        QCOMPARE(closed.totalMinor, due - t.gratuityMinor());
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        const Json record = postedFor(id).at(0);
        QCOMPARE(record["subtotal_minor"].get<qint64>(), t.subtotalMinor());
        QCOMPARE(record["discount_minor"].get<qint64>(), discount);
        QCOMPARE(record["total_minor"].get<qint64>(), due - t.gratuityMinor());
        // The record carries three lines even though four lines were added.
        QCOMPARE(record["lines"].size(), size_t(3));
        qint64 paid = 0;
        for (const Json &p : record["payments"])
            paid += p["amount_minor"].get<qint64>();
        // The posted payments add up to the amount due, service included.
        QCOMPARE(paid, due);

        // The printed rows.
        const ReceiptDetail &detail = page->closedReceipt();
        auto printer = std::make_shared<RecordingPrintService>();
        PrintReceiptSheetController sheet(printer);
        sheet.setReceiptDetail(detail);
        sheet.setOfficeName(QStringLiteral("Demo"));
        const QString text = pdfText(awaitTask(sheet.receiptPdf()));
        const auto row = [&text](const QString &label) { return rowOf(text, label); };
        QVERIFY2(row(QStringLiteral("TOTAL")).endsWith(money(due)), qPrintable(text));
        // The voucher has its own printed row, so it is left out of the discount the named savings
        // must add up to.
        const qint64 shownDiscount = discount - t.voucherMinor();
        // A Subtotal row is expected whenever a discount, voucher or service changes the amount
        // printed.
        if (shownDiscount > 0 || t.voucherMinor() > 0 || t.gratuityMinor() > 0)
            QVERIFY2(row(QStringLiteral("Subtotal")).endsWith(money(t.subtotalMinor())), qPrintable(text));
        // The discount printed as the savings the screen named, which make it up.
        const QList<NamedSaving> &savings = detail.order.savings;
        if (shownDiscount > 0) {
            QVERIFY(!savings.isEmpty());
            qint64 named = 0;
            for (const NamedSaving &saving : savings) {
                named += saving.amountMinor;
                QVERIFY2(row(saving.label).endsWith(QLatin1Char('-') + money(saving.amountMinor)),
                         qPrintable(saving.label + QLatin1Char('\n') + text));
            }
            QCOMPARE(named, shownDiscount);
        } else {
            QVERIFY(savings.isEmpty());
            QCOMPARE(row(QStringLiteral("Discount")), QString());
        }
        if (t.voucherMinor() > 0)
            QVERIFY2(row(QStringLiteral("Voucher WELCOME5")).endsWith(QLatin1Char('-') + money(t.voucherMinor())),
                     qPrintable(text));
        if (t.gratuityMinor() > 0)
            QVERIFY2(row(QStringLiteral("Service")).endsWith(money(t.gratuityMinor())), qPrintable(text));
        // The cash was exact, so no Change row is printed.
        QCOMPARE(row(QStringLiteral("Change")), QString());

        // The X report counts the same sale.
        const TillReport x = result(context().sessionRepository().xReport());
        QCOMPARE(x.totalMinor, due - t.gratuityMinor());
        QCOMPARE(x.discountMinor, discount);

        // Rows with several reductions log the record and the printed text to help diagnose a
        // mismatch.
        if (reductions.size() > 1) {
            qInfo().noquote() << "record:" << QString::fromStdString(record.dump());
            qInfo().noquote() << "printed:\n" << text;
        }
    }

    // A share of a split bill closes with its share lines marked, so the kitchen gets no ticket
    // of them; a product rung up on the share still goes to the kitchen.
    void aPaidShareKeepsItsShareLinesFromTheKitchen()
    {
        // A 1720 bill is parked and split three ways, and an espresso is added to the second
        // share. The first two shares are then each paid exactly.
        const QString bill = billOf({1400, 320});
        result(context().tableRepository().park(bill, 4));
        const QStringList shares = result(context().tableRepository().splitEvenly(bill, 3));
        result(orders().addLine(shares[1], productOf(7, QStringLiteral("Espresso"), 250, QStringLiteral("Coffee"))));
        for (const QString &share : {shares[0], shares[1]}) {
            auto page = pageOn(share);
            QVERIFY(page);
            QSignalSpy done(page.get(), &PaymentController::done);
            awaitTask(page->takeTask(TenderKind::cash, page->totalMinor()));
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
            const ReceiptDetail &detail = page->closedReceipt();
            QStringList kitchen;
            for (const ReceiptLine &line : kitchen_ticket_document::kitchenLines(detail))
                kitchen << line.name;
            // The first share's kitchen lines are empty. The second share sends only the espresso,
            // so only it is offered a kitchen ticket.
            QCOMPARE(kitchen, share == shares[0] ? QStringList{} : QStringList{QStringLiteral("Espresso")});
            PrintReceiptSheetController sheet;
            sheet.setReceiptDetail(detail);
            sheet.setHasTable(true);
            QCOMPARE(sheet.isKitchenTicketOffered(), share == shares[1]);
        }
    }
};

QTEST_MAIN(TestPaymentController)
#include "tst_payment_controller.moc"
