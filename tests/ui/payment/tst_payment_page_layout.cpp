/*
 * Signs in to the whole till at phone, tablet and desktop sizes, rings up one product, presses Pay
 * and checks how the payment page places its tender panel and its receipt. Widths under 600 must
 * show a two-tab bar that swaps the two on each press. Wider windows show both at once, with a
 * panel 380 wide.
 */
#include "support/qml_leak_suppressions.h"
#include "support/till_page_test.h"

#include "data/catalogue/catalogue_store.h"
#include "data/orders/order_repository.h"
#include "ui/payment/payment_controller.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QQuickItem>
#include <QTest>

namespace {

constexpr auto shown = qmltest::shownOnScreen;

} // namespace

// How the payment screen of the whole till lays out by the window's width.
class TestPaymentPageLayout : public TillPageTest
{
    Q_OBJECT

private:
    // Reads the controller from the page found by object name. It returns null until the page
    // exists, so the waits below can poll it before Pay has opened the page.
    PaymentController *payment() const
    {
        QObject *page = named(QStringLiteral("paymentPage"));
        return page ? page->property("controller").value<PaymentController *>() : nullptr;
    }

private slots:
    // On a phone the page has two tabs, "Pay" with the tender panel and "Receipt" with the bill;
    // wider, both stand side by side, the tender column 380 wide.
    void layoutByWidth_data()
    {
        // Only 390 is under the 600 cut-off used below, so the phone row alone takes the tab path.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("phone") << 390 << 844;
        QTest::newRow("tablet") << 800 << 1000;
        QTest::newRow("desktop") << 1280 << 1000;
    }
    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const bool phone = width < 600;
        QVERIFY(signIn(width, height));
        // Adds the first catalogue product to the current order through the repository rather than
        // a tile. The wait that follows lets the bill catch up, so that Pay has something to take.
        result(context().orderRepository().addLine(shell()->currentOrderId(),
                                                   context().catalogueStore().products().front()));
        QTRY_VERIFY_WITH_TIMEOUT(sale()->billTotalMinor() > 0, 15000);
        QVERIFY(click(QStringLiteral("action_pay")));
        QTRY_VERIFY_WITH_TIMEOUT(payment() && payment()->totalMinor() > 0, 15000);
        QTRY_VERIFY(shown(named(QStringLiteral("paymentPanelScroll"))));
        QTest::qWait(300); // the page comes to rest
        QObject *tabs = named(QStringLiteral("paymentTabs"));
        QVERIFY(tabs);
        // The tab bar exists at every width but is on screen only on a phone.
        QCOMPARE(shown(tabs), phone);
        const auto receiptShown = [this] { return shown(named(QStringLiteral("paymentReceipt"))); };
        const auto panelShown = [this] { return shown(named(QStringLiteral("paymentPanelScroll"))); };
        if (!phone) {
            QVERIFY(receiptShown());
            QCOMPARE(item(QStringLiteral("paymentPanelScroll"))->width(), 380.0);
            return;
        }
        QCOMPARE(tabs->property("count").toInt(), 2);
        QList<QQuickItem *> buttons;
        for (int i = 0; i < 2; ++i) {
            QQuickItem *button = nullptr;
            // The tab buttons are reached through the bar's itemAt method, one index at a time.
            QVERIFY(QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, button), Q_ARG(int, i)));
            QVERIFY(button);
            buttons << button;
        }
        QCOMPARE(buttons.at(0)->property("text").toString(), QStringLiteral("Pay"));
        QCOMPARE(buttons.at(1)->property("text").toString(), QStringLiteral("Receipt"));
        // Pay first; the tabs swap the panel and the receipt.
        QVERIFY(panelShown());
        QVERIFY(!receiptShown());
        // On a phone the panel fills the window, which is 390 wide here.
        QCOMPARE(item(QStringLiteral("paymentPanelScroll"))->width(), qreal(width));
        qmltest::clickCentre(buttons.at(1));
        QTRY_VERIFY(receiptShown());
        QVERIFY(!panelShown());
        qmltest::clickCentre(buttons.at(0));
        QTRY_VERIFY(panelShown());
        QVERIFY(!receiptShown());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPaymentPageLayout test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_payment_page_layout.moc"
