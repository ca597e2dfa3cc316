// Renders the sign-in screen, the shell (and its drawer open on the phone, the sign-out dialog,
// the offline badge, a refused sign-in with its dialog), the management screens with their
// dialogs and About (Reports after a Z too), the sale screen (with lines, a note, savings and a
// long emoji name, its basket sheet, the phone's "More" sheet, the line editor, the void, covers,
// discount, notes and new-customer dialogs, the customer and table pickers), the payment screen
// with its dialogs (a gift card and a loyalty member looked up), split and part paid, a tender the
// store could not keep, after a crash with an unconfirmed card payment (at 1280x720 too), the
// print sheet after cash with change, a part-paid bill on a table (its chip and tiles), a bill
// holding money refused by Void, the Tables screen with its number dialog and the card payment
// dialog's steps at phone, tablet and desktop widths, in the light and the dark theme, into PNG
// files, offscreen and against the fake back office and fake card provider on 127.0.0.1.
//   screenshots [output folder] [light|dark]   (default: "screenshots", both themes)
#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"
#include "fakes/fake_card_provider.h"
#include "fakes/switched_connectivity.h"
#include "support/qml_test_support.h"
#include "support/sqlite_write_lock.h"

#include "platform/connectivity.h"
#include "data/account/session_controller.h"
#include "data/catalogue/catalogue_store.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/context/app_context.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "data/local/records.h"
#include "data/sync/sync_service.h"
#include "ui/context/session_scope.h"
#include "ui/shell/sync_badge.h"
#include "ui/sale/sale_controller.h"
#include "ui/payment/card_payment_controller.h"
#include "ui/payment/gratuity_dialog_controller.h"
#include "ui/payment/loyalty_dialog_controller.h"
#include "ui/payment/redemption_dialog_controller.h"
#include "ui/management/printers_page_controller.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/split_dialog_controller.h"
#include "ui/payment/tender_panel_state.h"
#include "ui/shell/shell_controller.h"
#include "ui/tables/tables_page_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>

