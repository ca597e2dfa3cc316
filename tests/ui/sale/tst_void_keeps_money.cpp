/*
 * Checks that voiding a sale keeps money already taken. For each row, a bill with one discounted
 * coffee gets cash, a captured card or a pending card. The fake card provider is then set to
 * answer the later status check, and SaleController's void action is run. Either a reason is asked
 * for, after which the order is voided and posted with the discounted amount, or the void is
 * refused with a message. A refusal leaves the order open with its lines and tenders, and queues
 * no void. init builds a fresh TillHarness for each row, and the test then rebuilds its context
 * around the fake card provider.
 */
#include "support/till_harness.h"

#include "sale_test_support.h"
#include "../payment/payment_bill_support.h"

#include "core/json.h"
#include "data/catalogue/catalogue_store.h"
#include "data/orders/order_repository.h"
#include "data/orders/tender_repository.h"
#include "fakes/fake_card_provider.h"
#include "fakes/recording_url_launcher.h"
#include "payments/dojo_config.h"
#include "payments/dojo_config_controller.h"
#include "ui/payment/payment_controller.h"
#include "ui/sale/sale_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// What is on the bill when staff press Void.
enum class Held {
    // With no tender the void should go ahead once a reason is given.
    nothing,
    cash,        // taken on the payment screen, which was then left
    card,        // a card payment captured on the payment screen
    pendingCard, // a card payment whose answer was lost: kept as pending with its intent
};

} // namespace

// Registered so that Held can be a QTest data column.
Q_DECLARE_METATYPE(Held)

// Void never hides money taken: a bill that holds tenders is refused with what to do instead, and
// a card payment whose outcome the till never heard is asked of the provider first.
class TestVoidKeepsMoney : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    // Opens the payment page for an order through pageOn.
    payment_test::DialogAnswers m_dialogs;

    AppContext &context() { return *m_till->context; }

    // Formats each tender as "kind amountMinor state", for example "cash 200 taken", matching the
    // data table's kept column.
    QStringList storedTenders(const QString &orderId)
    {
        QStringList out;
        for (const Tender &t : result(context().tenderRepository().tendersOf(orderId)))
            out << QStringLiteral("%1 %2 %3").arg(t.kind).arg(t.amountMinor).arg(t.state);
        return out;
    }
    Order order(const QString &id) { return payment_test::storedOrder(context(), id); }
    // Selects outbox rows whose entity is "void"; an empty result means no void was queued.
    std::vector<OutboxEntry> voidsQueued()
    {
        return result(context().database().run([](Connection &c) {
            return c.select<OutboxEntry>(
                {&AppDatabase::outboxEntries(),
                 Filter::equals(AppDatabase::outboxEntries().column(QStringLiteral("entity")), QStringLiteral("void")),
                 {},
                 {}});
        }));
    }

