// test-label: ui
#include "qml_leak_suppressions.h"
#include "till_harness.h"

#include "data/till_customer.h"
#include "ui/customer_picker_controller.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using Reply = FakeBackOffice::Reply;

namespace {

// QML warnings (binding errors, unknown properties) fail the test.
QStringList g_warnings;
// The message handler that was in place before collect was installed; collect passes every message
// on to it, so output still reaches the log.
QtMessageHandler g_previous = nullptr;

// Records only warnings and criticals; cleanup fails the test if any were recorded, so this
// includes any raised while the window is torn down.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Depth-first search by objectName that returns the first match, or null for a null root. It walks
// QObject children first, then visual child items whose QObject parent is another object, which
// the first loop cannot reach.
QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject *child : root->children()) {
        if (QObject *found = findNamed(child, name))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            // Items owned by root were already searched through children(), so they are skipped
            // here rather than walked twice.
            if (child->parent() == root)
                continue;
            if (QObject *found = findNamed(child, name))
                return found;
        }
    }
    return nullptr;
}

// The texts of every text item a viewer can see, in tree order.
void collectShownTexts(QQuickItem *item, QStringList &texts)
{
    // A hidden or fully transparent item cuts off its whole subtree, because nothing under it can
    // be seen.
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    // Matching by class name also catches types derived from QQuickText.
    if (item->inherits("QQuickText"))
        texts << item->property("text").toString();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectShownTexts(child, texts);
}

// False for null or for a non-item; otherwise it checks isVisible, which already folds in the
// ancestors' visibility, and the item's own opacity.
bool shown(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    return item && item->isVisible() && item->opacity() > 0;
}

} // namespace