namespace {

struct Size
{
    const char *name;
    int width;
    int height;
};

// The order matters: the code takes the first entry as the phone, loops over all but the last in
// shootPrintSheets, and shoots the print sheet at the last (desktop) entry in shootPayment, so the
// two loops together cover every width once.
constexpr Size kSizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"desktop", 1440, 900}};

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    // Each entry is one window size to shoot at; `name` becomes the middle part of every file
    // name, so "phone" gives files such as "shell-phone-dark.png".
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // A fresh loop each pass; the single-shot timer is parented to the loop, so it goes away
        // with it and cannot quit a later loop.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void settle(int ms)
{
    // Waits a fixed time with no condition to watch, for animations, transitions and layouts to
    // finish before a grab; it always runs the full `ms`.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QQuickWindow *window, const QString &path)
{
    // Grabs the window at whatever size it has now; the path is printed only when the file is
    // written, so the output lists exactly the files made.
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Opens a popup of the sale screen (open() does it; close() puts it away again), shoots it and
// closes it.
bool shootPopup(QQuickWindow *window, const QString &name, const std::function<void()> &open,
                const QString &path)
{
    // Popups may hang off the window or off its content item, so both are searched. It waits for
    // "opened" rather than "visible", so the enter transition has run before the shot. The popup
    // is closed and waited out whatever the save gave, so the next popup never opens over this
    // one. It returns false only when the popup is missing, never opens, or its file cannot be
    // written.
    QObject *popup = qmltest::findNamed(window, name);
    if (!popup)
        popup = qmltest::findNamed(window->contentItem(), name);
    if (!popup)
        return false;
    open();
    if (!waitFor([popup] { return popup->property("opened").toBool(); }))
        return false;
    settle(500);
    const bool saved = save(window, path);
    QMetaObject::invokeMethod(popup, "close");
    waitFor([popup] { return !popup->property("visible").toBool(); });
    settle(200);
    return saved;
}

bool grab(QQuickWindow *window, const Size &size, const QString &path)
{
    // Resizing first and settling 400 ms lets width-dependent layouts switch before the grab; the
    // window stays at this size afterwards.
    window->resize(size.width, size.height);
    settle(400);
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool grabAll(QQuickWindow *window, const QString &name, const QString &theme, const QDir &out)
{
    // Files are named "name-size-theme.png", for example "about-tablet-light.png". The first
    // failure stops the rest, and on success the window is left at the desktop size.
    for (const Size &size : kSizes) {
        if (!grab(window, size, out.filePath(QStringLiteral("%1-%2-%3.png").arg(name, QString::fromLatin1(size.name), theme))))
            return false;
    }
    return true;
}

// Declared ahead because `call` below uses it before its definition.
QObject *sectionScreen(QQuickWindow *window);

// Calls a QML function of the named object of the current section, with at most one argument;
// false when it is missing.
bool call(QQuickWindow *window, const QString &objectName, const char *function, const QVariant &argument = {})
{
    // The search is only inside the current section's screen, so an object of another section is
    // never found. An invalid argument means the function is invoked with none; otherwise it is
    // passed as a QVariant, so the QML function must take one parameter.
    QObject *target = qmltest::findNamed(sectionScreen(window), objectName);
    if (!target) {
        std::fprintf(stderr, "No %s to call %s on\n", qPrintable(objectName), function);
        return false;
    }
    return argument.isValid() ? QMetaObject::invokeMethod(target, function, Q_ARG(QVariant, argument))
                              : QMetaObject::invokeMethod(target, function);
}

// The current section's screen, as the shell loaded it.
QObject *sectionScreen(QQuickWindow *window)
{
    // The shell's loader is named "shellSection"; its "item" stays null until the section has
    // loaded, which is why callers wait for this to be non-null after `goTo`. Null also when there
    // is no loader.
    QObject *loader = qmltest::findNamed(window->contentItem(), QStringLiteral("shellSection"));
    return loader ? loader->property("item").value<QObject *>() : nullptr;
}

// Each management section, then each of its dialogs, at every width.
bool shootManagement(QQuickWindow *window, ShellController *shell, const QString &theme, const QDir &out)
{
    struct Dialog
    {
        // One dialog of a section, with its file name, the object it is found by, and how to open
        // it.
        QString name;
        QString object;     // the dialog
        const char *open;   // the function that opens it: the dialog's, or the screen's
        QVariant argument;  // for the opening function; invalid for none
        // When true the opening function is invoked on the section screen itself instead of on the
        // dialog; the dialog is still closed through its own object by name.
        bool screenOpens = false;
    };
    struct Section
    {
        QString label;
        QString name;
        QList<Dialog> dialogs;
    };
    // The fixed receipt id handed to the receipt dialog's "show".
    const QString receipt = QStringLiteral("5b0f1c1e-6a55-4a43-9b7e-0d4d1b9c2a11");
    // Sections are visited in this order. "reports-after-z" carries the label "Reports" again, so
    // the same section is reopened after its plain shots and the Z report is run only then.
    // Sections with no dialogs get only their screen shots.
    const QList<Section> sections{
        {QStringLiteral("Functions"), QStringLiteral("functions"),
         {{QStringLiteral("functions-table"), QStringLiteral("saveToTableDialog"), "ask", {}}}},
        {QStringLiteral("Receipts"), QStringLiteral("receipts"),
         {{QStringLiteral("receipts-range"), QStringLiteral("receiptsRangePicker"), "show", {}},
          {QStringLiteral("receipts-receipt"), QStringLiteral("receiptDialog"), "show", receipt}}},
        {QStringLiteral("Reports"), QStringLiteral("reports"),
         {{QStringLiteral("reports-z"), QStringLiteral("zConfirmDialog"), "open", {}}}},
        {QStringLiteral("Reports"), QStringLiteral("reports-after-z"), {}},
        {QStringLiteral("Product"), QStringLiteral("products"),
         {{QStringLiteral("products-edit"), QStringLiteral("productDialog"), "editProduct", 3001, true},
          {QStringLiteral("products-stock"), QStringLiteral("stockDialog"), "addStockTo", 3001, true}}},
        {QStringLiteral("Settings"), QStringLiteral("settings"),
         {{QStringLiteral("settings-card"), QStringLiteral("cardDialog"), "openCardSetup", {}, true}}},
        {QStringLiteral("About"), QStringLiteral("about"), {}},
    };
    // Each section is opened by its label, waited for until its screen exists, then left 600 ms to
    // settle before any shot.
    for (const Section &section : sections) {
        shell->goTo(section.label);
        if (!waitFor([window] { return sectionScreen(window) != nullptr; }))
            return false;
        settle(600);
        // The Z run uses the controller of the section screen, or else of the "reportsPage" object
        // inside it; it fails if neither has one or "runZ" cannot be invoked. The wait for
        // "zRunning" to clear is not checked, so the shot follows after at most 10 s either way.
        if (section.name == QLatin1String("reports-after-z")) {
            // The figures of the period a Z report has just opened, with when they were read.
            QObject *reports = qmltest::findNamed(sectionScreen(window), QStringLiteral("reportsPage"));
            QObject *rules = sectionScreen(window)->property("controller").value<QObject *>();
            if (!rules && reports)
                rules = reports->property("controller").value<QObject *>();
            if (!rules || !QMetaObject::invokeMethod(rules, "runZ"))
                return false;
            waitFor([rules] { return !rules->property("zRunning").toBool(); });
            settle(800);
        }
        if (!grabAll(window, section.name, theme, out))
            return false;
        // Dialogs open one at a time and each is closed before the next, so no shot shows two
        // dialogs stacked.
        for (const Dialog &dialog : section.dialogs) {
            QObject *screen = sectionScreen(window);
            // The screen is looked up again for each dialog, since closing the last one may have
            // changed what the loader holds.
            bool opened = false;
            if (!dialog.screenOpens)
                opened = call(window, dialog.object, dialog.open, dialog.argument);
            else if (dialog.argument.isValid())
                opened = QMetaObject::invokeMethod(screen, dialog.open, Q_ARG(QVariant, dialog.argument));
            else
                opened = QMetaObject::invokeMethod(screen, dialog.open);
            // Only the invocation is checked; whether the dialog really shows is left to the 800
            // ms settle before the shots.
            if (!opened)
                return false;
            settle(800);
            // Closing goes through the dialog object by name; a close that cannot be invoked stops
            // the run.
            if (!grabAll(window, dialog.name, theme, out) || !call(window, dialog.object, "close"))
                return false;
            settle(300);
        }
    }
    // The printers page on the shell's page stack.
    shell->goTo(QStringLiteral("Settings"));
    // The printers page is pushed on the shell's page stack rather than loaded as a section, so
    // the wait is on the shell's open page, not on the section screen.
    settle(300);
    if (!QMetaObject::invokeMethod(sectionScreen(window), "openPrinters"))
        return false;
    if (!waitFor([shell] { return shell->isPageOpen(); }))
        return false;
    settle(400);
    if (!grabAll(window, QStringLiteral("settings-printers"), theme, out))
        return false;
    // Its dialog, adding the receipt printer.
    auto *printers = qmltest::findInItems<PrintersPageController>(window->contentItem());
    // Found by its type among the items, not by an object name.
    if (!printers)
        return false;
    // Opens the printer dialog for role 0; its shots are taken at every width while it stays open.
    printers->editRole(0);
    settle(800);
    if (!grabAll(window, QStringLiteral("settings-printer"), theme, out))
        return false;
    // Cancelling the dialog and closing the page brings the shell back to the Settings section, so
    // the caller resumes on a section screen.
    printers->cancelDialog();
    settle(300);
    shell->closePage();
    return true;
}

// The table picker of "Save Table" and the new-customer dialog over the customer picker.
bool shootSaleDialogs(QQuickWindow *window, SaleController *sale, const QString &suffix, const QDir &out)
{
    // The action opens the table picker. The lookup is repeated inside the wait because the picker
    // may only exist once the action has run.
    sale->runAction(QStringLiteral("saveTable"));
    QObject *picker = nullptr;
    if (!waitFor([&] {
            picker = qmltest::findNamed(window->contentItem(), QStringLiteral("tablePicker"));
            if (!picker)
                picker = qmltest::findNamed(window, QStringLiteral("tablePicker"));
            return picker && picker->property("opened").toBool();
        }))
        return false;
    settle(600);
    if (!save(window, out.filePath(QStringLiteral("sale-table-picker-") + suffix)))
        return false;
    // The picker is closed and waited out before the customer picker opens, so the two never show
    // together.
    QMetaObject::invokeMethod(picker, "close");
    waitFor([picker] { return !picker->property("visible").toBool(); });

    // Unlike the table picker, this one is looked up before its action, so it must already exist;
    // if it does not, the whole pass fails.
    QObject *customers = qmltest::findNamed(window, QStringLiteral("customerPicker"));
    if (!customers)
        customers = qmltest::findNamed(window->contentItem(), QStringLiteral("customerPicker"));
    if (!customers)
        return false;
    sale->runAction(QStringLiteral("customer"));
    if (!waitFor([customers] { return customers->property("opened").toBool(); }))
        return false;
    settle(800);
    if (!save(window, out.filePath(QStringLiteral("sale-customers-") + suffix)))
        return false;
    // The new-customer dialog is opened through the picker's controller; with no controller
    // `saved` is false. The customer picker is closed whatever that shot gave, and only then is
    // the result returned.
    QObject *rules = customers->property("controller").value<QObject *>();
    const bool saved = rules && shootPopup(window, QStringLiteral("newCustomerDialog"),
                                           [rules] { QMetaObject::invokeMethod(rules, "addNew"); },
                                           out.filePath(QStringLiteral("sale-new-customer-") + suffix));
    QMetaObject::invokeMethod(customers, "close");
    waitFor([customers] { return !customers->property("visible").toBool(); });
    settle(200);
    return saved;
}

// Declared ahead because shootPayment ends by calling it.
bool payWithChange(QQuickWindow *window, PaymentController *payment, const Size &size, const QString &theme,
                   const QDir &out);

// PAY on the sale screen; the payment page's controller once it has priced the bill.
PaymentController *openPayment(QQuickWindow *window, SaleController *sale)
{
    // PAY opens the payment page; its controller is read again on each poll because the page
    // appears later. A total above zero means the bill has been priced, so an empty bill times out
    // and yields null.
    sale->pay();
    PaymentController *payment = nullptr;
    waitFor([&] {
        QObject *page = qmltest::findNamed(window->contentItem(), QStringLiteral("paymentPage"));
        payment = page ? page->property("controller").value<PaymentController *>() : nullptr;
        return payment && payment->totalMinor() > 0;
    });
    return payment && payment->totalMinor() > 0 ? payment : nullptr;
}

// The payment screen at one size; on the phone its receipt tab too.
bool grabPayment(QQuickWindow *window, QObject *tabs, const Size &size, const QString &prefix, const QString &suffix,
                 const QDir &out)
{
    // The file is prefix plus suffix, e.g. "payment-" and "tablet-light.png". On the phone the
    // receipt tab (index 1) is shot too, as "payment-receipt-phone-light.png", and tab 0 is
    // restored even when that grab failed; the tabs object must exist there.
    if (!grab(window, size, out.filePath(prefix + suffix)))
        return false;
    if (QLatin1String(size.name) != QLatin1String("phone"))
        return true;
    tabs->setProperty("currentIndex", 1);
    const bool saved = grab(window, size, out.filePath(prefix + QStringLiteral("receipt-") + suffix));
    tabs->setProperty("currentIndex", 0);
    return saved;
}

// The payment screen of the bill on the sale screen at every width (the phone's two tabs), each
// of its dialogs, then the print sheet the paid bill offers; the bill is closed at the end.
bool shootPayment(QQuickWindow *window, SaleController *sale, const QString &databaseFile, const QString &theme,
                  const QDir &out)
{
    // Everything below runs on this one payment page until payWithChange pays the bill and the
    // page leaves.
    PaymentController *payment = openPayment(window, sale);
    if (!payment)
        return false;
    // Popups are looked up from the window first, then from its content item.
    const auto find = [window](const QString &name) {
        QObject *found = qmltest::findNamed(window, name);
        return found ? found : qmltest::findNamed(window->contentItem(), name);
    };
    QObject *tabs = find(QStringLiteral("paymentTabs"));
    // Read once, before any tender is taken, so every dialog below is shown against the bill's
    // full total.
    const qint64 due = payment->totalMinor();
    // For each width the screen is grabbed first, which leaves the window at that width; every
    // popup shot that follows is taken at the same width.
    for (const Size &size : kSizes) {
        const QString suffix = QStringLiteral("%1-%2.png").arg(size.name, theme);
        if (!grabPayment(window, tabs, size, QStringLiteral("payment-"), suffix, out))
            return false;
        // Fails when the popup is missing or shootPopup fails; the file is `file` plus the size
        // suffix, e.g. "payment-giftcard-tablet-dark.png".
        const auto dialog = [&](const char *name, const char *file, const std::function<void(QObject *)> &open) {
            QObject *popup = find(QString::fromLatin1(name));
            return popup && shootPopup(window, QString::fromLatin1(name), [popup, open] { open(popup); },
                                       out.filePath(QString::fromLatin1(file) + suffix));
        };
        const auto show = [due](QObject *popup) {
            QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, QVariant(due)));
        };
        if (!dialog("giftCardDialog", "payment-giftcard-", show) || !dialog("voucherDialog", "payment-voucher-", show)
            || !dialog("depositDialog", "payment-deposit-", show))
            return false;
        // The loyalty dialog takes a second argument, passed as true here and in the lookup below.
        if (!dialog("loyaltyDialog", "payment-loyalty-", [due](QObject *popup) {
                QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, QVariant(due)),
                                          Q_ARG(QVariant, QVariant(true)));
            }))
            return false;
        if (!dialog("gratuityDialog", "payment-gratuity-", [payment](QObject *popup) {
                // The gratuity and split dialogs are handed to the payment controller before they
                // open, so they show what the controller fills in.
                payment->startGratuity(popup->property("controller").value<GratuityDialogController *>());
                QMetaObject::invokeMethod(popup, "open");
            }))
            return false;
        if (!dialog("splitDialog", "payment-split-", [payment](QObject *popup) {
                payment->startSplit(popup->property("controller").value<SplitDialogController *>());
                QMetaObject::invokeMethod(popup, "open");
            }))
            return false;
        if (!dialog("paymentConfirmDialog", "payment-confirm-", [](QObject *popup) {
                // Shown with the controller's "money stands" text and "Leave" as its two
                // arguments.
                QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, PaymentController::moneyStandsText),
                                          Q_ARG(QVariant, QStringLiteral("Leave")));
            }))
            return false;
        // A gift card and a loyalty member, looked up at the fake back office.
        if (!dialog("giftCardDialog", "payment-giftcard-found-", [due](QObject *popup) {
                // After the code is set and looked up, the wait for the primary button is not
                // checked, so the shot is taken even if the lookup never finishes.
                QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, QVariant(due)));
                auto *rules = popup->property("controller").value<RedemptionDialogController *>();
                rules->setCode(QStringLiteral("GIFT-2500"));
                rules->lookup();
                waitFor([rules] { return rules->primaryEnabled(); });
            }))
            return false;
        if (!dialog("loyaltyDialog", "payment-loyalty-found-", [due](QObject *popup) {
                QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, QVariant(due)),
                                          Q_ARG(QVariant, QVariant(true)));
                auto *rules = popup->property("controller").value<LoyaltyDialogController *>();
                // As with the gift card, the wait for a member is not checked before the shot.
                rules->setPhone(QStringLiteral("07700900001"));
                rules->lookup();
                waitFor([rules] { return rules->hasMember(); });
            }))
            return false;
    }

    // Cash the store cannot keep (another writer holds the file): not taken until Retry keeps it.
    SqliteWriteLock writer;
    // While another writer holds the database file, the tender below cannot be stored; failing to
    // take the lock ends the run.
    if (!writer.take(databaseFile))
        return false;
    // Takes 300 minor units in cash; the wait for the unstored text with no action busy shows the
    // store refused it and the attempt is over.
    payment->take(TenderKind::cash, 300);
    if (!waitFor([payment] { return !payment->unstoredText().isEmpty() && !payment->actionBusy(); }))
        return false;
    for (const Size &size : kSizes) {
        if (!grabPayment(window, tabs, size, QStringLiteral("payment-not-stored-"),
                         QStringLiteral("%1-%2.png").arg(size.name, theme), out))
            return false;
    }
    // The lock is released before Retry so the write can go through; an Undo in sight then means
    // the tender is stored.
    writer.release();
    payment->retryUnstored();
    if (!waitFor([payment] { return payment->unstoredText().isEmpty() && payment->panel()->undoVisible(); }))
        return false;
    // Undoing it puts the bill back to its full total before the split.
    payment->undo();
    if (!waitFor([payment] { return !payment->panel()->undoVisible(); }))
        return false;

    // Split in two, then the first share part paid.
    QObject *split = find(QStringLiteral("splitDialog"));
    // Opens the split dialog through the controller, picks two shares and confirms; the panel
    // reports split once it is applied.
    payment->chooseSplit();
    if (!split || !waitFor([split] { return split->property("opened").toBool(); }))
        return false;
    split->property("controller").value<SplitDialogController *>()->chooseShares(2);
    QMetaObject::invokeMethod(split, "confirm");
    if (!waitFor([payment] { return payment->panel()->isSplit(); }))
        return false;
    for (const Size &size : kSizes) {
        if (!grab(window, size, out.filePath(QStringLiteral("payment-split-bill-%1-%2.png").arg(size.name, theme))))
            return false;
    }
    // 500 minor units in cash on the first share; the Undo in sight shows it was taken.
    payment->take(TenderKind::cash, 500);
    if (!waitFor([payment] { return payment->panel()->undoVisible(); }))
        return false;
    for (const Size &size : kSizes) {
        if (!grabPayment(window, tabs, size, QStringLiteral("payment-part-paid-"),
                         QStringLiteral("%1-%2.png").arg(size.name, theme), out))
            return false;
    }
    // Unsplitting before paying lets payWithChange settle the whole bill at once.
    payment->unsplit();
    settle(300);
    // Paid in cash with change at the last width: the print sheet is offered.
    return payWithChange(window, payment, kSizes[std::size(kSizes) - 1], theme, out);
}

