/*
 * Drives the till's QML shell end to end on top of ShellPageTest. Each test starts a till against
 * a fake back office with startTill or openSignedIn, loads the window, and then finds items by
 * objectName to click them or set their properties. It checks both the scene and the
 * ShellController returned by shell(). The tests cover the theme, the splash and sign-in,
 * navigation at set widths, the section screens, and QML pages written at run time into a
 * temporary directory. They also cover the Logout dialog's cancel, failure, success and
 * sign-in-again paths, using a pulled catalogue's product count to show what sign-out keeps or
 * wipes.
 */
#include "support/qml_leak_suppressions.h"
#include "shell_page_test.h"

#include "data/sync/back_office_client.h"
#include "data/sync/catalogue_pull.h"
#include "data/orders/table_repository.h"
#include "data/orders/order_repository.h"
#include "data/sync/sync_service.h"
#include "support/locked_secret_store.h"
#include "ui/context/session_scope.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using qmltest::findNamed;

// m_pages holds the QML files that the page-swapping tests write and then hand to the controller
// as page URLs, so it lives as long as the test object.
class TestShellPage : public ShellPageTest
{
    Q_OBJECT

    QTemporaryDir m_pages;

private:
    // Signs a back-office client in with the demo user's token from the fake server and pulls the
    // demo office's catalogue into the signed-in database. The network manager and client live
    // only for this call, so the pull is awaited here before they go out of scope.
    void pullCatalogue()
    {
        QNetworkAccessManager network;
        BackOfficeClient client(&network, till().server.apiBase(), till().server.tokenFor(FakeBackOffice::demoEmail));
        awaitTask(catalogue_pull::pullCatalogue(client, context().database(), FakeBackOffice::demoOffice));
    }

    // Counts rows in the products table through the database's run queue, with result() unwrapping
    // the value. The sign-out tests compare this count before and after to show whether local data
    // was wiped.
    qint64 products()
    {
        return result(context().database().run([](Connection &c) { return c.count(AppDatabase::products()); }));
    }

