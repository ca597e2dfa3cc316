/*
 * Tests the gratuity and split-bill dialog controllers, first by calling their methods directly
 * and then through the QML dialogs loaded into a small host window. Gratuity tests start a
 * GratuityDialogController with settings, a base in pence and a current rate in which 12.5% is
 * 125. They then press chips, "None" or type a pound amount, and read back the rate, the lit chips
 * and the texts. Split tests start a SplitDialogController on a TenderState, pick a share count or
 * by-item mode and move lines between shares. They then check that the confirmed SplitChoice gives
 * the same shares when fed back to TenderState. On-screen tests always call the controller's start
 * before opening the dialog, click named items, and read what the host recorded from the dialog's
 * finished signal.
 */
#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include "data/tender/tender_entry.h"
#include "ui/payment/gratuity_dialog_controller.h"
#include "ui/payment/split_dialog_controller.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <memory>

using Preset = GratuityDialogController::Preset;
using Groups = QList<QStringList>;

namespace {

using qmltest::findNamed;

// Prefixed to every expected money text, as in "£5.00" for 500 pence.
const QString kPound = QStringLiteral("\u00a3");

// Every constructor argument except the presets is held fixed, so tests can vary only the gratuity
// chips.
TenderSettings settingsWith(QList<double> presets)
{
    return TenderSettings(true, QStringLiteral("prompt"), std::move(presets), 125, 0, {500, 1000}, true);
}

TenderSettings defaultSettings()
{
    // The tests below expect these default presets to show as the chips "5%", "10%", "12.5%",
    // "15%" and "20%", in that order.
    return settingsWith(TenderSettings::defaultGratuityPresets());
}

QStringList labelsOf(const QList<Preset> &presets)
{
    // Kept in chip order, so a comparison checks both the text and the position of each chip.
    QStringList labels;
    for (const Preset &preset : presets)
        labels << preset.label;
    return labels;
}

// The preset chips that are lit, by position.
QList<int> selectedOf(const QList<Preset> &presets)
{
    QList<int> selected;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // The index is narrowed to int to match the QList<int> columns that the data rows use.
        if (presets.at(i).selected)
            selected << int(i);
    }
    return selected;
}

// A bill of plain lines: ids "a", "b", ... at these net amounts, with no order-level figures.
TenderState billOf(const QList<qint64> &amounts, QList<TenderEntry> tenders = {})
{
    QList<PricedLine> lines;
    qint64 total = 0;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        // The id is a letter counted from 'a': index 0 gives "a" and index 2 gives "c". The
        // by-item move strings such as "b:1" rely on this.
        const QString id(QChar(char16_t(u'a' + i)));
        // Each line has quantity 1, so its net amount is the figure given. The line number 100 + i
        // only keeps lines distinct.
        lines.append(PricedLine(id, 100 + i, QStringLiteral("Item ") + id, 1, amounts.at(i)));
        total += amounts.at(i);
    }
    // The summed total is passed as both the first and the last BasketTotals figure, with every
    // other figure zero. Any tenders are handed on, and the by-item rows expect them to come off
    // the first share.
    return TenderState(BasketTotals(lines, total, 0, 0, 0, 0, 0, 0, total), std::move(tenders));
}

// A bill whose total is `totalMinor` without lines.
TenderState outstandingOf(qint64 totalMinor)
{
    // With no lines there is nothing to move between shares, so this bill suits only the
    // equal-split tests.
    return TenderState(BasketTotals({}, totalMinor, 0, 0, 0, 0, 0, 0, totalMinor));
}

// Share amounts in share order, for comparison with the preview that the controller shows before
// confirming.
QList<qint64> amountsOf(const TenderState &state)
{
    QList<qint64> amounts;
    for (const SplitShare &share : state.shares())
        amounts << share.amountMinor();
    return amounts;
}

// With selectedOnly set, only lit chips are kept. Straight after start this gives {"2"}, the
// default share count.
QStringList countLabels(const QList<SplitDialogController::CountChip> &chips, bool selectedOnly = false)
{
    QStringList labels;
    for (const auto &chip : chips) {
        if (!selectedOnly || chip.selected)
            labels << chip.label;
    }
    return labels;
}

} // namespace

// Drives both controllers and their QML dialogs, using the screen helpers (load, item, click,
// textOf, type, screenshot) to find items by objectName and act on them.
class TestGratuitySplitDialogs : public QmlScreenTest
{
    Q_OBJECT

public:
    TestGratuitySplitDialogs() : QmlScreenTest({}) {}

private:
    QVariant prop(const QString &name, const char *property) const
    {
        QQuickItem *target = item(name);
        // A missing item yields a placeholder string naming it, rather than a null dereference.
        // Comparisons that expect a value then fail with the missing name in the message.
        return target ? target->property(property) : QVariant(QStringLiteral("<missing %1>").arg(name));
    }