// Pays the open payment page's bill in cash with change, shoots the print sheet at the window's
// size and closes it.
bool payWithChange(QQuickWindow *window, PaymentController *payment, const Size &size, const QString &theme,
                   const QDir &out)
{
    // The cash handed over is the due amount rounded up past the next whole 1000 minor units, so
    // change is always left: due 3450 gives (3 + 1) × 1000 = 4000 and 550 change; due 3000 gives
    // 4000 and 1000 change.
    const qint64 due = payment->panel()->dueMinor();
    payment->take(TenderKind::cash, (due / 1000 + 1) * 1000);
    QObject *sheet = nullptr;
    if (!waitFor([&] {
            sheet = qmltest::findNamed(window, QStringLiteral("printReceiptSheet"));
            if (!sheet)
                sheet = qmltest::findNamed(window->contentItem(), QStringLiteral("printReceiptSheet"));
            return sheet && sheet->property("opened").toBool();
        }))
        return false;
    // The longer settle lets the sheet finish opening before the shot.
    settle(1200);
    if (!save(window, out.filePath(QStringLiteral("payment-print-sheet-%1-%2.png").arg(size.name, theme))))
        return false;
    // After the sheet is closed the paid bill's page leaves by itself; the function's result is
    // whether it did.
    QMetaObject::invokeMethod(sheet, "close");
    return waitFor([&] { return !qmltest::findNamed(window->contentItem(), QStringLiteral("paymentPage")); });
}

