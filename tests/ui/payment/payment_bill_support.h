#pragma once

// What the payment screen's tests share: catalogue products, the answers of the redemption and
// loyalty dialogs, the demo loyalty member, and the text of a PDF as pdftotext lays it out.

#include "support/till_harness.h"

#include "core/json.h"
#include "data/catalogue/catalogue_store.h"
#include "data/commerce/loyalty_customer.h"
#include "data/local/records.h"
#include "data/orders/order_repository.h"
#include "ui/context/session_scope.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/redemption_result.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace payment_test {

inline Product productOf(qint64 plu, const QString &name, qint64 priceMinor, const QString &department,
                         double taxPercentage = 20.0)
{
    Product p;
    p.pluId = plu;
    p.name = name;
    p.priceMinor = priceMinor;
    p.departmentName = department;
    p.taxPercentage = taxPercentage;
    return p;
}

// A dialog's answer: a gift card, deposit or voucher by its code, or a loyalty member with points.
inline QVariant redemption(qint64 amountMinor, const QString &reference, std::optional<LoyaltyCustomer> customer = {},
                           qint64 points = 0)
{
    RedemptionResult r;
    r.amountMinor = amountMinor;
    r.reference = reference;
    r.customer = std::move(customer);
    r.points = points;
    return QVariant::fromValue(r);
}

// The fake back office's member with 450 points, 10 points a pound.
inline LoyaltyCustomer sam()
{
    return LoyaltyCustomer::fromJson(Json{{"id", "loy_sam"}, {"name", "Sam Taylor"}, {"points_balance", 450},
                                          {"phone", "07700900001"},
                                          {"settings",
                                           {{"min_redeem_points", 100},
                                            {"redeem_step_points", 50},
                                            {"point_value_minor", 1},
                                            {"points_per_pound", 10}}}});
}

inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return QStringLiteral("<timed out>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The document's text with its layout kept; empty when it cannot be read.
inline QString pdfText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The first line of a laid-out text that starts with the label, its spaces folded; empty when none.
inline QString rowOf(const QString &text, const QString &label)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(label))
            return line.simplified();
    }
    return {};
}

// The catalogue holds exactly these products, and the catalogue store has read them.
inline bool putProducts(AppContext &context, const std::vector<Product> &products)
{
    result(context.database().transaction([products](Connection &c) {
        c.deleteAll(AppDatabase::products());
        for (const Product &p : products) {
            auto row = ProductsCompanion::insert(p.name, p.priceMinor);
            row.pluId = p.pluId;
            row.departmentName = p.departmentName;
            row.taxPercentage = p.taxPercentage;
            c.insert(row);
        }
    }));
    context.catalogueStore().watchProducts();
    return QTest::qWaitFor([&] { return context.catalogueStore().products().size() == products.size(); }, 15000);
}

// Promotions, tender settings and the rest of the back office's commerce, read afresh.
inline bool loadCommerce(AppContext &context)
{
    SessionScope *scope = context.scope();
    QSignalSpy loaded(scope, &SessionScope::promotionsChanged);
    scope->commerceRefresh()->watch();
    return loaded.wait(15000);
}

