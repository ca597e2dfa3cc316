/*
 * Drives the customer picker sheet as a real QML screen in a signed-in till. Each test loads a
 * window holding a CustomerPicker and opens it with its show method. It then acts through clicks,
 * typed text and the CustomerPickerController found by object name. Results are read from the
 * texts actually shown, from item properties and from the picker's finished signal, whose QVariant
 * carries the chosen TillCustomer. The back office supplies the customers, or a failing or slow
 * answer where a test scripts one.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "data/commerce/till_customer.h"
#include "ui/sale/customer_picker_controller.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using Reply = FakeBackOffice::Reply;

class TestCustomerPicker : public QmlScreenTest
{
    Q_OBJECT

public:
    TestCustomerPicker() : QmlScreenTest({.till = Till::SignedIn, .clickable = qmltest::shownOpaque}) {}

private:
    bool load()
    {
        // The picker gets an object name so tests can find it with named("picker"); the theme
        // follows PosTheme.isDark.
        return loadWindow(800, 900,
                          " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                          " CustomerPicker { objectName: \"picker\" }\n");
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        qmltest::collectShownTexts(window()->contentItem(), texts);
        return texts;
    }
    // Null when no object has that name or the object is not a CustomerPickerController, as
    // qobject_cast gives.
    CustomerPickerController *controller() const
    {
        return qobject_cast<CustomerPickerController *>(named(QStringLiteral("customerPickerController")));
    }

    // A window that fails to load fails the setup through QVERIFY.
    void setUp() override { QVERIFY(load()); }

private slots:
    void listsSearchesAndPicks()
    {
        QObject *picker = named(QStringLiteral("picker"));
        QVERIFY(picker);
        QSignalSpy finished(picker, SIGNAL(finished(QVariant)));
        QMetaObject::invokeMethod(picker, "show");
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("customerRow2"))));
        // Row 2 is the third customer, so its being shown means the opening list has arrived; the
        // position wait comes before the size check, which expects 0.7 × 900 = 630 for this
        // window.
        QTRY_VERIFY(picker->property("position").toDouble() >= 1.0);

        // 70 % of the window, the search field focused.
        QCOMPARE(picker->property("height").toDouble(), 0.7 * window()->height());
        auto *search = qobject_cast<QQuickItem *>(named(QStringLiteral("customerSearchField")));
        QVERIFY(search);
        QTRY_VERIFY(search->hasActiveFocus());

        // The seeded rows: an initial, a name, the phone and e-mail joined by a middle dot, and a
        // discount chip; a missing text is reported along with everything that was shown.
        const QStringList texts = shownTexts();
        for (const QString &text :
             {QStringLiteral("Customer"), QStringLiteral("New"), QStringLiteral("Search name, phone or email"),
              QStringLiteral("A"), QStringLiteral("Alex Green"), QStringLiteral("07700 900123 \u00b7 alex@example.test"),
              QStringLiteral("10% off"), QStringLiteral("Bea Rossi"), QStringLiteral("\u00a32.50 off"),
              QStringLiteral("Chen Wei"), QStringLiteral("chen@example.test")})
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(QLatin1Char('|'))));
        screenshot(QStringLiteral("customer-picker"));

        // Typing searches; the list narrows.
        type(QStringLiteral("bea"));
        // Typing goes into the focused search field, so searchText follows it; waiting for a count
        // of 1 and for loading to end makes sure the narrowed answer is on screen, not the opening
        // list.
        QTRY_COMPARE(controller()->searchText(), QStringLiteral("bea"));
        QTRY_COMPARE(named(QStringLiteral("customerPickerList"))->property("count").toInt(), 1);
        QTRY_VERIFY(!controller()->isLoading());
        QVERIFY(!shownTexts().contains(QStringLiteral("Alex Green")));

        // After narrowing to "bea", row 0 is the only match.
        click(QStringLiteral("customerRow0"));
        QTRY_COMPARE(finished.count(), 1);
        // The spy stores the signal's QVariant argument wrapped in another QVariant, so it is
        // unwrapped before the TillCustomer is read.
        const QVariant value = finished[0][0].value<QVariant>();
        QVERIFY2(value.canConvert<TillCustomer>(), value.typeName());
        QCOMPARE(value.value<TillCustomer>().id, QStringLiteral("cus_bea"));
        QTRY_VERIFY(!picker->property("visible").toBool());
    }

    void showsTheNetworkTextAndNoResults()
    {
        // Every customers GET answers 500 until clearScripts, so the opening search fails.
        till().server.script("GET", QStringLiteral("/till/customers"), Reply::json(500, Json::object()));
        QObject *picker = named(QStringLiteral("picker"));
        QMetaObject::invokeMethod(picker, "show");
        QObject *status = named(QStringLiteral("customerPickerStatus"));
        QVERIFY(status);
        QTRY_VERIFY(qmltest::shownOpaque(status));
        QCOMPARE(status->property("text").toString(),
                 QStringLiteral("Customers need the network.\nException: Customer search failed (500)."));
        QVERIFY(!qmltest::shownOpaque(named(QStringLiteral("customerPickerList"))));

        // With scripts cleared the server answers normally again; a text no customer matches gives
        // an empty list, and the status is shown in its place.
        till().server.clearScripts();
        controller()->setSearchText(QStringLiteral("nobody at all"));
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("No customers found."));
        QVERIFY(qmltest::shownOpaque(status));
    }

    void addsANewCustomer()
    {
        QObject *picker = named(QStringLiteral("picker"));
        QSignalSpy finished(picker, SIGNAL(finished(QVariant)));
        QMetaObject::invokeMethod(picker, "show");
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("customerRow0"))));
        QTRY_VERIFY(picker->property("position").toDouble() >= 1.0);

        click(QStringLiteral("customerPickerNew"));
        QObject *name = named(QStringLiteral("newCustomerName"));
        QVERIFY(name);
        QTRY_VERIFY(qmltest::shownOpaque(name));
        // The name field's inner input must hold focus, so the text typed next lands in the name.
        QTRY_VERIFY(qobject_cast<QQuickItem *>(name->property("input").value<QObject *>())->hasActiveFocus());
        const QStringList texts = shownTexts();
        for (const QString &text : {QStringLiteral("New customer"), QStringLiteral("Name"), QStringLiteral("Phone"),
                                    QStringLiteral("Email"), QStringLiteral("Discount"),
                                    QStringLiteral("Cancel"), QStringLiteral("Add")})
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(QLatin1Char('|'))));
        // With no discount chosen the value field stays hidden.
        QCOMPARE(named(QStringLiteral("newCustomerDiscount"))->property("displayText").toString(), QStringLiteral("None"));
        QVERIFY(!qmltest::shownOpaque(named(QStringLiteral("newCustomerValue"))));

        type(QStringLiteral("fay moss"));
        NewCustomerController *dialog = controller()->newCustomer();
        QTRY_COMPARE(dialog->name(), QStringLiteral("fay moss"));
        // Index 1 is the percent choice; only after it do the value field and its "%" label
        // appear.
        dialog->setDiscountIndex(1);
        QTRY_COMPARE(named(QStringLiteral("newCustomerDiscount"))->property("displayText").toString(),
                     QStringLiteral("Percent %"));
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("newCustomerValue"))));
        QVERIFY(shownTexts().contains(QStringLiteral("%")));
        // 12.5 comes back as 13 below, rounded half up.
        QVERIFY(named(QStringLiteral("newCustomerValue"))->setProperty("text", QStringLiteral("12.5")));
        screenshot(QStringLiteral("new-customer"));

        // The 300 ms delay keeps the add pending long enough to see the spinner and the disabled
        // Cancel and Add buttons.
        till().server.script("POST", QStringLiteral("/till/customers"), Reply::demoAfter(std::chrono::milliseconds(300)));
        click(QStringLiteral("newCustomerAdd"));
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("newCustomerAddSpinner"))));
        QVERIFY(!named(QStringLiteral("newCustomerCancel"))->property("enabled").toBool());
        QVERIFY(!named(QStringLiteral("newCustomerAdd"))->property("enabled").toBool());

        QTRY_COMPARE(finished.count(), 1);
        // Unwrapped twice, as for the picked row above.
        const TillCustomer fay = finished[0][0].value<QVariant>().value<TillCustomer>();
        QCOMPARE(fay.name, QStringLiteral("fay moss"));
        QCOMPARE(fay.discountType, QStringLiteral("percent"));
        QCOMPARE(fay.discountValue, 13);
        QTRY_VERIFY(!picker->property("visible").toBool());
        QTRY_VERIFY(!qmltest::shownOpaque(named(QStringLiteral("newCustomerName"))));
    }
};

int main(int argc, char **argv)
{
    // A full QApplication rather than a GUI-less one, since the test shows QML windows.
    QApplication app(argc, argv);
    TestCustomerPicker test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_customer_picker.moc"
