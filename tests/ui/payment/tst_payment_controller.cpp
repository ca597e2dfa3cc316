#include "support/till_harness.h"

#include "core/json.h"
#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/commerce/loyalty_customer.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/till/session_repository.h"
#include "data/till/till_report.h"
#include "fakes/recording_print_service.h"
#include "printing/kitchen_ticket_document.h"
#include "ui/context/session_scope.h"
#include "ui/payment/card_payment_controller.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/print_receipt_sheet_controller.h"
#include "ui/payment/redemption_result.h"
#include "ui/payment/split_choice.h"
#include "ui/payment/tender_panel_model.h"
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
    enum What { Key, Take, Undo, Discount, SplitEqually, SplitByItem, Share } what;
    QString text;                             // the key
    TenderKind kind = TenderKind::cash;       // Take
    std::optional<qint64> amount;             // Take: none takes the panel's amount
    int number = 0;                           // ways, share index
};

Step step(Step::What what, int number = 0) { return {what, QString(), TenderKind::cash, std::nullopt, number}; }
Step key(const QString &text) { return {Step::Key, text, TenderKind::cash, std::nullopt, 0}; }
Step takeIt(TenderKind kind, std::optional<qint64> amount = std::nullopt) { return {Step::Take, QString(), kind, amount, 0}; }

using Answers = QHash<QString, QList<QVariant>>;

Product productOf(qint64 plu, const QString &name, qint64 priceMinor, const QString &department)
{
    Product p;
    p.pluId = plu;
    p.name = name;
    p.priceMinor = priceMinor;
    p.departmentName = department;
    p.taxPercentage = 20.0;
    return p;
}

QVariant redemption(qint64 amountMinor, const QString &reference, std::optional<LoyaltyCustomer> customer = {},
                    qint64 points = 0)
{
    RedemptionResult r;
    r.amountMinor = amountMinor;
    r.reference = reference;
    r.customer = std::move(customer);
    r.points = points;
    return QVariant::fromValue(r);
}