    // A window holding one dialog, which records how it finished.
    QObject *loadDialog(const QByteArray &type)
    {
        // The host stores the dialog's finished value and counts each finish. Tests can then check
        // both what was returned and that it happened exactly once. The "unset" start differs from
        // the null that a cancel stores.
        const QByteArray qml = "import QtQuick\nimport TilomaEPOS\n"
                               "Window {\n id: host; width: 600; height: 900; visible: true\n"
                               " property var result: \"unset\"\n"
                               " property int finishedCount: 0\n"
                               " " + type + " { objectName: \"dialog\"\n"
                               "  onFinished: (value) => { host.result = value; host.finishedCount++ } }\n"
                               "}\n";
        // Callers QVERIFY the result, so a QML load error stops the test here rather than at a
        // later lookup.
        if (!load(qml, {}, QStringLiteral("DialogHost.qml")))
            return nullptr;
        // The dialog is found by the objectName "dialog" given in the QML above.
        return findNamed(root(), QStringLiteral("dialog"));
    }

    static bool openDialog(QObject *dialog)
    {
        // Returns false if the dialog has no invokable open method, so a wrong type fails at once.
        if (!QMetaObject::invokeMethod(dialog, "open"))
            return false;
        // Waits for the dialog's opened property, up to qWaitFor's default timeout, because
        // opening may complete after open returns.
        return QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); });
    }

