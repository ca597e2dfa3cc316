#pragma once

#include "support/qml_screen_test.h"

#include <QString>

class PaymentController;
class SaleController;
class ShellController;

// The whole program on a started till, signed in through its own sign-in screen: the base of the
// page tests that ring up bills on the sale screen.
class TillPageTest : public QmlScreenTest
{
    Q_OBJECT

public:
    TillPageTest();

protected:
    // Pages slide in and sheets open: every click waits for its item to be shown.
    bool click(const QString &name) { return clickWhenShown(name); }
    ShellController *shell() const;
    SaleController *sale() const;
    // The payment page's controller while the page is up.
    PaymentController *payment() const;
    // The controller of a dialog or sheet found by its name.
    template<typename T> T *dialogController(const QString &dialog) const
    {
        QObject *d = named(dialog);
        return d ? d->property("controller").value<T *>() : nullptr;
    }
    // Loads the program at that size, signs in as the demo manager and waits for the sale screen
    // with the catalogue.
    bool signIn(int width, int height);
};
