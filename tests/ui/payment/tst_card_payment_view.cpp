/*
 * Drives the card payment dialog offscreen in a QML window built from inline source, where a
 * CardPaymentController is bound to a CardPaymentView, and checks what each payment step puts on
 * screen. init starts a fake card provider, then builds the engine and window and waits for the
 * window to be exposed. cleanup destroys them in reverse order and fails the test if any QML
 * warning was collected. Tests either feed sessions straight into the controller with applySession
 * or run a real take() against the fake provider. They then read items by objectName through the
 * small helpers below.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_test_support.h"

#include "fakes/await_task.h"
#include "fakes/fake_card_provider.h"
#include "fakes/recording_url_launcher.h"
#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_provider.h"
#include "ui/payment/card_payment_controller.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using qmltest::findNamed;

namespace {

// Notes the title and prompt each time the prompt changes.
class ShownTexts : public QObject
{
    Q_OBJECT

public:
    // The reader is kept and called at each note, so the pair is captured at the moment of the
    // signal rather than after the payment task has finished.
    explicit ShownTexts(std::function<QString()> read) : m_read(std::move(read)) {}
    QStringList seen;

public Q_SLOTS:
    // Appends one entry per signal, duplicates included, so every pair that was ever shown can be
    // searched afterwards.
    void note() { seen << m_read(); }

private:
    std::function<QString()> m_read;
};

} // namespace

// The card payment dialog on screen, offscreen: each step's picture, texts and dots, and the
// buttons of the signature check and of a hosted checkout driving the fake card provider.
class TestCardPaymentView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    // The Window created from the inline QML. cleanup resets it before the engine that created it.
    std::unique_ptr<QObject> m_root;
    std::unique_ptr<FakeCardProvider> m_fake;

    // The root object is the Window itself. This returns null if creation failed, which init
    // checks.
    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_root.get()); }
    CardPaymentController *controller() const
    {
        // Reached through the "controller" alias that the inline QML declares on the Window.
        return qobject_cast<CardPaymentController *>(m_root->property("controller").value<QObject *>());
    }
    QQuickItem *item(const QString &name) const
    {
        // Searches only below the content item, and returns null when no item has that name or the
        // object found is not a QQuickItem.
        return qobject_cast<QQuickItem *>(findNamed(window()->contentItem(), name));
    }
    // Searched from the root object. viewOpen is false when the view is not found.
    QObject *view() const { return findNamed(m_root.get(), QStringLiteral("cardView")); }
    bool viewOpen() const { return view() && view()->property("opened").toBool(); }
    QString text(const QString &name) const { return qmltest::textOf(item(name), name); }
    bool shown(const QString &name) const { return qmltest::shownWithArea(item(name)); }

    void click(const QString &name)
    {
        // Polishes first so that positions and sizes are current before the centre is computed.
        // QVERIFY2 returns only from click, so the calling test carries on after a failed check.
        qmltest::polishTree(window()->contentItem());
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        qmltest::clickCentre(target);
    }

    // The dots that are lit, and the one drawn larger.
    QString dots() const
    {
        QString out;
        // One character per dot: 'O' for the current dot, 'o' for a lit one and '.' otherwise. For
        // example, "oO..." means step 0 is done and step 1 is current.
        for (int i = 0; i < CardPaymentController::dotCount(); ++i) {
            QQuickItem *dot = item(QStringLiteral("cardDot%1").arg(i));
            // A missing dot yields a marker string, so the QCOMPARE failure names the dot.
            if (!dot)
                return QStringLiteral("<missing dot %1>").arg(i);
            out += dot->property("current").toBool()
                       ? QLatin1Char('O')
                       : (dot->property("lit").toBool() ? QLatin1Char('o') : QLatin1Char('.'));
        }
        return out;
    }

    std::shared_ptr<DojoProvider> counter() const
    {
        // A fresh counter-terminal provider on each call, aimed at the fake's base URL with
        // terminal "tm_counter" and the fake's quick timings.
        return std::make_shared<DojoProvider>(QStringLiteral("sk_test"), QStringLiteral("shid"), QStringLiteral("rsid"),
                                              QStringLiteral("tm_counter"), QUrl(m_fake->baseUrl()),
                                              FakeCardProvider::quickTimings(2s, 20s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before any engine exists. Warnings collected here are cleared in init for
        // each test.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qmltest::installWarningCollector();
    }
    void init()
    {
        qmltest::clearWarnings();
        // The fake starts before the QML is built, so counter() and baseUrl() are valid in every
        // test.
        m_fake = std::make_unique<FakeCardProvider>();
        QVERIFY(m_fake->start());
        m_engine = qmltest::moduleEngine();
        const QByteArray qml = "import QtQuick\nimport TilomaEPOS\n"
                               "Window {\n width: 600; height: 900; visible: true\n"
                               " color: PosTheme.background\n"
                               " property alias controller: card\n"
                               " CardPaymentController { id: card }\n"
                               " CardPaymentView { objectName: \"cardView\"; controller: card }\n"
                               "}\n";
        m_root.reset(
            qmltest::createFromQml(*m_engine, qml, QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/CardHost.qml"))));
        // Waiting for exposure gives the items geometry before shownWithArea and clicks depend on
        // it.
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(controller());
    }
    void cleanup()
    {
        // Tears down window, engine, then fake. Warnings are taken last, so any warning raised
        // during teardown also fails the test.
        m_root.reset();
        m_engine.reset();
        m_fake.reset();
        const QStringList warnings = qmltest::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The counter machine's reports, one after the other, as the provider's callbacks give them.
    void stepsOfACounterPayment()
    {
        CardPaymentController *card = controller();
        QVERIFY(!viewOpen());
        // 1250 minor units is shown as £12.50 in the check below.
        card->show(1250, false);
        QTRY_VERIFY(viewOpen());
        QCOMPARE(text(QStringLiteral("cardAmount")), QStringLiteral("£12.50"));
        QCOMPARE(text(QStringLiteral("cardTitle")), QStringLiteral("Starting"));
        QCOMPARE(text(QStringLiteral("cardPrompt")), QStringLiteral("Setting up the payment"));
        // Before any session arrives, the first dot is current and none is lit.
        QCOMPARE(dots(), QStringLiteral("O...."));
        QVERIFY(!shown(QStringLiteral("cardTerminalRow")));
        QVERIFY(item(QStringLiteral("cardPicture"))->property("pulsing").toBool());
        // A counter payment offers no button outside the signature check.
        QVERIFY(!shown(QStringLiteral("cardCancel")) && !shown(QStringLiteral("cardSignatureRow")));
        qmltest::saveScreenshot(window(), QStringLiteral("card-starting"));

        // The terminal id passed here becomes the terminal row's label.
        card->applySession(DojoSession{QStringLiteral("Authorized"), QStringLiteral("PresentCard")},
                           QStringLiteral("tm_counter"));
        QCOMPARE(text(QStringLiteral("cardTitle")), QStringLiteral("Present card"));
        QCOMPARE(text(QStringLiteral("cardPrompt")), QStringLiteral("Ask the customer to present their card"));
        // The old pair fades out under the new one.
        QCOMPARE(text(QStringLiteral("cardOldTitle")), QStringLiteral("Starting"));
        // QTRY because the old and new pairs animate their opacity.
        QTRY_COMPARE(item(QStringLiteral("cardOldTitle"))->parentItem()->opacity(), 0.0);
        QTRY_COMPARE(item(QStringLiteral("cardTitle"))->parentItem()->opacity(), 1.0);
        QVERIFY(shown(QStringLiteral("cardTerminalRow")));
        QCOMPARE(text(QStringLiteral("cardTerminalLabel")), QStringLiteral("tm_counter"));
        QCOMPARE(dots(), QStringLiteral("oO..."));
        // The current dot animates to width 14 and the previous one back to 10.
        QTRY_COMPARE(item(QStringLiteral("cardDot1"))->width(), 14.0);
        QTRY_COMPARE(item(QStringLiteral("cardDot0"))->width(), 10.0);

        // With std::nullopt, the label already shown is kept, as the check after "Enter PIN"
        // confirms.
        card->applySession(DojoSession{QStringLiteral("Authorized"), QStringLiteral("EnterPin")}, std::nullopt);
        QCOMPARE(text(QStringLiteral("cardTitle")), QStringLiteral("Enter PIN"));
        QCOMPARE(dots(), QStringLiteral("ooO.."));
        QCOMPARE(text(QStringLiteral("cardTerminalLabel")), QStringLiteral("tm_counter"));
        QVERIFY(shown(QStringLiteral("cardIcon_pin")) && !shown(QStringLiteral("cardSpinner")));
        QVERIFY(!shown(QStringLiteral("cardIcon_present")));

        card->applySession(DojoSession{QStringLiteral("Authorized"), QStringLiteral("PleaseWait")}, std::nullopt);
        QCOMPARE(text(QStringLiteral("cardTitle")), QStringLiteral("Processing"));
        QCOMPARE(text(QStringLiteral("cardPrompt")), QStringLiteral("Please wait…"));
        QCOMPARE(dots(), QStringLiteral("oooO."));
        QVERIFY(shown(QStringLiteral("cardSpinner")) && !shown(QStringLiteral("cardIcon_pin")));

        // Captured with RemoveCard reaches the last dot, and the picture's pulse stops with its
        // level back at 0.
        card->applySession(DojoSession{QStringLiteral("Captured"), QStringLiteral("RemoveCard")}, std::nullopt);
        QCOMPARE(text(QStringLiteral("cardTitle")), QStringLiteral("Complete"));
        QCOMPARE(dots(), QStringLiteral("ooooO"));
        QVERIFY(shown(QStringLiteral("cardIcon_done")) && !shown(QStringLiteral("cardSpinner")));
        QTRY_VERIFY(!item(QStringLiteral("cardPicture"))->property("pulsing").toBool());
        QCOMPARE(item(QStringLiteral("cardPicture"))->property("pulseLevel").toDouble(), 0.0);
        qmltest::saveScreenshot(window(), QStringLiteral("card-done"));
    }

    void signatureCheck_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("ok");
        // Each row gives the button to press, a title and prompt that must appear at some point
        // after the press, and the payment result expected.
        QTest::newRow("signature OK") << "cardSignatureOk"
                                      << "Processing"
                                      << "Finishing the payment" << true;
        QTest::newRow("reject") << "cardReject"
                                << "Starting"
                                << "Cancelling" << false;
    }
    void signatureCheck()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        QFETCH(bool, ok);
        // The fake holds at the signature step until it gets an answer. Its third step carries no
        // sub-status.
        m_fake->setHoldForSignature(true);
        m_fake->setSessionSteps({{"Authorized", "PresentCard"},
                                 {"Authorized", "PleaseWait"},
                                 {"SignatureVerificationRequired", std::nullopt},
                                 {"Captured", "RemoveCard"}});
        // The task is kept and awaited only after the button press.
        auto task = controller()->take(counter(), 3400, QStringLiteral("order-1"));
        QTRY_VERIFY(viewOpen());
        QTRY_VERIFY(shown(QStringLiteral("cardSignatureRow")));
        QCOMPARE(text(QStringLiteral("cardTitle")), QStringLiteral("Signature"));
        // Staff are asked to check the signature, not shown the machine's last "Please wait…".
        QCOMPARE(text(QStringLiteral("cardPrompt")), QStringLiteral("Check the signature matches the card"));
        // The signature check shows at the fourth dot.
        QCOMPARE(dots(), QStringLiteral("oooO."));
        QCOMPARE(item(QStringLiteral("cardReject"))->property("text").toString(), QStringLiteral("Reject"));
        QCOMPARE(item(QStringLiteral("cardSignatureOk"))->property("text").toString(), QStringLiteral("Signature OK"));
        // One third and two thirds of the row.
        const qreal reject = item(QStringLiteral("cardReject"))->width();
        const qreal accept = item(QStringLiteral("cardSignatureOk"))->width();
        // The accept button should be twice the reject width, within one pixel; for example,
        // reject 180 and accept 360.
        QVERIFY2(qAbs(accept - 2 * reject) < 1.0, qPrintable(QStringLiteral("%1 / %2").arg(reject).arg(accept)));
        QVERIFY(!shown(QStringLiteral("cardCancel")));
        QVERIFY(shown(QStringLiteral("cardIcon_signature")));
        QTRY_VERIFY(!item(QStringLiteral("cardPicture"))->property("pulsing").toBool());
        qmltest::saveScreenshot(window(), QStringLiteral("card-signature"));

        // What the view shows after the press, however quickly the card machine moves on.
        ShownTexts shownTexts([this] {
            return text(QStringLiteral("cardTitle")) + QLatin1Char('|') + text(QStringLiteral("cardPrompt"));
        });
        // String-based connect, because textChanged is looked up on the QML item at run time.
        QVERIFY(connect(item(QStringLiteral("cardPrompt")), SIGNAL(textChanged(QString)), &shownTexts, SLOT(note())));
        click(button);
        // The row hides at once, before the payment task completes.
        QVERIFY(!shown(QStringLiteral("cardSignatureRow")));
        const PaymentResult result = awaitTask(std::move(task));
        QVERIFY2(shownTexts.seen.contains(title + QLatin1Char('|') + prompt),
                 qPrintable(shownTexts.seen.join(QLatin1String(", "))));
        QCOMPARE(result.ok, ok);
        // The fake records exactly one answer, and it matches the button pressed.
        QCOMPARE(m_fake->signatureAnswers(), QList<bool>{ok});
        QTRY_VERIFY(!viewOpen());
    }

    void cancelAHostedCheckout()
    {
        // The intent stays "Created", so the checkout never completes on its own and only the
        // cancel can end it.
        m_fake->setIntentStatuses({"Created"});
        auto launcher = std::make_shared<RecordingUrlLauncher>();
        // No terminal id is given, so the terminal row stays hidden.
        auto inner = std::make_shared<DojoProvider>(QStringLiteral("sk_test"), QStringLiteral("shid"),
                                                    QStringLiteral("rsid"), std::nullopt, QUrl(m_fake->baseUrl()),
                                                    FakeCardProvider::quickTimings(2s, 20s));
        // The desktop provider wraps the inner one and opens the checkout through the recording
        // launcher, which keeps each URL opened.
        auto provider = std::make_shared<DesktopDojoProvider>(inner, launcher, 20s);
        auto task = controller()->take(provider, 990, QStringLiteral("order-2"));
        QTRY_VERIFY(viewOpen());
        QTRY_COMPARE(launcher->opened.size(), 1);
        QVERIFY(shown(QStringLiteral("cardCancel")));
        QCOMPARE(item(QStringLiteral("cardCancel"))->property("text").toString(), QStringLiteral("Cancel payment"));
        QVERIFY(!shown(QStringLiteral("cardTerminalRow")));
        // No card machine is used: the checkout page is open and the payment awaited, through
        // every poll of the intent.
        QTRY_VERIFY(m_fake->requests("GET", "/payment-intents/").size() >= 2);
        QCOMPARE(text(QStringLiteral("cardTitle")), QStringLiteral("Checkout page open"));
        QCOMPARE(text(QStringLiteral("cardPrompt")), QStringLiteral("Waiting for the customer to pay on the checkout page"));
        QVERIFY(shown(QStringLiteral("cardIcon_checkout")) && !shown(QStringLiteral("cardIcon_present")));
        QVERIFY(!shown(QStringLiteral("cardSpinner")));
        QCOMPARE(dots(), QStringLiteral("oO..."));
        qmltest::saveScreenshot(window(), QStringLiteral("card-checkout"));

        click(QStringLiteral("cardCancel"));
        // Closed at once; the payment runs until the checkout notices at its next poll (which the
        // click's own event processing may already have delivered).
        QVERIFY(!controller()->isShown());
        QTRY_VERIFY(!viewOpen());
        const PaymentResult result = awaitTask(std::move(task));
        QVERIFY(!result.ok);
        QVERIFY(result.status.startsWith(QStringLiteral("Payment abandoned on the till.")));
        // Once the abandoned result has arrived, the controller reports no payment running.
        QVERIFY(!controller()->isRunning());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestCardPaymentView test;
    // qExec runs initTestCase once and wraps every test function, and each signatureCheck data
    // row, in init and cleanup.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_card_payment_view.moc"
