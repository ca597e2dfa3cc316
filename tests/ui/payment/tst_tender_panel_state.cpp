/*
 * Checks TenderPanelState on its own, with no QML, through its properties and signals. It covers
 * the static applyKey and keys, how keyed text becomes an amount in pence and a Taking line, and
 * which cash and share chips a bill gets. It also covers which buttons stay enabled when nothing
 * is due. Each test builds its own model, gives it settings from settingsWith and a TenderState
 * from the helpers here, then reads properties or counts signals with QSignalSpy. Press methods
 * only emit; keyed text changes only through setKeyed, as keypadKeysGoOut shows.
 */
#include "ui/payment/tender_panel_state.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

// Both types are used as QFETCH columns, which needs them registered as metatypes.
Q_DECLARE_METATYPE(TenderState)
Q_DECLARE_METATYPE(QList<TenderEntry>)

using Kind = TenderPanelState::Kind;
using Tone = TenderPanelState::Tone;

namespace {

// gratuity and split go to the first and last arguments. The default presets are the four amounts
// the chip tests are built on; the other arguments stay fixed.
TenderSettings settingsWith(bool gratuity, bool split, QList<qint64> presets = {500, 1000, 2000, 5000})
{
    return TenderSettings(gratuity, QStringLiteral("prompt"), {10, 12.5}, 125, 0, std::move(presets), split);
}

// When gratuityMinor is above zero, it fills the seventh position and the eighth is set to 125;
// with no gratuity, both are zero. totalMinor fills the second and last positions.
BasketTotals totalOf(qint64 totalMinor, qint64 gratuityMinor = 0)
{
    return BasketTotals({}, totalMinor, 0, 0, 0, 0, gratuityMinor, gratuityMinor > 0 ? 125 : 0, totalMinor);
}

TenderState stateFor(qint64 totalMinor)
{
    return TenderState(totalOf(totalMinor));
}

// Nothing left to pay: the bill is covered by cash.
TenderState paidUp()
{
    return stateFor(1000).addTender(TenderEntry(TenderKind::cash, 1000));
}

// Thirty pounds in three shares, the first paid, so the second is active.
TenderState splitOfThreeFirstPaid()
{
    return stateFor(3000).splitEqually(3).addTender(TenderEntry(TenderKind::cash, 1000));
}

// Turns a chip list into its labels, so a whole row compares in one QCOMPARE.
QStringList labels(const QList<TenderPanelState::Chip> &chips)
{
    QStringList result;
    for (const auto &chip : chips)
        result << chip.label;
    return result;
}

// Same as labels(), for tones.
QList<Tone> tones(const QList<TenderPanelState::Chip> &chips)
{
    QList<Tone> result;
    for (const auto &chip : chips)
        result << chip.tone;
    return result;
}

} // namespace