// At each of the other widths a fresh bill, paid in cash with change (the sheet is shot where it
// opened).
bool shootPrintSheets(QQuickWindow *window, SaleController *sale, AppContext &context, const QString &theme,
                      const QDir &out)
{
    // The last width is left out because shootPayment already shot the sheet there.
    ShellController *shell = qmltest::findInItems<ShellController>(window->contentItem());
    const std::vector<Product> products = context.catalogueStore().products();
    for (size_t i = 0; i + 1 < std::size(kSizes); ++i) {
        window->resize(kSizes[i].width, kSizes[i].height);
        settle(400);
        // After a bill is paid the shell opens a new order; that is waited for on each pass before
        // the first product is added straight through the repository.
        if (!shell || products.empty() || !waitFor([shell] { return shell->hasOrder(); }))
            return false;
        context.orderRepository().addLine(shell->currentOrderId(), products.front()).waitForFinished();
        if (!waitFor([sale] { return sale->billTotalMinor() > 0; }))
            return false;
        PaymentController *payment = openPayment(window, sale);
        if (!payment)
            return false;
        settle(400);
        if (!payWithChange(window, payment, kSizes[i], theme, out))
            return false;
    }
    return true;
}

// The payment screen of the bill at 1280x720, then as a crash leaves it with a card payment
// unconfirmed: the banner and "Undo unconfirmed card" in sight at every size. The page is left
// again with the card taken off.
bool shootPendingCard(QQuickWindow *window, SaleController *sale, AppContext &context, const QString &theme,
                      const QDir &out)
{
    // An extra 1280x720 size, slotted between tablet and desktop in `sizes` for the pending-card
    // shots.
    constexpr Size laptop{"laptop", 1280, 720};
    constexpr Size sizes[] = {kSizes[0], kSizes[1], laptop, kSizes[2]};
    ShellController *shell = qmltest::findInItems<ShellController>(window->contentItem());
    // The payment page is opened only when the shell was found, since the shell is needed to close
    // it below.
    PaymentController *payment = shell ? openPayment(window, sale) : nullptr;
    if (!payment)
        return false;
    settle(400);
    if (!grab(window, laptop, out.filePath(QStringLiteral("payment-laptop-%1.png").arg(theme))))
        return false;
    // The page takes the stored tenders when it opens, as after a restart.
    shell->closePage();
    // The page must be gone before the tender is added, so the next opening reads it from the
    // store.
    if (!waitFor([window] { return !qmltest::findNamed(window->contentItem(), QStringLiteral("paymentPage")); })) {
        std::fprintf(stderr, "The payment page stays open\n");
        return false;
    }
    // A 500-minor-unit card tender with the reference "pi_unanswered" is written directly, as an
    // unconfirmed card a crash would leave; `result()` throws when the write fails, which is
    // reported and ends the run.
    Tender pending;
    try {
        pending = context.tenderRepository()
                      .add(shell->currentOrderId(), TenderKind::card, 500, QStringLiteral("pi_unanswered"), true)
                      .result();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "No pending card: %s\n", error.what());
        return false;
    }
    // Reopening reads the stored tenders; an Undo in sight shows the unconfirmed card was picked
    // up.
    payment = openPayment(window, sale);
    if (!payment || !waitFor([payment] { return payment->panel()->undoVisible(); })) {
        std::fprintf(stderr, "No undo for the unconfirmed card\n");
        return false;
    }
    for (const Size &size : sizes) {
        if (!grab(window, size, out.filePath(QStringLiteral("payment-pending-card-%1-%2.png").arg(size.name, theme))))
            return false;
    }
    // The pending card is removed even when the page did not leave, so the bill is not left
    // holding it; the return value still reports whether the page left.
    shell->closePage();
    const bool left =
        waitFor([window] { return !qmltest::findNamed(window->contentItem(), QStringLiteral("paymentPage")); });
    context.tenderRepository().remove(pending.id).waitForFinished();
    return left;
}