inline Order storedOrder(AppContext &context, const QString &id)
{
    return result(context.database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
}

// The orders the fake back office received with that id.
inline QList<Json> postedOrdersFor(const FakeBackOffice &server, const QString &id)
{
    QList<Json> out;
    for (const Json &o : server.postedOrders()) {
        if (o.value("id", std::string()) == id.toStdString())
            out << o;
    }
    return out;
}

// The answers a payment page's dialogs give, by kind ("giftCard", "deposit", "voucher", "loyalty",
// "gratuity", "split", "confirm", "receipt"), in turn; a kind without one answers "none". While
// answering is off, the dialogs asked for are only noted and stay open. What the page handed each
// dialog is kept too, showing by showing.
struct DialogAnswers
{
    QHash<QString, QList<QVariant>> queue;
    QStringList asked;
    // By kind, the arguments of each showing: the amount for "giftCard", "deposit" and "voucher";
    // the amount and redeem for "loyalty"; the text and accept for "confirm"; the branding, the
    // detail, hasTable and the office name for "receipt".
    QHash<QString, QList<QVariantList>> handed;
    bool answering = true;

    // What the last showing of that kind was handed; empty when it was never shown.
    QVariantList lastHanded(const QString &kind) const
    {
        const QList<QVariantList> shown = handed.value(kind);
        return shown.isEmpty() ? QVariantList() : shown.constLast();
    }

    // A page on the order, its dialogs answered from here, once it has priced the bill.
    std::unique_ptr<PaymentController> pageOn(AppContext &context, const QString &orderId)
    {
        auto page = std::make_unique<PaymentController>();
        PaymentController *p = page.get();
        const auto next = [this](const QString &kind) {
            asked << kind;
            QList<QVariant> &answers = queue[kind];
            return answering && !answers.isEmpty() ? std::optional(answers.takeFirst()) : std::nullopt;
        };
        const auto redemption = [this, p, next](const QString &kind, const QVariantList &given) {
            handed[kind] << given;
            if (const std::optional<QVariant> answer = next(kind); answer || answering)
                p->redemptionChosen(answer.value_or(QVariant()));
        };
        QObject::connect(p, &PaymentController::giftCardWanted, p,
                         [redemption](qint64 amountMinor) { redemption("giftCard", {amountMinor}); });
        QObject::connect(p, &PaymentController::depositWanted, p,
                         [redemption](qint64 amountMinor) { redemption("deposit", {amountMinor}); });
        QObject::connect(p, &PaymentController::voucherWanted, p,
                         [redemption](qint64 amountMinor) { redemption("voucher", {amountMinor}); });
        QObject::connect(p, &PaymentController::loyaltyWanted, p, [redemption](qint64 amountMinor, bool redeem) {
            redemption("loyalty", {amountMinor, redeem});
        });
        QObject::connect(p, &PaymentController::gratuityWanted, p, [this, p, next] {
            if (const std::optional<QVariant> answer = next("gratuity"); answer || answering)
                p->gratuityChosen(answer.value_or(QVariant()));
        });
        QObject::connect(p, &PaymentController::splitWanted, p, [this, p, next] {
            if (const std::optional<QVariant> answer = next("split"); answer || answering)
                p->splitChosen(answer.value_or(QVariant()));
        });
        const auto confirm = [this, p, next](const QString &text, const QString &accept) {
            handed[QStringLiteral("confirm")] << QVariantList{text, accept};
            if (const std::optional<QVariant> answer = next("confirm"); answer || answering)
                p->confirmAnswered(answer.value_or(false).toBool());
        };
        QObject::connect(p, &PaymentController::confirmWanted, p, confirm);
        const auto receipt = [this, p, next](const QVariant &branding, const QVariant &detail, bool hasTable,
                                             const QString &officeName) {
            handed[QStringLiteral("receipt")] << QVariantList{branding, detail, hasTable, officeName};
            next("receipt");
            if (answering)
                p->receiptDone();
        };
        QObject::connect(p, &PaymentController::receiptWanted, p, receipt);
        page->setAppContext(&context);
        page->setOrderId(orderId);
        if (!QTest::qWaitFor([&] { return page->totalMinor() > 0 || page->canCloseFree(); }, 15000))
            return nullptr;
        return page;
    }
};

// A mix-and-match deal: two of the product with PLU 3 for £8.00.
inline void addTwoBeersDeal(AppContext &context)
{
    result(context.database().transaction([](Connection &c) {
        auto deal = MixMatchDealsCompanion::insert(QStringLiteral("Two beers"), 800);
        deal.id = 9;
        deal.triggerQty = 2;
        c.insert(deal);
        c.insert(MixMatchProductsCompanion::insert(9, 3));
    }));
}

// The stored order's own reductions named in the list: "line" (£2.00 off its first line), "order"
// (£1.50 off the bill) and "customer" (a customer with 10 % off).
inline void applyOrderReductions(OrderRepository &orders, AppDatabase &database, const QString &id,
                                 const QStringList &reductions)
{
    const auto lines = result(database.run([id](Connection &c) { return OrderRepository::linesIn(c, id); }));
    if (reductions.contains(QLatin1String("line")))
        result(orders.setLineDiscount(id, lines.at(0).id, 200));
    if (reductions.contains(QLatin1String("order")))
        result(orders.applyDiscount(id, 150));
    if (reductions.contains(QLatin1String("customer")))
        result(orders.attachCustomer(id, QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("percent"), 10));
}

// The payment page's own reductions named in the list: "page" (£1.00 keyed and Discount),
// "voucher" (£3.00), "points" (150 of the demo member's) and "gratuity" (12.5 %).
inline void applyPageReductions(PaymentController &page, DialogAnswers &dialogs, const QStringList &reductions)
{
    if (reductions.contains(QLatin1String("page"))) {
        page.key(QStringLiteral("1"));
        page.applyManualDiscount();
    }
    if (reductions.contains(QLatin1String("voucher"))) {
        dialogs.queue[QStringLiteral("voucher")] << redemption(300, QStringLiteral("WELCOME5"));
        awaitTask(page.takeTask(TenderKind::voucher, 0));
    }
    if (reductions.contains(QLatin1String("points"))) {
        dialogs.queue[QStringLiteral("loyalty")] << redemption(150, QStringLiteral("07700900001"), sam(), 150);
        awaitTask(page.takeTask(TenderKind::points, 0));
    }
    if (reductions.contains(QLatin1String("gratuity"))) {
        dialogs.queue[QStringLiteral("gratuity")] << QVariant(qint64(125));
        page.chooseGratuity();
        QTRY_VERIFY(!page.actionBusy());
        QVERIFY(page.totals().gratuityMinor() > 0);
    }
}

} // namespace payment_test