private slots:
    // ---- Gratuity dialog ----

    void presetLabels_data()
    {
        // Each row maps a preset percentage to its chip label and to its rate, in which one unit
        // is a tenth of a percent: 12.5 gives 125.
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("rate");
        QTest::newRow("whole") << 5.0 << "5%" << qint64(50);
        QTest::newRow("ten") << 10.0 << "10%" << qint64(100);
        QTest::newRow("half") << 12.5 << "12.5%" << qint64(125);
        QTest::newRow("zero") << 0.0 << "0%" << qint64(0);
        QTest::newRow("tenth") << 7.1 << "7.1%" << qint64(71);
        // 7.25 rounds up to a tenth in both places, giving the label "7.3%" and the rate 73.
        QTest::newRow("hundredth rounds") << 7.25 << "7.3%" << qint64(73);
    }
    void presetLabels()
    {
        QFETCH(double, percent);
        QFETCH(QString, label);
        QFETCH(qint64, rate);
        QCOMPARE(GratuityDialogController::presetLabel(percent), label);
        // presetRate returns an optional, so the expected rate is wrapped for comparison. An empty
        // result would not match any of these rows.
        QCOMPARE(GratuityDialogController::presetRate(percent), std::optional<qint64>(rate));
    }

    void openingShowsPresetsAndCurrentRate_data()
    {
        // The current rate picks the lit chip. 125 matches index 2 (12.5%), 0 lights "None" alone,
        // and 111 matches no chip and not "None" either. The box shows what the rate charges on
        // 4000 pence: 4000 × 111 / 1000 = 444, shown as £4.44.
        QTest::addColumn<qint64>("currentBp");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("box");
        QTest::newRow("12.5 current") << qint64(125) << QList<int>{2} << false << kPound + "5.00";
        QTest::newRow("none current") << qint64(0) << QList<int>{} << true << kPound + "0.00";
        QTest::newRow("off-preset rate") << qint64(111) << QList<int>{} << false << kPound + "4.44";
    }
    void openingShowsPresetsAndCurrentRate()
    {
        QFETCH(qint64, currentBp);
        QFETCH(QList<int>, selected);
        QFETCH(bool, none);
        QFETCH(QString, box);
        GratuityDialogController controller;
        // Arguments are the settings, the base in pence and the rate already on the bill.
        controller.start(defaultSettings(), 4000, currentBp);
        QCOMPARE(labelsOf(controller.presetList()),
                 (QStringList{"5%", "10%", "12.5%", "15%", "20%"}));
        QCOMPARE(selectedOf(controller.presetList()), selected);
        QCOMPARE(controller.noneSelected(), none);
        QCOMPARE(controller.rateBp(), currentBp);
        // The base text is built from the 4000 pence passed to start.
        QCOMPARE(controller.baseText(), QStringLiteral("On ") + kPound + "40.00");
        QCOMPARE(controller.gratuityText(), box);
        // The typed-amount field starts empty after start.
        QCOMPARE(controller.amountText(), QString());
        // With nothing pressed, apply returns the rate that start was given.
        QCOMPARE(controller.apply(), currentBp);
    }

    // A rate below 0 would take money off; one beyond what pence hold cannot be charged.
    void presetsThatCannotBeRatesAreLeftOut()
    {
        GratuityDialogController controller;
        // -5 and 1e300 are dropped, so 10 and 12.5 become chips 0 and 1.
        controller.start(settingsWith({-5, 10, 1e300, 12.5}), 4000, 0);
        QCOMPARE(labelsOf(controller.presetList()), (QStringList{"10%", "12.5%"}));
        // Index 1 now refers to the remaining 12.5% chip, not to 10 as it would have in the
        // settings list.
        controller.pressPreset(1);
        QCOMPARE(controller.rateBp(), qint64(125));
    }

    void setAmount_data()
    {
        // A typed pound amount becomes a rate on the base, rounded to a tenth of a percent. For
        // example, 5 on 4000 pence is 12.5%, which gives 125 and lights chip 2. On 3333 pence, 5
        // is 15.0015%, which rounds to 150 and lights the 15% chip.
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("box");
        const QList<int> no;
        QTest::newRow("5 on 40") << qint64(4000) << "5" << qint64(125) << QList<int>{2} << false << kPound + "5.00";
        QTest::newRow("spaces and pence") << qint64(4000) << " 5.00 " << qint64(125) << QList<int>{2} << false << kPound + "5.00";
        QTest::newRow("4 on 40") << qint64(4000) << "4" << qint64(100) << QList<int>{1} << false << kPound + "4.00";
        QTest::newRow("rounds to a tenth") << qint64(3333) << "5" << qint64(150) << QList<int>{3} << false << kPound + "5.00";
        QTest::newRow("off preset") << qint64(4000) << "3" << qint64(75) << no << false << kPound + "3.00";
        // The rate is all that is kept: the box shows what it charges, not the typed pence.
        QTest::newRow("box is what the rate charges") << qint64(100000) << "12.34" << qint64(12) << no << false << kPound + "12.00";
        // 0.05 pounds on 20000 pence is 0.025%, which rounds to 0 and lights "None".
        QTest::newRow("too small for a tenth") << qint64(20000) << "0.05" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("base below a penny") << qint64(0) << "5" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("negative base") << qint64(-100) << "5" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("empty") << qint64(4000) << "" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("not a number") << qint64(4000) << "abc" << qint64(0) << no << true << kPound + "0.00";
        // Text that does not parse as a plain positive number, including one with a pound sign,
        // gives rate 0 and lights "None" rather than being refused.
        QTest::newRow("pound sign") << qint64(4000) << kPound + "5" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("negative") << qint64(4000) << "-5" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("nan") << qint64(4000) << "nan" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("inf") << qint64(4000) << "inf" << qint64(0) << no << true << kPound + "0.00";
        QTest::newRow("zero") << qint64(4000) << "0" << qint64(0) << no << true << kPound + "0.00";
    }
    void setAmount()
    {
        QFETCH(qint64, base);
        QFETCH(QString, text);
        QFETCH(qint64, rate);
        QFETCH(QList<int>, selected);
        QFETCH(bool, none);
        QFETCH(QString, box);
        GratuityDialogController controller;
        // The starting rate of 200 matches no row's expected rate, so each row shows that the
        // typed text replaced it.
        controller.start(defaultSettings(), base, 200);
        controller.setAmountText(text);
        QCOMPARE(controller.rateBp(), rate);
        QCOMPARE(selectedOf(controller.presetList()), selected);
        QCOMPARE(controller.noneSelected(), none);
        QCOMPARE(controller.gratuityText(), box);
        // The field keeps exactly what was typed, spaces included, even though the rate came from
        // the trimmed number.
        QCOMPARE(controller.amountText(), text);
        QCOMPARE(controller.apply(), rate);
        // None of these rows is a refusal, so the problem text stays empty and apply stays
        // available.
        QCOMPARE(controller.amountProblem(), QString());
        QVERIFY(controller.canApply());
    }

    // An amount the till cannot hold in pence, or whose rate it cannot work out, is refused with
    // the reason: no chip lit, "None" not either, and nothing to apply until it is changed.
    void tooLargeAmountsAreRefused_data()
    {
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QString>("text");
        QTest::newRow("1e300") << qint64(4000) << "1e300";
        QTest::newRow("twenty digits") << qint64(4000) << "99999999999999999999";
        // Four hundred nines is beyond the range of a double.
        QTest::newRow("beyond a double") << qint64(4000) << QString(400, QLatin1Char('9'));
        QTest::newRow("1e400") << qint64(4000) << " 1e400 ";
        // 90071992547409.93 pounds is 9007199254740993 pence, one more than 2^53, and is refused.
        // The row that takes 2^53 pence exactly is accepted further down.
        QTest::newRow("just beyond 2^53 pence") << qint64(4000) << "90071992547409.93";
        // On a one-penny base this amount gives a rate ten times larger than the one accepted in
        // the matching row below, and it is refused.
        QTest::newRow("rate beyond what is held") << qint64(1) << "100000000000";
        // A zero base is still refused here, whereas "5" on a zero base simply gave rate 0. So the
        // size refusal applies even when there is no base to charge.
        QTest::newRow("on a base below a penny") << qint64(0) << "1e300";
    }
    void tooLargeAmountsAreRefused()
    {
        QFETCH(qint64, base);
        QFETCH(QString, text);
        GratuityDialogController controller;
        controller.start(defaultSettings(), base, 125);
        // The spy is attached before typing so that the refusal's change notification is counted.
        QSignalSpy changed(&controller, &GratuityDialogController::changed);
        controller.setAmountText(text);
        QCOMPARE(controller.amountProblem(), QStringLiteral("That amount is too large for the till to take as a "
                                                            "gratuity. Type a smaller amount."));
        QVERIFY(!controller.canApply());
        QVERIFY(!controller.noneSelected());
        QVERIFY(selectedOf(controller.presetList()).isEmpty());
        QCOMPARE(controller.amountText(), text);
        QVERIFY(changed.size() > 0);

        // A smaller amount, a chip or "None" ends the refusal.
        controller.setAmountText(QStringLiteral("0"));
        QVERIFY(controller.canApply());
        QCOMPARE(controller.amountProblem(), QString());
        controller.setAmountText(text);
        // Re-enter the refused text, then press a chip: the chip's rate replaces it.
        controller.pressPreset(2);
        QVERIFY(controller.canApply());
        QCOMPARE(controller.apply(), qint64(125));
        controller.setAmountText(text);
        // Likewise "None" ends a refusal and applies 0.
        controller.pressNone();
        QVERIFY(controller.canApply());
        QCOMPARE(controller.apply(), qint64(0));
        controller.setAmountText(text);
        // A fresh start also clears a refusal left from before.
        controller.start(defaultSettings(), base, 50);
        QVERIFY(controller.canApply());
    }

    void largestAmountsThatFitAreTaken_data()
    {
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QString>("text");
        QTest::newRow("2^53 pence") << qint64(100000000) << "90071992547409.92";
        QTest::newRow("a large rate on a penny") << qint64(1) << "10000000000";
    }
    void largestAmountsThatFitAreTaken()
    {
        QFETCH(qint64, base);
        QFETCH(QString, text);
        GratuityDialogController controller;
        controller.start(defaultSettings(), base, 0);
        controller.setAmountText(text);
        QVERIFY(controller.canApply());
        QVERIFY(controller.rateBp() > 0);
    }

    void chipsEmptyTheFieldAndReopeningStartsAfresh()
    {
        GratuityDialogController controller;
        // The spy exists before start, and the count after the first typing is 1. So start on a
        // fresh controller does not report a field change.
        QSignalSpy field(&controller, &GratuityDialogController::amountTextChanged);
        controller.start(defaultSettings(), 4000, 125);
        // 6 pounds on 4000 pence is 15%, which gives rate 150.
        controller.setAmountText(QStringLiteral("6"));
        QCOMPARE(controller.rateBp(), qint64(150));
        QCOMPARE(field.size(), 1);

        // Pressing a chip empties the typed field, which is the field's second change, and takes
        // that chip's rate.
        controller.pressPreset(1);
        QCOMPARE(controller.amountText(), QString());
        QCOMPARE(field.size(), 2);
        QCOMPARE(controller.rateBp(), qint64(100));
        QCOMPARE(selectedOf(controller.presetList()), QList<int>{1});

        // Indexes past the five chips or below zero are ignored, and the rate stays 100.
        controller.pressPreset(5);
        controller.pressPreset(-1);
        QCOMPARE(controller.rateBp(), qint64(100));

        controller.setAmountText(QStringLiteral("2"));
        // "None" empties the typed field as well.
        controller.pressNone();
        QCOMPARE(controller.amountText(), QString());
        QVERIFY(controller.noneSelected());
        QVERIFY(selectedOf(controller.presetList()).isEmpty());
        QCOMPARE(controller.gratuityText(), kPound + "0.00");
        QCOMPARE(controller.apply(), qint64(0));

        controller.setAmountText(QStringLiteral("9"));
        // start clears the typed "9", takes the new base, and lights chip 0 because rate 50 is the
        // 5% preset.
        controller.start(defaultSettings(), 2000, 50);
        QCOMPARE(controller.amountText(), QString());
        QCOMPARE(controller.rateBp(), qint64(50));
        QCOMPARE(controller.baseText(), QStringLiteral("On ") + kPound + "20.00");
        QCOMPARE(selectedOf(controller.presetList()), QList<int>{0});
    }

    // ---- Split dialog ----

    void equally_data()
    {
        // Pennies left over go to the first share: 1000 in 3 is 333 with 1 over, giving {334, 333,
        // 333}. The "each" text shows the 333 share. A share that would owe 0 makes the split
        // invalid.
        QTest::addColumn<qint64>("outstanding");
        QTest::addColumn<int>("ways");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("each");
        QTest::addColumn<QList<qint64>>("shares");
        QTest::addColumn<bool>("canSplit");
        QTest::newRow("10 in 3") << qint64(1000) << 3 << kPound + "10.00 between 3" << kPound + "3.33"
                                 << QList<qint64>{334, 333, 333} << true;
        QTest::newRow("10 in 2") << qint64(1000) << 2 << kPound + "10.00 between 2" << kPound + "5.00"
                                 << QList<qint64>{500, 500} << true;
        QTest::newRow("10 in 8") << qint64(1000) << 8 << kPound + "10.00 between 8" << kPound + "1.25"
                                 << QList<qint64>(8, 125) << true;
        QTest::newRow("a penny each") << qint64(6) << 6 << kPound + "0.06 between 6" << kPound + "0.01"
                                      << QList<qint64>(6, 1) << true;
        // Shares that would owe nothing.
        QTest::newRow("too little") << qint64(2) << 3 << kPound + "0.02 between 3" << kPound + "0.00"
                                    << QList<qint64>{2, 0, 0} << false;
        QTest::newRow("nothing left") << qint64(0) << 2 << kPound + "0.00 between 2" << kPound + "0.00"
                                      << QList<qint64>{0, 0} << false;
    }
    void equally()
    {
        QFETCH(qint64, outstanding);
        QFETCH(int, ways);
        QFETCH(QString, line);
        QFETCH(QString, each);
        QFETCH(QList<qint64>, shares);
        QFETCH(bool, canSplit);
        const TenderState state = outstandingOf(outstanding);
        SplitDialogController controller;
        controller.start(state);
        // A new start defaults to two equal shares.
        QCOMPARE(controller.ways(), 2);
        QVERIFY(!controller.byItem());
        controller.chooseShares(ways);
        QCOMPARE(controller.ways(), ways);
        QCOMPARE(controller.equalText(), line);
        QCOMPARE(controller.eachText(), each);
        QCOMPARE(controller.shareAmounts(), shares);
        QCOMPARE(controller.canSplit(), canSplit);
        // An equal choice carries the share count and no groups.
        QCOMPARE(controller.choice(), SplitChoice::equally(ways));
        QCOMPARE(controller.choice().ways(), ways);
        QVERIFY(!controller.choice().groups());
        // confirm returns a choice only when the preview passed canSplit.
        QCOMPARE(controller.confirm().has_value(), canSplit);
        if (canSplit)
            QCOMPARE(amountsOf(state.splitEqually(controller.confirm()->ways())), shares);
    }

    void shareCountLimits()
    {
        SplitDialogController controller;
        controller.start(billOf({500, 300, 200}));
        // Equal mode offers 2–6 and 8. Counts 7, 1, 0, 9 and -2 below are rejected and leave the
        // count at 2.
        QCOMPARE(countLabels(controller.countChipList()), (QStringList{"2", "3", "4", "5", "6", "8"}));
        QCOMPARE(countLabels(controller.countChipList(), true), QStringList{"2"});
        for (const int offered : {7, 1, 0, 9, -2}) {
            controller.chooseShares(offered);
            QCOMPARE(controller.ways(), 2);
        }
        controller.chooseShares(8);
        QCOMPARE(countLabels(controller.countChipList(), true), QStringList{"8"});

        // The 8 shares chosen before switching are kept, with labels "1" to "8". By-item mode
        // offers only 2, 3 and 4, so no chip is lit.
        controller.setByItem(true);
        QCOMPARE(controller.ways(), 8);
        QCOMPARE(controller.shareLabels(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
        QCOMPARE(countLabels(controller.countChipList()), (QStringList{"2", "3", "4"}));
        QVERIFY(countLabels(controller.countChipList(), true).isEmpty());
        // 5 is not offered in by-item mode, so the count stays 8. 3 is accepted and lights its
        // chip.
        controller.chooseShares(5);
        QCOMPARE(controller.ways(), 8);
        controller.chooseShares(3);
        QCOMPARE(controller.ways(), 3);
        QCOMPARE(countLabels(controller.countChipList(), true), QStringList{"3"});
    }

    void byItemRowsShowNetAmounts()
    {
        // Lager is 2 × 450 = 900. Chips come to 250, which is 50 below the 300 given, in a line
        // labelled "Deal". Wine is 1.5 × 333 = 499.5, shown as 500. Every row starts in share 0.
        const QList<PricedLine> lines{
            PricedLine(QStringLiteral("l1"), 1, QStringLiteral("Lager"), 2, 450),
            PricedLine(QStringLiteral("l2"), 2, QStringLiteral("Chips"), 1, 300, 20, std::nullopt, std::nullopt,
                       std::nullopt, 50, QStringLiteral("Deal")),
            PricedLine(QStringLiteral("l3"), 3, QStringLiteral("Wine"), 1.5, 333),
        };
        SplitDialogController controller;
        controller.start(TenderState(BasketTotals(lines, 1700, 50, 0, 0, 0, 0, 0, 1650)));
        controller.setByItem(true);
        const QList<SplitDialogController::Line> rows = controller.lineList();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), (SplitDialogController::Line{"l1", "Lager", 900, 0}));
        QCOMPARE(rows.at(1), (SplitDialogController::Line{"l2", "Chips", 250, 0}));
        QCOMPARE(rows.at(2), (SplitDialogController::Line{"l3", "Wine", 500, 0}));
        // lines() is the QML-facing form of the same rows, with the amount already formatted.
        QCOMPARE(controller.lines().at(1).toMap().value(QStringLiteral("amountText")).toString(), kPound + "2.50");
    }

    void byItem_data()
    {
        QTest::addColumn<QList<qint64>>("amounts");
        QTest::addColumn<QList<qint64>>("tenders");
        QTest::addColumn<int>("ways");
        QTest::addColumn<QStringList>("moves"); // "line:share"
        QTest::addColumn<Groups>("groups");
        QTest::addColumn<QList<qint64>>("shares");
        QTest::addColumn<bool>("canSplit");
        // Moves are "line:share" with zero-based shares, and every line starts in share 0. Groups
        // list ids in bill order, not move order. A share owing 0 or less, such as an empty share,
        // makes the split invalid.
        const QList<qint64> none;
        // All on the first share leaves the others owing nothing: not a split.
        QTest::newRow("nothing moved") << QList<qint64>{500, 300, 200} << none << 2 << QStringList{}
                                       << Groups{{"a", "b", "c"}, {}} << QList<qint64>{1000, 0} << false;
        QTest::newRow("one moved") << QList<qint64>{500, 300, 200} << none << 2 << QStringList{"b:1"}
                                   << Groups{{"a", "c"}, {"b"}} << QList<qint64>{700, 300} << true;
        QTest::newRow("line order kept") << QList<qint64>{500, 300, 200} << none << 3
                                         << QStringList{"c:1", "a:1", "b:2"}
                                         << Groups{{}, {"a", "c"}, {"b"}} << QList<qint64>{0, 700, 300} << false;
        QTest::newRow("three shares") << QList<qint64>{500, 300, 200} << none << 3 << QStringList{"b:1", "c:2"}
                                      << Groups{{"a"}, {"b"}, {"c"}} << QList<qint64>{500, 300, 200} << true;
        QTest::newRow("moved back") << QList<qint64>{500, 300} << none << 2 << QStringList{"b:1", "b:0"}
                                    << Groups{{"a", "b"}, {}} << QList<qint64>{800, 0} << false;
        // Unknown line "x", share 2 with only two shares, and share -1 are all ignored.
        QTest::newRow("unknown line, share out of range") << QList<qint64>{500, 300} << none << 2
                                                          << QStringList{"x:1", "b:2", "b:-1"}
                                                          << Groups{{"a", "b"}, {}} << QList<qint64>{800, 0} << false;
        // Tenders taken before the split come off the first share.
        QTest::newRow("paid before, first share still owes") << QList<qint64>{2000, 1000} << QList<qint64>{1500}
                                                             << 2 << QStringList{"b:1"}
                                                             << Groups{{"a"}, {"b"}} << QList<qint64>{500, 1000} << true;
        QTest::newRow("paid before, first share below nothing") << QList<qint64>{1000, 2000} << QList<qint64>{1500}
                                                                << 2 << QStringList{"b:1"}
                                                                << Groups{{"a"}, {"b"}} << QList<qint64>{-500, 2000} << false;
        // A share holding only a free line owes 0, so it is refused like an empty share.
        QTest::newRow("free line alone") << QList<qint64>{500, 0} << none << 2 << QStringList{"b:1"}
                                         << Groups{{"a"}, {"b"}} << QList<qint64>{500, 0} << false;
    }
    void byItem()
    {
        QFETCH(QList<qint64>, amounts);
        QFETCH(QList<qint64>, tenders);
        QFETCH(int, ways);
        QFETCH(QStringList, moves);
        QFETCH(Groups, groups);
        QFETCH(QList<qint64>, shares);
        QFETCH(bool, canSplit);
        QList<TenderEntry> taken;
        for (const qint64 amount : tenders)
            taken.append(TenderEntry(TenderKind::cash, amount));
        const TenderState state = billOf(amounts, taken);
        SplitDialogController controller;
        controller.start(state);
        controller.setByItem(true);
        controller.chooseShares(ways);
        for (const QString &move : moves) {
            const QStringList parts = move.split(QLatin1Char(':'));
            // toInt parses "-1" as -1, so the out-of-range row really passes a negative share.
            controller.moveLine(parts.at(0), parts.at(1).toInt());
        }
        QCOMPARE(controller.groups(), groups);
        QCOMPARE(controller.shareAmounts(), shares);
        QCOMPARE(controller.canSplit(), canSplit);
        QCOMPARE(controller.choice(), SplitChoice::byItems(groups));
        // A by-item choice reports no share count.
        QCOMPARE(controller.choice().ways(), 0);
        QCOMPARE(controller.confirm().has_value(), canSplit);
        if (canSplit)
            QCOMPARE(amountsOf(state.splitByItems(*controller.confirm()->groups())), shares);
    }

    // A line in a share that fewer shares no longer have goes back to the first, and stays there.
    void fewerSharesBringLinesBack()
    {
        SplitDialogController controller;
        controller.start(billOf({500, 300, 200, 100}));
        controller.setByItem(true);
        controller.chooseShares(4);
        controller.moveLine(QStringLiteral("b"), 3);
        controller.moveLine(QStringLiteral("c"), 1);
        controller.moveLine(QStringLiteral("d"), 2);
        QCOMPARE(controller.groups(), (Groups{{"a"}, {"c"}, {"d"}, {"b"}}));
        QVERIFY(controller.canSplit());

        // b was in share 3 and d in share 2, so both return to share 0. c stays in share 1.
        controller.chooseShares(2);
        QCOMPARE(controller.shareOf(QStringLiteral("b")), 0);
        QCOMPARE(controller.shareOf(QStringLiteral("d")), 0);
        QCOMPARE(controller.groups(), (Groups{{"a", "b", "d"}, {"c"}}));
        QCOMPARE(controller.lineList().at(1).share, 0);

        // Raising the count again does not restore b and d, so shares 2 and 3 are empty and the
        // split is invalid.
        controller.chooseShares(4);
        QCOMPARE(controller.groups(), (Groups{{"a", "b", "d"}, {"c"}, {}, {}}));
        QVERIFY(!controller.canSplit());
    }

    void switchingModesKeepsSharesAndReopeningStartsAfresh()
    {
        const TenderState state = billOf({500, 300, 200});
        SplitDialogController controller;
        QSignalSpy changed(&controller, &SplitDialogController::changed);
        controller.start(state);
        controller.setByItem(true);
        controller.chooseShares(3);
        controller.moveLine(QStringLiteral("a"), 2);
        // Equal mode keeps the 3 shares chosen in by-item mode, and switching back keeps a in
        // share 2.
        controller.setByItem(false);
        QCOMPARE(controller.ways(), 3);
        QCOMPARE(controller.choice(), SplitChoice::equally(3));
        controller.setByItem(true);
        QCOMPARE(controller.shareOf(QStringLiteral("a")), 2);
        QCOMPARE(controller.groups(), (Groups{{"b", "c"}, {}, {"a"}}));
        // Six calls have been made since the spy was attached, and six change notifications are
        // expected.
        QCOMPARE(changed.size(), 6);

        // Starting again resets to two equal shares with every line in share 0.
        controller.start(state);
        QCOMPARE(controller.ways(), 2);
        QVERIFY(!controller.byItem());
        QCOMPARE(controller.shareOf(QStringLiteral("a")), 0);
        controller.setByItem(true);
        QCOMPARE(controller.groups(), (Groups{{"a", "b", "c"}, {}}));
    }

    // ---- The dialogs on screen ----

    void gratuityDialogChoosesAndApplies()
    {
        QObject *dialog = loadDialog("GratuityDialog");
        QVERIFY(dialog);
        // The dialog exposes its controller as a property, and the test starts it before opening
        // so the dialog shows that state.
        auto *controller = dialog->property("controller").value<GratuityDialogController *>();
        QVERIFY(controller);
        controller->start(defaultSettings(), 4000, 125);
        QVERIFY(openDialog(dialog));

        QCOMPARE(textOf(QStringLiteral("gratuityBase")), QStringLiteral("On ") + kPound + "40.00");
        // gratuityPreset2 is the 12.5% chip, lit by the starting rate of 125.
        QCOMPARE(textOf(QStringLiteral("gratuityPreset2")), QStringLiteral("12.5%"));
        QVERIFY(prop(QStringLiteral("gratuityPreset2"), "selected").toBool());
        QVERIFY(!prop(QStringLiteral("gratuityNone"), "selected").toBool());

        click(QStringLiteral("gratuityAmount"));
        QTRY_VERIFY(item(QStringLiteral("gratuityAmount"))->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_4, Qt::NoModifier);
        // Typing updates the rate at once, while the lit chip on screen is waited for with QTRY.
        QCOMPARE(controller->rateBp(), qint64(100));
        QTRY_VERIFY(prop(QStringLiteral("gratuityPreset1"), "selected").toBool());
        QVERIFY(!prop(QStringLiteral("gratuityPreset2"), "selected").toBool());
        QCOMPARE(textOf(QStringLiteral("gratuityAmountBox")), kPound + "4.00");
        screenshot(QStringLiteral("gratuity-set-amount"));

        // The 20% chip empties the field, and the box shows 4000 × 200 / 1000 = 800 pence.
        click(QStringLiteral("gratuityPreset4"));
        QCOMPARE(textOf(QStringLiteral("gratuityAmount")), QString());
        QCOMPARE(textOf(QStringLiteral("gratuityAmountBox")), kPound + "8.00");
        QVERIFY(prop(QStringLiteral("gratuityPreset4"), "selected").toBool());

        click(QStringLiteral("gratuityApply"));
        QTRY_COMPARE(root()->property("finishedCount").toInt(), 1);
        QCOMPARE(root()->property("result").toLongLong(), qint64(200));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Counted again after the dialog hides, to show that closing did not finish it a second
        // time.
        QCOMPARE(root()->property("finishedCount").toInt(), 1);

        // Opened again and cancelled: nothing.
        controller->start(defaultSettings(), 4000, 0);
        QVERIFY(openDialog(dialog));
        QVERIFY(prop(QStringLiteral("gratuityNone"), "selected").toBool());
        click(QStringLiteral("gratuityCancel"));
        QTRY_COMPARE(root()->property("finishedCount").toInt(), 2);
        QVERIFY(root()->property("result").isNull());
    }

    // On screen: the reason shows under the field and Apply cannot be pressed until the amount
    // is one the till can take.
    void gratuityDialogShowsARefusedAmount()
    {
        QObject *dialog = loadDialog("GratuityDialog");
        QVERIFY(dialog);
        auto *controller = dialog->property("controller").value<GratuityDialogController *>();
        QVERIFY(controller);
        controller->start(defaultSettings(), 4000, 125);
        QVERIFY(openDialog(dialog));
        // The problem text is hidden while the amount is acceptable.
        QVERIFY(!item(QStringLiteral("gratuityAmountProblem"))->isVisible());

        click(QStringLiteral("gratuityAmount"));
        QTRY_VERIFY(item(QStringLiteral("gratuityAmount"))->hasActiveFocus());
        type(QStringLiteral("99999999999999999999"));
        QCOMPARE(controller->amountText(), QStringLiteral("99999999999999999999"));
        QTRY_VERIFY(item(QStringLiteral("gratuityAmountProblem"))->isVisible());
        QCOMPARE(textOf(QStringLiteral("gratuityAmountProblem")),
                 QStringLiteral("That amount is too large for the till to take as a gratuity. Type a smaller amount."));
        // Apply is disabled while the amount is refused, and "None" is not lit.
        QVERIFY(!prop(QStringLiteral("gratuityApply"), "enabled").toBool());
        QVERIFY(!prop(QStringLiteral("gratuityNone"), "selected").toBool());
        screenshot(QStringLiteral("gratuity-too-large"));
        // Clicking the disabled Apply for 50 ms neither finishes the dialog nor closes it.
        click(QStringLiteral("gratuityApply"));
        QTest::qWait(50);
        QCOMPARE(root()->property("finishedCount").toInt(), 0);
        QVERIFY(dialog->property("opened").toBool());

        // Pressing a chip clears the refusal, and Apply then returns that chip's rate, 100.
        click(QStringLiteral("gratuityPreset1"));
        QTRY_VERIFY(!item(QStringLiteral("gratuityAmountProblem"))->isVisible());
        QVERIFY(prop(QStringLiteral("gratuityApply"), "enabled").toBool());
        click(QStringLiteral("gratuityApply"));
        QTRY_COMPARE(root()->property("finishedCount").toInt(), 1);
        QCOMPARE(root()->property("result").toLongLong(), qint64(100));
    }

    void splitDialogChoosesAndSplits()
    {
        QObject *dialog = loadDialog("SplitDialog");
        QVERIFY(dialog);
        auto *controller = dialog->property("controller").value<SplitDialogController *>();
        QVERIFY(controller);
        controller->start(billOf({500, 300, 200}));
        QVERIFY(openDialog(dialog));

        // Two shares is the default, and choosing 3 shows £3.33 each.
        QCOMPARE(textOf(QStringLiteral("splitEqualText")), kPound + "10.00 between 2");
        click(QStringLiteral("splitEqualCount3"));
        QCOMPARE(textOf(QStringLiteral("splitEqualText")), kPound + "10.00 between 3");
        QCOMPARE(textOf(QStringLiteral("splitEach")), kPound + "3.33");

        click(QStringLiteral("splitByItem"));
        // The 3 shares carry over into by-item mode. Share numbers in these names start at 1 while
        // line numbers start at 0: splitLine1Share2 moves line b into the second share, as the
        // result below confirms.
        QTRY_VERIFY(item(QStringLiteral("splitLine0Share3")) && item(QStringLiteral("splitLine0Share3"))->isVisible());
        QVERIFY(prop(QStringLiteral("splitLine1Share1"), "selected").toBool());
        // Confirm is disabled while every line sits in the first share.
        QVERIFY(!prop(QStringLiteral("splitConfirm"), "enabled").toBool());
        click(QStringLiteral("splitShareCount2"));
        // After choosing 2 shares, the third share's button is removed rather than hidden.
        QTRY_VERIFY(!item(QStringLiteral("splitLine0Share3")));
        click(QStringLiteral("splitLine1Share2"));
        QTRY_VERIFY(prop(QStringLiteral("splitLine1Share2"), "selected").toBool());
        QVERIFY(!prop(QStringLiteral("splitLine1Share1"), "selected").toBool());
        QVERIFY(prop(QStringLiteral("splitConfirm"), "enabled").toBool());
        screenshot(QStringLiteral("split-by-item"));

        click(QStringLiteral("splitConfirm"));
        QTRY_COMPARE(root()->property("finishedCount").toInt(), 1);
        const QVariant result = root()->property("result");
        // On failure the message names the type actually returned.
        QVERIFY2(result.canConvert<SplitChoice>(), result.typeName());
        const SplitChoice choice = result.value<SplitChoice>();
        QCOMPARE(choice, SplitChoice::byItems(Groups{{"a", "c"}, {"b"}}));
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before the test object and its QML windows are created.
    QApplication app(argc, argv);
    TestGratuitySplitDialogs test;
    // Passing argc and argv lets command-line options pick functions and rows.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gratuity_split_dialogs.moc"