// The back office stops taking the session: the notice under the bar, and the dialog that signs
// in again.
bool shootRefusedSignIn(QQuickWindow *window, AppContext &context, FakeBackOffice &server, const QString &theme,
                        const QDir &out)
{
    // The shell gives access to its scope's sync service and its badge, both needed below.
    ShellController *shell = qmltest::findInItems<ShellController>(window->contentItem());
    if (!shell)
        return false;
    // A sale waiting to be sent, so that the refusal comes with one unsent.
    context.database()
        .run([](Connection &c) {
            // An order "o-away" and an outbox entry for it are written straight into the database,
            // so the flush below has a sale to send.
            c.insert(OrdersCompanion::insert(QStringLiteral("o-away")));
            c.insert(OutboxEntriesCompanion::insert(QStringLiteral("e-away"), QStringLiteral("order"),
                                                    QStringLiteral("o-away"), QStringLiteral("{\"id\":\"o-away\"}")));
        })
        .waitForFinished();
    // Revoking the demo account's token on the fake server makes the flush be refused; a non-empty
    // badge notice shows the till noticed.
    server.revokeToken(server.tokenFor(FakeBackOffice::demoEmail));
    awaitTask(shell->scope()->syncService()->flush());
    if (!waitFor([shell] { return !shell->badge()->notice().isEmpty(); })) {
        std::fprintf(stderr, "The refused sign-in was not noticed\n");
        return false;
    }
    if (!grabAll(window, QStringLiteral("signin-refused"), theme, out))
        return false;
    // The sign-out dialog is shot at each width over the refused state, looked up by name when it
    // opens.
    for (const Size &size : kSizes) {
        window->resize(size.width, size.height);
        settle(300);
        if (!shootPopup(window, QStringLiteral("logoutDialog"),
                        [window] { QMetaObject::invokeMethod(qmltest::findNamed(window->contentItem(), QStringLiteral("logoutDialog")), "open"); },
                        out.filePath(QStringLiteral("signin-refused-dialog-%1-%2.png").arg(size.name, theme))))
            return false;
    }
    return true;
}

