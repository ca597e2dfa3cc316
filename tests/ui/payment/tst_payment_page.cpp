#include "support/qml_leak_suppressions.h"
#include "support/till_page_test.h"

#include "fakes/fake_card_provider.h"
#include "fakes/recording_url_launcher.h"
#include "payments/dojo_config.h"
#include "payments/dojo_config_controller.h"

#include "data/orders/order_repository.h"
#include "ui/context/session_scope.h"
#include "data/orders/tender_repository.h"
#include "ui/payment/card_payment_controller.h"
#include "ui/payment/loyalty_dialog_controller.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/print_receipt_sheet_controller.h"
#include "ui/payment/redemption_dialog_controller.h"
#include "ui/payment/tender_panel_state.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr auto shown = qmltest::shownOnScreen;

} // namespace

// The payment screen in the whole till against the fake back office: bills rung up on the sale
// screen, paid through each tender and split on the page, closed once, sent once.
class TestPaymentPage : public TillPageTest
{
    Q_OBJECT

private:
    Order order(const QString &id)
    {
        return result(context().database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
    }
    QStringList payments(const QString &id)
    {
        QStringList out;
        for (const Payment &p : result(context().database().run([id](Connection &c) { return OrderRepository::paymentsIn(c, id); })))
            out << p.method + QLatin1Char(' ') + QString::number(p.amountMinor);
        return out;
    }
    int postedCount(const QString &id) const
    {
        int n = 0;
        for (const Json &o : till().server.postedOrders())
            n += o.value("id", std::string()) == id.toStdString() ? 1 : 0;
        return n;
    }

    // Rings up the tiles on the current order and opens the payment page; the order's id.
    QString ringUpAndPay(const QList<qint64> &plus)
    {
        const QString id = shell()->currentOrderId();
        for (qint64 plu : plus) {
            if (!click(QStringLiteral("productTile_%1").arg(plu))) {
                qWarning() << "no tile" << plu;
                return {};
            }
        }
        if (!QTest::qWaitFor([&] { return named(QStringLiteral("action_pay"))->property("enabled").toBool(); }, 15000))
            return {};
        if (!QTest::qWaitFor([&] { return sale()->billTotalMinor() > 0; }, 15000) || !click(QStringLiteral("action_pay")))
            return {};
        if (!QTest::qWaitFor([&] { return payment() && payment()->totalMinor() > 0; }, 15000)) {
            qWarning() << "no payment total" << bool(payment()) << (payment() ? payment()->totalMinor() : -1);
            return {};
        }
        return id;
    }
    void keyIn(const QString &amount)
    {
        for (const QChar c : amount)
            QVERIFY(click(QStringLiteral("tenderKey_") + c));
    }
    void redeemCode(const QString &dialog, const QString &code)
    {
        QTRY_VERIFY(named(dialog)->property("opened").toBool());
        auto *c = dialogController<RedemptionDialogController>(dialog);
        QVERIFY(c);
        c->setCode(code);
        c->lookup();
        QTRY_VERIFY_WITH_TIMEOUT(c->primaryEnabled(), 15000);
        c->accept();
        QTRY_VERIFY(!named(dialog)->property("visible").toBool());
    }
    // The bill closes: the print sheet is offered, "No receipt" closes the page, the shell
    // moves to a new order, and the fake back office holds the sale once with every payment.
    void closesWith(const QString &id, const QStringList &expected)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(named(QStringLiteral("noReceiptButton"))), 15000);
        auto *button = qobject_cast<QQuickItem *>(named(QStringLiteral("noReceiptButton")));
        QTest::qWait(300); // the sheet comes to rest
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        if (window()->contentItem()->contains(centre)) {
            qmltest::clickCentre(button);
        } else {
            // A long receipt's preview pushes the buttons below the window: close the sheet.
            auto *sheet = dialogController<PrintReceiptSheetController>(QStringLiteral("printReceiptSheet"));
            QVERIFY(sheet);
            sheet->dismiss();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shell()->isPageOpen(), 15000);
        QCOMPARE(order(id).status, QStringLiteral("closed"));
        QCOMPARE(payments(id), expected);
        QTRY_VERIFY(shell()->currentOrderId() != id);
        QTRY_COMPARE_WITH_TIMEOUT(postedCount(id), 1, 15000);
    }

    void setUp() override { till().server.promotions() = Json::array(); }