// Each test function gets a fresh harness, QML engine and window from init, and cleanup destroys
// them again.
class TestCustomerPicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    // The engine must outlive m_root, so cleanup resets the root first and the engine after it.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;

    // Null when the component failed to create or its root is not a window.
    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_root.get()); }

    // Builds a Material ApplicationWindow around a single CustomerPicker from inline QML. Returns
    // false when the QML fails to compile (the errors are logged), when create gives no window, or
    // when the window is never exposed.
    bool load()
    {
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                               "import TilomaEPOS\n"
                               "ApplicationWindow {\n width: 800; height: 900; visible: true\n"
                               " Material.theme: PosTheme.isDark ? Material.Dark : Material.Light\n"
                               " CustomerPicker { objectName: \"picker\" }\n}\n";
        QQmlComponent component(m_engine.get());
        // The qrc URL places the inline QML inside the module's ui folder, so its imports resolve
        // as they would for a file in the module.
        component.setData(qml, QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/TestHost.qml")));
        if (component.isError()) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        // create() can return null, in which case window() is null and load reports failure.
        m_root.reset(component.create());
        return window() && QTest::qWaitForWindowExposed(window());
    }
    QObject *named(const QString &name) const
    {
        QObject *found = findNamed(m_root.get(), name);
        // If the root tree has no match, the search falls back to the window's content item.
        return found ? found : findNamed(window()->contentItem(), name);
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        collectShownTexts(window()->contentItem(), texts);
        return texts;
    }
    // Fails the check when the item is missing or not shown, then clicks its centre mapped into
    // scene coordinates.
    void click(const QString &name)
    {
        auto *item = qobject_cast<QQuickItem *>(named(name));
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(shown(item), qPrintable(name));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Each character is sent to the window as a Latin-1 key press, so the text goes to whichever
    // item holds active focus.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    CustomerPickerController *controller() const
    {
        return qobject_cast<CustomerPickerController *>(named(QStringLiteral("customerPickerController")));
    }
    // Saves what the window shows when TILOMA_SCREENSHOT_DIR is set (for review by eye).
    void screenshot(const QString &name)
    {
        // Screenshots are skipped unless the variable names a directory.
        const QString dir = qEnvironmentVariable("TILOMA_SCREENSHOT_DIR");
        if (window() && !dir.isEmpty())
            window()->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    // The style is set before any engine exists so that every window loads as Material, and the
    // handler is installed once for the whole run.
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        g_previous = qInstallMessageHandler(collect);
    }
    // Order matters here: the harness starts, a signed-in session is stored and then restored, and
    // only then is the context attached to a new engine. That way the QML sees a signed-in till as
    // soon as load creates it.
    void init()
    {
        g_warnings.clear();
        m_till = std::make_unique<TillHarness>();
        QVERIFY(m_till->start());
        m_till->storeSignedInSession();
        QVERIFY(m_till->restore());
        QVERIFY(m_till->context->isSignedIn());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_till->context->attachTo(*m_engine);
        QVERIFY(load());
    }
    void cleanup()
    {
        m_root.reset();
        m_engine.reset();
        m_till.reset();
        // std::exchange takes the warnings and leaves the list empty for the next test.
        const QStringList warnings = std::exchange(g_warnings, {});
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void listsSearchesAndPicks()
    {
        QObject *picker = named(QStringLiteral("picker"));
        QVERIFY(picker);
        QSignalSpy finished(picker, SIGNAL(finished(QVariant)));
        QMetaObject::invokeMethod(picker, "show");
        // Waits for the third row and for the open animation to finish (position reaching 1.0)
        // before any sizes are compared.
        QTRY_VERIFY(shown(named(QStringLiteral("customerRow2"))));
        QTRY_VERIFY(picker->property("position").toDouble() >= 1.0);

        // 70 % of the window, the search field focused.
        QCOMPARE(picker->property("height").toDouble(), 0.7 * window()->height());
        // For example, a 900-pixel window expects a picker 630 pixels high, as checked just above.
        auto *search = qobject_cast<QQuickItem *>(named(QStringLiteral("customerSearchField")));
        QVERIFY(search);
        QTRY_VERIFY(search->hasActiveFocus());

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
        // The keys reach the controller only because the search field took focus when the picker
        // opened.
        QTRY_COMPARE(controller()->searchText(), QStringLiteral("bea"));
        // Of the three listed customers, only Bea Rossi matches "bea".
        QTRY_COMPARE(named(QStringLiteral("customerPickerList"))->property("count").toInt(), 1);
        QTRY_VERIFY(!controller()->isLoading());
        QVERIFY(!shownTexts().contains(QStringLiteral("Alex Green")));

        click(QStringLiteral("customerRow0"));
        QTRY_COMPARE(finished.count(), 1);
        // The signal's argument is itself a QVariant, so the spy's stored value is unwrapped once
        // before the customer is read out.
        const QVariant value = finished[0][0].value<QVariant>();
        QVERIFY2(value.canConvert<TillCustomer>(), value.typeName());
        QCOMPARE(value.value<TillCustomer>().id, QStringLiteral("cus_bea"));
        QTRY_VERIFY(!picker->property("visible").toBool());
    }

    void showsTheNetworkTextAndNoResults()
    {
        // A scripted 500 reply for the customer list makes the status show the network text and
        // hides the list.
        m_till->server.script("GET", QStringLiteral("/till/customers"), Reply::json(500, Json::object()));
        QObject *picker = named(QStringLiteral("picker"));
        QMetaObject::invokeMethod(picker, "show");
        QObject *status = named(QStringLiteral("customerPickerStatus"));
        QVERIFY(status);
        QTRY_VERIFY(shown(status));
        QCOMPARE(status->property("text").toString(),
                 QStringLiteral("Customers need the network.\nException: Customer search failed (500)."));
        QVERIFY(!shown(named(QStringLiteral("customerPickerList"))));

        // With the script cleared, the harness answers the new search normally and finds no match.
        m_till->server.clearScripts();
        controller()->setSearchText(QStringLiteral("nobody at all"));
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("No customers found."));
        QVERIFY(shown(status));
    }

    void addsANewCustomer()
    {
        QObject *picker = named(QStringLiteral("picker"));
        QSignalSpy finished(picker, SIGNAL(finished(QVariant)));
        QMetaObject::invokeMethod(picker, "show");
        QTRY_VERIFY(shown(named(QStringLiteral("customerRow0"))));
        QTRY_VERIFY(picker->property("position").toDouble() >= 1.0);

        click(QStringLiteral("customerPickerNew"));
        QObject *name = named(QStringLiteral("newCustomerName"));
        QVERIFY(name);
        QTRY_VERIFY(shown(name));
        // The name field exposes its inner text input through an "input" property, and focus is
        // expected on that input.
        QTRY_VERIFY(qobject_cast<QQuickItem *>(name->property("input").value<QObject *>())->hasActiveFocus());
        const QStringList texts = shownTexts();
        for (const QString &text : {QStringLiteral("New customer"), QStringLiteral("Name"), QStringLiteral("Phone"),
                                    QStringLiteral("Email"), QStringLiteral("Discount"),
                                    QStringLiteral("Cancel"), QStringLiteral("Add")})
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(QLatin1Char('|'))));
        // The discount starts at None, and the value field stays hidden until a discount type is
        // chosen.
        QCOMPARE(named(QStringLiteral("newCustomerDiscount"))->property("displayText").toString(), QStringLiteral("None"));
        QVERIFY(!shown(named(QStringLiteral("newCustomerValue"))));

        type(QStringLiteral("fay moss"));
        NewCustomerController *dialog = controller()->newCustomer();
        QTRY_COMPARE(dialog->name(), QStringLiteral("fay moss"));
        // Index 1 is the percent choice, which shows the value field with a "%" label.
        dialog->setDiscountIndex(1);
        QTRY_COMPARE(named(QStringLiteral("newCustomerDiscount"))->property("displayText").toString(),
                     QStringLiteral("Percent %"));
        QTRY_VERIFY(shown(named(QStringLiteral("newCustomerValue"))));
        QVERIFY(shownTexts().contains(QStringLiteral("%")));
        // The value is written straight into the field's text instead of being typed.
        QVERIFY(named(QStringLiteral("newCustomerValue"))->setProperty("text", QStringLiteral("12.5")));
        screenshot(QStringLiteral("new-customer"));

        // A 300 ms delay on the reply keeps the request open long enough to see the spinner and
        // both disabled buttons.
        m_till->server.script("POST", QStringLiteral("/till/customers"), Reply::demoAfter(std::chrono::milliseconds(300)));
        click(QStringLiteral("newCustomerAdd"));
        QTRY_VERIFY(shown(named(QStringLiteral("newCustomerAddSpinner"))));
        QVERIFY(!named(QStringLiteral("newCustomerCancel"))->property("enabled").toBool());
        QVERIFY(!named(QStringLiteral("newCustomerAdd"))->property("enabled").toBool());

        QTRY_COMPARE(finished.count(), 1);
        const TillCustomer fay = finished[0][0].value<QVariant>().value<TillCustomer>();
        QCOMPARE(fay.name, QStringLiteral("fay moss"));
        QCOMPARE(fay.discountType, QStringLiteral("percent"));
        // The "12.5" entered above comes back as 13.
        QCOMPARE(fay.discountValue, 13);
        QTRY_VERIFY(!picker->property("visible").toBool());
        QTRY_VERIFY(!shown(named(QStringLiteral("newCustomerName"))));
    }
};

// qExec runs initTestCase once, then init, the test function and cleanup in turn for each private
// slot.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestCustomerPicker test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_customer_picker.moc"
