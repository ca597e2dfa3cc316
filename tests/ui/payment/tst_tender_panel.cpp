/*
 * Loads the tender panel's QML into a small host window and checks where its parts sit, how they
 * are drawn, and what they emit when pressed. load() builds a Window that creates a
 * TenderPanelState as its model property and passes it to TenderPanel, then fetches that model
 * back. Each test gives the model settings, a compact flag and a TenderState, then finds items by
 * objectName. Placement tests record scene rectangles before and after a change and require them
 * to match exactly. Signal tests click items and count what a QSignalSpy on the model catches.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "ui/payment/tender_panel_state.h"

#include <QColor>
#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using Kind = TenderPanelState::Kind;

namespace {

// Settings shared by every test. The list of four amounts is the one that, with 1234 due, gives
// the five cash chips the tests expect: Exact, £13.00, £15.00, £20.00 and £50.00. The other
// arguments are passed as they stand.
TenderSettings settings()
{
    return TenderSettings(true, QStringLiteral("prompt"), {10}, 100, 0, {500, 1000, 2000, 5000}, true);
}

// A bill with nothing tendered, in pence, so 1234 is shown as £12.34. The total fills the first
// and last amount positions of BasketTotals, and every other amount is zero.
TenderState stateFor(qint64 totalMinor)
{
    return TenderState(BasketTotals({}, totalMinor, 0, 0, 0, 0, 0, 0, totalMinor));
}

} // namespace

// m_model points at the model that the QML window created. It is set only by load() and cleared in
// tearDown, so it is valid only while a test's host is loaded.
class TestTenderPanel : public QmlScreenTest
{
    Q_OBJECT

    TenderPanelState *m_model = nullptr;

public:
    TestTenderPanel() : QmlScreenTest({}) {}

private:
    // The panel is inset 12 px on each side of a 380 px window. clearFill and cashFill are bound
    // to the theme on the root, so colour tests can read the expected colours from the same place.
    // Returns false if the component does not load or the model cannot be fetched.
    bool load()
    {
        const QByteArray qml = "import QtQuick\nimport TilomaEPOS\n"
                               "Window {\n width: 380; height: 1200; visible: true\n"
                               " property TenderPanelState model: TenderPanelState { objectName: \"panelModel\" }\n"
                               " property color clearFill: PosTheme.scheme.errorContainer\n"
                               " property color cashFill: PosTheme.cashContainer\n"
                               " TenderPanel { objectName: \"tenderPanel\"; x: 12; y: 12; width: parent.width - 24\n"
                               "  panelModel: model }\n"
                               "}\n";
        if (!QmlScreenTest::load(qml, {}, QStringLiteral("TenderPanelHost.qml")))
            return false;
        // qobject_cast gives null if the property holds some other object, which makes load() fail
        // and setUp fail with it.
        m_model = qobject_cast<TenderPanelState *>(root()->property("model").value<QObject *>());
        return m_model;
    }

    // Every test body assumes m_model is set, so a failed load stops the test here.
    void setUp() override { QVERIFY(load()); }
    // Only the pointer is dropped here; the model belongs to the QML window that created it.
    void tearDown() override { m_model = nullptr; }

    // Maps the item's own box into scene coordinates, so items under different parents can be
    // compared. A missing item gives an empty QRectF, and two missing items would compare equal.
    QRectF sceneRect(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
    }
    // Used in failure messages, for example "12,40 356x60".
    static QString placeText(const QRectF &r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    // Reads the colour of the control's background item. Gives an invalid QColor if either the
    // item or its background is missing.
    QColor fillOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        auto *background = found ? found->property("background").value<QQuickItem *>() : nullptr;
        return background ? background->property("color").value<QColor>() : QColor();
    }

private slots:
    // The first key shows "Taking …" in a line kept from the start: no key or tender button
    // moves under the finger.
    void keysStayPutWhileTyping_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("phone") << false;
        QTest::newRow("compact") << true;
    }
    // Records the place of every key and tender button, presses one key, and requires each place
    // to be unchanged.
    void keysStayPutWhileTyping()
    {
        QFETCH(bool, compact);
        m_model->setSettings(settings());
        m_model->setCompact(compact);
        m_model->setState(stateFor(1234));
        // Stands in for the payment screen: each emitted key is folded into keyed, and a non-empty
        // keyed text is what shows the Taking line.
        connect(m_model, &TenderPanelState::key, m_model,
                [this](const QString &key) { m_model->setKeyed(TenderPanelState::applyKey(m_model->keyed(), key)); });
        QVERIFY(qmltest::waitForFrame(window()));
        qmltest::polishTree(window()->contentItem());
        // The first cash chip must already exist, so the recorded layout includes the chip row.
        QVERIFY(item(QStringLiteral("tenderCashChip0")));
        QStringList names{QStringLiteral("tenderCash"), QStringLiteral("tenderCard"), QStringLiteral("tenderManualCard")};
        for (const QString &key : m_model->keys())
            names << QStringLiteral("tenderKey_") + key;
        QList<QRectF> before;
        for (const QString &name : names)
            before << sceneRect(name);

        // Keying 7 makes keyed "7", which turns the Taking line visible.
        click(QStringLiteral("tenderKey_7"));
        QTRY_VERIFY(item(QStringLiteral("tenderTaking"))->isVisible());
        QVERIFY(qmltest::waitForFrame(window()));
        qmltest::polishTree(window()->contentItem());
        // Exact equality is required: any shift at all fails, and the message gives the item's
        // place before and after.
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(sceneRect(names.at(i)) == before.at(i),
                     qPrintable(names.at(i) + QStringLiteral(": ") + placeText(before.at(i)) + QStringLiteral(" to ")
                                + placeText(sceneRect(names.at(i)))));
        // The Taking line must be drawn whole and have a non-empty size, so its space was there
        // from the start.
        QVERIFY(qmltest::drawnWhole(item(QStringLiteral("tenderTaking"))));
        QVERIFY(!item(QStringLiteral("tenderTaking"))->boundingRect().isEmpty());
    }

    // A bill with one cash suggestion, one with five and one with a tender to undo: every key, the
    // tender buttons and the chips stand in the same places.
    void panelStaysPutFromBillToBill_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("phone") << false;
        QTest::newRow("compact") << true;
    }
    // Lays out three bills in turn and requires every named item to stand where it stood on the
    // first bill.
    void panelStaysPutFromBillToBill()
    {
        QFETCH(bool, compact);
        m_model->setSettings(settings());
        m_model->setCompact(compact);
        QStringList names{QStringLiteral("tenderCash"),      QStringLiteral("tenderCard"),
                          QStringLiteral("tenderManualCard"), QStringLiteral("tenderSplit"),
                          QStringLiteral("tenderGiftCard"),   QStringLiteral("tenderPoints"),
                          QStringLiteral("tenderDiscount"),   QStringLiteral("tenderCustomer"),
                          QStringLiteral("tenderGratuity")};
        for (const QString &key : m_model->keys())
            names << QStringLiteral("tenderKey_") + key;
        const auto places = [&] {
            qmltest::polishTree(window()->contentItem());
            QList<QRectF> rects;
            for (const QString &name : names)
                rects << sceneRect(name);
            return rects;
        };
        // The second bill's 10000 is above every preset. The third bill is the same 10000 with 100
        // taken in cash, leaving 9900 due and making Undo visible.
        const QList<TenderState> bills{stateFor(1234), stateFor(10000),
                                       stateFor(10000).addTender(TenderEntry(TenderKind::cash, 100))};
        // The chip counts the model gives for each bill, in the same order as bills.
        const QList<int> suggestions{5, 1, 2};
        QList<QRectF> first;
        for (int i = 0; i < bills.size(); ++i) {
            m_model->setState(bills.at(i));
            // First waits for the model's chip list, then for the last chip's item, so positions
            // are read from the new bill's layout.
            QTRY_COMPARE(int(m_model->cashChipList().size()), suggestions.at(i));
            QTRY_VERIFY(item(QStringLiteral("tenderCashChip%1").arg(suggestions.at(i) - 1)));
            QVERIFY(qmltest::waitForFrame(window()));
            const QList<QRectF> now = places();
            // The first bill, the one with the most chips, is the layout every later bill must
            // match.
            if (i == 0) {
                first = now;
                screenshot(QStringLiteral("tender-panel-five-suggestions"));
                continue;
            }
            for (int n = 0; n < names.size(); ++n)
                QVERIFY2(now.at(n) == first.at(n), qPrintable(QStringLiteral("%1 in bill %2: %3 to %4")
                                                                   .arg(names.at(n))
                                                                   .arg(i)
                                                                   .arg(placeText(first.at(n)), placeText(now.at(n)))));
        }
        // Checked after the loop because only the last bill carries a tender.
        QVERIFY(item(QStringLiteral("tenderUndo"))->isVisible());
        // The five suggestions stay on one row of the panel's width.
        m_model->setState(bills.at(0));
        QTRY_VERIFY(item(QStringLiteral("tenderCashChip4")));
        qmltest::polishTree(window()->contentItem());
        // Measured on the five-chip bill, the widest case.
        const QRectF row = sceneRect(QStringLiteral("tenderCashRow"));
        // The first and fifth chips sharing a top edge means no chip wrapped to a second row.
        QCOMPARE(sceneRect(QStringLiteral("tenderCashChip0")).top(), sceneRect(QStringLiteral("tenderCashChip4")).top());
        // Half a pixel of slack absorbs rounding in the layout.
        QVERIFY(row.width() <= item(QStringLiteral("tenderPanel"))->width() + 0.5);
    }

    // Given the height it may fill, the whole panel stands inside it, keys a finger's height: a
    // laptop's and a small tablet's panel with a split bill and a tender to undo, a phone's with
    // a tender to undo.
    void panelFitsTheHeightGiven_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("height");
        // What the payment screen leaves the panel at 1280x720 and 1024x768.
        QTest::newRow("laptop, split") << true << true << 656;
        QTest::newRow("small tablet, split") << true << true << 704;
        QTest::newRow("phone") << false << false << 720;
    }
    // Sets the panel's availableHeight and requires its implicit height and every key part to fit
    // inside it.
    void panelFitsTheHeightGiven()
    {
        QFETCH(bool, compact);
        QFETCH(bool, split);
        QFETCH(int, height);
        m_model->setSettings(settings());
        m_model->setCompact(compact);
        // 3000 split in three with a 1000 card tender is the fullest case: share chips, Unsplit
        // and Undo are all shown.
        const TenderState bill = split ? stateFor(3000).splitEqually(3) : stateFor(3000);
        m_model->setState(bill.addTender(TenderEntry(TenderKind::card, 1000)));
        QQuickItem *panel = item(QStringLiteral("tenderPanel"));
        // availableHeight is the only input for the fit. The panel has to bring its implicitHeight
        // within it.
        panel->setProperty("availableHeight", height);
        QVERIFY(qmltest::waitForFrame(window()));
        qmltest::polishTree(window()->contentItem());
        // Half a pixel of slack; the failure message prints the height actually reached.
        QTRY_VERIFY2(panel->implicitHeight() <= height + 0.5, qPrintable(QString::number(panel->implicitHeight())));
        screenshot(QStringLiteral("tender-panel-in-%1").arg(height));
        QStringList names{QStringLiteral("tenderUndo"), QStringLiteral("tenderGratuity"), QStringLiteral("tenderKey_7")};
        if (split)
            names << QStringLiteral("tenderShare2") << QStringLiteral("tenderUnsplit");
        for (const QString &name : names) {
            QVERIFY2(item(name)->isVisible(), qPrintable(name));
            // panel->y() is 12 in the host and is also its scene top, because the panel sits
            // directly in the window. So the limit is the panel's top plus the height given.
            QVERIFY2(sceneRect(name).bottom() <= panel->y() + height + 0.5, qPrintable(name));
        }
        // Key 7 stands for the keypad. Keys must stay at least 48 px tall, a finger's height, even
        // at the smallest height.
        QVERIFY(sceneRect(QStringLiteral("tenderKey_7")).height() >= 48);
    }

    // On a phone's width every chip's label reads whole.
    void chipLabelsReadWhole_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("phone") << false;
        QTest::newRow("compact") << true;
    }
    void chipLabelsReadWhole()
    {
        QFETCH(bool, compact);
        m_model->setSettings(settings());
        m_model->setCompact(compact);
        m_model->setState(stateFor(1234));
        QVERIFY(qmltest::waitForFrame(window()));
        qmltest::polishTree(window()->contentItem());
        // The chips with the longest labels, including the fifth cash chip, £50.00 for a 1234
        // bill.
        for (const char *name : {"tenderGiftCard", "tenderVoucher", "tenderDeposit", "tenderPoints", "tenderDiscount",
                                 "tenderCustomer", "tenderGratuity", "tenderCashChip4"}) {
            QQuickItem *chip = item(QString::fromLatin1(name));
            QVERIFY2(chip, name);
            // The chip's contentItem is its label. Its truncated property is true when the text is
            // cut off at the chip's width.
            auto *label = chip->property("contentItem").value<QQuickItem *>();
            QVERIFY2(label && !label->property("truncated").toBool(), name);
        }
    }

    // Cash, its suggestions and the clear key are told apart at a glance.
    void cashIsNotTheClearKeysColour()
    {
        m_model->setSettings(settings());
        m_model->setState(stateFor(1234));
        const QColor cash = root()->property("cashFill").value<QColor>();
        const QColor clear = root()->property("clearFill").value<QColor>();
        // The two theme colours must differ first, or the equalities below would prove nothing.
        QVERIFY(cash != clear);
        QCOMPARE(fillOf(QStringLiteral("tenderCash")), cash);
        QCOMPARE(fillOf(QStringLiteral("tenderCashChip0")), cash);
        QCOMPARE(fillOf(QStringLiteral("tenderKey_CL")), clear);
    }

    // Keys go out as they are pressed; the screen keeps the keyed text and hands it back, and the
    // tender buttons and cash chips pass the amounts the panel shows.
    void keysAndTendersReachTheScreen()
    {
        m_model->setSettings(settings());
        m_model->setState(stateFor(1234));
        // Stands in for the payment screen's key handler.
        connect(m_model, &TenderPanelState::key, m_model,
                [this](const QString &key) { m_model->setKeyed(TenderPanelState::applyKey(m_model->keyed(), key)); });
        QSignalSpy keys(m_model, &TenderPanelState::key);
        QSignalSpy tenders(m_model, &TenderPanelState::tender);

        QCOMPARE(textOf(QStringLiteral("tenderDueLabel")), QStringLiteral("To pay"));
        QCOMPARE(textOf(QStringLiteral("tenderDueAmount")), QStringLiteral("\u00a312.34"));
        QVERIFY(!item(QStringLiteral("tenderTaking"))->isVisible());
        // With 1234 due, the first chip is Exact and the fifth is the £50.00 preset.
        QCOMPARE(textOf(QStringLiteral("tenderCashChip0")), QStringLiteral("Exact"));
        QCOMPARE(textOf(QStringLiteral("tenderCashChip4")), QStringLiteral("\u00a350.00"));

        // The second point is dropped by applyKey, so the keyed text is 12.50, but every press is
        // still emitted as pressed.
        const QStringList pressed{"1", "2", ".", "5", ".", "0"};
        for (const QString &key : pressed)
            click(QStringLiteral("tenderKey_") + key);
        QCOMPARE(keys.size(), pressed.size());
        for (int i = 0; i < pressed.size(); ++i)
            QCOMPARE(keys.at(i).at(0).toString(), pressed.at(i));
        QCOMPARE(m_model->keyed(), QStringLiteral("12.50"));
        QTRY_VERIFY(item(QStringLiteral("tenderTaking"))->isVisible());
        QCOMPARE(textOf(QStringLiteral("tenderTaking")), QStringLiteral("Taking \u00a312.50"));
        screenshot(QStringLiteral("tender-panel-keyed"));

        // Card takes the keyed 1250. Chip 0 (Exact) sends the due 1234 and chip 2 sends 1500;
        // neither uses the keyed text.
        click(QStringLiteral("tenderCard"));
        click(QStringLiteral("tenderCashChip0"));
        click(QStringLiteral("tenderCashChip2"));
        QCOMPARE(tenders.size(), 3);
        QCOMPARE(tenders.at(0).at(0).value<TenderKind>(), TenderKind::card);
        QCOMPARE(tenders.at(0).at(1).toLongLong(), 1250);
        QCOMPARE(tenders.at(1).at(0).value<TenderKind>(), TenderKind::cash);
        QCOMPARE(tenders.at(1).at(1).toLongLong(), 1234);
        QCOMPARE(tenders.at(2).at(1).toLongLong(), 1500);

        // CL empties the keyed text, hiding Taking, so Manual card falls back to the due 1234.
        click(QStringLiteral("tenderKey_CL"));
        QCOMPARE(keys.constLast().at(0).toString(), QStringLiteral("CL"));
        QTRY_VERIFY(!item(QStringLiteral("tenderTaking"))->isVisible());
        click(QStringLiteral("tenderManualCard"));
        QCOMPARE(tenders.size(), 4);
        QCOMPARE(tenders.at(3).at(0).value<TenderKind>(), TenderKind::manualCard);
        QCOMPARE(tenders.at(3).at(1).toLongLong(), 1234);

        // "CL" wears the error container colours.
        QQuickItem *clear = item(QStringLiteral("tenderKey_CL"));
        QVERIFY(clear);
        QCOMPARE(clear->property("background").value<QQuickItem *>()->property("color").value<QColor>(),
                 root()->property("clearFill").value<QColor>());
    }

    // A split bill of three with the first share paid, then a paid-up bill: the tenders that take
    // the amount due are drawn without action and send nothing, the rest still answer.
    void splitAndNothingDue()
    {
        // Compact layout, with 3000 in three shares and 1000 on card. Share 1 is settled, so share
        // 2 is the one due.
        m_model->setSettings(settings());
        m_model->setCompact(true);
        m_model->setState(stateFor(3000).splitEqually(3).addTender(TenderEntry(TenderKind::card, 1000)));
        QSignalSpy tenders(m_model, &TenderPanelState::tender);
        QSignalSpy shares(m_model, &TenderPanelState::selectShare);
        QSignalSpy unsplit(m_model, &TenderPanelState::unsplit);
        QSignalSpy undo(m_model, &TenderPanelState::undo);

        QTRY_COMPARE(textOf(QStringLiteral("tenderDueLabel")), QStringLiteral("Share 2 of 3"));
        QCOMPARE(textOf(QStringLiteral("tenderSplit")), QStringLiteral("Shares"));
        QCOMPARE(textOf(QStringLiteral("tenderShare0")), QStringLiteral("1 \u2713"));
        QCOMPARE(textOf(QStringLiteral("tenderShare1")), QStringLiteral("2: \u00a310.00"));
        QCOMPARE(textOf(QStringLiteral("tenderShare2")), QStringLiteral("3: \u00a310.00"));
        QCOMPARE(textOf(QStringLiteral("tenderUndo")), QStringLiteral("Undo Card \u00a310.00"));
        // Compact tender buttons are 52 px tall, below the default 60.
        QTRY_COMPARE(item(QStringLiteral("tenderCash"))->height(), 52.0);
        screenshot(QStringLiteral("tender-panel-split-compact"));
        // Pressing the settled share still emits selectShare, with index 0.
        click(QStringLiteral("tenderShare0"));
        click(QStringLiteral("tenderUnsplit"));
        click(QStringLiteral("tenderUndo"));
        QCOMPARE(shares.size(), 1);
        QCOMPARE(shares.at(0).at(0).toInt(), 0);
        QCOMPARE(unsplit.size(), 1);
        QCOMPARE(undo.size(), 1);

        // A paid-up bill: no cash chips, no share chips, and the tenders that need an amount due
        // are disabled.
        m_model->setState(stateFor(1000).addTender(TenderEntry(TenderKind::cash, 1000)));
        QTRY_VERIFY(!item(QStringLiteral("tenderCashChip0")));
        QVERIFY(!item(QStringLiteral("tenderShare0")));
        // Each disabled button is clicked on purpose, to show it sends nothing.
        for (const char *name : {"tenderCash", "tenderCard", "tenderManualCard", "tenderGiftCard", "tenderDeposit"}) {
            QVERIFY2(!item(QLatin1String(name))->isEnabled(), name);
            click(QLatin1String(name));
        }
        QCOMPARE(tenders.size(), 0);
        screenshot(QStringLiteral("tender-panel-nothing-due"));
        QSignalSpy split(m_model, &TenderPanelState::split);
        QSignalSpy gratuity(m_model, &TenderPanelState::gratuity);
        QSignalSpy discount(m_model, &TenderPanelState::discount);
        QSignalSpy customer(m_model, &TenderPanelState::customer);
        // Voucher and points still emit tender with nothing due, so the count goes from 0 to 2.
        // The other four buttons emit their own signals.
        for (const char *name : {"tenderVoucher", "tenderPoints", "tenderDiscount", "tenderCustomer", "tenderGratuity",
                                 "tenderSplit"})
            click(QLatin1String(name));
        QCOMPARE(tenders.size(), 2);
        QCOMPARE(tenders.at(0).at(0).value<TenderKind>(), TenderKind::voucher);
        QCOMPARE(tenders.at(1).at(0).value<TenderKind>(), TenderKind::points);
        QCOMPARE(split.size(), 1);
        QCOMPARE(gratuity.size(), 1);
        QCOMPARE(discount.size(), 1);
        QCOMPARE(customer.size(), 1);
        // With no gratuity on the bill and no split, both labels go back to their plain wording.
        QCOMPARE(textOf(QStringLiteral("tenderGratuity")), QStringLiteral("Add gratuity"));
        QCOMPARE(textOf(QStringLiteral("tenderSplit")), QStringLiteral("Split bill"));
    }
};

// A full QApplication, because the test opens a real window.
int main(int argc, char **argv)
{
    // Must exist before the test object, whose QML host needs a running application.
    QApplication app(argc, argv);
    TestTenderPanel test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tender_panel.moc"