private slots:
    void billsThroughEachTender()
    {
        // Tall enough that the whole tender column is on screen without scrolling.
        QVERIFY(signIn(1280, 1700));

        // Cash with change.
        QString id = ringUpAndPay({3001});
        QVERIFY(!id.isEmpty());
        QCOMPARE(payment()->totalMinor(), sale()->billTotalMinor());
        keyIn(QStringLiteral("10"));
        QVERIFY(click(QStringLiteral("tenderCash")));
        closesWith(id, {"cash 1000"});

        // Gift card for part, cash for the rest.
        id = ringUpAndPay({3001, 3002});
        keyIn(QStringLiteral("2"));
        QVERIFY(click(QStringLiteral("tenderGiftCard")));
        redeemCode(QStringLiteral("giftCardDialog"), QStringLiteral("GIFT-2500"));
        QTRY_COMPARE_WITH_TIMEOUT(payment()->tenderState().tenders().size(), 1, 15000);
        QVERIFY(click(QStringLiteral("tenderCash")));
        closesWith(id, {"giftcard 200", "cash 920"});

        // Deposit covers the bill.
        id = ringUpAndPay({3001});
        QVERIFY(click(QStringLiteral("tenderDeposit")));
        redeemCode(QStringLiteral("depositDialog"), QStringLiteral("DEP-1001"));
        closesWith(id, {"deposit 540"});

        // Page discount, voucher, gratuity, then cash for what is left.
        id = ringUpAndPay({3001, 3001, 3002});
        keyIn(QStringLiteral("1"));
        QVERIFY(click(QStringLiteral("tenderDiscount")));
        QTRY_COMPARE(payment()->totals().manualDiscountMinor(), 100);
        QVERIFY(click(QStringLiteral("tenderVoucher")));
        redeemCode(QStringLiteral("voucherDialog"), QStringLiteral("WELCOME5"));
        QTRY_COMPARE_WITH_TIMEOUT(payment()->totals().voucherMinor(), 500, 15000);
        if (shown(named(QStringLiteral("tenderGratuity")))) {
            QVERIFY(click(QStringLiteral("tenderGratuity")));
            QTRY_VERIFY(named(QStringLiteral("gratuityDialog"))->property("opened").toBool());
            QVERIFY(click(QStringLiteral("gratuityPreset0")));
            QVERIFY(click(QStringLiteral("gratuityApply")));
            QTRY_VERIFY(!named(QStringLiteral("gratuityDialog"))->property("visible").toBool());
            QTRY_VERIFY(payment()->totals().gratuityMinor() > 0);
        }
        const qint64 due = payment()->totalMinor();
        QVERIFY(!payment()->actionBusy());
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_COMPARE(payment()->tenderState().tenders().size(), 1);
        closesWith(id, {QStringLiteral("cash %1").arg(due)});

        // Points from a loyalty member, then cash.
        id = ringUpAndPay({3001});
        QVERIFY(click(QStringLiteral("tenderPoints")));
        QTRY_VERIFY(named(QStringLiteral("loyaltyDialog"))->property("opened").toBool());
        auto *loyalty = dialogController<LoyaltyDialogController>(QStringLiteral("loyaltyDialog"));
        loyalty->setPhone(QStringLiteral("07700900001"));
        loyalty->lookup();
        QTRY_VERIFY_WITH_TIMEOUT(loyalty->redeemEnabled(), 15000);
        loyalty->redeemPoints();
        QTRY_VERIFY(!named(QStringLiteral("loyaltyDialog"))->property("visible").toBool());
        QTRY_VERIFY(payment()->totals().pointsMinor() > 0);
        const qint64 afterPoints = payment()->totalMinor();
        QVERIFY(click(QStringLiteral("tenderCash")));
        closesWith(id, {QStringLiteral("cash %1").arg(afterPoints)});

        // An equal split paid share by share.
        id = ringUpAndPay({3001, 3001});
        QVERIFY(click(QStringLiteral("tenderSplit")));
        QTRY_VERIFY(named(QStringLiteral("splitDialog"))->property("opened").toBool());
        QVERIFY(click(QStringLiteral("splitConfirm")));
        QTRY_VERIFY(!named(QStringLiteral("splitDialog"))->property("visible").toBool());
        QTRY_VERIFY(payment()->tenderState().isSplit());
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_COMPARE(payment()->tenderState().tenders().size(), 1);
        QVERIFY(click(QStringLiteral("tenderCash")));
        closesWith(id, {"cash 540", "cash 540"});

        // A split by item: each line its own share.
        id = ringUpAndPay({3001, 3002});
        QVERIFY(click(QStringLiteral("tenderSplit")));
        QTRY_VERIFY(named(QStringLiteral("splitDialog"))->property("opened").toBool());
        QVERIFY(click(QStringLiteral("splitByItem")));
        QVERIFY(click(QStringLiteral("splitLine1Share2")));
        QVERIFY(click(QStringLiteral("splitConfirm")));
        QTRY_VERIFY(!named(QStringLiteral("splitDialog"))->property("visible").toBool());
        QTRY_VERIFY(payment()->tenderState().isSplit());
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_COMPARE(payment()->tenderState().tenders().size(), 1);
        QVERIFY(click(QStringLiteral("tenderCash")));
        closesWith(id, {"cash 540", "cash 580"});

        // Card with nothing set up says so and records nothing; back leaves the bill open.
        id = ringUpAndPay({3001});
        QVERIFY(click(QStringLiteral("tenderCard")));
        QTRY_COMPARE(named(QStringLiteral("shellMessageBar"))->property("text").toString(),
                     CardPaymentController::notSetUpText);
        QVERIFY(payment()->tenderState().tenders().isEmpty());
        QVERIFY(click(QStringLiteral("paymentBack")));
        QTRY_VERIFY(!shell()->isPageOpen());
        QCOMPARE(order(id).status, QStringLiteral("open"));
    }

    // The Customer chip opens the loyalty dialog to attach a member, with no points to redeem;
    // the Points tender opens it to redeem.
    void customerChipOnlyAttaches()
    {
        QVERIFY(signIn(1280, 1700));
        QVERIFY(!ringUpAndPay({3001}).isEmpty());
        QObject *dialog = named(QStringLiteral("loyaltyDialog"));
        auto *loyalty = dialogController<LoyaltyDialogController>(QStringLiteral("loyaltyDialog"));
        QVERIFY(dialog && loyalty);
        for (const auto &[chip, redeem] : {std::pair{"tenderCustomer", false}, std::pair{"tenderPoints", true}}) {
            QVERIFY(click(QLatin1String(chip)));
            QTRY_VERIFY(dialog->property("opened").toBool());
            QVERIFY2(loyalty->isRedeem() == redeem, chip);
            QCOMPARE(loyalty->amountDueMinor(), payment()->totalMinor());
            loyalty->setPhone(QStringLiteral("07700900001"));
            loyalty->lookup();
            QTRY_VERIFY_WITH_TIMEOUT(loyalty->hasMember(), 15000);
            QCOMPARE(loyalty->redeemEnabled(), redeem);
            QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QTRY_VERIFY(!payment()->actionBusy());
        }
    }

    // The print sheet shows the bill the page closed: its receipt, the venue's branding, whether
    // it was on a table, and the office's name for a branding that names no venue.
    void printSheetGetsTheClosedBill()
    {
        QVERIFY(signIn(1280, 1700));
        QTRY_VERIFY_WITH_TIMEOUT(!context().scope()->branding().venueName.isEmpty(), 15000);
        const QString id = ringUpAndPay({3001});
        QVERIFY(!id.isEmpty());
        result(context().database().run([id](Connection &c) {
            OrdersCompanion table;
            table.tableNumber = qint64(4);
            c.update(table, OrderRepository::byOrder(id));
        }));
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(named(QStringLiteral("noReceiptButton"))), 15000);
        auto *sheet = dialogController<PrintReceiptSheetController>(QStringLiteral("printReceiptSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->receiptDetail().order.id, id);
        QCOMPARE(sheet->receiptDetail().order.tableNumber, std::optional<qint64>(4));
        QVERIFY(sheet->hasTable());
        QCOMPARE(sheet->officeName(), FakeBackOffice::demoOffice);
        const Branding venue = context().scope()->branding();
        QCOMPARE(sheet->receiptBranding().venueName, venue.venueName);
        QCOMPARE(sheet->receiptBranding().addressLines(), venue.addressLines());
        closesWith(id, {"cash 540"});
    }

    // At the sizes of a laptop and a small tablet the whole tender panel stands in the window
    // without scrolling, with an unconfirmed card payment from before a restart too, whose undo
    // is in sight; the sync status shows in the title bar.
    void thePanelStandsInTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1280x720") << 1280 << 720;
        QTest::newRow("1024x768") << 1024 << 768;
    }
    void thePanelStandsInTheWindow()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QVERIFY(signIn(width, height));
        const QString id = ringUpAndPay({3001});
        QVERIFY(!id.isEmpty());
        QVERIFY(shown(named(QStringLiteral("paymentSyncBadge"))));
        QVERIFY(!textOf(QStringLiteral("syncBadgeText")).isEmpty());
        // Left with a card payment unanswered, as a restart finds it: the page takes it on opening.
        payment()->back();
        QTRY_VERIFY(!named(QStringLiteral("paymentPage")));
        const Tender pending =
            result(context().tenderRepository().add(id, TenderKind::card, 200, QStringLiteral("pi_unanswered"), true));
        QVERIFY(click(QStringLiteral("action_pay")));
        QTRY_VERIFY_WITH_TIMEOUT(payment() && payment()->panel()->undoVisible(), 15000);
        QTRY_VERIFY(shown(named(QStringLiteral("tenderUndo"))));
        QVERIFY(textOf(QStringLiteral("tenderUndo")).startsWith(QStringLiteral("Undo unconfirmed card")));
        QTest::qWait(200);
        auto *scroll = qobject_cast<QQuickItem *>(named(QStringLiteral("paymentPanelScroll")));
        QVERIFY(scroll);
        QVERIFY2(scroll->property("contentHeight").toReal() <= scroll->property("availableHeight").toReal() + 0.5,
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(scroll->property("contentHeight").toReal())
                                .arg(scroll->property("availableHeight").toReal())));
        QStringList names{QStringLiteral("tenderDueAmount"), QStringLiteral("tenderCash"), QStringLiteral("tenderCard"),
                          QStringLiteral("tenderManualCard"), QStringLiteral("tenderGratuity"),
                          QStringLiteral("tenderUndo")};
        for (const QString &key : payment()->panel()->keys())
            names << QStringLiteral("tenderKey_") + key;
        const QRectF windowRect(0, 0, width, height);
        for (const QString &name : names) {
            auto *part = qobject_cast<QQuickItem *>(named(name));
            QVERIFY2(part && shown(part), qPrintable(name));
            const QRectF at = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
            QVERIFY2(windowRect.contains(at), qPrintable(name));
            if (name != QLatin1String("tenderDueAmount"))
                QVERIFY2(at.height() >= 48, qPrintable(name));
        }
        screenshot(QStringLiteral("payment_pending_card_%1x%2").arg(width).arg(height));
        context().tenderRepository().remove(pending.id).waitForFinished();
    }

    // A bill discounted to nothing on the sale screen: PAY opens the payment page, and "Close bill"
    // closes it without a tender, so the comp reaches the back office like any sale.
    void aCompIsClosedThroughPay()
    {
        QVERIFY(signIn(1280, 1000));
        const QString id = shell()->currentOrderId();
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QTRY_VERIFY_WITH_TIMEOUT(sale()->billTotalMinor() > 0, 15000);
        result(context().orderRepository().applyDiscount(id, sale()->billTotalMinor()));
        QTRY_COMPARE_WITH_TIMEOUT(sale()->billTotalMinor(), 0, 15000);
        QTRY_VERIFY(named(QStringLiteral("action_pay"))->property("enabled").toBool());
        QVERIFY(click(QStringLiteral("action_pay")));
        QTRY_VERIFY_WITH_TIMEOUT(payment() && payment()->canCloseFree(), 15000);
        QVERIFY(click(QStringLiteral("closeBillButton")));
        closesWith(id, {});
        QCOMPARE(order(id).totalMinor, 0);
    }

    // The card tender through the counter card machine with a signature check, the hosted
    // checkout (no card machine set) and manual card, all against the fake card provider.
    void cardPayments()
    {
        FakeCardProvider card;
        QVERIFY(card.start());
        auto launcher = std::make_shared<RecordingUrlLauncher>();
        AppPlatform platform = till().platform();
        platform.cardApiBase = QUrl(card.baseUrl());
        platform.urlLauncher = launcher;
        till().context = std::make_unique<AppContext>(platform);
        DojoConfig config;
        config.apiKey = QStringLiteral("sk_test_key");
        config.terminalId = QStringLiteral("tm_counter");
        awaitTask(context().dojoConfigController()->save(config));
        QVERIFY(signIn(1280, 1700));

        // Counter machine: the customer signs, staff accept, the payment is captured.
        card.setHoldForSignature(true);
        card.setSessionSteps({{"Authorized", "PresentCard"}, {"SignatureVerificationRequired", std::nullopt},
                              {"Captured", std::nullopt}});
        QString id = ringUpAndPay({3001});
        QVERIFY(click(QStringLiteral("tenderCard")));
        QTRY_VERIFY_WITH_TIMEOUT(payment()->card()->signatureOffered(), 30000);
        QVERIFY(payment()->actionBusy()); // no other tender meanwhile
        QVERIFY(click(QStringLiteral("cardSignatureOk")));
        QTRY_COMPARE(payment()->card()->prompt(), CardPaymentController::finishingText);
        QTRY_VERIFY_WITH_TIMEOUT(!payment() || !payment()->card()->isRunning(), 30000);
        closesWith(id, {"card 540"});
        QCOMPARE(card.signatureAnswers(), QList<bool>{true});

        // Manual card: the hosted checkout opens in the browser; no card machine label.
        id = ringUpAndPay({3001});
        QVERIFY(click(QStringLiteral("tenderManualCard")));
        QTRY_VERIFY(payment()->card()->isShown());
        QVERIFY(payment()->card()->cancelOffered());
        QCOMPARE(payment()->card()->terminalLabel(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!launcher->opened.isEmpty(), 15000);
        closesWith(id, {"card 540"});

        // Without a card machine, Card takes the hosted checkout too; Cancel closes the dialog,
        // the page stays and records nothing.
        config.terminalId.clear();
        awaitTask(context().dojoConfigController()->save(config));
        card.setIntentStatuses({QStringLiteral("Created")});
        id = ringUpAndPay({3001});
        QVERIFY(click(QStringLiteral("tenderCard")));
        QVERIFY(click(QStringLiteral("cardCancel")));
        QTRY_VERIFY(!payment()->card()->isShown());
        QTRY_VERIFY_WITH_TIMEOUT(!payment()->card()->isRunning(), 30000);
        QVERIFY(payment()->tenderState().tenders().isEmpty());
        QVERIFY(!payment()->actionBusy());
        // The customer may still pay the abandoned checkout: it stays on the bill as unconfirmed,
        // and Card asks the provider about it first, then staff, before a new payment.
        QTRY_COMPARE(payment()->pendingCards().size(), 1);
        QTRY_VERIFY(shown(named(QStringLiteral("pendingCardBanner"))));
        QVERIFY(click(QStringLiteral("tenderCard")));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("paymentConfirmDialog"))->property("opened").toBool(), 15000);
        // The abandoned checkout is still unpaid: it is cancelled before the new payment.
        card.setIntentStatusesOf(card.intents().value(2).id, {QStringLiteral("Created")});
        card.setIntentStatuses({QStringLiteral("Created"), QStringLiteral("Captured")});
        QVERIFY(click(QStringLiteral("confirmAccept")));
        closesWith(id, {"card 540"});
        QCOMPARE(card.intents().size(), 4); // counter, manual, the abandoned checkout and its new payment
        QVERIFY(card.intents().value(2).canceled);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPaymentPage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_payment_page.moc"
