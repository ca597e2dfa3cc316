#include "support/qml_leak_suppressions.h"
#include "support/screen_checks.h"
#include "support/till_page_test.h"

#include "ui/payment/payment_controller.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QDebug>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

// The main screens of the whole till at a phone's, a tablet's and a small desktop's size, walked
// as a finger and an eye would: every control can be hit and reached, its label fits, no scroll
// bar lies over a control, and texts are shown as the system wrote them.
class TestScreenWalk : public TillPageTest
{
    Q_OBJECT

private:
    // Lays the window out and lets the pages and popups come to rest.
    void settle()
    {
        QTest::qWait(400);
        QTRY_VERIFY_WITH_TIMEOUT(!qmltest::popupInTransition(root()), 5000);
        qmltest::polishTree(window()->contentItem());
        QVERIFY(qmltest::waitForFrame(window()));
    }

    // The item a popup draws in: what a modal popup leaves to press.
    QQuickItem *popupItem(const QString &name) const
    {
        QObject *popup = named(name);
        auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? content->parentItem() : nullptr;
    }

    // The faults of what is on screen under `within` (the window's when none), each under the
    // screen's name.
    QStringList faultsOf(const QString &screen, QQuickItem *within = nullptr)
    {
        QQuickItem *top = within ? within : window()->contentItem();
        QList<QQuickItem *> pressables;
        screencheck::collectPressables(top, pressables);
        QStringList faults;
        faults << screencheck::smallTargets(pressables) << screencheck::unreachable(pressables)
               << screencheck::labelsThatDoNotFit(pressables) << screencheck::underScrollBars(top, pressables)
               << screencheck::capitalised(top);
        for (QString &fault : faults)
            fault.prepend(screen + QStringLiteral(": "));
        return faults;
    }

    void check(const QStringList &faults)
    {
        for (const QString &fault : faults)
            qInfo().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join(QLatin1Char('\n'))));
    }

    void goTo(const QString &section)
    {
        shell()->goTo(section);
        settle();
    }