    // The tests that swap section pages write their QML into this directory, so a directory that
    // could not be created fails the test before anything runs.
    void setUp() override { QVERIFY(m_pages.isValid()); }

private slots:
    // The baseline start: the window title, the dark theme that applies when no mode is stored,
    // and the sign-in button shown once the splash is gone.
    void theWindow()
    {
        QVERIFY(startTill());
        QVERIFY(load());
        QCOMPARE(window()->title(), QStringLiteral("TilomaEPOS"));
        // No stored theme mode: dark.
        QCOMPARE(window()->property("dark").toBool(), true);
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("signInButton"))));
    }

    // The preference is written before the till starts, so it is already stored when load() builds
    // the window.
    void aStoredLightModeIsLight()
    {
        till().preferences->setString(QStringLiteral("theme_mode"), QStringLiteral("light"));
        QVERIFY(startTill());
        QVERIFY(load());
        QTRY_COMPARE(window()->property("dark").toBool(), false);
    }

    // Without video playback the splash gives way at once, well before its six seconds.
    void aClipThatCannotPlayEndsTheSplashAtOnce()
    {
        // The clip names a resource that does not exist, while the splash would otherwise last
        // 6000 ms.
        QVERIFY(startTill([](AppPlatform &platform) {
            platform.splashDurationMs = 6000;
            platform.splashClip = QUrl(QStringLiteral("qrc:/no/such/clip.mp4"));
        }));
        QVERIFY(load());
        // The 4000 ms wait is shorter than the 6000 ms splash, so passing shows the splash ended
        // early rather than on its timer.
        QTRY_VERIFY_WITH_TIMEOUT(qmltest::shownOpaque(named(QStringLiteral("signInButton"))), 4000);
    }

    // An office stored with no token still lands on sign-in, and no shell controller is created.
    void aSessionWithoutTokenOpensSignIn()
    {
        QVERIFY(startTill());
        till().storeSession(FakeBackOffice::demoOffice, std::nullopt);
        QVERIFY(load());
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("signInButton"))));
        QVERIFY(!shell());
    }

    // Signs in through the form itself. It then waits in turn for the shell, its open order and a
    // started sync service, and checks that the scope belongs to the demo office.
    void signingInOpensTheShell()
    {
        QVERIFY(startTill());
        QVERIFY(load());
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("signInButton"))));
        QVERIFY(named(QStringLiteral("signInEmail"))->setProperty("text", FakeBackOffice::demoEmail));
        QVERIFY(named(QStringLiteral("signInPassword"))->setProperty("text", FakeBackOffice::demoPassword));
        click(QStringLiteral("signInButton"));
        QTRY_VERIFY(shell());
        QTRY_VERIFY(shell()->hasOrder());
        QVERIFY(shell()->scope()->syncService()->isStarted());
        QCOMPARE(shell()->scope()->office(), FakeBackOffice::demoOffice);
        // Either outcome counts here: a placeholder shown, or a page set for the current section.
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("sectionPlaceholder"))) || shell()->sectionPage().isValid());
    }

    // The first two rows straddle the breakpoint: 1100 px gives the wide layout with a rail and
    // title bar, while 1099 px already gives the compact top bar.
    void navigation_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("desktop at 1100") << 1100 << false;
        QTest::newRow("tablet at 1099") << 1099 << true;
        QTest::newRow("phone") << 390 << true;
    }

    // In the compact layout the section is changed through the drawer, and in the wide layout
    // through the rail. Both paths must end on the Reports screen with the Sale page destroyed.
    void navigation()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QVERIFY(openSignedIn(width));
        QTRY_COMPARE(qmltest::shownOpaque(named(QStringLiteral("shellTopBar"))), compact);
        QCOMPARE(qmltest::shownOpaque(named(QStringLiteral("shellRail"))), !compact);
        QCOMPARE(qmltest::shownOpaque(named(QStringLiteral("shellTitleBar"))), !compact);
        // The Sale section is the sale screen.
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("salePage"))));
        QVERIFY(!named(QStringLiteral("sectionPlaceholder")));

        if (compact) {
            QCOMPARE(named(QStringLiteral("shellTopBarTitle"))->property("text").toString(), QStringLiteral("Sale"));
            click(QStringLiteral("shellMenuButton"));
            auto *drawer = named(QStringLiteral("shellDrawer"));
            QVERIFY(drawer);
            // The drawer counts as open only when its position reaches 1.0. It is waited on
            // because the drawer animates.
            QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
            QObject *drawerRail = named(QStringLiteral("drawerRail"));
            // The search is scoped to drawerRail, so the brand and the Reports item found are the
            // drawer's own and not those of the hidden main rail.
            QVERIFY(qmltest::shownOpaque(findNamed(drawerRail, QStringLiteral("drawerBrand"))));
            // The drawer's own Reports item.
            auto *item = qobject_cast<QQuickItem *>(findNamed(drawerRail, QStringLiteral("navItem_Reports")));
            QVERIFY(item);
            qmltest::clickCentre(item);
            // Choosing an item closes the drawer, with its position back at 0.0, and retitles the
            // top bar.
            QTRY_COMPARE(drawer->property("position").toReal(), 0.0);
            QCOMPARE(named(QStringLiteral("shellTopBarTitle"))->property("text").toString(), QStringLiteral("Reports"));
        } else {
            click(QStringLiteral("navItem_Reports"));
        }
        QCOMPARE(shell()->sectionLabel(), QStringLiteral("Reports"));
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("reportsTitle"))));
        QCOMPARE(named(QStringLiteral("reportsTitle"))->property("text").toString(), QStringLiteral("End of Day"));
        // Only the current section's page exists.
        QTRY_COMPARE(qmltest::countNamed(window()->contentItem(), QStringLiteral("sectionPlaceholder")), 0);
        QTRY_VERIFY(!named(QStringLiteral("salePage")));
    }

    // The management sections have their screens: none shows the placeholder.
    void everySectionHasItsScreen_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("item");
        QTest::newRow("Sale") << "Sale" << "salePage";
        QTest::newRow("Receipts") << "Receipts" << "receiptsTitle";
        QTest::newRow("Reports") << "Reports" << "reportsTitle";
        QTest::newRow("Product") << "Product" << "productsSummary";
        QTest::newRow("Functions") << "Functions" << "functionsTitle";
        QTest::newRow("Settings") << "Settings" << "settingsTitle";
        QTest::newRow("About") << "About" << "aboutFlick";
    }
    // goTo takes the row's label, which must match sectionLabel exactly. The row's item name is
    // then expected to appear with no placeholder anywhere.
    void everySectionHasItsScreen()
    {
        QFETCH(QString, label);
        QFETCH(QString, item);
        QVERIFY(openSignedIn(1280));
        QTRY_VERIFY(shell()->hasOrder());
        shell()->goTo(label);
        QCOMPARE(shell()->sectionLabel(), label);
        QTRY_VERIFY(named(item));
        QTRY_COMPARE(qmltest::countNamed(window()->contentItem(), QStringLiteral("sectionPlaceholder")), 0);
    }

    // Settings opens the printers page over the whole shell; its back button returns.
    void settingsOpensThePrintersPage()
    {
        QVERIFY(openSignedIn(1280));
        shell()->goTo(QStringLiteral("Settings"));
        // Waits until the Settings page has laid out the printers row with a real area before
        // scrolling to it.
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("printersRow"))));
        QObject *flick = named(QStringLiteral("settingsFlick"));
        // Scrolls the flick to its end: contentY = contentHeight − height, so content 1500 px tall
        // in an 800 px view gives 700. This brings printersRow into view before the click.
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->property("height").toReal());
        // The tree is polished after the scroll so that the click uses the row's scrolled
        // position.
        qmltest::polishTree(window()->contentItem());
        click(QStringLiteral("printersRow"));
        QTRY_VERIFY(shell()->isPageOpen());
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("printersBack"))));
        QCOMPARE(named(QStringLiteral("printersBarTitle"))->property("text").toString(), QStringLiteral("Printers"));
        QTRY_VERIFY(qmltest::shownWithArea(named(QStringLiteral("printerCard0Empty"))));
        // The polish is repeated before clicking back, because the printers page has just been
        // laid out over the shell.
        qmltest::polishTree(window()->contentItem());
        click(QStringLiteral("printersBack"));
        // Closing the page leaves the shell on the section it was opened from.
        QTRY_VERIFY(!shell()->isPageOpen());
        QCOMPARE(shell()->sectionLabel(), QStringLiteral("Settings"));
    }

    void theBadgeShowsTheSyncStatus()
    {
        QVERIFY(openSignedIn(1280));
        // The badge's online state is waited on first, then the text shown for it inside the title
        // bar strip.
        QTRY_VERIFY(shell()->badge()->online());
        QObject *strip = named(QStringLiteral("shellTitleBar"));
        QTRY_COMPARE(findNamed(strip, QStringLiteral("syncBadgeText"))->property("text").toString(),
                     QStringLiteral("Online"));
    }

    // The shell hands the current order and its callbacks to the screens that take them.
    void screensGetTheOrderAndCallbacks()
    {
        // The probe page declares the property and signals that the shell wires, and it is set at
        // indexes 0, 1 and 5. Every section the signals move to therefore shows a fresh probe that
        // can be found by one name.
        QFile page(m_pages.filePath(QStringLiteral("ProbePage.qml")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("import QtQuick\n"
                   "Item {\n"
                   "    objectName: \"probePage\"\n"
                   "    property string currentOrderId\n"
                   "    signal newOrder()\n"
                   "    signal switchOrder(string orderId)\n"
                   "    signal recall(string orderId)\n"
                   "    signal reports()\n"
                   "    signal receipts()\n"
                   "    signal tables()\n"
                   "}\n");
        page.close();
        const QUrl probe = QUrl::fromLocalFile(page.fileName());

        QVERIFY(openSignedIn(1280));
        ShellController *controller = shell();
        for (int index : {0, 1, 5})
            controller->setPage(index, probe);
        controller->select(5);
        QTRY_VERIFY(named(QStringLiteral("probePage")));
        QObject *functions = named(QStringLiteral("probePage"));
        QCOMPARE(functions->property("currentOrderId").toString(), controller->currentOrderId());
        // A QPointer becomes null once its page is destroyed. Waiting for !previous shows that the
        // section change built a new page instead of reusing the old one.
        QPointer<QObject> previous = functions;
        QVERIFY(QMetaObject::invokeMethod(functions, "tables"));
        QCOMPARE(controller->sectionLabel(), QStringLiteral("Table"));

        QTRY_VERIFY(!previous && named(QStringLiteral("probePage")));
        QObject *tables = named(QStringLiteral("probePage"));
        previous = tables;
        // Builds a real parked order for recall: a new order with one line, Cola at 180 minor
        // units and PLU 2001, parked at table 3.
        const QString parked = result(context().orderRepository().openOrder());
        Product cola;
        cola.pluId = 2001;
        cola.name = QStringLiteral("Cola");
        cola.priceMinor = 180;
        result(context().orderRepository().addLine(parked, cola));
        result(context().tableRepository().park(parked, 3));
        // Recall makes the parked order current and moves to Sale, where the new probe must carry
        // that order's id.
        QVERIFY(QMetaObject::invokeMethod(tables, "recall", Q_ARG(QString, parked)));
        QTRY_COMPARE(controller->currentOrderId(), parked);
        QCOMPARE(controller->sectionLabel(), QStringLiteral("Sale"));

        QTRY_VERIFY(!previous && named(QStringLiteral("probePage")));
        QObject *sale = named(QStringLiteral("probePage"));
        QCOMPARE(sale->property("currentOrderId").toString(), parked);
        // newOrder must replace the current order with a new one, and the page's property must
        // follow it. switchOrder then brings back the parked order.
        QVERIFY(QMetaObject::invokeMethod(sale, "newOrder"));
        QTRY_VERIFY(controller->currentOrderId() != parked);
        QCOMPARE(sale->property("currentOrderId").toString(), controller->currentOrderId());
        QVERIFY(QMetaObject::invokeMethod(sale, "switchOrder", Q_ARG(QString, parked)));
        QTRY_COMPARE(sale->property("currentOrderId").toString(), parked);
    }

    // A message shown just before a screen changes the section stays up; a full page covers the
    // whole shell, one at a time, until it closes.
    void messagesAndFullPages()
    {
        // The talking page adds message and openPage to the signals the shell wires. The full page
        // is an opaque white Rectangle, so shownOpaque can tell whether it covers the shell.
        QFile page(m_pages.filePath(QStringLiteral("TalkingPage.qml")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("import QtQuick\n"
                   "Item {\n"
                   "    objectName: \"talkingPage\"\n"
                   "    property string currentOrderId\n"
                   "    signal tables()\n"
                   "    signal message(string text, int durationMs)\n"
                   "    signal openPage(url page, var properties)\n"
                   "}\n");
        page.close();
        QFile full(m_pages.filePath(QStringLiteral("FullPage.qml")));
        QVERIFY(full.open(QIODevice::WriteOnly));
        full.write("import QtQuick\n"
                   "Rectangle {\n"
                   "    objectName: \"fullPage\"\n"
                   "    property string orderId\n"
                   "    color: \"white\"\n"
                   "    signal closed()\n"
                   "}\n");
        full.close();
        const QUrl talking = QUrl::fromLocalFile(page.fileName());
        const QUrl fullPage = QUrl::fromLocalFile(full.fileName());

        QVERIFY(openSignedIn(1280));
        ShellController *controller = shell();
        // The talking page stands at indexes 1 and 5, so the section that tables moves to also has
        // a talking page.
        for (int index : {1, 5})
            controller->setPage(index, talking);
        controller->select(5);
        QTRY_VERIFY(named(QStringLiteral("talkingPage")));
        QPointer<QObject> functions = named(QStringLiteral("talkingPage"));
        // The message is sent on the page that is about to be destroyed. The bar must still be
        // opened with that text after the section has changed.
        QVERIFY(QMetaObject::invokeMethod(functions, "message", Q_ARG(QString, QStringLiteral("Saved to table 4.")),
                                          Q_ARG(int, 4000)));
        QVERIFY(QMetaObject::invokeMethod(functions, "tables"));
        QTRY_VERIFY(!functions && named(QStringLiteral("talkingPage")));
        QCOMPARE(controller->sectionLabel(), QStringLiteral("Table"));
        QObject *bar = named(QStringLiteral("shellMessageBar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->property("opened").toBool());
        QCOMPARE(bar->property("text").toString(), QStringLiteral("Saved to table 4."));

        QObject *tables = named(QStringLiteral("talkingPage"));
        // The properties map is applied to the full page on creation, so its orderId must equal
        // the current order's id.
        QVariantMap properties{{QStringLiteral("orderId"), controller->currentOrderId()}};
        QVERIFY(QMetaObject::invokeMethod(tables, "openPage", Q_ARG(QUrl, fullPage), Q_ARG(QVariant, properties)));
        QTRY_VERIFY(named(QStringLiteral("fullPage")));
        auto *cover = qobject_cast<QQuickItem *>(named(QStringLiteral("fullPage")));
        QTRY_VERIFY(qmltest::shownOpaque(cover));
        QCOMPARE(cover->property("orderId").toString(), controller->currentOrderId());
        // Rail and title bar included.
        QCOMPARE(cover->mapRectToScene(QRectF(0, 0, cover->width(), cover->height())),
                 QRectF(0, 0, window()->width(), window()->height()));
        QVERIFY(controller->isPageOpen());
        // A second openPage while one is open is refused with false, and the scene still holds
        // exactly one full page.
        QVERIFY(!controller->openPage(fullPage));
        QCOMPARE(qmltest::countNamed(window()->contentItem(), QStringLiteral("fullPage")), 1);

        // Emitting closed clears isPageOpen at once, while the cover and the page stack are waited
        // on to disappear.
        QVERIFY(QMetaObject::invokeMethod(cover, "closed"));
        QVERIFY(!controller->isPageOpen());
        QTRY_VERIFY(!qmltest::shownOpaque(qobject_cast<QQuickItem *>(named(QStringLiteral("fullPage")))));
        QVERIFY(!qmltest::shownOpaque(qobject_cast<QQuickItem *>(named(QStringLiteral("shellPageStack")))));
    }

    // Cancelling the dialog must leave the catalogue count, the signed-in state, the shell and its
    // undisposed scope as they were.
    void cancellingSignOutDeletesNothing()
    {
        QVERIFY(openSignedIn(1280));
        pullCatalogue();
        const qint64 before = products();
        QVERIFY(before > 0);
        click(QStringLiteral("navItem_Logout"));
        QObject *dialog = named(QStringLiteral("logoutDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        click(QStringLiteral("signOutCancel"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(products(), before);
        QVERIFY(context().isSignedIn());
        QVERIFY(shell());
        QVERIFY(!shell()->scope()->isDisposed());
    }

    // A sign-out that fails after the dialog agreed (a locked keyring) leaves the till signed in on
    // the same shell, which shows the bill being rung up.
    void aFailedSignOutKeepsTheShellAndTheBill()
    {
        // The locked store is installed before openSignedIn, so the till under test is built with
        // it.
        till().secrets = std::make_shared<LockedSecretStore>();
        QVERIFY(openSignedIn(1280));
        pullCatalogue();
        QTRY_VERIFY(qmltest::shownOnScreen(named(QStringLiteral("productTile_3001"))));
        // Product 3001 comes from the pulled catalogue. Clicking its tile adds a line to the sale
        // that the SaleController shows for the shell's current order.
        click(QStringLiteral("productTile_3001"));
        auto *sale = qmltest::findInItems<SaleController>(window()->contentItem());
        QVERIFY(sale);
        QTRY_VERIFY(sale->hasLines());
        // Kept as a QPointer so that a destroyed shell would show up as null instead of a dangling
        // pointer.
        const QPointer<ShellController> before = shell();
        const QString order = before->currentOrderId();
        QCOMPARE(sale->orderId(), order);

        click(QStringLiteral("navItem_Logout"));
        const QPointer<QObject> dialog = named(QStringLiteral("logoutDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(named(QStringLiteral("signOutPassword"))->setProperty("text", FakeBackOffice::demoPassword));
        click(QStringLiteral("signOutSubmit"));
        // These waits allow the dialog or the shell to have been deleted, and the fixed 100 ms
        // pause lets queued work run before the checks below.
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        QTRY_VERIFY(!before || !before->isSigningOut());
        QTest::qWait(100);

        QVERIFY(context().isSignedIn());
        QVERIFY(before);
        // The same controller object, order and scope as before the attempt, with sync still
        // running, shows that nothing was rebuilt.
        QCOMPARE(shell(), before.data());
        QCOMPARE(before->currentOrderId(), order);
        QCOMPARE(before->scope(), context().scope());
        QVERIFY(before->scope()->syncService()->isStarted());
        auto *shownSale = qmltest::findInItems<SaleController>(window()->contentItem());
        QVERIFY(shownSale);
        QCOMPARE(shownSale->orderId(), order);
        QTRY_VERIFY(shownSale->hasLines());
        // The sale screen must still show the rung-up line on screen, not only in the controller.
        QTRY_VERIFY(qmltest::shownOnScreen(named(QStringLiteral("liveReceiptLine0"))));
    }

    // A completed sign-out returns to the sign-in screen, leaves the context signed out and
    // empties the products table.
    void signingOutThroughTheDialog()
    {
        QVERIFY(openSignedIn(1280));
        pullCatalogue();
        click(QStringLiteral("navItem_Logout"));
        QObject *dialog = named(QStringLiteral("logoutDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(named(QStringLiteral("signOutPassword"))->setProperty("text", FakeBackOffice::demoPassword));
        click(QStringLiteral("signOutSubmit"));
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("signInButton"))));
        QVERIFY(!context().isSignedIn());
        QCOMPARE(products(), 0);
    }

    // The back office stops taking the sign-in with a sale unsent: the badge says so, and the
    // Logout dialog signs in again; the new shell sends the sale and nothing is wiped.
    void aRefusedSignInIsSignedInAgainThroughTheDialog()
    {
        QVERIFY(openSignedIn(1280));
        pullCatalogue();
        const qint64 before = products();
        QPointer<ShellController> first = shell();
        QTRY_VERIFY(first->badge()->online());
        // Writes an order and its outbox entry straight into the database, so exactly one sale
        // waits unsent.
        result(context().database().run([](Connection &c) {
            c.insert(OrdersCompanion::insert(QStringLiteral("o-away")));
            c.insert(OutboxEntriesCompanion::insert(QStringLiteral("e-away"), QStringLiteral("order"),
                                                    QStringLiteral("o-away"), QStringLiteral("{\"id\":\"o-away\"}")));
        }));
        // Revoking the token and then awaiting a flush makes the sync service meet the refusal
        // before the badge is checked.
        till().server.revokeToken(till().server.tokenFor(FakeBackOffice::demoEmail));
        awaitTask(first->scope()->syncService()->flush());
        QObject *strip = named(QStringLiteral("shellTitleBar"));
        QTRY_COMPARE(findNamed(strip, QStringLiteral("syncBadgeText"))->property("text").toString(),
                     QStringLiteral("Sign in again"));
        // Said on the screen too, not only in the badge's tooltip, with the sale that waits.
        QTRY_VERIFY(qmltest::shownOnScreen(named(QStringLiteral("shellSyncNotice"))));
        // The notice text is the rejected text, then " 1", then the unsent suffix, with the 1
        // matching the single outbox entry inserted above.
        QCOMPARE(textOf(QStringLiteral("shellSyncNoticeText")),
                 SyncBadge::rejectedText + QStringLiteral(" 1") + SyncBadge::rejectedUnsentSuffix);

        click(QStringLiteral("navItem_Logout"));
        QObject *dialog = named(QStringLiteral("logoutDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Against a refused sign-in, the dialog's title, submit button and intro switch to
        // sign-in-again wording.
        QCOMPARE(named(QStringLiteral("signOutTitle"))->property("text").toString(), QStringLiteral("Session ended"));
        QCOMPARE(named(QStringLiteral("signOutSubmit"))->property("text").toString(), QStringLiteral("Sign in again"));
        QVERIFY(named(QStringLiteral("signOutIntro"))->property("text").toString().startsWith(
            QLatin1String("The back office no longer accepts this sign-in.")));
        QVERIFY(named(QStringLiteral("signOutPassword"))->setProperty("text", FakeBackOffice::demoPassword));
        click(QStringLiteral("signOutSubmit"));

        // The first shell must be destroyed and a new one opened with an order. That new shell
        // posts the waiting sale, returns the badge to Online and hides the notice, and the
        // product count shows nothing was wiped.
        QTRY_VERIFY(!first && shell() && shell()->hasOrder());
        QVERIFY(context().isSignedIn());
        QTRY_COMPARE(till().server.postedOrders().size(), 1);
        QObject *newStrip = named(QStringLiteral("shellTitleBar"));
        QTRY_COMPARE(findNamed(newStrip, QStringLiteral("syncBadgeText"))->property("text").toString(),
                     QStringLiteral("Online"));
        QTRY_VERIFY(!qmltest::shownOnScreen(named(QStringLiteral("shellSyncNotice"))));
        QCOMPARE(products(), before);
    }
};

QTEST_MAIN(TestShellPage)
#include "tst_shell_page.moc"