bool shoot(FakeBackOffice &server, FakeCardProvider &cards, const QString &theme, const QDir &out)
{
    // One full pass for one theme. The database lives in a temporary folder and the preferences
    // and secrets in memory, so each theme starts from an empty store and signed out; the folder
    // goes when this returns.
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    auto preferences = std::make_shared<MemoryPreferences>();
    // The theme chosen for this pass, read by the app as a preference.
    preferences->setString(QStringLiteral("theme_mode"), theme);

    AppPlatform platform;
    platform.preferences = preferences;
    platform.secrets = std::make_shared<MemorySecretStore>();
    const QString path = folder.path();
    platform.databaseFolder = [path] { return path; };
    // The connectivity object is made by the context through this factory and not owned here, so a
    // QPointer keeps the handle; it turns null if that object is destroyed and is checked before
    // use.
    QPointer<SwitchedConnectivity> network;
    platform.connectivity = [&network] {
        auto wired = std::make_unique<SwitchedConnectivity>(QStringList{QStringLiteral("ethernet")});
        network = wired.get();
        return wired;
    };
    platform.apiBase = server.apiBase();
    platform.wsUrl = server.wsUrl();
    // An empty splash clip and a zero duration keep a splash from holding up the first shots.
    platform.splashClip = QUrl();
    platform.splashDurationMs = 0;
    platform.cardApiBase = QUrl(cards.baseUrl());
    AppContext context(std::move(platform));

    QQmlApplicationEngine engine;
    // The context is attached before Main.qml loads, so the QML finds it from the start.
    context.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // The sign-in screen is shot only once the session state is Ready.
    if (!window || !waitFor([&context] { return context.sessionState() == AppContext::SessionState::Ready; }))
        return false;

    for (const Size &size : kSizes) {
        if (!grab(window, size, out.filePath(QStringLiteral("signin-%1-%2.png").arg(size.name, theme))))
            return false;
    }

    // A long name and a name of 50 emoji on the first category's tiles.
    server.products()[6]["product_name"] = "House Lager brewed on site for the venue (pint)";
    // A string of 50 copies of one emoji code point, built with fromUcs4, for the product's name;
    // both names are changed on the fake server before signing in.
    QString emoji;
    for (int i = 0; i < 50; ++i)
        emoji += QString::fromUcs4(U"\U0001F37A", 1);
    server.products()[7]["product_name"] = emoji.toStdString();
    try {
        // awaitTask throws when sign-in fails; the message is printed and the pass ends.
        awaitTask(context.sessionController()->signIn(server.apiBase(), FakeBackOffice::demoEmail,
                                                      FakeBackOffice::demoPassword));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Sign-in failed: %s\n", error.what());
        return false;
    }
    // Signed in means a shell with a current order and an online badge.
    if (!waitFor([window] {
            ShellController *shell = qmltest::findInItems<ShellController>(window->contentItem());
            return shell && shell->hasOrder() && shell->badge()->online();
        }))
        return false;

    // The sale page's controller; its product grid must fill before the shell shots.
    QObject *salePage = qmltest::findNamed(window->contentItem(), QStringLiteral("salePage"));
    auto *sale = salePage ? salePage->property("controller").value<SaleController *>() : nullptr;
    if (!sale || !waitFor([sale] { return !sale->grid()->isEmpty(); }))
        return false;
    for (const Size &size : kSizes) {
        if (!grab(window, size, out.filePath(QStringLiteral("shell-%1-%2.png").arg(size.name, theme))))
            return false;
    }

    // A bill with a few lines, one with a note and a discount.
    ShellController *shell = qmltest::findInItems<ShellController>(window->contentItem());
    // The bill on the sale screen; every later sale and payment shot is of this order.
    const QString orderId = shell->currentOrderId();
    OrderRepository &orders = context.orderRepository();
    const std::vector<Product> products = context.catalogueStore().products();
    // A bill part paid on table 4: its chip, its tile and the picker's say what it still owes.
    if (products.size() < 2)
        return false;
    // A second bill holding the first two products is parked on table 4, with cash equal to the
    // first product's price, so it still owes the second product's price (e.g. prices 350 and 420
    // leave 420 owed).
    const QString tableBill = orders.openOrder().result();
    orders.addLine(tableBill, products[0]).waitForFinished();
    orders.addLine(tableBill, products[1]).waitForFinished();
    context.tableRepository().park(tableBill, 4).waitForFinished();
    context.tenderRepository().add(tableBill, TenderKind::cash, products[0].priceMinor).waitForFinished();
    // The first six products, with those at even indexes (0, 2, 4) added twice: nine lines in all.
    // The wait only needs six receipt rows.
    for (size_t i = 0; i < products.size() && i < 6; ++i) {
        orders.addLine(orderId, products[i]).waitForFinished();
        if (i % 2 == 0)
            orders.addLine(orderId, products[i]).waitForFinished();
    }
    if (!waitFor([sale] { return sale->hasLines() && sale->receipt()->lineRows().size() >= 6; }))
        return false;
    // The first line of the bill gets the note and a discount of 50; the bill gets two covers and
    // a note.
    const QString firstLine = sale->snapshot().lines.front().id;
    orders.setLineNote(firstLine, QStringLiteral("oat milk, extra hot")).waitForFinished();
    orders.setLineDiscount(orderId, firstLine, 50).waitForFinished();
    orders.setCovers(orderId, 2).waitForFinished();
    orders.setNotes(orderId, QStringLiteral("Birthday: bring the cake out with the coffees")).waitForFinished();
    settle(300);

    // At each width: the bill, the basket sheet, the phone-only "More" sheet, the line editor, the
    // void dialog, the covers, discount and notes dialogs, and the pickers.
    for (const Size &size : kSizes) {
        const QString suffix = QStringLiteral("%1-%2.png").arg(size.name, theme);
        if (!grab(window, size, out.filePath(QStringLiteral("sale-lines-") + suffix)))
            return false;
        if (!shootPopup(window, QStringLiteral("basketSheet"),
                        [window] { QMetaObject::invokeMethod(qmltest::findNamed(window, QStringLiteral("basketSheet")), "open"); },
                        out.filePath(QStringLiteral("sale-basket-") + suffix)))
            return false;
        if (QLatin1String(size.name) == QLatin1String("phone")
            && !shootPopup(window, QStringLiteral("moreSheet"),
                           [window] { QMetaObject::invokeMethod(qmltest::findNamed(window, QStringLiteral("moreSheet")), "open"); },
                           out.filePath(QStringLiteral("sale-more-") + suffix)))
            return false;
        if (!shootPopup(window, QStringLiteral("lineEditor"), [sale, firstLine] { sale->openLine(firstLine); },
                        out.filePath(QStringLiteral("sale-line-editor-") + suffix)))
            return false;
        if (!shootPopup(window, QStringLiteral("voidDialog"), [sale] { sale->runAction(QStringLiteral("void")); },
                        out.filePath(QStringLiteral("sale-void-") + suffix)))
            return false;
        // Not checked: the void dialog has been closed, and the next dialog waits only for the
        // void action to stop being busy.
        waitFor([sale] { return !sale->voidAction()->isBusy(); });
        for (const char *entry : {"covers", "discount", "notes"}) {
            const QString action = QString::fromLatin1(entry);
            // Each action opens a dialog named after it, e.g. "covers" opens "coversDialog", and
            // its file is "sale-covers-" plus the suffix.
            if (!shootPopup(window, action + QStringLiteral("Dialog"), [sale, action] { sale->runAction(action); },
                            out.filePath(QStringLiteral("sale-%1-").arg(action) + suffix)))
                return false;
        }
        if (!shootSaleDialogs(window, sale, suffix, out))
            return false;
    }

    // Money taken on the bill: its receipt and basket say what is left, and Void is refused.
    const Tender cash = context.tenderRepository().add(orderId, TenderKind::cash, 500).result();
    // Cash of 500 on the bill shows as paid text once it is taken.
    if (!waitFor([sale] { return !sale->paidText().isEmpty(); }))
        return false;
    for (const Size &size : kSizes) {
        const QString suffix = QStringLiteral("%1-%2.png").arg(size.name, theme);
        if (!grab(window, size, out.filePath(QStringLiteral("sale-part-paid-") + suffix)))
            return false;
        if (!shootPopup(window, QStringLiteral("basketSheet"),
                        [window] { QMetaObject::invokeMethod(qmltest::findNamed(window, QStringLiteral("basketSheet")), "open"); },
                        out.filePath(QStringLiteral("sale-part-paid-basket-") + suffix)))
            return false;
        // With money on the bill Void opens its refusal dialog instead of the void dialog.
        if (!shootPopup(window, QStringLiteral("voidRefusedDialog"), [sale] { sale->runAction(QStringLiteral("void")); },
                        out.filePath(QStringLiteral("sale-void-refused-") + suffix)))
            return false;
        waitFor([sale] { return !sale->voidAction()->isBusy(); });
    }
    // The cash is removed and its paid text waited out, so the shots that follow show the unpaid
    // bill.
    context.tenderRepository().remove(cash.id).waitForFinished();
    if (!waitFor([sale] { return sale->paidText().isEmpty(); }))
        return false;

    // A long bill: the receipt stands at its foot, with the last line in sight. Its added lines
    // go again, so the screens after these show the bill above.
    const qsizetype shortBill = sale->receipt()->lineRows().size();
    // The ids of the lines added for the long bill, kept so that they can be removed again.
    std::vector<QString> added;
    for (size_t i = 6; i < products.size() && i < 40; ++i)
        orders.addLine(orderId, products[i]).waitForFinished();
    // Products from index 6 up to 39 are added (at most 34 lines); more receipt rows than before
    // show they arrived.
    if (!waitFor([sale, shortBill] { return sale->receipt()->lineRows().size() > shortBill; }))
        return false;
    settle(300);
    // All line ids are collected and the first `shortBill` dropped, which takes the ids after the
    // bill's earlier lines as the added ones.
    for (const OrderLine &line : sale->snapshot().lines)
        added.push_back(line.id);
    added.erase(added.begin(), added.begin() + shortBill);
    if (!grabAll(window, QStringLiteral("sale-long-bill"), theme, out))
        return false;
    // Removing the added lines and waiting for the row count to return leaves the bill as it was
    // for the shots after these.
    for (const QString &line : added)
        orders.removeLine(orderId, line).waitForFinished();
    if (!waitFor([sale, shortBill] { return sale->receipt()->lineRows().size() == shortBill; }))
        return false;


    // Management, shot with the shell found again by type.
    if (!shootManagement(window, qmltest::findInItems<ShellController>(window->contentItem()), theme, out))
        return false;

    // The Tables screen's number dialog, then the sign-out dialog over the shell.
    shell->goTo(QStringLiteral("Table"));
    // The Tables section; its screen must exist before its shots.
    if (!waitFor([window] { return sectionScreen(window) != nullptr; }))
        return false;
    settle(600);
    if (!grabAll(window, QStringLiteral("tables"), theme, out))
        return false;
    // The number dialog is opened with the transfer title and a null second argument; failure to
    // find or open it ends the pass.
    QObject *numberDialog = qmltest::findNamed(sectionScreen(window), QStringLiteral("tablesNumberDialog"));
    if (!numberDialog
        || !QMetaObject::invokeMethod(numberDialog, "ask", Q_ARG(QVariant, TablesPageController::transferDialogTitle),
                                      Q_ARG(QVariant, QVariant())))
        return false;
    settle(800);
    if (!grabAll(window, QStringLiteral("tables-number"), theme, out) || !call(window, QStringLiteral("tablesNumberDialog"), "close"))
        return false;
    settle(300);
    // The sign-out dialog over the shell, at each width.
    for (const Size &size : kSizes) {
        window->resize(size.width, size.height);
        settle(300);
        if (!shootPopup(window, QStringLiteral("logoutDialog"),
                        [window] { QMetaObject::invokeMethod(qmltest::findNamed(window->contentItem(), QStringLiteral("logoutDialog")), "open"); },
                        out.filePath(QStringLiteral("signout-%1-%2.png").arg(size.name, theme))))
            return false;
    }

    // The network unplugged: the shell's badge says so.
    shell->goTo(QStringLiteral("Sale"));
    // Switching the connection to "none" must turn the badge offline; it is switched back to
    // "ethernet" and must come back online before going on.
    if (!network)
        return false;
    network->set({QStringLiteral("none")});
    if (!waitFor([shell] { return !shell->badge()->online(); }))
        return false;
    if (!grabAll(window, QStringLiteral("offline"), theme, out))
        return false;
    network->set({QStringLiteral("ethernet")});
    if (!waitFor([shell] { return shell->badge()->online(); }))
        return false;

    // The drawer is only shot on the phone; its position reaching 1.0 means fully open.
    const Size &phone = kSizes[0];
    window->resize(phone.width, phone.height);
    settle(200);
    QObject *drawer = qmltest::findNamed(window->contentItem(), QStringLiteral("shellDrawer"));
    if (!drawer || !QMetaObject::invokeMethod(drawer, "open"))
        return false;
    if (!waitFor([drawer] { return drawer->property("position").toReal() >= 1.0; }))
        return false;
    if (!grab(window, phone, out.filePath(QStringLiteral("drawer-%1-%2.png").arg(phone.name, theme))))
        return false;
    // Not checked: the drawer is closed, waiting until its position is back at 0.
    QMetaObject::invokeMethod(drawer, "close");
    waitFor([drawer] { return drawer->property("position").toReal() <= 0.0; });

    // The bill rung up above, on the payment screen of a fresh sale screen (only the current
    // section's screen exists).
    shell->goTo(QStringLiteral("Sale"));
    // Only the current section's screen exists, so going back to Sale gives a new sale page; its
    // controller must show the bill's lines again.
    SaleController *again = nullptr;
    if (!waitFor([&] {
            QObject *page = qmltest::findNamed(window->contentItem(), QStringLiteral("salePage"));
            again = page ? page->property("controller").value<SaleController *>() : nullptr;
            return again && again->hasLines();
        }))
        return false;
    settle(400);
    // The order of steps matters and `&&` stops at the first failure: the pending card needs the
    // bill unpaid, shootPayment pays it, the print sheets then need fresh bills, and the refused
    // sign-in comes last because revoking the token ends the session. The database file for the
    // write lock is the app database's file name inside the temporary folder.
    return shootPendingCard(window, again, context, theme, out)
           && shootPayment(window, again, QDir(path).filePath(QString::fromLatin1(AppDatabase::kFileName)), theme, out)
           && shootPrintSheets(window, again, context, theme, out) && shootRefusedSignIn(window, context, server, theme, out);
}

