/*
 * Loads the PrintReceiptSheet QML in a started till window and drives it as staff would. The sheet
 * is shown through its show method with branding, a sale, a table flag and an office name, and is
 * then answered by a button or by Escape. The wrapper made by load() keeps and counts each
 * finished answer. HoldingPrintService, set in setUp as the platform's print service, records
 * every job and can hold one open. The tests check which buttons appear, what each way out answers
 * and prints, the change band at several window sizes, labels staying whole while the window
 * resizes, the busy state, and that printing a wrapping receipt adds no fonts.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"
#include "support/screen_checks.h"

#include "fakes/recording_print_service.h"
#include "printing/receipt_fonts.h"
#include "ui/payment/print_receipt_sheet_controller.h"

#include <QApplication>
#include <QCoroSignal>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using Choice = PrintReceiptSheetController::PrintChoice;

namespace {

// Records jobs; while holding, each job's dialog stays open until released.
class HoldingPrintService : public QObject, public RecordingPrintService
{
    Q_OBJECT

public:
    // When true, print waits for released before recording and building the job, so jobs() stays
    // empty while a job is held.
    bool holding = false;

    QCoro::Task<> print(QString jobName, LayoutFunction layout) override
    {
        if (holding) {
            auto release = qCoro(this, &HoldingPrintService::released);
            co_await release;
        }
        // Hands the job to the recording base, so it is recorded only at this point.
        auto job = RecordingPrintService::print(jobName, layout);
        co_await job;
    }

Q_SIGNALS:
    void released();
};

// A total of 600 for one carrot cake, paid 600 by card, so it gives no change.
ReceiptDetail sale()
{
    ReceiptDetail detail;
    detail.order.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    detail.order.totalMinor = 600;
    detail.order.closedAt = QDateTime(QDate(2025, 2, 3), QTime(14, 5));
    ReceiptLine cake;
    cake.name = QStringLiteral("Carrot cake");
    cake.unitPriceMinor = 600;
    detail.lines = {cake};
    detail.payments = {ReceiptTender{QStringLiteral("card"), 600}};
    return detail;
}

// A venue whose header wraps on narrow paper.
Branding wrappingBranding()
{
    // Sets 58 mm paper with long venue, address, header and footer lines so the header wraps. The
    // VAT breakdown and served-by lines make the receipt longer still.
    Branding branding = Branding::defaults();
    branding.paperWidthMm = 58;
    branding.venueName = QStringLiteral("The Corn Exchange Kitchen & Coffee House");
    branding.addressLine1 = QStringLiteral("Unit 4, The Old Corn Exchange, 12-14 Market Street");
    branding.addressLine2 = QStringLiteral("Off the Market Square, beside the covered walkway");
    branding.city = QStringLiteral("Bury St Edmunds");
    branding.postcode = QStringLiteral("IP33 1BT");
    branding.phone = QStringLiteral("01284 000 000");
    branding.headerNote = QStringLiteral("Table service from noon until late; please tell us about any allergies "
                                         "before you order — every dish can be made without nuts or gluten");
    branding.footerNote = QStringLiteral("Gratuities are shared between the whole team, front and back of house");
    branding.vatNumber = QStringLiteral("GB 123 4567 89");
    branding.showVatBreakdown = true;
    branding.showServedBy = true;
    return branding;
}

// A share of a split bill: nothing in it for the kitchen.
ReceiptDetail shareSale()
{
    ReceiptDetail detail = sale();
    // With its only line marked as a share of the bill, the sale gives the kitchen nothing, so
    // Kitchen ticket and Both stay hidden even with a table.
    detail.lines.front().name = QStringLiteral("Share 2 of 3");
    detail.lines.front().shareOfBill = true;
    return detail;
}

} // namespace

class TestPrintReceiptSheetScreen : public QmlScreenTest
{
    Q_OBJECT

    std::shared_ptr<HoldingPrintService> m_printer;

public:
    // Passes shownWithArea as the clickable check, the same check the button assertions below use.
    TestPrintReceiptSheetScreen() : QmlScreenTest({.clickable = qmltest::shownWithArea}) {}

private:
    bool load(int width = 720, int height = 900)
    {
        // Wraps the sheet in a QML item whose onFinished keeps the last choice in answer and
        // counts calls in answers, so a test can see that it answered exactly once.
        return loadWindow(width, height,
                          " PrintReceiptSheet { objectName: \"sheet\"\n"
                          "  property int answer: -1\n  property int answers: 0\n"
                          "  onFinished: function(choice) { answer = choice; answers++ }\n }\n");
    }

    void setUp() override
    {
        // A fresh printer for each test, so the holding flag and recorded jobs never carry over.
        m_printer = std::make_shared<HoldingPrintService>();
        // As the program starts: no document fonts before the till.
        ReceiptFonts::resetCache();
        // The till starts with this printer as its print service, which is where the sheet's jobs
        // go.
        QVERIFY(startTill([this](AppPlatform &platform) { platform.printService = m_printer; }));
    }
    void tearDown() override { m_printer.reset(); }

private slots:
    // The buttons a sale shows, and what each way out of the sheet answers and prints.
    void buttonsAndAnswers_data()
    {
        QTest::addColumn<bool>("hasTable");
        QTest::addColumn<bool>("shares"); // the sale is a share of a split bill
        QTest::addColumn<QString>("press"); // a button's object name, or "escape"
        QTest::addColumn<Choice>("answer");
        QTest::addColumn<QStringList>("jobs");
        // Without a table only No receipt and Print are offered. Escape answers None and prints
        // nothing.
        QTest::newRow("no table, no receipt") << false << false << "noReceiptButton" << Choice::None << QStringList{};
        QTest::newRow("no table, print") << false << false << "printReceiptButton" << Choice::CustomerReceipt
                                         << QStringList{QStringLiteral("Receipt")};
        QTest::newRow("table, both") << true << false << "bothButton" << Choice::Both
                                     << QStringList{QStringLiteral("Receipt"), QStringLiteral("Kitchen ticket")};
        QTest::newRow("table, dismissed") << true << false << "escape" << Choice::None << QStringList{};
        QTest::newRow("table, a share, print") << true << true << "printReceiptButton" << Choice::CustomerReceipt
                                               << QStringList{QStringLiteral("Receipt")};
    }
    void buttonsAndAnswers()
    {
        QFETCH(bool, hasTable);
        QFETCH(bool, shares);
        QFETCH(QString, press);
        QFETCH(Choice, answer);
        QFETCH(QStringList, jobs);
        QVERIFY(load());
        QObject *sheet = named(QStringLiteral("sheet"));
        QVERIFY(sheet);
        Branding branding = Branding::defaults();
        branding.paperWidthMm = 58;
        // The QML show method takes all four arguments as QVariant: branding, sale, table flag and
        // office name.
        QVERIFY(QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant::fromValue(branding)),
                                          Q_ARG(QVariant, QVariant::fromValue(shares ? shareSale() : sale())),
                                          Q_ARG(QVariant, hasTable),
                                          Q_ARG(QVariant, QStringLiteral("Demo Office"))));
        QTRY_VERIFY(sheet->property("opened").toBool());

        QCOMPARE(named(QStringLiteral("printSheetTitle"))->property("text").toString(),
                 QStringLiteral("Paid — print receipt?"));
        QCOMPARE(named(QStringLiteral("printSheetPaper"))->property("text").toString(), QStringLiteral("58mm"));
        QVERIFY(qmltest::shownWithArea(named(QStringLiteral("noReceiptButton"))));
        QVERIFY(qmltest::shownWithArea(named(QStringLiteral("printReceiptButton"))));
        // Kitchen ticket and Both show only with a table and a sale that is not all shares.
        QCOMPARE(qmltest::shownWithArea(named(QStringLiteral("kitchenTicketButton"))), hasTable && !shares);
        QCOMPARE(qmltest::shownWithArea(named(QStringLiteral("bothButton"))), hasTable && !shares);
        // The receipt's page is drawn in the preview.
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("printSheetPage0")), 20000);
        QObject *page = named(QStringLiteral("printSheetPage0"));
        QTRY_COMPARE(page->property("status").toInt(), 1); // Image.Ready
        QVERIFY(qmltest::shownWithArea(page));
        // Once the page image is ready, the preview spinner must be gone.
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("printSheetPreviewSpinner"))));
        // The screenshot is named after the data tag, with spaces turned into hyphens.
        screenshot(QStringLiteral("print-sheet-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

        if (press == QStringLiteral("escape"))
            QTest::keyClick(window(), Qt::Key_Escape);
        else
            click(press);
        // The answer is read once it arrives. The count is read again after the sheet hides, to
        // show no second answer came.
        QTRY_COMPARE(sheet->property("answers").toInt(), 1);
        QCOMPARE(sheet->property("answer").toInt(), int(answer));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(sheet->property("answers").toInt(), 1);
        QStringList printed;
        for (const RecordingPrintService::Job &job : m_printer->jobs())
            printed << job.name;
        QCOMPARE(printed, jobs);
    }

    // After cash with change the amount to hand back is on the sheet, large, inside the window
    // at every width, until the sheet is gone; a sale without change shows none.
    void changeStaysReadable_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("cash");
        QTest::addColumn<QString>("change"); // empty: no change shown
        // Change is the cash minus the 600 total. 2000 − 600 = 1400, shown as £14.00. 10 000 000 −
        // 600 = 9 999 400, shown as £99,994.00. Exact cash of 600 leaves none, so the band stays
        // hidden.
        QTest::newRow("phone") << 390 << 844 << qint64(2000) << QStringLiteral("£14.00");
        QTest::newRow("tablet") << 800 << 1280 << qint64(2000) << QStringLiteral("£14.00");
        QTest::newRow("desktop") << 1280 << 800 << qint64(2000) << QStringLiteral("£14.00");
        QTest::newRow("phone, large change") << 390 << 844 << qint64(10000000) << QStringLiteral("£99,994.00");
        QTest::newRow("exact cash") << 390 << 844 << qint64(600) << QString();
    }
    void changeStaysReadable()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, cash);
        QFETCH(QString, change);
        QVERIFY(load(width, height));
        QObject *sheet = named(QStringLiteral("sheet"));
        QVERIFY(sheet);
        ReceiptDetail detail = sale();
        detail.payments = {ReceiptTender{QStringLiteral("cash"), cash}};
        // Shown without a table, so the kitchen buttons take no part in the layout checks.
        QVERIFY(QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant::fromValue(Branding::defaults())),
                                          Q_ARG(QVariant, QVariant::fromValue(detail)), Q_ARG(QVariant, false),
                                          Q_ARG(QVariant, QStringLiteral("Demo Office"))));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTest::qWait(300); // the sheet comes to rest
        auto *band = item(QStringLiteral("printSheetChange"));
        QVERIFY(band);
        if (change.isEmpty()) {
            QVERIFY(!qmltest::shownOnScreen(band));
            return;
        }
        QVERIFY(qmltest::shownOnScreen(band));
        auto *amount = item(QStringLiteral("printSheetChangeAmount"));
        QVERIFY(amount);
        QCOMPARE(amount->property("text").toString(), change);
        // Both the label and the amount must be whole, not elided.
        QCOMPARE(textOf(QStringLiteral("printSheetChangeLabel")), QStringLiteral("Change"));
        QVERIFY(!named(QStringLiteral("printSheetChangeLabel"))->property("truncated").toBool());
        QVERIFY(!amount->property("truncated").toBool());
        // Large and whole: the drawn text fits its item, at no less than 28 pixels.
        const int pixels = amount->property("fontInfo").toMap().value(QStringLiteral("pixelSize")).toInt();
        QVERIFY2(pixels >= 28, qPrintable(QString::number(pixels)));
        // The half-pixel allowance covers rounding between the text's measured width and the
        // item's width.
        QVERIFY(amount->property("contentWidth").toReal() <= amount->width() + 0.5);
        // The amount's box in window coordinates must lie wholly inside the window at this size.
        const QRectF onScene = amount->mapRectToScene(QRectF(0, 0, amount->width(), amount->height()));
        QVERIFY2(QRectF(0, 0, width, height).contains(onScene), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                              .arg(onScene.x()).arg(onScene.y())
                                                                              .arg(onScene.width()).arg(onScene.height())));
        // Nothing of the sheet lies over it: the preview and the buttons are below.
        for (const char *below : {"printSheetPreview", "noReceiptButton", "printReceiptButton"}) {
            auto *other = item(QString::fromLatin1(below));
            QVERIFY(other);
            QVERIFY2(other->mapRectToScene(QRectF(0, 0, other->width(), other->height())).top() >= onScene.bottom(), below);
        }
        // Spaces become hyphens, and the comma of the large-change tag is dropped from the
        // screenshot name.
        screenshot(QStringLiteral("print-sheet-change-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')));
        // Closes the sheet through its QML close, and waits until it is hidden.
        QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // Open while the window changes between a phone's, a tablet's and a desktop's size (a tablet
    // turned, a window resized): the sheet follows, its title and every button's label whole.
    void followsTheWindowWithEveryLabelWhole()
    {
        QVERIFY(load(1280, 800));
        QObject *sheet = named(QStringLiteral("sheet"));
        QVERIFY(sheet);
        ReceiptDetail detail = sale();
        // Cash of 2000 against the 600 total plus a table means all four buttons and the change
        // band are present while the window resizes.
        detail.payments = {ReceiptTender{QStringLiteral("cash"), 2000}};
        QVERIFY(QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant::fromValue(Branding::defaults())),
                                          Q_ARG(QVariant, QVariant::fromValue(detail)), Q_ARG(QVariant, true),
                                          Q_ARG(QVariant, QStringLiteral("Demo Office"))));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("printSheetPage0")), 20000);
        // Phone, tablet, small phone and wide desktop sizes, applied in that order while the sheet
        // stays open.
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(360, 640), QSize(1280, 720)}) {
            window()->resize(size);
            QTest::qWait(300);
            // Waits for a drawn frame and polishes the tree, so the checks read the layout for the
            // new size.
            QVERIFY(qmltest::waitForFrame(window()));
            qmltest::polishTree(window()->contentItem());
            const QString at = QStringLiteral("%1x%2: ").arg(size.width()).arg(size.height());
            screenshot(QStringLiteral("print-sheet-resized-%1x%2").arg(size.width()).arg(size.height()));
            QVERIFY2(!named(QStringLiteral("printSheetTitle"))->property("truncated").toBool(), qPrintable(at));
            QVERIFY2(qmltest::drawnWhole(item(QStringLiteral("printSheetTitle"))), qPrintable(at));
            QList<QQuickItem *> buttons;
            for (const char *name : {"noReceiptButton", "printReceiptButton", "kitchenTicketButton", "bothButton"})
                buttons << item(QString::fromLatin1(name));
            // Faults from the label, target-size and cut-off checks are gathered and reported
            // together, prefixed with the size.
            QStringList faults = screencheck::labelsThatDoNotFit(buttons) + screencheck::smallTargets(buttons);
            for (QQuickItem *button : buttons) {
                if (!qmltest::drawnWhole(button))
                    faults << screencheck::describe(button) + QStringLiteral(" is cut off");
            }
            QVERIFY2(faults.isEmpty(), qPrintable(at + faults.join(QStringLiteral("; "))));
            // The usual choice at a bar reads on one line.
            QObject *noReceiptLabel = named(QStringLiteral("noReceiptButtonLabel"));
            QVERIFY2(noReceiptLabel, qPrintable(at));
            QVERIFY2(noReceiptLabel->property("lineCount").toInt() == 1, qPrintable(at));
        }
        QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // A receipt that wraps on narrow paper, previewed and printed from a shown screen. Adding
    // fonts while screens are shown makes the font database drop engines that the render thread
    // may still be using, and the next text laid out on the screen crashes in the font engine:
    // the document fonts are in place before the first screen and the sheet adds none.
    void wrappingReceiptAddsNoFonts()
    {
        QVERIFY(load());
        QObject *sheet = named(QStringLiteral("sheet"));
        QVERIFY(sheet);
        // Counts font database changes over both showings. The test expects none.
        QSignalSpy fontsChanged(qGuiApp, &QGuiApplication::fontDatabaseChanged);
        for (int showing = 1; showing <= 2; ++showing) {
            QVERIFY(QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant::fromValue(wrappingBranding())),
                                              Q_ARG(QVariant, QVariant::fromValue(sale())), Q_ARG(QVariant, true),
                                              Q_ARG(QVariant, QStringLiteral("Demo Office"))));
            QTRY_VERIFY(sheet->property("opened").toBool());
            // The wrapping branding sets 58 mm, which the chip shows at each showing.
            QCOMPARE(named(QStringLiteral("printSheetPaper"))->property("text").toString(), QStringLiteral("58mm"));
            QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("printSheetPage0")), 20000);
            QObject *page = named(QStringLiteral("printSheetPage0"));
            QTRY_COMPARE(page->property("status").toInt(), 1); // Image.Ready
            // The wrapped header makes the roll much longer than it is wide.
            QVERIFY(page->property("height").toReal() > 2 * page->property("width").toReal());
            // The first showing prints both jobs and the second prints none, which gives the two
            // jobs counted after the loop.
            click(showing == 1 ? QStringLiteral("bothButton") : QStringLiteral("noReceiptButton"));
            QTRY_COMPARE(sheet->property("answers").toInt(), showing);
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }
        QCOMPARE(m_printer->jobs().size(), 2);
        QCOMPARE(fontsChanged.size(), 0);
    }

    // While the print dialog is open every button is disabled and the print button spins.
    void busySheetDisablesEveryButton()
    {
        QVERIFY(load());
        QObject *sheet = named(QStringLiteral("sheet"));
        QVERIFY(sheet);
        QVERIFY(QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant::fromValue(Branding::defaults())),
                                          Q_ARG(QVariant, QVariant::fromValue(sale())), Q_ARG(QVariant, true),
                                          Q_ARG(QVariant, QStringLiteral("Demo Office"))));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The default branding gives the 80mm chip.
        QCOMPARE(named(QStringLiteral("printSheetPaper"))->property("text").toString(), QStringLiteral("80mm"));
        const QStringList buttons = {QStringLiteral("noReceiptButton"), QStringLiteral("printReceiptButton"),
                                     QStringLiteral("kitchenTicketButton"), QStringLiteral("bothButton")};
        // The spinner is hidden while nothing is printing.
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("printReceiptButtonSpinner"))));

        // Holding the job keeps the sheet busy until released is emitted.
        m_printer->holding = true;
        click(QStringLiteral("kitchenTicketButton"));
        // No receipt turning disabled shows the sheet has become busy. The loop then checks all
        // four buttons.
        QTRY_VERIFY(!named(QStringLiteral("noReceiptButton"))->property("enabled").toBool());
        for (const QString &button : buttons)
            QVERIFY2(!named(button)->property("enabled").toBool(), qPrintable(button));
        QVERIFY(qmltest::shownWithArea(named(QStringLiteral("printReceiptButtonSpinner"))));
        screenshot(QStringLiteral("print-sheet-busy"));
        // A press on the disabled No receipt button must give no answer.
        click(QStringLiteral("noReceiptButton"));
        QCOMPARE(sheet->property("answers").toInt(), 0);

        Q_EMIT m_printer->released();
        // Once released, the kitchen ticket job is recorded and the sheet gives KitchenTicket as
        // its one answer.
        QTRY_COMPARE(sheet->property("answers").toInt(), 1);
        QCOMPARE(sheet->property("answer").toInt(), int(Choice::KitchenTicket));
        QCOMPARE(m_printer->jobs().size(), 1);
        // Only the kitchen ticket was printed. The ignored press added no job.
        QCOMPARE(m_printer->jobs().at(0).name, QStringLiteral("Kitchen ticket"));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPrintReceiptSheetScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_print_receipt_sheet_screen.moc"
