#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "fakes/recording_print_service.h"
#include "ui/payment/print_receipt_sheet_controller.h"

#include <QApplication>
#include <QCoroSignal>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using Choice = PrintReceiptSheetController::PrintChoice;

namespace {

// Records jobs; while holding, each job's dialog stays open until released.
class HoldingPrintService : public QObject, public RecordingPrintService
{
    Q_OBJECT

public:
    bool holding = false;

    QCoro::Task<> print(QString jobName, LayoutFunction layout) override
    {
        if (holding) {
            auto release = qCoro(this, &HoldingPrintService::released);
            co_await release;
        }
        auto job = RecordingPrintService::print(jobName, layout);
        co_await job;
    }

Q_SIGNALS:
    void released();
};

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

// A share of a split bill: nothing in it for the kitchen.
ReceiptDetail shareSale()
{
    ReceiptDetail detail = sale();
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
    TestPrintReceiptSheetScreen() : QmlScreenTest({.clickable = qmltest::shownWithArea}) {}

private:
    bool load()
    {
        return loadWindow(720, 900,
                          " PrintReceiptSheet { objectName: \"sheet\"\n"
                          "  property int answer: -1\n  property int answers: 0\n"
                          "  onFinished: function(choice) { answer = choice; answers++ }\n }\n");
    }

    void setUp() override
    {
        m_printer = std::make_shared<HoldingPrintService>();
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
        QCOMPARE(qmltest::shownWithArea(named(QStringLiteral("kitchenTicketButton"))), hasTable && !shares);
        QCOMPARE(qmltest::shownWithArea(named(QStringLiteral("bothButton"))), hasTable && !shares);
        // The receipt's page is drawn in the preview.
        QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("printSheetPage0")), 20000);
        QObject *page = named(QStringLiteral("printSheetPage0"));
        QTRY_COMPARE(page->property("status").toInt(), 1); // Image.Ready
        QVERIFY(qmltest::shownWithArea(page));
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("printSheetPreviewSpinner"))));
        screenshot(QStringLiteral("print-sheet-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

        if (press == QStringLiteral("escape"))
            QTest::keyClick(window(), Qt::Key_Escape);
        else
            click(press);
        QTRY_COMPARE(sheet->property("answers").toInt(), 1);
        QCOMPARE(sheet->property("answer").toInt(), int(answer));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(sheet->property("answers").toInt(), 1);
        QStringList printed;
        for (const RecordingPrintService::Job &job : m_printer->jobs())
            printed << job.name;
        QCOMPARE(printed, jobs);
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
        QCOMPARE(named(QStringLiteral("printSheetPaper"))->property("text").toString(), QStringLiteral("80mm"));
        const QStringList buttons = {QStringLiteral("noReceiptButton"), QStringLiteral("printReceiptButton"),
                                     QStringLiteral("kitchenTicketButton"), QStringLiteral("bothButton")};
        QVERIFY(!qmltest::shownWithArea(named(QStringLiteral("printReceiptButtonSpinner"))));

        m_printer->holding = true;
        click(QStringLiteral("kitchenTicketButton"));
        QTRY_VERIFY(!named(QStringLiteral("noReceiptButton"))->property("enabled").toBool());
        for (const QString &button : buttons)
            QVERIFY2(!named(button)->property("enabled").toBool(), qPrintable(button));
        QVERIFY(qmltest::shownWithArea(named(QStringLiteral("printReceiptButtonSpinner"))));
        screenshot(QStringLiteral("print-sheet-busy"));
        click(QStringLiteral("noReceiptButton"));
        QCOMPARE(sheet->property("answers").toInt(), 0);

        Q_EMIT m_printer->released();
        QTRY_COMPARE(sheet->property("answers").toInt(), 1);
        QCOMPARE(sheet->property("answer").toInt(), int(Choice::KitchenTicket));
        QCOMPARE(m_printer->jobs().size(), 1);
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
