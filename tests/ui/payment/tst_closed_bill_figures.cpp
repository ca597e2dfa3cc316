#include "support/till_harness.h"

#include "payment_bill_support.h"

#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/till/session_repository.h"
#include "data/till/till_report.h"
#include "fakes/fake_card_provider.h"
#include "fakes/recording_print_service.h"
#include "payments/dojo_config.h"
#include "payments/dojo_config_controller.h"
#include "ui/context/session_scope.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/print_receipt_sheet_controller.h"
#include "ui/payment/split_choice.h"
#include "ui/payment/tender_panel_state.h"
#include "ui/common/live_receipt_model.h"
#include "ui/sale/sale_controller.h"
#include "ui/tables/tables_page_controller.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace payment_test;

namespace {

constexpr qint64 kTable = 7;

enum class PaidBy { CashExact, CashWithChange, Card, GiftCard, Split };

QString tenderName(PaidBy tender)
{
    switch (tender) {
    case PaidBy::CashExact:
        return QStringLiteral("cash exact");
    case PaidBy::CashWithChange:
        return QStringLiteral("cash with change");
    case PaidBy::Card:
        return QStringLiteral("card");
    case PaidBy::GiftCard:
        return QStringLiteral("gift card");
    case PaidBy::Split:
        return QStringLiteral("split");
    }
    return {};
}

// The next five pounds above an amount: a note that leaves change.
qint64 noteAbove(qint64 amountMinor)
{
    return (amountMinor / 500 + 1) * 500;
}

// The VAT column of a receipt's VAT analysis, added up; none when the receipt has no analysis.
std::optional<qint64> vatAnalysisSum(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype heading = lines.indexOf(QRegularExpression(QStringLiteral("^\\s*VAT ANALYSIS\\s*$")));
    if (heading < 0)
        return std::nullopt;
    qint64 sum = 0;
    static const QRegularExpression rateRow(QStringLiteral("^\\s*[0-9.]+%\\s+(-?£[0-9,.]+)\\s+(-?£[0-9,.]+)\\s*$"));
    for (qsizetype i = heading + 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = rateRow.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        QString vat = m.captured(2);
        const bool negative = vat.startsWith(QLatin1Char('-'));
        vat.remove(QLatin1Char('-')).remove(QStringLiteral("£")).remove(QLatin1Char(','));
        const qint64 pence = qRound64(vat.toDouble() * 100);
        sum += negative ? -pence : pence;
    }
    return sum;
}

} // namespace

Q_DECLARE_METATYPE(PaidBy)

// One bill of every kind of reduction, alone and all together, paid through every kind of
// tender, and every figure that staff, the customer and the accountant see of it afterwards:
// the payment page, the print sheet, the stored order, the record sent to the back office, the
// printed receipt and its VAT analysis, the kitchen ticket, the table's tile and the X report's
// cash drawer.
class TestClosedBillFigures : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    std::unique_ptr<FakeCardProvider> m_card;
    DialogAnswers m_dialogs;
    QHash<QString, QList<QVariant>> &m_answers = m_dialogs.queue;

    AppContext &context() { return *m_till->context; }
    OrderRepository &orders() { return context().orderRepository(); }

    bool start(bool card, bool promotion)
    {
        m_till = std::make_unique<TillHarness>();
        if (!m_till->start())
            return false;
        if (promotion) {
            m_till->server.promotions() =
                Json::array({Json{{"id", 1}, {"name", "Pasta week"}, {"kind", "percent"}, {"value", 100},
                                  {"scope", "department"}, {"scope_value", "Pasta"}, {"days_of_week", "1111111"},
                                  {"priority", 10}}});
        }
        if (card) {
            m_card = std::make_unique<FakeCardProvider>();
            if (!m_card->start())
                return false;
            m_card->setSessionSteps({{"Captured", std::nullopt}});
            AppPlatform platform = m_till->platform();
            platform.cardApiBase = QUrl(m_card->baseUrl());
            m_till->context = std::make_unique<AppContext>(platform);
        }
        m_till->storeSignedInSession();
        if (!m_till->restore() || !context().isSignedIn())
            return false;
        if (card) {
            DojoConfig config;
            config.apiKey = QStringLiteral("sk_test_key");
            config.terminalId = QStringLiteral("tm_counter");
            awaitTask(context().dojoConfigController()->save(config));
        }
        return loadCommerce(context());
    }

    Order order(const QString &id) { return storedOrder(context(), id); }
    QList<Json> postedFor(const QString &id) { return postedOrdersFor(m_till->server, id); }

    // Pays what is due with the row's tender; the tenders' amounts, in order.
    QList<qint64> pay(PaymentController &page, PaidBy tender)
    {
        const qint64 due = page.totalMinor();
        QList<qint64> paid;
        const auto take = [&](TenderKind kind, qint64 amount) {
            awaitTask(page.takeTask(kind, amount));
            paid << amount;
        };
        switch (tender) {
        case PaidBy::CashExact:
            take(TenderKind::cash, due);
            break;
        case PaidBy::CashWithChange:
            take(TenderKind::cash, noteAbove(due));
            break;
        case PaidBy::Card:
            take(TenderKind::card, due);
            break;
        case PaidBy::GiftCard: {
            const qint64 onCard = std::min<qint64>(due, 1000);
            m_answers[QStringLiteral("giftCard")] << redemption(onCard, QStringLiteral("GIFT-2500"));
            take(TenderKind::giftCard, onCard);
            if (due > onCard)
                take(TenderKind::cash, due - onCard);
            break;
        }
        case PaidBy::Split: {
            // Two payers: the first hands over a note and takes their change at once.
            m_answers[QStringLiteral("split")] << QVariant::fromValue(SplitChoice::equally(2));
            page.chooseSplit();
            const qint64 first = page.panel()->dueMinor();
            take(TenderKind::cash, noteAbove(first));
            take(TenderKind::cash, page.panel()->dueMinor());
            break;
        }
        }
        return paid;
    }