// The card payment dialog at each of its steps, as the provider's reports leave it.
bool shootCardDialog(const QString &theme, const QDir &out)
{
    // A separate engine and an inline window hosting the card payment view with its own
    // controller; no server is used, each step is applied to the controller directly, and the
    // required `dark` property sets the theme on completion.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport TilomaEPOS\n"
                      "Window {\n id: host; visible: true; width: 390; height: 844\n"
                      " required property bool dark\n"
                      " property alias controller: card\n"
                      " color: PosTheme.background\n"
                      " Component.onCompleted: PosTheme.isDark = dark\n"
                      " CardPaymentController { id: card }\n"
                      " CardPaymentView { controller: card }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/CardScreenshots.qml")));
    // The window is owned here and destroyed when this function returns.
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("dark"), theme == QLatin1String("dark")}}));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *card =
        root ? qobject_cast<CardPaymentController *>(root->property("controller").value<QObject *>()) : nullptr;
    // A missing window or controller means the inline QML failed, so the component's errors are
    // printed.
    if (!window || !card) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    // Shoots the current step at every width as "card-step-size-theme.png", for example
    // "card-pin-phone-dark.png".
    const auto shots = [&](const char *step) {
        for (const Size &size : kSizes) {
            const QString name = QStringLiteral("card-%1-%2-%3.png").arg(QLatin1String(step), size.name, theme);
            if (!grab(window, size, out.filePath(name)))
                return false;
        }
        return true;
    };
    const QString label = QStringLiteral("tm_counter");
    // A 3450-minor-unit payment on a card machine (second argument false), before any report from
    // the provider.
    card->show(3450, false);
    if (!shots("starting"))
        return false;
    card->applySession(DojoSession{QStringLiteral("Authorized"), QStringLiteral("PresentCard")}, label);
    if (!shots("present"))
        return false;
    card->applySession(DojoSession{QStringLiteral("Authorized"), QStringLiteral("EnterPin")}, label);
    if (!shots("pin"))
        return false;
    card->applySession(DojoSession{QStringLiteral("Authorized"), QStringLiteral("PleaseWait")}, label);
    if (!shots("processing"))
        return false;
    // The check stays open until answered below; the machine's last notice was "Please wait".
    card->applySession(DojoSession{QStringLiteral("SignatureVerificationRequired"), QStringLiteral("PleaseWait")},
                       label);
    // The task is kept so the signature question stays open during the shots; answering true lets
    // the steps continue.
    QCoro::Task<bool> signature = card->askSignature();
    if (!shots("signature"))
        return false;
    card->answerSignature(true);
    card->applySession(DojoSession{QStringLiteral("Authorized"), QStringLiteral("RemoveCard")}, label);
    if (!shots("remove"))
        return false;
    card->applySession(DojoSession{QStringLiteral("Captured"), QStringLiteral("RemoveCard")}, label);
    if (!shots("done"))
        return false;
    // The hosted checkout in the browser: no card machine, "Cancel payment" throughout, the
    // page open and the payment awaited between the provider's checks.
    card->show(3450, true, DesktopCardMode::hostedCheckout);
    // The hosted checkout in both stages: waiting for the card, then checking.
    card->applyStage(DojoStage::awaitingCard);
    card->applyStage(DojoStage::checking);
    return shots("checkout");
}

} // namespace