private slots:
    void everyScreenFitsAFinger_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("phone") << 390 << 844;
        QTest::newRow("tablet") << 1024 << 768;
        QTest::newRow("desktop") << 1280 << 720;
    }
    void everyScreenFitsAFinger()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QVERIFY(signIn(width, height));
        const bool phone = width < 600;
        QStringList faults;

        // A bill with two lines on the sale screen.
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QTRY_VERIFY_WITH_TIMEOUT(sale()->billTotalMinor() > 0, 15000);
        settle();
        faults << faultsOf(QStringLiteral("sale"));
        if (phone) {
            QVERIFY(click(QStringLiteral("action_more")));
            settle();
            faults << faultsOf(QStringLiteral("more sheet"), popupItem(QStringLiteral("moreSheet")));
            QMetaObject::invokeMethod(named(QStringLiteral("moreSheet")), "close");
            settle();
        }
        sale()->runAction(QStringLiteral("void"));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("voidDialog"))->property("opened").toBool(), 15000);
        settle();
        faults << faultsOf(QStringLiteral("void dialog"), popupItem(QStringLiteral("voidDialog")));
        QMetaObject::invokeMethod(named(QStringLiteral("voidDialog")), "close");
        settle();

        // The payment screen, part paid and split, so that shares and "Undo" show.
        QVERIFY(click(QStringLiteral("action_pay")));
        QTRY_VERIFY_WITH_TIMEOUT(payment() && payment()->totalMinor() > 0, 15000);
        settle();
        faults << faultsOf(QStringLiteral("payment"), item(QStringLiteral("paymentPage")));
        // A message (a card tender with no card set up) covers neither the bill's total nor
        // anything to press.
        QVERIFY(click(QStringLiteral("tenderCard")));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("shellMessageBar"))->property("opened").toBool(), 15000);
        settle();
        {
            QQuickItem *bar = popupItem(QStringLiteral("shellMessageBar"));
            QVERIFY(bar);
            const QRectF message = screencheck::sceneRectOf(bar);
            QList<QQuickItem *> below;
            screencheck::collectPressables(item(QStringLiteral("paymentPage")), below);
            for (const char *name : {"liveReceiptTotal", "tenderDueAmount"}) {
                auto *shown = qobject_cast<QQuickItem *>(
                    qmltest::findNamed(item(QStringLiteral("paymentPage")), QString::fromLatin1(name)));
                if (shown && qmltest::shownOnScreen(shown))
                    below << shown;
            }
            for (QQuickItem *covered : below) {
                if (qmltest::unclippedArea(covered).intersects(message))
                    faults << QStringLiteral("payment: the message covers ") + screencheck::describe(covered);
            }
        }
        QVERIFY(click(QStringLiteral("tenderSplit")));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("splitDialog"))->property("opened").toBool(), 15000);
        settle();
        faults << faultsOf(QStringLiteral("split dialog"), popupItem(QStringLiteral("splitDialog")));
        QVERIFY(click(QStringLiteral("splitConfirm")));
        settle();
        QVERIFY(click(QStringLiteral("tenderKey_1")));
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_VERIFY_WITH_TIMEOUT(qmltest::shownOnScreen(named(QStringLiteral("tenderUndo"))), 15000);
        settle();
        faults << faultsOf(QStringLiteral("part-paid split payment"), item(QStringLiteral("paymentPage")));
        payment()->back();
        settle();
        if (QObject *confirm = named(QStringLiteral("paymentConfirmDialog")); confirm && confirm->property("opened").toBool()) {
            QVERIFY(click(QStringLiteral("confirmAccept")));
            settle();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shell()->isPageOpen(), 15000);

        for (const QString &section : {QStringLiteral("Table"), QStringLiteral("Receipts"), QStringLiteral("Reports"),
                                       QStringLiteral("Product"), QStringLiteral("Functions"),
                                       QStringLiteral("Settings"), QStringLiteral("About")}) {
            goTo(section);
            faults << faultsOf(section);
        }
        // Every Functions tile on screen at once where the window is wider than a phone.
        if (!phone) {
            goTo(QStringLiteral("Functions"));
            QList<QQuickItem *> tiles;
            screencheck::collectPressables(item(QStringLiteral("functionsGrid")), tiles);
            QCOMPARE(tiles.size(), 7);
            for (QQuickItem *tile : tiles) {
                if (!qmltest::drawnWhole(tile))
                    faults << QStringLiteral("Functions: a tile is below the fold at %1").arg(screencheck::sceneRectOf(tile).y());
            }
        }
        // The card settings dialog, from Settings.
        goTo(QStringLiteral("Settings"));
        QObject *settings = named(QStringLiteral("shellSection"))->property("item").value<QObject *>();
        QVERIFY(settings && QMetaObject::invokeMethod(settings, "openCardSetup"));
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("cardDialog"))->property("opened").toBool(), 15000);
        settle();
        faults << faultsOf(QStringLiteral("card settings"), popupItem(QStringLiteral("cardDialog")));
        QMetaObject::invokeMethod(named(QStringLiteral("cardDialog")), "close");
        settle();
        check(faults);
    }

    // The print sheet after cash with change, while the window changes size under it (a tablet
    // turned, a window resized): it follows, with its title and buttons whole.
    void thePrintSheetFollowsTheWindow()
    {
        QVERIFY(signIn(1440, 900));
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QTRY_VERIFY_WITH_TIMEOUT(sale()->billTotalMinor() > 0, 15000);
        QVERIFY(click(QStringLiteral("action_pay")));
        QTRY_VERIFY_WITH_TIMEOUT(payment() && payment()->totalMinor() > 0, 15000);
        settle();
        QVERIFY(click(QStringLiteral("tenderKey_5")));
        QVERIFY(click(QStringLiteral("tenderKey_0")));
        QVERIFY(click(QStringLiteral("tenderCash")));
        QTRY_VERIFY_WITH_TIMEOUT(qmltest::shownOnScreen(named(QStringLiteral("noReceiptButton"))), 15000);
        QStringList faults;
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900), QSize(390, 844)}) {
            window()->resize(size);
            settle();
            faults << faultsOf(QStringLiteral("print sheet at %1x%2").arg(size.width()).arg(size.height()),
                               popupItem(QStringLiteral("printReceiptSheet")))
                   << screencheck::truncatedTexts(popupItem(QStringLiteral("printReceiptSheet")));
        }
        QVERIFY(click(QStringLiteral("noReceiptButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!shell()->isPageOpen(), 15000);
        check(faults);
    }
};

QTEST_MAIN(TestScreenWalk)
#include "tst_screen_walk.moc"