private slots:
    void init()
    {
        // A new harness per row, so no orders, tenders or outbox entries carry over.
        m_till = std::make_unique<TillHarness>();
        QVERIFY(m_till->start());
    }
    void cleanup() { m_till.reset(); }

    void voidWithMoneyOnTheBill_data()
    {
        QTest::addColumn<Held>("held");
        QTest::addColumn<QString>("provider"); // what the provider says of a pending card payment
        QTest::addColumn<bool>("noLines");     // the lines were taken off after the money
        QTest::addColumn<QString>("says");     // the refusal; empty: the void goes ahead
        QTest::addColumn<QStringList>("kept");

        // Each refusal starts with this text and then names the tenders. £2.00 is 200 minor units,
        // less than the £3.24 bill.
        const QString taken = QStringLiteral("\u00a32.00 has been taken on this bill");
        QTest::newRow("no tenders") << Held::nothing << "" << false << "" << QStringList{};
        QTest::newRow("cash taken") << Held::cash << "" << false << taken + " (Cash \u00a32.00)"
                                    << QStringList{"cash 200 taken"};
        QTest::newRow("card taken") << Held::card << "" << false << taken + " (Card \u00a32.00)"
                                    << QStringList{"card 200 taken"};
        // The provider now reports the pending card as Captured, so the till stores it as taken
        // and refuses because of that money.
        QTest::newRow("card pending, captured")
            << Held::pendingCard << "Captured" << false
            << "The card payment of \u00a32.00 went through and is now on the bill. " + taken + " (Card \u00a32.00)"
            << QStringList{"card 200 taken"};
        // Reported Canceled: no money is held, so the void goes ahead and no tender remains.
        QTest::newRow("card pending, declined") << Held::pendingCard << "Canceled" << false << "" << QStringList{};
        // If the provider cannot be reached, the void is refused and the tender stays pending.
        QTest::newRow("card pending, provider unreachable")
            << Held::pendingCard << "unreachable" << false
            << "Could not check the card payment of \u00a32.00 with the card provider"
            << QStringList{"card 200 pending"};
        // Taking the lines off does not clear the money, so the void is still refused.
        QTest::newRow("no lines but cash taken") << Held::cash << "" << true << taken + " (Cash \u00a32.00)"
                                                 << QStringList{"cash 200 taken"};
    }
    void voidWithMoneyOnTheBill()
    {
        QFETCH(Held, held);
        QFETCH(QString, provider);
        QFETCH(bool, noLines);
        QFETCH(QString, says);
        QFETCH(QStringList, kept);

        // A till whose card payments go through the hosted checkout of the fake provider.
        FakeCardProvider card;
        QVERIFY(card.start());
        AppPlatform platform = m_till->platform();
        platform.cardApiBase = QUrl(card.baseUrl());
        platform.urlLauncher = std::make_shared<RecordingUrlLauncher>();
        // The context is rebuilt on a platform that sends card calls to the fake provider and uses
        // a RecordingUrlLauncher. The session is then stored and restored for the new context.
        m_till->context = std::make_unique<AppContext>(platform);
        m_till->storeSignedInSession();
        QVERIFY(m_till->restore());
        DojoConfig config;
        config.apiKey = QStringLiteral("sk_test_key");
        awaitTask(context().dojoConfigController()->save(config));

        // A £3.60 coffee at 10 % off: staff see £3.24.
        sale_test::putProducts(context(), {sale_test::productOf({1001, "Flat White", QStringLiteral("Hot Drinks"), 1}, 360)});
        QVERIFY(sale_test::loadPromotions(
            *m_till, Json::array({Json{{"id", 1}, {"name", "Coffee club"}, {"kind", "percent"}, {"value", 100},
                                       {"scope", "department"}, {"scope_value", "Hot Drinks"},
                                       {"days_of_week", "1111111"}, {"priority", 1}}})));
        // The promotion finds the coffee by its department in the catalogue.
        context().catalogueStore().watchProducts();
        QTRY_VERIFY(context().catalogueStore().productsLoaded() && !context().catalogueStore().products().empty());
        OrderRepository &orders = context().orderRepository();
        const QString id = result(orders.openOrder());
        result(orders.addLine(id, sale_test::productOf({1001, "Flat White", QStringLiteral("Hot Drinks"), 1}, 360)));

        if (held != Held::nothing) {
            auto page = m_dialogs.pageOn(context(), id);
            QVERIFY(page);
            // A total of 324 shows that the promotion applied before any money is taken.
            QCOMPARE(page->totalMinor(), 324);
            if (held == Held::cash) {
                awaitTask(page->takeTask(TenderKind::cash, 200));
            } else {
                // The provider reports Captured for a card row and Created for a pending one.
                card.setIntentStatuses({held == Held::card ? QStringLiteral("Captured") : QStringLiteral("Created")});
                if (held == Held::pendingCard) {
                    // A single 500 on the intent fetch means the till never hears the outcome. The
                    // card then stays pending, as the size check below confirms.
                    FakeCardProvider::Script lost{500, R"({"error":"boom"})"};
                    lost.times = 1;
                    lost.takesEffect = true;
                    card.script(FakeCardProvider::Route::fetchIntent, lost);
                }
                awaitTask(page->takeTask(TenderKind::card, 200));
                QCOMPARE(page->pendingCards().size(), held == Held::pendingCard ? 1 : 0);
            }
        }
        if (noLines)
            result(orders.removeLine(id, result(orders.linesOf(id)).front().id));
        // Scripts used while paying are cleared first. The provider is then set to answer the
        // void's check: a 500 for "unreachable", otherwise the given status.
        card.clearScripts();
        if (provider == QLatin1String("unreachable"))
            card.script(FakeCardProvider::Route::fetchIntent, FakeCardProvider::Script{500, R"({"error":"down"})"});
        else if (!provider.isEmpty())
            card.setIntentStatuses({provider});

        SaleController sale;
        sale.setAppContext(&context());
        sale.setOrderId(id);
        QTRY_VERIFY(sale.isLoaded());
        QTRY_COMPARE(sale.hasLines(), !noLines);
        // A bill holding money can always be opened on the payment screen, where it is undone.
        QVERIFY(sale.canPay());
        QSignalSpy asked(&sale, &SaleController::voidReasonWanted);
        QSignalSpy refused(&sale, &SaleController::voidRefused);
        QSignalSpy fresh(&sale, &SaleController::newOrder);
        sale.runAction(QStringLiteral("void"));
        // Waits up to 20 s for any of the three outcomes, since a pending card is checked with the
        // provider first.
        QTRY_VERIFY_WITH_TIMEOUT(asked.size() + refused.size() + fresh.size() > 0, 20000);
        // Then waits until the action is no longer busy, unless a reason has already been asked
        // for.
        QTRY_VERIFY(!sale.voidAction()->isBusy() || asked.size() == 1);

        if (says.isEmpty()) {
            QCOMPARE(refused.size(), 0);
            QCOMPARE(asked.size(), 1);
            sale.voidReasonChosen(QStringLiteral("Wrong item rung up"));
            // Choosing a reason voids the order, and exactly one void reaches the server.
            QTRY_COMPARE(order(id).status, QStringLiteral("void"));
            QTRY_COMPARE_WITH_TIMEOUT(m_till->server.postedVoids().size(), qsizetype(1), 15000);
            // The amount staff saw, promotions taken off.
            QCOMPARE(m_till->server.postedVoids().front().value("amount_minor", qint64(-1)), qint64(324));
        } else {
            QCOMPARE(asked.size(), 0);
            QCOMPARE(refused.size(), 1);
            const QString text = refused.at(0).at(0).toString();
            // The message must begin with the expected text; anything after it is not checked.
            QVERIFY2(text.startsWith(says), qPrintable(text));
            QCOMPARE(order(id).status, QStringLiteral("open"));
            QCOMPARE(result(orders.linesOf(id)).size(), size_t(noLines ? 0 : 1));
            // Nothing is queued, and after a short wait nothing has been posted either.
            QVERIFY(voidsQueued().empty());
            QTest::qWait(100);
            QCOMPARE(m_till->server.postedVoids().size(), qsizetype(0));
        }
        // Applies to both paths: a captured pending card is kept as taken, a declined one leaves
        // no tender, and an unreachable one stays pending.
        QCOMPARE(storedTenders(id), kept);
    }
};

// A full application, since the payment page and the controllers run in the test's event loop.
QTEST_MAIN(TestVoidKeepsMoney)
#include "tst_void_keeps_money.moc"