private slots:
    void cleanup()
    {
        m_till.reset();
        m_card.reset();
        m_dialogs = DialogAnswers();
    }

    void figuresAfterTheClosing_data()
    {
        QTest::addColumn<QStringList>("reductions");
        QTest::addColumn<PaidBy>("tender");
        const QStringList each{"line", "deal", "order", "customer", "promotion", "page", "voucher", "points", "gratuity"};
        const QList<PaidBy> tenders{PaidBy::CashExact, PaidBy::CashWithChange, PaidBy::Card, PaidBy::GiftCard,
                                    PaidBy::Split};
        for (const PaidBy tender : tenders) {
            QTest::addRow("nothing off, %s", qPrintable(tenderName(tender))) << QStringList{} << tender;
            QTest::addRow("everything, %s", qPrintable(tenderName(tender))) << each << tender;
        }
        // Each alone with change in cash, and with one other tender in turn.
        for (qsizetype i = 0; i < each.size(); ++i) {
            QTest::addRow("%s, cash with change", qPrintable(each.at(i))) << QStringList{each.at(i)}
                                                                          << PaidBy::CashWithChange;
            const PaidBy other = QList<PaidBy>{PaidBy::CashExact, PaidBy::Card, PaidBy::GiftCard, PaidBy::Split}.at(i % 4);
            QTest::addRow("%s, %s", qPrintable(each.at(i)), qPrintable(tenderName(other)))
                << QStringList{each.at(i)} << other;
        }
    }

    void figuresAfterTheClosing()
    {
        QFETCH(QStringList, reductions);
        QFETCH(PaidBy, tender);
        const auto has = [&](const char *what) { return reductions.contains(QLatin1String(what)); };
        QVERIFY(start(tender == PaidBy::Card, has("promotion")));

        // Two rates of VAT, so the analysis has rows to spread over.
        const Product burger = productOf(1, QStringLiteral("Burger"), 1200, QStringLiteral("Food"));
        const Product pasta = productOf(2, QStringLiteral("Pasta"), 1000, QStringLiteral("Pasta"));
        const Product beer = productOf(3, QStringLiteral("Beer"), 450, QStringLiteral("Drinks"));
        const Product soup = productOf(4, QStringLiteral("Soup"), 350, QStringLiteral("Food"), 5.0);
        QVERIFY(putProducts(context(), {burger, pasta, beer, soup}));
        if (has("deal"))
            addTwoBeersDeal(context());
        const QString id = result(orders().openOrder());
        for (const Product &p : {burger, pasta, beer, beer, soup})
            result(orders().addLine(id, p));
        applyOrderReductions(orders(), context().database(), id, reductions);
        result(orders().setCovers(id, 2));
        // The bill waits on a table, and is taken back to the till to be paid.
        result(context().tableRepository().park(id, kTable));
        result(context().tableRepository().recall(id));

        SaleController sale;
        sale.setAppContext(&context());
        sale.setOrderId(id);
        QVERIFY(QTest::qWaitFor([&] { return sale.isLoaded(); }, 15000));
        const qint64 billBefore = sale.billTotalMinor();
        QVERIFY(billBefore > 0);

        // The table's tile shows what the table owes, as the sale screen does.
        TablesPageController plan;
        plan.setAppContext(&context());
        const QString table = QString::number(kTable);
        QTRY_VERIFY_WITH_TIMEOUT(plan.property("occupancy").toMap().contains(table), 15000);
        QCOMPARE(plan.property("occupancy").toMap().value(table).toMap().value(QStringLiteral("totalText")).toString(), money(billBefore));

        auto page = m_dialogs.pageOn(context(), id);
        QVERIFY(page);
        QCOMPARE(page->totalMinor(), billBefore);
        applyPageReductions(*page, m_dialogs, reductions);
        const BasketTotals t = page->totals();
        const qint64 due = page->totalMinor();
        const qint64 gratuity = t.gratuityMinor();
        const qint64 discount =
            t.orderDiscountMinor() + t.discountMinor() + t.manualDiscountMinor() + t.voucherMinor() + t.pointsMinor();
        QCOMPARE(t.subtotalMinor() - discount + gratuity, due);
        QCOMPARE(has("gratuity"), gratuity > 0);
        QCOMPARE(page->receipt()->totalText(), money(due));

        QSignalSpy done(page.get(), &PaymentController::done);
        QSignalSpy offered(page.get(), &PaymentController::receiptWanted);
        const QList<qint64> tenders = pay(*page, tender);
        QTRY_VERIFY2_WITH_TIMEOUT(done.size() == 1, qPrintable(page->closeFailure()), 30000);
        qint64 paid = 0;
        for (qint64 amount : tenders)
            paid += amount;
        const qint64 change = paid - due;
        QVERIFY(change >= 0);
        QCOMPARE(change > 0, tender == PaidBy::CashWithChange || tender == PaidBy::Split);
        qint64 cash = 0;
        for (qsizetype i = 0; i < tenders.size(); ++i)
            cash += tender == PaidBy::Card || (tender == PaidBy::GiftCard && i == 0) ? 0 : tenders.at(i);

        // The print sheet says what to hand back now: the change of the tender that closed the
        // bill, not again that of a split's first payer, who had theirs as they paid.
        const qint64 changeNow = tender == PaidBy::Split ? 0 : change;
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.at(0).at(4).toLongLong(), changeNow);
        const ReceiptDetail detail = page->closedReceipt();
        auto printer = std::make_shared<RecordingPrintService>();
        PrintReceiptSheetController sheet(printer);
        sheet.setReceiptDetail(detail);
        sheet.setChangeDueValue(offered.at(0).at(4));
        sheet.setOfficeName(QStringLiteral("Demo"));
        sheet.setHasTable(true);
        Branding branding = context().scope()->branding();
        branding.showVatBreakdown = true;
        sheet.setReceiptBranding(branding);
        QCOMPARE(sheet.hasChange(), changeNow > 0);
        QCOMPARE(sheet.changeText(), money(changeNow));

        // The stored order.
        const Order closed = order(id);
        QCOMPARE(closed.status, QStringLiteral("closed"));
        QCOMPARE(closed.subtotalMinor, t.subtotalMinor());
        QCOMPARE(closed.discountMinor, discount);
        QCOMPARE(closed.totalMinor, due - gratuity);
        QCOMPARE(closed.gratuityMinor, gratuity);
        QCOMPARE(closed.tableNumber, std::optional<qint64>(kTable));
        qint64 stored = 0;
        for (const Payment &p : result(context().database().run([id](Connection &c) { return OrderRepository::paymentsIn(c, id); })))
            stored += p.amountMinor;
        QCOMPARE(stored, paid);

        // The record sent to the back office keeps its form.
        QTRY_COMPARE_WITH_TIMEOUT(postedFor(id).size(), 1, 15000);
        const Json record = postedFor(id).at(0);
        QCOMPARE(record["subtotal_minor"].get<qint64>(), t.subtotalMinor());
        QCOMPARE(record["discount_minor"].get<qint64>(), discount);
        QCOMPARE(record["total_minor"].get<qint64>(), due - gratuity);
        QCOMPARE(record["tax_minor"].get<qint64>(), closed.taxMinor);
        QVERIFY(!record.contains("gratuity_minor"));
        QCOMPARE(record["lines"].size(), size_t(4)); // the two beers are one line
        qint64 sent = 0;
        for (const Json &p : record["payments"])
            sent += p["amount_minor"].get<qint64>();
        QCOMPARE(sent, paid);

        // The payment page shows the bill as it was closed, and the change that was given, also
        // once the store has announced the closed order to it.
        QTest::qWait(200);
        QCOMPARE(page->totalMinor(), due);
        QCOMPARE(page->receipt()->totalText(), money(due));
        QCOMPARE(page->receipt()->showChange(), change > 0);
        if (change > 0)
            QCOMPARE(page->receipt()->changeText(), money(change));

        // The printed receipt: its rows, its tenders and change, and a VAT analysis that adds up
        // to the VAT the bill charged.
        const QString text = pdfText(awaitTask(sheet.receiptPdf()));
        QVERIFY2(rowOf(text, QStringLiteral("TOTAL")).endsWith(money(due)), qPrintable(text));
        if (gratuity > 0)
            QVERIFY2(rowOf(text, QStringLiteral("Service")).endsWith(money(gratuity)), qPrintable(text));
        if (t.voucherMinor() > 0)
            QVERIFY2(rowOf(text, QStringLiteral("Voucher")).endsWith(QLatin1Char('-') + money(t.voucherMinor())),
                     qPrintable(text));
        // Every other saving in a row of its own under the screen's name for it, together the
        // discount the bill was closed with.
        const qint64 shownDiscount = discount - t.voucherMinor();
        qint64 named = 0;
        for (const NamedSaving &saving : t.savings()) {
            if (saving.voucher)
                continue;
            QVERIFY2(rowOf(text, saving.label).endsWith(QLatin1Char('-') + money(saving.amountMinor)),
                     qPrintable(saving.label + QLatin1Char('\n') + text));
            named += saving.amountMinor;
        }
        QCOMPARE(named, shownDiscount);
        const QList<QPair<const char *, QString>> names{
            {"line", QStringLiteral("Line discounts")},    {"deal", QStringLiteral("Two beers")},
            {"customer", QStringLiteral("Customer discount")}, {"promotion", QStringLiteral("Pasta week")},
            {"points", QStringLiteral("Points redeemed")},  {"order", QStringLiteral("Discount")},
            {"page", QStringLiteral("Discount")}};
        for (const auto &[reduction, label] : names) {
            if (has(reduction))
                QVERIFY2(!rowOf(text, label).isEmpty(), qPrintable(label + QLatin1Char('\n') + text));
        }
        if (!has("order") && !has("page"))
            QCOMPARE(rowOf(text, QStringLiteral("Discount")), QString());
        if (tender == PaidBy::GiftCard)
            QVERIFY2(!rowOf(text, QStringLiteral("Gift card")).isEmpty(), qPrintable(text));
        if (change > 0)
            QVERIFY2(rowOf(text, QStringLiteral("Change")).endsWith(money(change)), qPrintable(text));
        else
            QCOMPARE(rowOf(text, QStringLiteral("Change")), QString());
        const std::optional<qint64> vat = vatAnalysisSum(text);
        QVERIFY2(vat, qPrintable(text));
        QCOMPARE(*vat, closed.taxMinor);

        // The kitchen ticket lists the goods on the table, nothing else.
        const QString ticket = pdfText(awaitTask(sheet.kitchenPdf()));
        QVERIFY2(ticket.contains(QStringLiteral("TABLE %1").arg(kTable)), qPrintable(ticket));
        for (const char *name : {"BURGER", "PASTA", "BEER", "SOUP"})
            QVERIFY2(ticket.contains(QLatin1String(name)), qPrintable(ticket));
        QVERIFY2(!ticket.contains(QStringLiteral("SHARE")), qPrintable(ticket));

        // The table is free again.
        QTRY_VERIFY_WITH_TIMEOUT(!plan.property("occupancy").toMap().contains(table), 15000);

        // The X report counts the sale, and the drawer holds the cash kept.
        const TillReport x = result(context().sessionRepository().xReport());
        QCOMPARE(x.orderCount, 1);
        QCOMPARE(x.totalMinor, due - gratuity);
        QCOMPARE(x.discountMinor, discount);
        QCOMPARE(x.gratuityMinor, gratuity);
        QCOMPARE(x.taxMinor, closed.taxMinor);
        QCOMPARE(x.cashTakenMinor(), cash);
        QCOMPARE(x.changeGivenMinor, change);
        QCOMPARE(x.expectedCashMinor(), cash - change);
    }
};

QTEST_MAIN(TestClosedBillFigures)
#include "tst_closed_bill_figures.moc"
