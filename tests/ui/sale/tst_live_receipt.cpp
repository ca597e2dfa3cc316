/*
 * Tests the live receipt panel by loading it in a small QML window around a LiveReceiptModel,
 * feeding the model baskets, tender state and context, and checking what text is drawn, where it
 * sits and what a tap sends back. setUp gives each test a fresh model with a fixed clock and
 * branding, and load then binds that model into the window as a required property. Checks read
 * only visible text items, so a value that is present but hidden counts as absent.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "data/pricing/basket_totals.h"
#include "data/venue/branding.h"
#include "data/pricing/priced_line.h"
#include "data/tender/tender_state.h"
#include "support/manual_clock.h"
#include "ui/common/live_receipt_model.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// The separator placed between parts of the context line: a middle dot with two spaces on each
// side.
const QString kDot = QStringLiteral("  \u00b7  ");

// Builds a priced line that fills every other constructor field with one fixed set of values, so
// tests give only the id, name, quantity, unit price in minor units, discount and promotion.
PricedLine line(const QString &id, const QString &name, double quantity, qint64 unitMinor,
                qint64 discountMinor = 0, std::optional<QString> promotion = std::nullopt)
{
    return PricedLine(id, 1, name, quantity, unitMinor, 20, std::nullopt, std::nullopt, std::nullopt,
                      discountMinor, std::move(promotion));
}

} // namespace

class TestLiveReceipt : public QmlScreenTest
{
    Q_OBJECT

    std::unique_ptr<LiveReceiptModel> m_model;

public:
    // Tests run without the Material style.
    TestLiveReceipt() : QmlScreenTest({.materialStyle = false}) {}

private:
    // Returns nullptr if loading fails, so QVERIFY(load()) stops the test. The model must already
    // exist, because it is passed to the required property.
    QQuickWindow *load()
    {
        const QByteArray qml = "import QtQuick\nimport TilomaEPOS\n"
                               "Window {\n width: 380; height: 640; visible: true\n"
                               " required property LiveReceiptModel model\n"
                               " color: PosTheme.background\n"
                               " LiveReceipt { anchors.fill: parent; anchors.margins: 10; receipt: model }\n}\n";
        // The model goes in as a QObject pointer so the property typed LiveReceiptModel accepts
        // it.
        if (!QmlScreenTest::load(qml, {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(m_model.get()))}}))
            return nullptr;
        return window();
    }
    // Collects the texts of every visible item under the window's content item. Without a window
    // the list is empty.
    QStringList shownTexts() const
    {
        QStringList texts;
        if (QQuickWindow *shown = window())
            qmltest::collectVisibleTexts(shown->contentItem(), texts);
        return texts;
    }

    void setUp() override
    {
        m_model = std::make_unique<LiveReceiptModel>();
        // The unique_ptr owns the model, so the QML engine must never collect it as well.
        QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
        // A manual clock keeps the time on the context line fixed at 19:05, which
        // paymentInProgress expects.
        m_model->setClock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(19, 5))));
        Branding branding;
        branding.venueName = QStringLiteral("The Crown");
        branding.addressLine1 = QStringLiteral("1 High St");
        m_model->setBranding(branding);
    }
    void tearDown() override { m_model.reset(); }

private slots:
    void emptyBasketShowsMessageAndZeroTotal()
    {
        m_model->setEmptyMessage(QStringLiteral("No items yet"));
        m_model->setTableNumber(4);
        QVERIFY(load());
        screenshot(QStringLiteral("live_receipt_empty"));

        const QStringList texts = shownTexts();
        // The venue name is drawn in capitals. On failure the message lists every text that was
        // shown.
        QVERIFY2(texts.contains(QStringLiteral("THE CROWN")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(QStringLiteral("1 High St")));
        QVERIFY(texts.contains(QStringLiteral("No items yet")));
        QVERIFY(texts.contains(QStringLiteral("TOTAL")));
        QVERIFY(texts.contains(QStringLiteral("\u00a30.00")));
        // A table number is set, yet an empty basket shows no context line at all, so no text may
        // mention the table.
        for (const QString &text : texts)
            QVERIFY2(!text.contains(QStringLiteral("Table")), qPrintable(text));
        QVERIFY(!texts.contains(QStringLiteral("Subtotal")));
    }

    // A long bill shows its foot: the last line is in sight in the first frame drawn after the
    // lines came, and delegates are made only for the lines in or near sight, however the lines
    // came (a bill opened, recalled or added to at once, or a tap's one more line).
    void aLongBillShowsItsFoot_data()
    {
        // The bill starts with `before` lines, then grows to before + added lines in one setTotals
        // call.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("added");

        QTest::newRow("a bill of 200 opened") << 0 << 200;
        QTest::newRow("199 lines come to a bill of 1") << 1 << 199;
        QTest::newRow("180 lines come to a bill of 20") << 20 << 180;
        QTest::newRow("one more line on 199") << 199 << 1;
        QTest::newRow("one more line on 3") << 3 << 1;
    }

    void aLongBillShowsItsFoot()
    {
        QFETCH(int, before);
        QFETCH(int, added);
        const auto bill = [](int count) {
            QList<PricedLine> lines;
            for (int i = 0; i < count; ++i)
                lines << line(QStringLiteral("l%1").arg(i), QStringLiteral("Product %1").arg(i), 1, 100);
            // Each line costs 100, so a bill of n lines totals 100 × n.
            return BasketTotals(lines, 100 * count, 0, 0, 0, 0, 0, 0, 100 * count);
        };
        m_model->setLineTapEnabled(true);
        m_model->setTotals(bill(before));
        QQuickWindow *shown = load();
        QVERIFY(shown);
        QQuickItem *list = item(QStringLiteral("liveReceiptLines"));
        QVERIFY(list);
        // A line counts as in sight only if its delegate exists among the list's content children,
        // is visible and is drawn whole within the view.
        const auto lineInSight = [&](int index) {
            const QString name = QStringLiteral("liveReceiptLine%1").arg(index);
            const QList<QQuickItem *> rows = list->property("contentItem").value<QQuickItem *>()->childItems();
            return std::any_of(rows.begin(), rows.end(), [&](QQuickItem *row) {
                return row->objectName() == name && row->isVisible() && qmltest::drawnWhole(row);
            });
        };
        // The existing bill is first allowed to settle at its own foot, so the check below
        // measures only the jump caused by the new lines.
        if (before > 0)
            QTRY_VERIFY(lineInSight(before - 1));

        m_model->setTotals(bill(before + added));
        // Drawn at once, with nothing else let run first.
        shown->grabWindow();
        QVERIFY2(lineInSight(before + added - 1),
                 qPrintable(QStringLiteral("the list stands at %1 of %2")
                                .arg(list->property("contentY").toReal())
                                .arg(list->property("contentHeight").toReal())));
        // For 200 lines, fewer than 40 children shows the list makes delegates lazily instead of
        // one per line.
        const qsizetype delegates = list->property("contentItem").value<QQuickItem *>()->childItems().size();
        QVERIFY2(delegates < 40, qPrintable(QStringLiteral("%1 delegates for %2 lines").arg(delegates).arg(before + added)));

        // The foot stays in view as the window is resized, down to a sliver and back.
        for (const int height : {300, 100, 900, 640}) {
            shown->resize(380, height);
            QTRY_COMPARE(shown->contentItem()->height(), qreal(height));
            shown->grabWindow();
            // A 100-pixel window is too short to promise a whole row, so the check runs only on
            // the taller heights.
            if (height > 200)
                QVERIFY2(lineInSight(before + added - 1), qPrintable(QString::number(height)));
        }
    }

    // What the receipt tells of a bill beyond its lines: the order's note in sight above the
    // totals, where a long list stands, a quantity with decimals clear of the name, each saving
    // under its name and a line's own discount on its line.
    void noteSavingsAndWhereTheListStands()
    {
        QList<PricedLine> lines;
        for (int i = 0; i < 30; ++i)
            lines << line(QStringLiteral("l%1").arg(i), QStringLiteral("Product %1").arg(i), 1, 100);
        // Index 30, the 31st line, is 2.5 × 400 = 1000. The thirty lines at 100 each bring the
        // bill to 4000, and this line carries its own discount of 50.
        lines << line(QStringLiteral("q"), QStringLiteral("Prosecco by the glass"), 2.5, 400).withLineDiscount(50);
        // The savings add up to 615 (65 + 50 + 500), which equals the figure passed after 3385.
        const BasketTotals totals = BasketTotals(lines, 4000, 0, 0, 0, 0, 0, 0, 3385, 615)
                                        .withSavings({{QStringLiteral("Lunch deal"), 65},
                                                      {QStringLiteral("Line discounts"), 50},
                                                      {QStringLiteral("Points redeemed"), 500}});
        // The note is given with spaces at both ends, and the check below expects them trimmed and
        // the text prefixed with "Note: ".
        m_model->show(totals, std::nullopt, QString(), 4, 2, QStringLiteral("  Birthday: cake with the coffees "));
        QVERIFY(load());

        QQuickItem *note = item(QStringLiteral("liveReceiptOrderNote"));
        QTRY_VERIFY(note && qmltest::shownOnScreen(note));
        QCOMPARE(note->property("text").toString(), QStringLiteral("Note: Birthday: cake with the coffees"));
        QVERIFY(qmltest::drawnWhole(note));

        QQuickItem *bar = item(QStringLiteral("liveReceiptScrollBar"));
        QTRY_VERIFY(bar && bar->isVisible() && bar->width() > 0);
        // A scroll bar size under 1 means only part of the list fits in the view.
        QVERIFY(bar->property("size").toReal() < 1.0);

        const QStringList texts = shownTexts();
        for (const char *shown : {"Lunch deal", "-£0.65", "Line discounts", "-£0.50", "Points redeemed", "-£5.00"})
            QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
        // Savings are shown under their own names, not under one generic Discount row.
        QVERIFY(!texts.contains(QStringLiteral("Discount")));

        // The list follows its foot: the last line is in sight, its own discount with it.
        QQuickItem *last = nullptr;
        QTRY_VERIFY((last = item(QStringLiteral("liveReceiptLine30"))) && qmltest::drawnWhole(last));
        QTRY_VERIFY(qmltest::shownOnScreen(item(QStringLiteral("liveReceiptLine30Discount"))));
        // A quantity of 2.5 is shown with two decimals as "2.50".
        QQuickItem *quantity = qmltest::visibleTextItem(last, QStringLiteral("2.50"));
        QQuickItem *name = qmltest::visibleTextItem(last, QStringLiteral("Prosecco by the glass"));
        QVERIFY(quantity && name);
        const qreal quantityEnd = quantity->mapToScene(QPointF(quantity->property("contentWidth").toReal(), 0)).x();
        const qreal nameStart = name->mapToScene(QPointF(0, 0)).x();
        // contentWidth gives the right edge of the drawn text, not of the item, and that edge must
        // lie at least 4 pixels left of where the name begins.
        QVERIFY2(quantityEnd + 4 <= nameStart, qPrintable(QStringLiteral("%1 %2").arg(quantityEnd).arg(nameStart)));
        screenshot(QStringLiteral("live-receipt-note-savings"));

        // A short bill fits: no scroll bar, and no note once it is cleared.
        m_model->show(BasketTotals({line(QStringLiteral("a"), QStringLiteral("Tea"), 1, 250)}, 250, 0, 0, 0, 0, 0, 0, 250),
                      std::nullopt, QString(), 4, 2, QString());
        QTRY_VERIFY(!bar->isVisible());
        // The note is hidden once show is given an empty note.
        QTRY_VERIFY(!note->isVisible());
    }

    void paymentInProgress()
    {
        // The Flat white line is 0.5 × 350 = 175 and the Pale ale line is 2 × 400 = 800, a sum of
        // 975. The last argument, 984, is the total shown as £9.84.
        const BasketTotals totals({line(QStringLiteral("l1"), QStringLiteral("Flat white"), 0.5, 350),
                                   line(QStringLiteral("l2"), QStringLiteral("Pale ale"), 2, 400, 100,
                                        QStringLiteral("Happy hour"))},
                                  975, 100, 0, 0, 0, 109, 125, 984);
        m_model->setTotals(totals);
        m_model->setTableNumber(4);
        m_model->setCovers(2);
        m_model->setClerkName(QStringLiteral("Sam"));
        m_model->setCustomerName(QStringLiteral("Ana Silva"));
        // 500 was paid by card of kind "manual", shown as "Card (keyed)". That leaves 984 − 500 =
        // 484 (£4.84) still to pay. Each equal share is 492, so share 1, which paid 500, shows
        // −£0.08 and share 2 still owes £4.92.
        m_model->setTenderState(TenderState(totals, {TenderEntry(TenderKind::card, 500, QStringLiteral("manual"))},
                                            SplitMode::equally,
                                            {SplitShare(0, 492, 500), SplitShare(1, 492, 0)}, 1));
        m_model->setLineTapEnabled(true);
        QVERIFY(load());
        screenshot(QStringLiteral("live_receipt_payment"));

        const QStringList texts = shownTexts();
        const QString all = texts.join(QLatin1Char('|'));
        for (const QString &expected :
             {QStringLiteral("Table 4") + kDot + QStringLiteral("2 covers") + kDot + QStringLiteral("Sam") + kDot
                  + QStringLiteral("19:05"),
              QStringLiteral("Ana Silva"), QStringLiteral("0.50"), QStringLiteral("Flat white"),
              QStringLiteral("@ \u00a33.50 each"), QStringLiteral("Happy hour"), QStringLiteral("-\u00a31.00"),
              QStringLiteral("Subtotal"), QStringLiteral("Service 12.5%"), QStringLiteral("\u00a39.84"),
              QStringLiteral("Card (keyed)"), QStringLiteral("Still to pay"), QStringLiteral("\u00a34.84"),
              QStringLiteral("1: -\u00a30.08"),
              QStringLiteral("2: \u00a34.92")}) {
            QVERIFY2(texts.contains(expected), qPrintable(expected + QStringLiteral(" not in ") + all));
        }
        // Nothing has been overpaid yet, so there is no change row.
        QVERIFY(!texts.contains(QStringLiteral("Change")));
        // Drawn in the list's visible area, not just present in the tree.
        for (const QString &name : {QStringLiteral("liveReceiptContext"), QStringLiteral("liveReceiptCustomer")}) {
            QQuickItem *shownLine = item(name);
            QVERIFY(shownLine);
            QVERIFY2(qmltest::drawnWhole(shownLine), qPrintable(name));
        }

        // A tap on a row reaches the owner with the row and its line.
        QSignalSpy taps(m_model.get(), &LiveReceiptModel::lineTapped);
        QQuickWindow *shown = window();
        QQuickItem *name = qmltest::visibleTextItem(shown->contentItem(), QStringLiteral("Pale ale"));
        QVERIFY(name);
        // Pale ale is row 1 with id "l2", which are the two arguments the signal must carry.
        qmltest::clickCentre(name);
        QCOMPARE(taps.size(), 1);
        QCOMPARE(taps.first().at(0).toInt(), 1);
        QCOMPARE(taps.first().at(1).toString(), QStringLiteral("l2"));

        // New inputs redraw the panel: paid in full with change.
        m_model->setTenderState(TenderState(totals, {TenderEntry(TenderKind::cash, 2000)}));
        QTRY_VERIFY(shownTexts().contains(QStringLiteral("Change")));
        const QStringList after = shownTexts();
        QVERIFY(after.contains(QStringLiteral("\u00a310.16")));
        QVERIFY(!after.contains(QStringLiteral("Still to pay")));
        QVERIFY(!after.contains(QStringLiteral("2: \u00a34.92")));
    }
};

// Creates the application and runs every private slot as a test.
QTEST_MAIN(TestLiveReceipt)
#include "tst_live_receipt.moc"