LoyaltyCustomer sam()
{
    return LoyaltyCustomer::fromJson(Json{{"id", "loy_sam"}, {"name", "Sam Taylor"}, {"points_balance", 450},
                                          {"phone", "07700900001"},
                                          {"settings",
                                           {{"min_redeem_points", 100},
                                            {"redeem_step_points", 50},
                                            {"point_value_minor", 1},
                                            {"points_per_pound", 10}}}});
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return QStringLiteral("<timed out>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

Q_DECLARE_METATYPE(Step)

class TestPaymentController : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    // The answers the dialogs give, by kind, in turn; a kind without one answers "none".
    QHash<QString, QList<QVariant>> m_answers;
    QStringList m_asked;

    AppContext &context() { return *m_till->context; }
    OrderRepository &orders() { return context().orderRepository(); }

    void putProducts(const std::vector<Product> &products)
    {
        result(context().database().transaction([products](Connection &c) {
            c.deleteAll(AppDatabase::products());
            for (const Product &p : products) {
                auto row = ProductsCompanion::insert(p.name, p.priceMinor);
                row.pluId = p.pluId;
                row.departmentName = p.departmentName;
                row.taxPercentage = p.taxPercentage;
                c.insert(row);
            }
        }));
        context().catalogueStore().watchProducts();
        QVERIFY(QTest::qWaitFor([&] { return context().catalogueStore().products().size() == products.size(); }, 15000));
    }
    void loadCommerce()
    {
        SessionScope *scope = context().scope();
        QSignalSpy loaded(scope, &SessionScope::promotionsChanged);
        scope->commerceRefresh()->watch();
        QVERIFY(loaded.wait(15000));
    }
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
    std::unique_ptr<PaymentController> pageOn(const QString &orderId)
    {
        auto page = std::make_unique<PaymentController>();
        connect(page.get(), &PaymentController::dialogWanted, page.get(),
                [this, p = page.get()](const QString &kind, const QVariantMap &) {
                    m_asked << kind;
                    QList<QVariant> &queue = m_answers[kind];
                    p->answerDialog(queue.isEmpty() ? QVariant() : queue.takeFirst());
                });
        page->setAppContext(&context());
        page->setOrderId(orderId);
        if (!QTest::qWaitFor([&] { return page->totalMinor() > 0 || page->canCloseFree(); }, 15000))
            return nullptr;
        return page;
    }
    void perform(PaymentController &page, const Step &step)
    {
        switch (step.what) {
        case Step::Key:
            page.key(step.text);
            break;
        case Step::Take:
            awaitTask(page.takeTask(step.kind, step.amount.value_or(page.panel()->amountMinor())));
            break;
        case Step::Undo:
            page.undo();
            break;
        case Step::Discount:
            page.applyManualDiscount();
            break;
        case Step::SplitEqually:
            m_answers[QStringLiteral("split")] << QVariant::fromValue(SplitChoice::equally(step.number));
            page.chooseSplit();
            break;
        case Step::SplitByItem: {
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
    QStringList storedPayments(const QString &orderId)
    {
        QStringList out;
        for (const Payment &p : result(orders().paymentsFor(orderId)))
            out << p.method + QLatin1Char(' ') + QString::number(p.amountMinor);
        return out;
    }
    Order order(const QString &id)
    {
        return result(context().database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
    }
    QList<Json> postedFor(const QString &id)
    {
        QList<Json> out;
        for (const Json &o : m_till->server.postedOrders()) {
            if (o.value("id", std::string()) == id.toStdString())
                out << o;
        }
        return out;
    }

private slots:
    void init()
    {
        m_answers.clear();
        m_asked.clear();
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
        QTest::addColumn<QList<qint64>>("prices");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QStringList>("payments");
        QTest::addColumn<bool>("closed");

        using A = Answers;
        QTest::newRow("keyed cash") << QList<qint64>{1250} << QList<Step>{key("1"), key("2"), key("."), key("5"),
                                                                           takeIt(TenderKind::cash)}
                                    << A{} << QStringList{"cash 1250"} << true;
        QTest::newRow("cash above due, change kept")
            << QList<qint64>{1250} << QList<Step>{key("2"), key("0"), takeIt(TenderKind::cash)} << A{}
            << QStringList{"cash 2000"} << true;
        QTest::newRow("cash short stays open")
            << QList<qint64>{1250} << QList<Step>{key("5"), takeIt(TenderKind::cash)} << A{} << QStringList{} << false;
        QTest::newRow("cash then gift card")
            << QList<qint64>{1250} << QList<Step>{key("5"), takeIt(TenderKind::cash), takeIt(TenderKind::giftCard)}
            << A{{"giftCard", {redemption(750, "GIFT-2500")}}} << QStringList{"cash 500", "giftcard 750"} << true;
        QTest::newRow("gift card asked above due is capped")
            << QList<qint64>{1250} << QList<Step>{takeIt(TenderKind::giftCard, 5000)}
            << A{{"giftCard", {redemption(1250, "GIFT-2500")}}} << QStringList{"giftcard 1250"} << true;
        QTest::newRow("deposit") << QList<qint64>{1250} << QList<Step>{takeIt(TenderKind::deposit)}
                                 << A{{"deposit", {redemption(1250, "DEP-1001")}}} << QStringList{"deposit 1250"}
                                 << true;
        QTest::newRow("dialog dismissed records nothing")
            << QList<qint64>{1250} << QList<Step>{takeIt(TenderKind::giftCard)} << A{} << QStringList{} << false;
        QTest::newRow("undo then pay") << QList<qint64>{1250}
                                       << QList<Step>{key("5"), takeIt(TenderKind::cash), step(Step::Undo),
                                                      takeIt(TenderKind::cash)}
                                       << A{} << QStringList{"cash 1250"} << true;
        QTest::newRow("equal split") << QList<qint64>{1250}
                                     << QList<Step>{step(Step::SplitEqually, 2), takeIt(TenderKind::cash),
                                                    takeIt(TenderKind::cash)}
                                     << A{} << QStringList{"cash 625", "cash 625"} << true;
        QTest::newRow("split by item, second share first")
            << QList<qint64>{1000, 250}
            << QList<Step>{step(Step::SplitByItem), step(Step::Share, 1), takeIt(TenderKind::cash),
                           step(Step::Share, 0), takeIt(TenderKind::giftCard)}
            << A{{"giftCard", {redemption(1000, "GIFT-2500")}}} << QStringList{"cash 250", "giftcard 1000"} << true;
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

        const QString id = billOf(prices);
        auto page = pageOn(id);
        QVERIFY(page);
        m_answers = answers;
        QSignalSpy done(page.get(), &PaymentController::closed);
        for (const Step &step : steps)
            perform(*page, step);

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
            QTest::qWait(50);
            QCOMPARE(done.size(), 0);
            QCOMPARE(order(id).status, QStringLiteral("open"));
            QCOMPARE(storedPayments(id), QStringList{});
        }
    }

    // ---- Guards ----

    void closingOnceAndSaleFinishedOnce()
    {
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        QSignalSpy finished(context().scope(), &SessionScope::saleFinished);
        QSignalSpy messages(page.get(), &PaymentController::message);
        // The receipt sheet stays up: the bill is closed, the page is not gone yet.
        m_answers.clear();
        disconnect(page.get(), &PaymentController::dialogWanted, nullptr, nullptr);
        QStringList asked;
        connect(page.get(), &PaymentController::dialogWanted, this,
                [&asked](const QString &kind, const QVariantMap &) { asked << kind; });
        page->take(int(TenderKind::cash), 1250);
        // Further tenders, a second closing and undo while or after closing change nothing.
        page->take(int(TenderKind::cash), 1250);
        page->closeBill();
        page->undo();
        QTRY_VERIFY_WITH_TIMEOUT(page->isClosed(), 15000);
        page->take(int(TenderKind::cash), 500);
        page->closeBill();
        page->undo();
        QCOMPARE(page->tenderState().tenders().size(), 1);
        QCOMPARE(storedPayments(id), QStringList{"cash 1250"});
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(finished.at(0).at(0).toString(), id);
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        QCOMPARE(asked, QStringList{"receipt"});
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
    }

    void backAsksWhileTakenMoneyStands_data()
    {
        QTest::addColumn<bool>("giftCard");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("nothing taken leaves at once") << false << QVariant() << true;
        QTest::newRow("gift card, stay") << true << QVariant(false) << false;
        QTest::newRow("gift card, leave") << true << QVariant(true) << true;
    }

    void backAsksWhileTakenMoneyStands()
    {
        QFETCH(bool, giftCard);
        QFETCH(QVariant, answer);
        QFETCH(bool, leaves);
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        if (giftCard) {
            m_answers[QStringLiteral("giftCard")] << redemption(500, QStringLiteral("GIFT-2500"));
            awaitTask(page->takeTask(TenderKind::giftCard, 500));
            QCOMPARE(page->tenderState().tenders().size(), 1);
        }
        m_answers[QStringLiteral("confirm")] << answer;
        QSignalSpy left(page.get(), &PaymentController::closed);
        page->back();
        QCOMPARE(left.size(), leaves ? 1 : 0);
        QCOMPARE(m_asked.contains(QStringLiteral("confirm")), giftCard);
        // Undo of a gift card asks too, and a refusal keeps the tender.
        if (giftCard && !leaves) {
            m_answers[QStringLiteral("confirm")] << QVariant(false) << QVariant(true);
            page->undo();
            QCOMPARE(page->tenderState().tenders().size(), 1);
            page->undo();
            QCOMPARE(page->tenderState().tenders().size(), 0);
        }
    }

    void pageGoneWhileDialogOpen()
    {
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        disconnect(page.get(), &PaymentController::dialogWanted, nullptr, nullptr);
        page->take(int(TenderKind::giftCard), 1250);
        QVERIFY(page->actionBusy());
        // Other tenders wait for the running one.
        page->take(int(TenderKind::cash), 1250);
        QCOMPARE(page->tenderState().tenders().size(), 0);
        page.reset(); // the awaited dialog ends with the page, touching nothing
        QCOMPARE(order(id).status, QStringLiteral("open"));
    }

    // ---- Failures ----

    void failures_data()
    {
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
        m_till->server.script("", path,
                              status == 0 ? FakeBackOffice::Reply::dropped()
                                          : FakeBackOffice::Reply::json(status, Json{{"error", text.toStdString()}}));
        QSignalSpy messages(page.get(), &PaymentController::message);
        m_answers[kind == TenderKind::giftCard ? QStringLiteral("giftCard") : QStringLiteral("deposit")]
            << redemption(1250, reference);
        awaitTask(page->takeTask(kind, 1250));
        QCOMPARE(page->tenderState().tenders().size(), 0);
        QVERIFY(!page->actionBusy());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), text);
    }

    void cardNotSetUp()
    {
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

    void closingFailureWritesNothingAndRetries()
    {
        const QString id = billOf({1250});
        auto page = pageOn(id);
        QVERIFY(page);
        m_answers.clear();
        // The bill is voided elsewhere before it is paid: the closing is refused.
        result(orders().voidOrder(id, QStringLiteral("Other")));
        QSignalSpy messages(page.get(), &PaymentController::message);
        awaitTask(page->takeTask(TenderKind::cash, 1250));
        QTRY_VERIFY_WITH_TIMEOUT(!page->closeFailure().isEmpty(), 15000);
        QVERIFY(!page->isClosed());
        QVERIFY(!page->isClosing());
        QCOMPARE(storedPayments(id), QStringList{});
        QCOMPARE(messages.size(), 1);
        // Retry runs the closing again (and is refused again).
        awaitTask(page->closeTask());
        QVERIFY(!page->closeFailure().isEmpty());
        QCOMPARE(storedPayments(id), QStringList{});
    }

    void freeBillClosesWithoutTender()
    {
        const QString id = billOf({500});
        auto page = pageOn(id);
        QVERIFY(page);
        page->key(QStringLiteral("5"));
        page->applyManualDiscount();
        QVERIFY(page->canCloseFree());
        QVERIFY(!page->isClosed()); // never on its own
        QSignalSpy done(page.get(), &PaymentController::closed);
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

    // ---- One bill amount ----

    void oneBillAmount_data()
    {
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
        if (has("deal")) {
            result(context().database().transaction([](Connection &c) {
                auto deal = MixMatchDealsCompanion::insert(QStringLiteral("Two beers"), 800);
                deal.id = 9;
                deal.triggerQty = 2;
                c.insert(deal);
                c.insert(MixMatchProductsCompanion::insert(9, 3));
            }));
        }
        const QString id = result(orders().openOrder());
        result(orders().addLine(id, burger));
        result(orders().addLine(id, pasta));
        result(orders().addLine(id, beer));
        result(orders().addLine(id, beer));
        const auto lines = result(
            context().database().run([id](Connection &c) { return OrderRepository::linesIn(c, id); }));
        if (has("line"))
            result(orders().setLineDiscount(id, lines.at(0).id, 200));
        if (has("order"))
            result(orders().applyDiscount(id, 150));
        if (has("customer"))
            result(orders().attachCustomer(id, QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("percent"), 10));

        // The sale screen's amount is the payment screen's before the page's own reductions.
        SaleController sale;
        sale.setAppContext(&context());
        sale.setOrderId(id);
        QVERIFY(QTest::qWaitFor([&] { return sale.isLoaded(); }, 15000));
        auto page = pageOn(id);
        QVERIFY(page);
        QTRY_COMPARE(page->totalMinor(), sale.billTotalMinor());
        const qint64 storedDiscount = order(id).discountMinor;
        QCOMPARE(page->totals().orderDiscountMinor(), storedDiscount);

        if (has("page")) {
            page->key(QStringLiteral("1"));
            page->applyManualDiscount();
        }
        if (has("voucher")) {
            m_answers[QStringLiteral("voucher")] << redemption(300, QStringLiteral("WELCOME5"));
            awaitTask(page->takeTask(TenderKind::voucher, 0));
        }
        if (has("points")) {
            m_answers[QStringLiteral("loyalty")] << redemption(150, QStringLiteral("07700900001"), sam(), 150);
            awaitTask(page->takeTask(TenderKind::points, 0));
        }
        if (has("gratuity")) {
            m_answers[QStringLiteral("gratuity")] << QVariant(qint64(125));
            page->chooseGratuity();
            QTRY_VERIFY(!page->actionBusy());
            QVERIFY(page->totals().gratuityMinor() > 0);
        }
        const BasketTotals t = page->totals();
        const qint64 due = page->totalMinor();
        const qint64 discount =
            t.orderDiscountMinor() + t.discountMinor() + t.manualDiscountMinor() + t.voucherMinor() + t.pointsMinor();
        QCOMPARE(t.subtotalMinor() - discount + t.gratuityMinor(), due);
        QCOMPARE(page->panel()->dueMinor(), due);

        QSignalSpy done(page.get(), &PaymentController::closed);
        awaitTask(page->takeTask(TenderKind::cash, due));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);

        // The stored order and its record.
        const Order closed = order(id);
        QCOMPARE(closed.status, QStringLiteral("closed"));
        QCOMPARE(closed.subtotalMinor, t.subtotalMinor());
        QCOMPARE(closed.discountMinor, discount);
        QCOMPARE(closed.totalMinor, due - t.gratuityMinor());
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        const Json record = postedFor(id).at(0);
        QCOMPARE(record["subtotal_minor"].get<qint64>(), t.subtotalMinor());
        QCOMPARE(record["discount_minor"].get<qint64>(), discount);
        QCOMPARE(record["total_minor"].get<qint64>(), due - t.gratuityMinor());
        QCOMPARE(record["lines"].size(), size_t(3));
        qint64 paid = 0;
        for (const Json &p : record["payments"])
            paid += p["amount_minor"].get<qint64>();
        QCOMPARE(paid, due);

        // The printed rows.
        const ReceiptDetail &detail = page->closedReceipt();
        auto printer = std::make_shared<RecordingPrintService>();
        PrintReceiptSheetController sheet(printer);
        sheet.setReceiptDetail(detail);
        sheet.setOfficeName(QStringLiteral("Demo"));
        const QByteArray pdf = awaitTask(sheet.receiptPdf());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdf);
        }
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        const auto row = [&text](const QString &label) {
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                if (line.trimmed().startsWith(label))
                    return line.simplified();
            }
            return QString();
        };
        QVERIFY2(row(QStringLiteral("TOTAL")).endsWith(money(due)), qPrintable(text));
        const qint64 shownDiscount = discount - t.voucherMinor();
        if (shownDiscount > 0 || t.voucherMinor() > 0 || t.gratuityMinor() > 0)
            QVERIFY2(row(QStringLiteral("Subtotal")).endsWith(money(t.subtotalMinor())), qPrintable(text));
        if (shownDiscount > 0)
            QVERIFY2(row(QStringLiteral("Discount")).endsWith(QLatin1Char('-') + money(shownDiscount)), qPrintable(text));
        else
            QCOMPARE(row(QStringLiteral("Discount")), QString());
        if (t.voucherMinor() > 0)
            QVERIFY2(row(QStringLiteral("Voucher WELCOME5")).endsWith(QLatin1Char('-') + money(t.voucherMinor())),
                     qPrintable(text));
        if (t.gratuityMinor() > 0)
            QVERIFY2(row(QStringLiteral("Service")).endsWith(money(t.gratuityMinor())), qPrintable(text));
        QCOMPARE(row(QStringLiteral("Change")), QString());

        // The X report counts the same sale.
        const TillReport x = result(context().sessionRepository().xReport());
        QCOMPARE(x.totalMinor, due - t.gratuityMinor());
        QCOMPARE(x.discountMinor, discount);

        if (reductions.size() > 1) {
            qInfo().noquote() << "record:" << QString::fromStdString(record.dump());
            qInfo().noquote() << "printed:\n" << text;
        }
    }

    // A share of a split bill closes with its share lines marked, so the kitchen gets no ticket
    // of them; a product rung up on the share still goes to the kitchen.
    void aPaidShareKeepsItsShareLinesFromTheKitchen()
    {
        const QString bill = billOf({1400, 320});
        result(context().tableRepository().park(bill, 4));
        const QStringList shares = result(context().tableRepository().splitEvenly(bill, 3));
        result(orders().addLine(shares[1], productOf(7, QStringLiteral("Espresso"), 250, QStringLiteral("Coffee"))));
        for (const QString &share : {shares[0], shares[1]}) {
            auto page = pageOn(share);
            QVERIFY(page);
            QSignalSpy done(page.get(), &PaymentController::closed);
            awaitTask(page->takeTask(TenderKind::cash, page->totalMinor()));
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
            const ReceiptDetail &detail = page->closedReceipt();
            QStringList kitchen;
            for (const ReceiptLine &line : kitchen_ticket_document::kitchenLines(detail))
                kitchen << line.name;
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
