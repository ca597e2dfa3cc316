/*
 * Finds the page test's controllers and drives sign-in: the shell controller is searched for under
 * the window's content item, the sale and payment controllers are read from the "controller"
 * property of the page named for them, and signIn fills the real sign-in screen, clicks, then
 * waits until the shell holds an order and the sale grid has items.
 */
#include "support/till_page_test.h"

#include "ui/payment/payment_controller.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QQuickWindow>
#include <QTest>

TillPageTest::TillPageTest() : QmlScreenTest({.till = Till::Started, .ignoredWarnings = qmltest::notOursInTheProgram})
{}

ShellController *TillPageTest::shell() const
{
    return window() ? qmltest::findInItems<ShellController>(window()->contentItem()) : nullptr;
}

// Null while no item named salePage exists, so callers check before use.
SaleController *TillPageTest::sale() const
{
    QObject *page = named(QStringLiteral("salePage"));
    return page ? page->property("controller").value<SaleController *>() : nullptr;
}

PaymentController *TillPageTest::payment() const
{
    QObject *page = named(QStringLiteral("paymentPage"));
    return page ? page->property("controller").value<PaymentController *>() : nullptr;
}

bool TillPageTest::signIn(int width, int height)
{
    if (!loadProgram(QSize(width, height)))
        return false;
    // Waits up to 15 seconds for the sign-in button to be shown opaque, so the fields and button
    // are on screen before they are set and clicked.
    if (!QTest::qWaitFor([this] { return qmltest::shownOpaque(named(QStringLiteral("signInButton"))); }, 15000))
        return false;
    named(QStringLiteral("signInEmail"))->setProperty("text", FakeBackOffice::demoEmail);
    named(QStringLiteral("signInPassword"))->setProperty("text", FakeBackOffice::demoPassword);
    if (!click(QStringLiteral("signInButton")))
        return false;
    // Up to 20 seconds; each getter may be null until its page exists, so the checks run in this
    // order.
    return QTest::qWaitFor([this] { return shell() && shell()->hasOrder() && sale() && !sale()->grid()->isEmpty(); },
                           20000);
}
