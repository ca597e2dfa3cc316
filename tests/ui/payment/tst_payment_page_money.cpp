#include "support/qml_leak_suppressions.h"
#include "support/sqlite_write_lock.h"
#include "support/till_page_test.h"

#include "data/local/app_database.h"
#include "data/orders/order_repository.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/print_receipt_sheet_controller.h"
#include "ui/payment/redemption_dialog_controller.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QTest>

namespace {

constexpr auto shown = qmltest::shownOnScreen;

} // namespace

// What the payment screen says about the money on the bill, in the whole till: a tender the
// store could not keep, the gift card dialog on a part of the bill, and the change on the print
// sheet of a split bill.
class TestPaymentPageMoney : public TillPageTest
{
    Q_OBJECT

private:
    QStringList payments(const QString &id)
    {
        QStringList out;
        for (const Payment &p : result(context().database().run([id](Connection &c) { return OrderRepository::paymentsIn(c, id); })))
            out << p.method + QLatin1Char(' ') + QString::number(p.amountMinor);
        return out;
    }
    // Rings up the tiles on the current order and opens the payment page; the order's id.
    QString ringUpAndPay(const QList<qint64> &plus)
    {
        QString id = shell()->currentOrderId();
        for (qint64 plu : plus) {
            if (!click(QStringLiteral("productTile_%1").arg(plu)))
                return {};
        }
        if (!QTest::qWaitFor([&] { return sale()->billTotalMinor() > 0 && sale()->canPay(); }, 15000)
            || !click(QStringLiteral("action_pay")))
            return {};
        if (!QTest::qWaitFor([&] { return payment() && payment()->totalMinor() > 0; }, 15000))
            return {};
        return id;
    }
    void keyIn(const QString &amount)
    {
        for (const QChar c : amount)
            QVERIFY(click(QStringLiteral("tenderKey_") + c));
    }

    void setUp() override { till().server.promotions() = Json::array(); }

private slots:
    // Cash the store cannot keep is not shown as taken: the page says so in plain words, takes
    // nothing else, and its Retry keeps it once the store can write again.
    void aTenderNotStored()
    {
        QVERIFY(signIn(1280, 1000));
        const QString id = ringUpAndPay({3001});
        QVERIFY(!id.isEmpty());
        SqliteWriteLock lock;
        QVERIFY(lock.take(QDir(till().folder.path()).filePath(QString::fromLatin1(AppDatabase::kFileName))));

        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(named(QStringLiteral("unstoredBanner"))), 15000);
        QCOMPARE(textOf(QStringLiteral("unstoredText")),
                 QStringLiteral("Cash \u00a35.40 was not taken: the till could not save it. "
                                "Press Retry to save it on the bill."));
        QVERIFY(!textOf(QStringLiteral("unstoredText")).contains(QLatin1String("lock")));
        QVERIFY(payment()->tenderState().tenders().isEmpty());
        QVERIFY(!item(QStringLiteral("tenderCash"))->isEnabled());
        QVERIFY(!shown(named(QStringLiteral("noReceiptButton"))));
        QTRY_VERIFY(item(QStringLiteral("unstoredRetry"))->isEnabled());
        screenshot(QStringLiteral("payment-not-stored"));

        // Retry while the file is still held: still not taken.
        QVERIFY(click(QStringLiteral("unstoredRetry")));
        QTRY_VERIFY_WITH_TIMEOUT(!payment()->actionBusy(), 15000);
        QVERIFY(shown(named(QStringLiteral("unstoredBanner"))));
        QVERIFY(payment()->tenderState().tenders().isEmpty());

        lock.release();
        QVERIFY(click(QStringLiteral("unstoredRetry")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(named(QStringLiteral("noReceiptButton"))), 15000);
        QVERIFY(!shown(named(QStringLiteral("unstoredBanner"))));
        QCOMPARE(payments(id), QStringList{"cash 540"});
    }

    // A gift card taking a keyed part of the bill says what is still to pay, not that it settles.
    void aGiftCardOnPartOfTheBill()
    {
        QVERIFY(signIn(1280, 1000));
        QVERIFY(!ringUpAndPay({3001, 3002}).isEmpty());
        QCOMPARE(payment()->totalMinor(), 1120);
        keyIn(QStringLiteral("2"));
        QVERIFY(click(QStringLiteral("tenderGiftCard")));
        QTRY_VERIFY(named(QStringLiteral("giftCardDialog"))->property("opened").toBool());
        auto *dialog = dialogController<RedemptionDialogController>(QStringLiteral("giftCardDialog"));
        QVERIFY(dialog);
        dialog->setCode(QStringLiteral("GIFT-2500"));
        dialog->lookup();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->primaryEnabled(), 15000);
        QTRY_VERIFY(shown(named(QStringLiteral("redemptionInfo"))));
        QCOMPARE(named(QStringLiteral("redemptionInfo"))->property("text").toString(),
                 QStringLiteral("Takes \u00a32.00 \u2014 \u00a39.20 still to pay"));
        dialog->dismiss();
    }

    // The print sheet of a split bill hands back the change of the share that closed it only.
    void theSplitSheetsChange()
    {
        QVERIFY(signIn(1280, 1000));
        const QString id = ringUpAndPay({3001, 3001});
        QVERIFY(!id.isEmpty());
        QVERIFY(click(QStringLiteral("tenderSplit")));
        QTRY_VERIFY(named(QStringLiteral("splitDialog"))->property("opened").toBool());
        QVERIFY(click(QStringLiteral("splitConfirm")));
        QTRY_VERIFY(!named(QStringLiteral("splitDialog"))->property("visible").toBool());
        QTRY_VERIFY(payment()->tenderState().isSplit());
        // The first diner pays £5.40 with a £10 note and has £4.60 back; the second pays exact.
        keyIn(QStringLiteral("10"));
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_COMPARE(payment()->tenderState().tenders().size(), 1);
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(named(QStringLiteral("noReceiptButton"))), 15000);
        auto *sheet = dialogController<PrintReceiptSheetController>(QStringLiteral("printReceiptSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->changeMinor(), 0);
        QVERIFY(!sheet->hasChange());
        QCOMPARE(payments(id), (QStringList{"cash 1000", "cash 540"}));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPaymentPageMoney test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_payment_page_money.moc"