int main(int argc, char *argv[])
{
    // Renders offscreen unless a platform is already chosen in the environment; the Material style
    // is set before any QML loads.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The output folder is the first argument, "screenshots" by default, created with any missing
    // parents.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    FakeBackOffice server;
    FakeCardProvider cards;
    // Both fake servers must listen before anything is shot; either failing ends the run with 1.
    if (!server.start() || !cards.start()) {
        std::fprintf(stderr, "The fake servers could not listen on 127.0.0.1\n");
        return 1;
    }
    // A single available terminal for the card provider.
    cards.setTerminals(Json::array({Json{{"id", "tm_counter_1"}, {"status", "Available"}, {"properties", {{"tid", "Counter 1"}}}}}));
    QStringList themes{QStringLiteral("light"), QStringLiteral("dark")};
    // A second argument replaces both themes with that one string as given.
    if (argc > 2)
        themes = {QString::fromLocal8Bit(argv[2])};
    // Each theme gets a full app pass, then the card dialog; the first failure ends the run with
    // 1.
    for (const QString &theme : themes) {
        if (!shoot(server, cards, theme, out)) {
            std::fprintf(stderr, "Could not render the %s screens\n", qPrintable(theme));
            return 1;
        }
        if (!shootCardDialog(theme, out)) {
            std::fprintf(stderr, "Could not render the %s card dialog\n", qPrintable(theme));
            return 1;
        }
    }
    return 0;
}