class TestTenderPanelState : public QObject
{
    Q_OBJECT
private slots:
    // Runs applyKey from a starting text through a list of keys and compares the final text.
    void keysBuildTheKeyedAmount_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("keyed");
        // The second point is ignored, so 1 2 . 5 . 0 gives 12.50.
        QTest::addRow("second point ignored") << QString() << QStringList{"1", "2", ".", "5", ".", "0"} << "12.50";
        QTest::addRow("point first") << QString() << QStringList{".", "5"} << ".5";
        // Leading zeros are kept in the text and only disappear when it is turned into pence.
        QTest::addRow("leading zeros stay") << QString() << QStringList{"0", "0", "7"} << "007";
        QTest::addRow("clear empties") << "12.5" << QStringList{"CL"} << QString();
        // CL empties the text, and the keys after it start afresh: 4 then a point gives "4.".
        QTest::addRow("clear then keys") << "99" << QStringList{"CL", "4", "."} << "4.";
        // There is no cap on length: all sixteen keys stay.
        QTest::addRow("no length limit") << QString() << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "2", ".", "3", "4", "5"}
                                         << "123456789012.345";
        // Keys not in the pad leave the text unchanged: an unknown letter, a two-character string
        // and the empty string.
        QTest::addRow("unknown key ignored") << "3" << QStringList{"x", "12", ""} << "3";
    }
    void keysBuildTheKeyedAmount()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, keyed);
        QString text = start;
        for (const QString &key : keys)
            text = TenderPanelState::applyKey(text, key);
        QCOMPARE(text, keyed);
    }

    void tendersTakeThePanelsAmount_data()
    {
        QTest::addColumn<QString>("keyed");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("taking");
        // Due is £12.34 in every row.
        QTest::addRow("nothing keyed") << QString() << qint64(1234) << QString();
        // A point, zero or zeros count as keyed, so Taking shows. With no positive amount in them,
        // the due 1234 is taken.
        QTest::addRow("only a point") << "." << qint64(1234) << "Taking \u00a312.34";
        QTest::addRow("zero") << "0" << qint64(1234) << "Taking \u00a312.34";
        QTest::addRow("zeros with point") << "00.00" << qint64(1234) << "Taking \u00a312.34";
        QTest::addRow("pounds and pence") << "12.50" << qint64(1250) << "Taking \u00a312.50";
        QTest::addRow("more than due") << "20" << qint64(2000) << "Taking \u00a320.00";
        QTest::addRow("trailing point") << "5." << qint64(500) << "Taking \u00a35.00";
        QTest::addRow("leading point") << ".5" << qint64(50) << "Taking \u00a30.50";
        QTest::addRow("leading zeros") << "007" << qint64(700) << "Taking \u00a37.00";
        // Rounds to the nearest penny, with a half rounding up: 1.005 gives 101, 1.2349 gives 123,
        // and 0.999 gives 100.
        QTest::addRow("half penny rounds up exactly") << "1.005" << qint64(101) << "Taking \u00a31.01";
        QTest::addRow("below half a penny rounds down") << "1.2349" << qint64(123) << "Taking \u00a31.23";
        QTest::addRow("rounds up to a pound") << "0.999" << qint64(100) << "Taking \u00a31.00";
        // 0.004 rounds to 0 pence, so the due is used.
        QTest::addRow("rounds to nothing") << "0.004" << qint64(1234) << "Taking \u00a312.34";
        // Twenty nines do not fit in pence, so the due is used.
        QTest::addRow("too large for pence") << "99999999999999999999" << qint64(1234) << "Taking \u00a312.34";
        // The largest qint64 still parses: £92233720368547758.07 is 9223372036854775807 pence,
        // shown with thousands grouped.
        QTest::addRow("largest pence") << "92233720368547758.07" << std::numeric_limits<qint64>::max()
                                       << QStringLiteral("Taking \u00a392,233,720,368,547,758.07");
        // Exponent notation is not read as a number.
        QTest::addRow("not a number") << "1e3" << qint64(1234) << "Taking \u00a312.34";
    }
    void tendersTakeThePanelsAmount()
    {
        QFETCH(QString, keyed);
        QFETCH(qint64, amount);
        QFETCH(QString, taking);
        TenderPanelState model;
        model.setSettings(settingsWith(true, true));
        model.setState(stateFor(1234));
        model.setKeyed(keyed);
        QCOMPARE(model.amountMinor(), amount);
        QCOMPARE(model.takingText(), taking);
        QCOMPARE(model.dueLabel(), QStringLiteral("To pay"));
        QCOMPARE(model.dueText(), QStringLiteral("\u00a312.34"));

        QSignalSpy tenders(&model, &TenderPanelState::tender);
        // All seven kinds send the same amount. The first emission is cash and the last is points,
        // in the order pressed.
        for (const Kind kind : {Kind::Cash, Kind::Card, Kind::ManualCard, Kind::GiftCard, Kind::Voucher,
                                Kind::Deposit, Kind::Points})
            model.pressTender(kind);
        QCOMPARE(tenders.size(), 7);
        for (const auto &arguments : tenders)
            QCOMPARE(arguments.at(1).toLongLong(), amount);
        QCOMPARE(tenders.at(0).at(0).value<TenderKind>(), TenderKind::cash);
        QCOMPARE(tenders.at(6).at(0).value<TenderKind>(), TenderKind::points);
    }

    void cashSuggestionChips_data()
    {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QList<qint64>>("presets");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<qint64>>("amounts");
        // For 1234 due: Exact, then 1300 and 1500 (present even with no presets, see below), then
        // the presets above the due, 2000 and 5000. 500 and 1000 are below the due and are left
        // out.
        QTest::addRow("presets above due") << qint64(1234) << QList<qint64>{500, 1000, 2000, 5000}
                                           << QStringList{"Exact", "\u00a313.00", "\u00a315.00", "\u00a320.00", "\u00a350.00"}
                                           << QList<qint64>{1234, 1300, 1500, 2000, 5000};
        // For 1000 due: Exact, then 2000 and 5000. The preset equal to the due is not repeated,
        // and no 1300 or 1500 style amounts appear.
        QTest::addRow("whole pounds due") << qint64(1000) << QList<qint64>{500, 1000, 2000, 5000}
                                          << QStringList{"Exact", "\u00a320.00", "\u00a350.00"}
                                          << QList<qint64>{1000, 2000, 5000};
        // Five chips at most, so the last preset, 5000, is dropped.
        QTest::addRow("at most five") << qint64(101) << QList<qint64>{200, 500, 1000, 2000, 5000}
                                      << QStringList{"Exact", "\u00a32.00", "\u00a35.00", "\u00a310.00", "\u00a320.00"}
                                      << QList<qint64>{101, 200, 500, 1000, 2000};
        // With no presets, only the amounts worked out from the due remain after Exact.
        QTest::addRow("no presets") << qint64(1234) << QList<qint64>{}
                                    << QStringList{"Exact", "\u00a313.00", "\u00a315.00"}
                                    << QList<qint64>{1234, 1300, 1500};
        // Nothing due gives no chips, so no chip press emits anything.
        QTest::addRow("nothing due") << qint64(0) << QList<qint64>{500, 1000} << QStringList{} << QList<qint64>{};
    }
    void cashSuggestionChips()
    {
        QFETCH(qint64, due);
        QFETCH(QList<qint64>, presets);
        QFETCH(QStringList, labels);
        QFETCH(QList<qint64>, amounts);
        TenderPanelState model;
        model.setSettings(settingsWith(false, false, presets));
        model.setState(stateFor(due));
        // Keyed "3" is set so the presses show that each chip sends its own amount instead.
        model.setKeyed(QStringLiteral("3"));
        const auto chips = model.cashChipList();
        QCOMPARE(::labels(chips), labels);
        QCOMPARE(tones(chips), QList<Tone>(labels.size(), Tone::Cash));
        QCOMPARE(model.cashChips().size(), labels.size());

        // A chip passes its own amount, whatever is keyed.
        QSignalSpy tenders(&model, &TenderPanelState::tender);
        for (int i = 0; i < chips.size(); ++i)
            model.pressCashChip(i);
        // One past the end and -1 are ignored, so the emissions match the chips one for one.
        model.pressCashChip(int(chips.size()));
        model.pressCashChip(-1);
        QCOMPARE(tenders.size(), amounts.size());
        for (int i = 0; i < amounts.size(); ++i) {
            QCOMPARE(tenders.at(i).at(0).value<TenderKind>(), TenderKind::cash);
            QCOMPARE(tenders.at(i).at(1).toLongLong(), amounts.at(i));
        }
    }

    void tendersEnabledWhenDue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("needsDue");
        QTest::addRow("Cash") << int(Kind::Cash) << true;
        QTest::addRow("Card") << int(Kind::Card) << true;
        QTest::addRow("Manual card") << int(Kind::ManualCard) << true;
        QTest::addRow("Gift card") << int(Kind::GiftCard) << true;
        QTest::addRow("Deposit") << int(Kind::Deposit) << true;
        // Voucher and points need no amount due. The other five are disabled and send nothing once
        // the bill is paid up.
        QTest::addRow("Voucher") << int(Kind::Voucher) << false;
        QTest::addRow("Points") << int(Kind::Points) << false;
    }
    void tendersEnabledWhenDue()
    {
        QFETCH(int, kind);
        QFETCH(bool, needsDue);
        const auto k = Kind(kind);
        TenderPanelState model;
        model.setSettings(settingsWith(true, true));

        // A due of one penny is enough to enable every tender.
        model.setState(stateFor(1));
        QVERIFY(model.dueEnabled());
        QVERIFY(model.tenderEnabled(k));

        model.setState(paidUp());
        // Covered exactly: the 1000 cash tender leaves 0 due.
        QCOMPARE(model.dueMinor(), 0);
        QVERIFY(!model.dueEnabled());
        QCOMPARE(model.tenderEnabled(k), !needsDue);
        QSignalSpy tenders(&model, &TenderPanelState::tender);
        model.pressTender(k);
        QCOMPARE(tenders.size(), needsDue ? 0 : 1);
    }

    void nothingDueKeepsTheRestUsable()
    {
        TenderPanelState model;
        model.setSettings(settingsWith(true, true));
        model.setState(paidUp());
        // No cash chips on a paid-up bill, in either list form.
        QVERIFY(model.cashChipList().isEmpty());
        QVERIFY(model.cashChips().isEmpty());
        QCOMPARE(model.dueText(), QStringLiteral("\u00a30.00"));

        // Discount, customer, gratuity and split still emit with nothing due.
        QSignalSpy discount(&model, &TenderPanelState::discount);
        QSignalSpy customer(&model, &TenderPanelState::customer);
        QSignalSpy gratuity(&model, &TenderPanelState::gratuity);
        QSignalSpy split(&model, &TenderPanelState::split);
        model.pressDiscount();
        model.pressCustomer();
        model.pressGratuity();
        model.pressSplit();
        QCOMPARE(discount.size(), 1);
        QCOMPARE(customer.size(), 1);
        QCOMPARE(gratuity.size(), 1);
        QCOMPARE(split.size(), 1);
    }

    void gratuityChip_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("gratuity");
        QTest::addColumn<QString>("label");
        QTest::addColumn<Tone>("tone");
        QTest::addRow("none yet") << true << qint64(0) << "Add gratuity" << Tone::Plain;
        QTest::addRow("priced") << true << qint64(250) << "Service \u00a32.50" << Tone::Active;
        QTest::addRow("one penny") << true << qint64(1) << "Service \u00a30.01" << Tone::Active;
        // With gratuity turned off, the chip is hidden and a press sends nothing, but its label
        // and tone still follow the bill's gratuity.
        QTest::addRow("gratuity off") << false << qint64(250) << "Service \u00a32.50" << Tone::Active;
    }
    void gratuityChip()
    {
        QFETCH(bool, enabled);
        QFETCH(qint64, gratuity);
        QFETCH(QString, label);
        QFETCH(Tone, tone);
        TenderPanelState model;
        model.setSettings(settingsWith(enabled, false));
        // The total includes the gratuity: 2000 plus 250 gives a 2250 total, with 250 as gratuity.
        model.setState(TenderState(totalOf(2000 + gratuity, gratuity)));
        QCOMPARE(model.gratuityVisible(), enabled);
        QCOMPARE(model.gratuityLabel(), label);
        QCOMPARE(model.gratuityTone(), tone);
        QSignalSpy pressed(&model, &TenderPanelState::gratuity);
        model.pressGratuity();
        QCOMPARE(pressed.size(), enabled ? 1 : 0);
    }

    void splitButton_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("splitBill");
        QTest::addColumn<QString>("label");
        QTest::addRow("not split") << true << false << "Split bill";
        QTest::addRow("split") << true << true << "Shares";
        // Split not allowed: the button is hidden and a press sends nothing.
        QTest::addRow("not allowed") << false << false << "Split bill";
    }
    void splitButton()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, splitBill);
        QFETCH(QString, label);
        TenderPanelState model;
        model.setSettings(settingsWith(false, allowed));
        // splitEqually(2) is what turns the label to Shares.
        model.setState(splitBill ? stateFor(3000).splitEqually(2) : stateFor(3000));
        QCOMPARE(model.splitVisible(), allowed);
        QCOMPARE(model.splitLabel(), label);
        QSignalSpy pressed(&model, &TenderPanelState::split);
        model.pressSplit();
        QCOMPARE(pressed.size(), allowed ? 1 : 0);
    }

    void shareChips_data()
    {
        QTest::addColumn<TenderState>("state");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<Tone>>("tones");
        QTest::addColumn<QString>("dueLabel");
        QTest::addColumn<QString>("dueText");
        // 3000 in three shares of 1000, with 1000 cash paid: share 1 is done, and share 2 is
        // active and due.
        QTest::addRow("first paid") << splitOfThreeFirstPaid()
                                    << QStringList{"1 \u2713", "2: \u00a310.00", "3: \u00a310.00"}
                                    << QList<Tone>{Tone::Done, Tone::Active, Tone::Plain} << "Share 2 of 3" << "\u00a310.00";
        // selectShare(2) makes share 3 active; share 2 goes back to Plain.
        QTest::addRow("third chosen") << splitOfThreeFirstPaid().selectShare(2)
                                      << QStringList{"1 \u2713", "2: \u00a310.00", "3: \u00a310.00"}
                                      << QList<Tone>{Tone::Done, Tone::Plain, Tone::Active} << "Share 3 of 3" << "\u00a310.00";
        // 400 paid against share 1 leaves 600 of it due, shown on its chip. Share 1 stays the
        // active one.
        QTest::addRow("part paid") << stateFor(3000).splitEqually(3).addTender(TenderEntry(TenderKind::cash, 400))
                                   << QStringList{"1: \u00a36.00", "2: \u00a310.00", "3: \u00a310.00"}
                                   << QList<Tone>{Tone::Active, Tone::Plain, Tone::Plain} << "Share 1 of 3" << "\u00a36.00";
        QTest::addRow("not split") << stateFor(3000) << QStringList{} << QList<Tone>{} << "To pay" << "\u00a330.00";
        // A gratuity added once every share was paid is the bill's to pay, and every tender takes it.
        QTest::addRow("every share paid, more owed")
            << stateFor(2000).splitEqually(2).addTender(TenderEntry(TenderKind::cash, 1000))
                   .addTender(TenderEntry(TenderKind::cash, 1000)).withTotals(stateFor(2250).totals())
            << QStringList{"1 \u2713", "2 \u2713"} << QList<Tone>{Tone::Done, Tone::Done} << "To pay" << "\u00a32.50";
        // The first payer's change is handed back: the second share owes all of its own.
        QTest::addRow("first share overpaid")
            << stateFor(1100).splitEqually(2).addTender(TenderEntry(TenderKind::cash, 1000))
            << QStringList{"1 \u2713", "2: \u00a35.50"} << QList<Tone>{Tone::Done, Tone::Active} << "Share 2 of 2"
            << "\u00a35.50";
    }
    void shareChips()
    {
        QFETCH(TenderState, state);
        QFETCH(QStringList, labels);
        QFETCH(QList<Tone>, tones);
        QFETCH(QString, dueLabel);
        QFETCH(QString, dueText);
        TenderPanelState model;
        model.setSettings(settingsWith(false, true));
        model.setState(state);
        // Cash and card are enabled exactly when the state has at least one penny due now.
        for (const TenderPanelState::Kind kind : {TenderPanelState::Kind::Cash, TenderPanelState::Kind::Card})
            QCOMPARE(model.tenderEnabled(kind), state.dueNowMinor() >= 1);
        const auto chips = model.shareChipList();
        QCOMPARE(::labels(chips), labels);
        QCOMPARE(::tones(chips), tones);
        QCOMPARE(model.shareChips().size(), labels.size());
        QCOMPARE(model.isSplit(), !labels.isEmpty());
        QCOMPARE(model.dueLabel(), dueLabel);
        QCOMPARE(model.dueText(), dueText);

        // Settled shares are chosen too; out of range ones are not.
        QSignalSpy selected(&model, &TenderPanelState::selectShare);
        QSignalSpy unsplit(&model, &TenderPanelState::unsplit);
        // Presses from -1 to one past the end. Only indices in range emit, each with its own
        // index, settled shares included.
        for (int i = -1; i <= labels.size(); ++i)
            model.pressShare(i);
        model.pressUnsplit();
        QCOMPARE(selected.size(), labels.size());
        for (int i = 0; i < selected.size(); ++i)
            QCOMPARE(selected.at(i).at(0).toInt(), i);
        // Unsplit emits only when the bill is split.
        QCOMPARE(unsplit.size(), labels.isEmpty() ? 0 : 1);
    }

    void undoNamesTheLastTender_data()
    {
        QTest::addColumn<QList<TenderEntry>>("tenders");
        QTest::addColumn<QString>("label");
        // The third argument of the tender does not appear in the label.
        QTest::addRow("card") << QList<TenderEntry>{TenderEntry(TenderKind::card, 1500, QStringLiteral("terminal"))}
                              << "Undo Card \u00a315.00";
        // Only the last tender is named, here the 250 cash.
        QTest::addRow("last of two") << QList<TenderEntry>{TenderEntry(TenderKind::card, 1500), TenderEntry(TenderKind::cash, 250)}
                                     << "Undo Cash \u00a32.50";
        QTest::addRow("manual card") << QList<TenderEntry>{TenderEntry(TenderKind::manualCard, 1000)} << "Undo Manual card \u00a310.00";
        QTest::addRow("gift card") << QList<TenderEntry>{TenderEntry(TenderKind::giftCard, 5)} << "Undo Gift card \u00a30.05";
        // Amounts of a thousand pounds or more are grouped: 123456 gives £1,234.56.
        QTest::addRow("deposit") << QList<TenderEntry>{TenderEntry(TenderKind::deposit, 123456)} << "Undo Deposit \u00a31,234.56";
        // No tender: Undo is hidden, its label is empty and a press sends nothing.
        QTest::addRow("none") << QList<TenderEntry>{} << QString();
    }
    void undoNamesTheLastTender()
    {
        QFETCH(QList<TenderEntry>, tenders);
        QFETCH(QString, label);
        TenderState state = stateFor(5000);
        for (const TenderEntry &entry : tenders)
            state = state.addTender(entry);
        TenderPanelState model;
        model.setState(state);
        QCOMPARE(model.undoVisible(), !tenders.isEmpty());
        QCOMPARE(model.undoLabel(), label);
        QSignalSpy undo(&model, &TenderPanelState::undo);
        model.pressUndo();
        QCOMPARE(undo.size(), tenders.isEmpty() ? 0 : 1);
    }

    void keypadKeysGoOut()
    {
        // Keypad order is row by row from the top, then point, zero and CL.
        QCOMPARE(TenderPanelState::keys(),
                 (QStringList{"7", "8", "9", "4", "5", "6", "1", "2", "3", ".", "0", "CL"}));
        TenderPanelState model;
        QSignalSpy keys(&model, &TenderPanelState::key);
        for (const QString &key : TenderPanelState::keys())
            model.pressKey(key);
        // A key outside the pad emits nothing, so the twelve pad keys give twelve signals.
        model.pressKey(QStringLiteral("A"));
        QCOMPARE(keys.size(), 12);
        QCOMPARE(keys.at(11).at(0).toString(), QStringLiteral("CL"));
        // The panel draws what it is given: a key press does not change the keyed text itself.
        QCOMPARE(model.keyed(), QString());
    }

    void compactSizes()
    {
        TenderPanelState model;
        QSignalSpy compactChanged(&model, &TenderPanelState::compactChanged);
        // Default sizes first, then the compact ones. Setting compact twice emits compactChanged
        // only once.
        QCOMPARE(model.tenderButtonHeight(), 60);
        QCOMPARE(model.keyPointSize(), 19);
        QCOMPARE(model.keyAspect(), 1.9);
        model.setCompact(true);
        model.setCompact(true);
        QCOMPARE(compactChanged.size(), 1);
        QCOMPARE(model.tenderButtonHeight(), 52);
        QCOMPARE(model.keyPointSize(), 17);
        QCOMPARE(model.keyAspect(), 2.1);
        // Compact spacing is compared with a fresh default model's spacing.
        QVERIFY(model.spacing() < TenderPanelState().spacing());
    }

    void changesAreAnnounced()
    {
        TenderPanelState model;
        QSignalSpy changed(&model, &TenderPanelState::changed);
        QSignalSpy keyedChanged(&model, &TenderPanelState::keyedChanged);
        model.setState(stateFor(100));
        model.setSettings(settingsWith(true, true));
        model.setKeyed(QStringLiteral("1"));
        model.setKeyed(QStringLiteral("1"));
        // changed fires for the state, the settings and the first keyed text. Setting the same
        // keyed text again emits neither signal.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(keyedChanged.size(), 1);
    }

    void kindsMatchTenderKinds()
    {
        // Each panel kind maps to the tender kind of the same name.
        const QList<std::pair<Kind, TenderKind>> pairs{
            {Kind::Cash, TenderKind::cash},         {Kind::Card, TenderKind::card},
            {Kind::ManualCard, TenderKind::manualCard}, {Kind::GiftCard, TenderKind::giftCard},
            {Kind::Voucher, TenderKind::voucher},   {Kind::Deposit, TenderKind::deposit},
            {Kind::Points, TenderKind::points}};
        for (const auto &[kind, tenderKind] : pairs)
            QCOMPARE(TenderPanelState::tenderKind(kind), tenderKind);
    }
};

// A GUI-less main: the model is tested with no window.
QTEST_GUILESS_MAIN(TestTenderPanelState)
#include "tst_tender_panel_state.moc"
