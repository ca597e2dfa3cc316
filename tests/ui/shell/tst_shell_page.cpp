#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "data/sync/back_office_client.h"
#include "data/sync/catalogue_pull.h"
#include "data/orders/table_repository.h"
#include "data/orders/order_repository.h"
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

class TestShellPage : public QmlScreenTest
{
    Q_OBJECT

    QTemporaryDir m_pages;

public:
    // The media stack's own complaints about a machine without sound, and missing brand images,
    // are not ours.
    TestShellPage() : QmlScreenTest({.till = Till::Harness, .ignoredWarnings = qmltest::notOursInTheProgram}) {}

private:
    bool load(int width = 1280, int height = 800)
    {
        return loadProgram(QSize(width, height));
    }

    ShellController *shell() const
    {
        return window() ? qmltest::findInItems<ShellController>(window()->contentItem()) : nullptr;
    }

    void pullCatalogue()
    {
        QNetworkAccessManager network;
        BackOfficeClient client(&network, till().server.apiBase(), till().server.tokenFor(FakeBackOffice::demoEmail));
        awaitTask(catalogue_pull::pullCatalogue(client, context().database(), FakeBackOffice::demoOffice));
    }

    qint64 products()
    {
        return result(context().database().run([](Connection &c) { return c.count(AppDatabase::products()); }));
    }

    bool openSignedIn(int width = 1280)
    {
        if (!startTill())
            return false;
        till().storeSignedInSession();
        if (!load(width))
            return false;
        return QTest::qWaitFor([this] { return shell() && shell()->hasOrder(); });
    }

    void setUp() override { QVERIFY(m_pages.isValid()); }

private slots:
    void theWindow()
    {
        QVERIFY(startTill());
        QVERIFY(load());
        QCOMPARE(window()->title(), QStringLiteral("TilomaEPOS"));
        // No stored theme mode: dark.
        QCOMPARE(window()->property("dark").toBool(), true);
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("signInButton"))));
    }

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
        QVERIFY(startTill([](AppPlatform &platform) {
            platform.splashDurationMs = 6000;
            platform.splashClip = QUrl(QStringLiteral("qrc:/no/such/clip.mp4"));
        }));
        QVERIFY(load());
        QTRY_VERIFY_WITH_TIMEOUT(qmltest::shownOpaque(named(QStringLiteral("signInButton"))), 4000);
    }

    void aSessionWithoutTokenOpensSignIn()
    {
        QVERIFY(startTill());
        till().storeSession(FakeBackOffice::demoOffice, std::nullopt);
        QVERIFY(load());
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("signInButton"))));
        QVERIFY(!shell());
    }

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
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("sectionPlaceholder"))) || shell()->sectionPage().isValid());
    }

    void navigation_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("desktop at 1100") << 1100 << false;
        QTest::newRow("tablet at 1099") << 1099 << true;
        QTest::newRow("phone") << 390 << true;
    }

    void navigation()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QVERIFY(openSignedIn(width));
        QTRY_COMPARE(qmltest::shownOpaque(named(QStringLiteral("shellTopBar"))), compact);
        QCOMPARE(qmltest::shownOpaque(named(QStringLiteral("shellRail"))), !compact);
        QCOMPARE(qmltest::shownOpaque(named(QStringLiteral("shellTitleBar"))), !compact);
        QTRY_VERIFY(qmltest::shownOpaque(named(QStringLiteral("sectionPlaceholder"))));
        QCOMPARE(named(QStringLiteral("placeholderTitle"))->property("text").toString(), QStringLiteral("Sale"));

        if (compact) {
            QCOMPARE(named(QStringLiteral("shellTopBarTitle"))->property("text").toString(), QStringLiteral("Sale"));
            click(QStringLiteral("shellMenuButton"));
            auto *drawer = named(QStringLiteral("shellDrawer"));
            QVERIFY(drawer);
            QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
            QObject *drawerRail = named(QStringLiteral("drawerRail"));
            QVERIFY(qmltest::shownOpaque(findNamed(drawerRail, QStringLiteral("drawerBrand"))));
            // The drawer's own Reports item.
            auto *item = qobject_cast<QQuickItem *>(findNamed(drawerRail, QStringLiteral("navItem_Reports")));
            QVERIFY(item);
            qmltest::clickCentre(item);
            QTRY_COMPARE(drawer->property("position").toReal(), 0.0);
            QCOMPARE(named(QStringLiteral("shellTopBarTitle"))->property("text").toString(), QStringLiteral("Reports"));
        } else {
            click(QStringLiteral("navItem_Reports"));
        }
        QCOMPARE(shell()->sectionLabel(), QStringLiteral("Reports"));
        QTRY_COMPARE(named(QStringLiteral("placeholderTitle"))->property("text").toString(), QStringLiteral("Reports"));
        // Only the current section's page exists.
        QCOMPARE(qmltest::countNamed(window()->contentItem(), QStringLiteral("sectionPlaceholder")), 1);
    }

    void theBadgeShowsTheSyncStatus()
    {
        QVERIFY(openSignedIn(1280));
        QTRY_VERIFY(shell()->badge()->online());
        QObject *strip = named(QStringLiteral("shellTitleBar"));
        QTRY_COMPARE(findNamed(strip, QStringLiteral("syncBadgeText"))->property("text").toString(),
                     QStringLiteral("Online"));
    }

    // The shell hands the current order and its callbacks to the screens that take them.
    void screensGetTheOrderAndCallbacks()
    {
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
        QPointer<QObject> previous = functions;
        QVERIFY(QMetaObject::invokeMethod(functions, "tables"));
        QCOMPARE(controller->sectionLabel(), QStringLiteral("Table"));

        QTRY_VERIFY(!previous && named(QStringLiteral("probePage")));
        QObject *tables = named(QStringLiteral("probePage"));
        previous = tables;
        const QString parked = result(context().orderRepository().openOrder());
        result(context().tableRepository().park(parked, 3));
        QVERIFY(QMetaObject::invokeMethod(tables, "recall", Q_ARG(QString, parked)));
        QTRY_COMPARE(controller->currentOrderId(), parked);
        QCOMPARE(controller->sectionLabel(), QStringLiteral("Sale"));

        QTRY_VERIFY(!previous && named(QStringLiteral("probePage")));
        QObject *sale = named(QStringLiteral("probePage"));
        QCOMPARE(sale->property("currentOrderId").toString(), parked);
        QVERIFY(QMetaObject::invokeMethod(sale, "newOrder"));
        QTRY_VERIFY(controller->currentOrderId() != parked);
        QCOMPARE(sale->property("currentOrderId").toString(), controller->currentOrderId());
        QVERIFY(QMetaObject::invokeMethod(sale, "switchOrder", Q_ARG(QString, parked)));
        QTRY_COMPARE(sale->property("currentOrderId").toString(), parked);
    }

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
};

QTEST_MAIN(TestShellPage)
#include "tst_shell_page.moc"
