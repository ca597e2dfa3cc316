/*
 * Drives the gift-card and loyalty dialogs as QML in a real window, against the fake back office
 * of a signed-in till. Each test loads one window holding both dialogs, opens one through its show
 * method with the amount due in minor units, and then types, presses keys and clicks by object
 * name. It checks the texts and visibility of named items. It reads what the dialog ended with
 * from the answer and answers properties that the loaded QML sets in each dialog's onFinished
 * handler. Some steps save screenshots for visual checks.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"
#include "support/screen_checks.h"

#include "ui/payment/redemption_result.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

// Every test runs with the till already signed in, and qmltest::shownWithArea is passed to the
// base class as its clickable check.
class TestRedemptionDialogScreen : public QmlScreenTest
{
    Q_OBJECT

public:
    TestRedemptionDialogScreen() : QmlScreenTest({.till = Till::SignedIn, .clickable = qmltest::shownWithArea}) {}

private:
    // Builds the window from QML text that follows the theme's dark or light mode and holds one
    // dialog of each kind. In each dialog, answer keeps the last value passed to finished and
    // answers counts how many times finished fired. This lets a test check both what ended the
    // dialog and that it ended exactly once. The default size is 720×900; loyaltyActionsFitAPhone
    // passes 390×844.
    bool load(int width = 720, int height = 900)
    {
        return loadWindow(width, height,
                          " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                          " Material.accent: PosTheme.brand\n Material.foreground: PosTheme.scheme.onSurface\n"
                          " RedemptionDialog { objectName: \"giftCard\"; kind: RedemptionDialogController.GiftCard\n"
                          "  property var answer: undefined\n  property int answers: 0\n"
                          "  onFinished: function(result) { answer = result; answers++ }\n }\n"
                          " LoyaltyDialog { objectName: \"loyalty\"\n"
                          "  property var answer: undefined\n  property int answers: 0\n"
                          "  onFinished: function(result) { answer = result; answers++ }\n }\n");
    }

private slots:
    // Typed in lower case, the code is capitalised, looked up on Enter, and "Take" ends the
    // dialog with what it takes.
    void giftCardLookUpAndTake()
    {
        QVERIFY(load());
        QObject *dialog = named(QStringLiteral("giftCard"));
        QVERIFY(dialog);
        // 1234 is the amount due in minor units, which later shows as "Take £12.34".
        QVERIFY(QMetaObject::invokeMethod(dialog, "show", Q_ARG(QVariant, 1234)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("redemptionTitle")), QStringLiteral("Gift card"));
        QCOMPARE(named(QStringLiteral("redemptionCodeInput"))->property("placeholderText").toString(),
                 QStringLiteral("ABCD-EFGH-JKLM"));
        QTRY_VERIFY(named(QStringLiteral("redemptionCodeInput"))->property("activeFocus").toBool());
        // Before any look-up there is nothing to take, so the primary button is disabled and the
        // balance card is hidden.
        QVERIFY(!named(QStringLiteral("redemptionPrimary"))->property("enabled").toBool());
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("redemptionBalance"))));

        // A refusal shows in the error banner.
        type(QStringLiteral("nope"));
        // The field upper-cases what is typed, so "nope" reads back as "NOPE" and is sent in that
        // form.
        QCOMPARE(textOf(QStringLiteral("redemptionCodeInput")), QStringLiteral("NOPE"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("redemptionError"))));
        QCOMPARE(textOf(QStringLiteral("redemptionErrorText")), QStringLiteral("Gift card not found"));

        // The search button while the answer is on its way: a spinner in its place.
        till().server.scriptOnce("GET", QStringLiteral("/api/gift-cards/lookup"),
                                  FakeBackOffice::Reply::demoAfter(300ms));
        // The text is cleared through the property rather than by keys, so the next typed code
        // starts from an empty field.
        QObject *input = named(QStringLiteral("redemptionCodeInput"));
        input->setProperty("text", QString());
        type(QStringLiteral("gift-2500"));
        QCOMPARE(textOf(QStringLiteral("redemptionCodeInput")), QStringLiteral("GIFT-2500"));
        // The 300 ms delay scripted just above keeps the answer away long enough to see the
        // spinner in the search button's place. The error left by "NOPE" is cleared as soon as the
        // new look-up starts.
        click(QStringLiteral("redemptionCodeSearch"));
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("redemptionCodeSpinner"))));
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("redemptionCodeSearch"))));
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("redemptionError"))));

        // Once the demo answer arrives: the card holds £25.00 for Jo Bloggs. The £12.34 due is
        // below that balance, so the whole amount is taken and the bill is settled.
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("redemptionBalance"))));
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("redemptionCodeSpinner"))));
        QVERIFY(qmltest::shownWithArea(named(QStringLiteral("redemptionCodeSearch"))));
        QCOMPARE(textOf(QStringLiteral("redemptionBalanceTitle")), QStringLiteral("Balance on card"));
        QCOMPARE(textOf(QStringLiteral("redemptionBalanceAmount")), QStringLiteral("£25.00"));
        QCOMPARE(textOf(QStringLiteral("redemptionBalanceSubtitle")), QStringLiteral("Jo Bloggs"));
        QCOMPARE(textOf(QStringLiteral("redemptionInfoText")), QStringLiteral("Takes £12.34 and settles the bill"));
        QCOMPARE(textOf(QStringLiteral("redemptionPrimary")), QStringLiteral("Take £12.34"));
        QVERIFY(named(QStringLiteral("redemptionPrimary"))->property("enabled").toBool());
        screenshot(QStringLiteral("gift-card-dialog"));

        // Taking ends the dialog with a RedemptionResult. It carries the amount due (1234), the
        // code as shown, no points and no customer.
        click(QStringLiteral("redemptionPrimary"));
        QTRY_COMPARE(dialog->property("answers").toInt(), 1);
        const QVariant answer = dialog->property("answer");
        QVERIFY(answer.canConvert<RedemptionResult>());
        const RedemptionResult result = answer.value<RedemptionResult>();
        QCOMPARE(result.amountMinor, qint64(1234));
        QCOMPARE(result.reference, QStringLiteral("GIFT-2500"));
        QCOMPARE(result.points, qint64(0));
        QVERIFY(!result.customer);
        // After the dialog hides, answers is checked again, so closing must not fire finished a
        // second time.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(dialog->property("answers").toInt(), 1);
    }

    // Escape gives nothing.
    void giftCardCancelled()
    {
        QVERIFY(load());
        QObject *dialog = named(QStringLiteral("giftCard"));
        // The dialog is opened and then cancelled with Escape before any look-up.
        QVERIFY(QMetaObject::invokeMethod(dialog, "show", Q_ARG(QVariant, 1234)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_COMPARE(dialog->property("answers").toInt(), 1);
        // A cancel ends the dialog with a null answer instead of a RedemptionResult.
        QVERIFY(dialog->property("answer").isNull());
    }

    // A member found by phone; "Redeem" ends the dialog with the points and their value.
    void loyaltyLookUpAndRedeem()
    {
        QVERIFY(load());
        QObject *dialog = named(QStringLiteral("loyalty"));
        QVERIFY(dialog);
        // The second argument true opens the loyalty dialog in redeem mode, titled "Loyalty". With
        // false it opens as "Attach customer".
        QVERIFY(QMetaObject::invokeMethod(dialog, "show", Q_ARG(QVariant, 1234), Q_ARG(QVariant, true)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("loyaltyTitle")), QStringLiteral("Loyalty"));
        QTRY_VERIFY(named(QStringLiteral("loyaltyPhoneInput"))->property("activeFocus").toBool());
        // "Attach only" stays hidden until a member has been found.
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("loyaltyAttach"))));

        // In the demo data this number belongs to Sam Taylor (Gold tier), who holds 450 points
        // worth £4.50. That is less than the £12.34 due, so all 450 points can be redeemed.
        type(QStringLiteral("07700900001"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("loyaltyMember"))));
        QCOMPARE(textOf(QStringLiteral("loyaltyMemberName")), QStringLiteral("Sam Taylor"));
        QCOMPARE(textOf(QStringLiteral("loyaltyTier")), QStringLiteral("Gold"));
        QCOMPARE(textOf(QStringLiteral("loyaltyPoints")), QStringLiteral("450 points \u00b7 worth £4.50"));
        QCOMPARE(textOf(QStringLiteral("loyaltyRedeemLine")),
                 QStringLiteral("Can redeem 450 points (£4.50) against this bill"));
        QVERIFY(qmltest::shownWithArea(named(QStringLiteral("loyaltyAttach"))));
        QCOMPARE(textOf(QStringLiteral("loyaltyRedeem")), QStringLiteral("Redeem £4.50"));
        screenshot(QStringLiteral("loyalty-dialog"));

        click(QStringLiteral("loyaltyRedeem"));
        QTRY_COMPARE(dialog->property("answers").toInt(), 1);
        const RedemptionResult result = dialog->property("answer").value<RedemptionResult>();
        // The amount is the points' value in pence, 450, alongside the 450 points. The typed phone
        // number becomes the reference.
        QCOMPARE(result.amountMinor, qint64(450));
        QCOMPARE(result.points, qint64(450));
        QCOMPARE(result.reference, QStringLiteral("07700900001"));
        QVERIFY(result.customer);
        QCOMPARE(result.customer->name(), QStringLiteral("Sam Taylor"));
    }

    // On a phone the member's actions stay inside the dialog, each label whole.
    void loyaltyActionsFitAPhone()
    {
        // The window is a phone-sized 390×844, narrow enough to test whether the three member
        // buttons still fit side by side.
        QVERIFY(load(390, 844));
        QObject *dialog = named(QStringLiteral("loyalty"));
        QVERIFY(dialog);
        QVERIFY(QMetaObject::invokeMethod(dialog, "show", Q_ARG(QVariant, 1234), Q_ARG(QVariant, true)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(named(QStringLiteral("loyaltyPhoneInput"))->property("activeFocus").toBool());
        type(QStringLiteral("07700900001"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("loyaltyRedeem"))));
        // The wait and polish come before the dialog's geometry is read, so the positions compared
        // below are not taken mid-layout.
        QTest::qWait(300);
        qmltest::polishTree(window()->contentItem());
        // The dialog's frame is built from its own x, y, width and height properties. The buttons
        // are mapped into scene coordinates to be compared with it.
        const QRectF frame(dialog->property("x").toReal(), dialog->property("y").toReal(),
                           dialog->property("width").toReal(), dialog->property("height").toReal());
        screenshot(QStringLiteral("loyalty-dialog-phone"));
        QList<QQuickItem *> buttons;
        for (const char *name : {"loyaltyCancel", "loyaltyAttach", "loyaltyRedeem"}) {
            QQuickItem *button = item(QString::fromLatin1(name));
            QVERIFY2(button, name);
            buttons << button;
            // Each button must lie within the frame's left, right and bottom edges, with 0.5 px
            // allowed for fractional positions. The top edge is not checked.
            const QRectF at = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            QVERIFY2(at.left() >= frame.left() - 0.5 && at.right() <= frame.right() + 0.5
                         && at.bottom() <= frame.bottom() + 0.5,
                     qPrintable(QStringLiteral("%1 at %2..%3 in %4..%5")
                                    .arg(QLatin1String(name))
                                    .arg(at.left())
                                    .arg(at.right())
                                    .arg(frame.left())
                                    .arg(frame.right())));
        }
        // The buttons collected above are passed together. Anything reported comes back as a
        // message, and the messages are joined into the failure text.
        const QStringList faults = screencheck::labelsThatDoNotFit(buttons);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // An unknown number offers the enrol form.
    void loyaltyOffersEnrolment()
    {
        QVERIFY(load());
        QObject *dialog = named(QStringLiteral("loyalty"));
        // false opens the dialog in attach mode, so there is no "Redeem" button at all.
        QVERIFY(QMetaObject::invokeMethod(dialog, "show", Q_ARG(QVariant, 1234), Q_ARG(QVariant, false)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("loyaltyTitle")), QStringLiteral("Attach customer"));
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("loyaltyRedeem"))));
        // The demo back office does not know this number. The search therefore offers enrolment
        // rather than an error.
        type(QStringLiteral("07700900777"));
        click(QStringLiteral("loyaltyPhoneSearch"));
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("loyaltyEnrol"))));
        QCOMPARE(textOf(QStringLiteral("loyaltyNotMemberText")), QStringLiteral("Not a member yet \u2014 sign them up?"));
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("loyaltyError"))));
        // The name is left empty, so the new member is enrolled as "Guest".
        click(QStringLiteral("loyaltyEnrol"));
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("loyaltyMember"))));
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("loyaltyEnrol"))));
        QCOMPARE(textOf(QStringLiteral("loyaltyMemberName")), QStringLiteral("Guest"));
        // A freshly enrolled member has nothing to redeem, so the redeem line stays hidden.
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("loyaltyRedeemLine"))));
        screenshot(QStringLiteral("loyalty-enrolled"));
        click(QStringLiteral("loyaltyAttach"));
        QTRY_COMPARE(dialog->property("answers").toInt(), 1);
        const RedemptionResult result = dialog->property("answer").value<RedemptionResult>();
        // Attaching gives the customer with no amount taken.
        QCOMPARE(result.amountMinor, qint64(0));
        QCOMPARE(result.reference, QStringLiteral("07700900777"));
        QCOMPARE(result.customerName(), QStringLiteral("Guest"));
    }
};

// A full QApplication is created because the tests show real windows, unlike the GUI-less
// controller tests.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestRedemptionDialogScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_redemption_dialog_screen.moc"
