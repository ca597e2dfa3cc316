/*
 * Exercises TenderState, the value that tracks payment of a bill. Each call such as withTotals,
 * addTender, splitEqually, splitByItems, selectShare, clearSplit or removeLastTender returns a new
 * state, so every test chains calls and checks the figures that come out. Totals come from
 * BasketTotals, and tenders are appended in order. A split turns what is still outstanding into
 * SplitShare entries, and later tenders pay them off one active share at a time. The tests pin
 * down rounding, how the active share moves, how change is counted per payer and how undo walks
 * payments back.
 */
#include <QTest>

#include "data/tender/tender_state.h"

namespace {

// Builds totals with no lines and the given amount as both the second and the last figure, every
// other figure zero, so a test can state a bill by its total alone.
BasketTotals totalOf(qint64 totalMinor)
{
    return BasketTotals({}, totalMinor, 0, 0, 0, 0, 0, 0, totalMinor);
}

TenderState stateFor(qint64 totalMinor)
{
    // A fresh state holding those totals, with nothing tendered and no split.
    return TenderState().withTotals(totalOf(totalMinor));
}

TenderEntry cash(qint64 amountMinor)
{
    // Tests use cash unless the kind matters, since most rules checked here do not look at the
    // kind.
    return TenderEntry(TenderKind::cash, amountMinor);
}

QList<qint64> amounts(const TenderState &state)
{
    // Share amounts in share order, so a whole split compares against one list.
    QList<qint64> result;
    for (const SplitShare &share : state.shares())
        result.append(share.amountMinor());
    return result;
}

QList<qint64> paid(const TenderState &state)
{
    // What each share has been credited, in share order; this can go negative after undoing a
    // tender taken before the split.
    QList<qint64> result;
    for (const SplitShare &share : state.shares())
        result.append(share.paidMinor());
    return result;
}

// Lines a (2 x 300, 60 off by promotion), b (500) and c (250); an order promotion of 200 and a
// gratuity of 100 make the total 1,090 against lines worth 1,290.
TenderState pricedBill()
{
    // Line a nets 2 x 300 - 60 = 540, so the three lines net 540 + 500 + 250 = 1290.
    const QList<PricedLine> lines{
        PricedLine(QStringLiteral("a"), 1, QStringLiteral("A"), 2, 300).withPromotion(60, QStringLiteral("Ten off")),
        PricedLine(QStringLiteral("b"), 2, QStringLiteral("B"), 1, 500),
        PricedLine(QStringLiteral("c"), 3, QStringLiteral("C"), 1, 250)};
    // 1350 is 2 x 300 + 500 + 250 and 260 is the 60 on line a plus 200 on the order, so the total
    // is 1350 - 260 = 1090, which is 200 below the lines' net; splitByItems puts that difference
    // on the first share.
    return TenderState(BasketTotals(lines, 1350, 260, 0, 0, 0, 0, 0, 1090));
}

} // namespace

class TestTenderState : public QObject
{
    Q_OBJECT
private slots:
    // A default state owes nothing, so it already counts as settled, with nothing due and no
    // active share beyond 0.
    void emptyState()
    {
        const TenderState s;
        QVERIFY(s.totals().lines().isEmpty());
        QCOMPARE(s.totals().totalMinor(), 0);
        QVERIFY(s.tenders().isEmpty());
        QCOMPARE(s.splitMode(), SplitMode::none);
        QVERIFY(s.shares().isEmpty());
        QCOMPARE(s.activeShare(), 0);
        QCOMPARE(s.paidMinor(), 0);
        QCOMPARE(s.outstandingMinor(), 0);
        QCOMPARE(s.changeMinor(), 0);
        QVERIFY(s.settled());
        QVERIFY(!s.isSplit());
        QCOMPARE(s.dueNowMinor(), 0);
    }

    // Each row gives a total, the cash tenders added in order and the figures expected after them.
    void figures_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<qint64>>("tenders");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<qint64>("outstanding");
        QTest::addColumn<qint64>("change");
        QTest::addColumn<bool>("settled");
        // Paid is the plain sum of tenders; outstanding never drops below zero and the excess
        // shows as change instead: 500 + 2000 - 2000 = 500.
        QTest::newRow("card and cash with change") << qint64(2000) << QList<qint64>{500, 2000} << qint64(2500) << qint64(0) << qint64(500) << true;
        QTest::newRow("exact") << qint64(2000) << QList<qint64>{2000} << qint64(2000) << qint64(0) << qint64(0) << true;
        QTest::newRow("part paid") << qint64(2000) << QList<qint64>{750} << qint64(750) << qint64(1250) << qint64(0) << false;
        QTest::newRow("nothing paid") << qint64(999) << QList<qint64>{} << qint64(0) << qint64(999) << qint64(0) << false;
        QTest::newRow("one penny short") << qint64(1000) << QList<qint64>{999} << qint64(999) << qint64(1) << qint64(0) << false;
        // A negative total reads as change owed back: nothing outstanding, 300 change and the bill
        // settled.
        QTest::newRow("negative total") << qint64(-300) << QList<qint64>{} << qint64(0) << qint64(0) << qint64(300) << true;
    }
    void figures()
    {
        QFETCH(qint64, total);
        QFETCH(QList<qint64>, tenders);
        QFETCH(qint64, paid);
        QFETCH(qint64, outstanding);
        QFETCH(qint64, change);
        QFETCH(bool, settled);
        TenderState s = stateFor(total);
        for (qint64 amount : tenders)
            s = s.addTender(cash(amount));
        QCOMPARE(s.paidMinor(), paid);
        QCOMPARE(s.outstandingMinor(), outstanding);
        QCOMPARE(s.changeMinor(), change);
        QCOMPARE(s.settled(), settled);
        // Without a split, the amount due now is always the whole outstanding.
        QCOMPARE(s.dueNowMinor(), outstanding);
    }

    void tendersKeepTheirOrderAndReference()
    {
        // Kind and optional reference are kept per entry, in the order the tenders were added.
        const TenderState s = stateFor(3000)
                                  .addTender(TenderEntry(TenderKind::card, 1000, QStringLiteral("terminal")))
                                  .addTender(TenderEntry(TenderKind::giftCard, 500));
        QCOMPARE(s.tenders().size(), 2);
        QCOMPARE(s.tenders().at(0).kind(), TenderKind::card);
        QCOMPARE(s.tenders().at(0).reference(), QStringLiteral("terminal"));
        QCOMPARE(s.tenders().at(1).kind(), TenderKind::giftCard);
        QCOMPARE(s.tenders().at(1).reference(), std::nullopt);
        // New totals keep the tenders.
        const TenderState repriced = s.withTotals(totalOf(4000));
        // 1000 + 500 paid against the new total of 4000 leaves 2500.
        QCOMPARE(repriced.paidMinor(), 1500);
        QCOMPARE(repriced.outstandingMinor(), 2500);
    }

    void splitEqually_data()
    {
        // Equal shares divide what is outstanding, and the whole remainder goes on the first share
        // rather than a penny on each of several.
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("paidBefore");
        QTest::addColumn<int>("ways");
        QTest::addColumn<QList<qint64>>("shares");
        QTest::newRow("three ways, remainder first") << qint64(1000) << qint64(0) << 3 << QList<qint64>{334, 333, 333};
        QTest::newRow("two even") << qint64(2000) << qint64(0) << 2 << QList<qint64>{1000, 1000};
        QTest::newRow("two odd") << qint64(1001) << qint64(0) << 2 << QList<qint64>{501, 500};
        // 2 split three ways gives 0 each, and the remainder of 2 lands on the first share.
        QTest::newRow("more ways than pence") << qint64(2) << qint64(0) << 3 << QList<qint64>{2, 0, 0};
        // The 400 already paid leaves 600, split 300 and 300; the earlier tender is credited to no
        // share.
        QTest::newRow("only the outstanding") << qint64(1000) << qint64(400) << 2 << QList<qint64>{300, 300};
        // 1007 / 8 is 125 remainder 7, so the first share takes 125 + 7 = 132 and the other seven
        // take 125 each.
        QTest::newRow("eight ways") << qint64(1007) << qint64(0) << 8 << QList<qint64>{132, 125, 125, 125, 125, 125, 125, 125};
    }
    void splitEqually()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, paidBefore);
        QFETCH(int, ways);
        QFETCH(QList<qint64>, shares);
        TenderState s = stateFor(total);
        if (paidBefore > 0)
            s = s.addTender(cash(paidBefore));
        // On an unsplit state selectShare(0) is out of range and changes nothing; the split itself
        // starts on share 0.
        s = s.selectShare(0).splitEqually(ways);
        QCOMPARE(s.splitMode(), SplitMode::equally);
        QVERIFY(s.isSplit());
        QCOMPARE(amounts(s), shares);
        QCOMPARE(paid(s), QList<qint64>(shares.size(), 0));
        QCOMPARE(s.activeShare(), 0);
        // Equal shares carry their position as index and no line ids.
        for (qsizetype i = 0; i < s.shares().size(); ++i) {
            QCOMPARE(s.shares().at(i).index(), int(i));
            QVERIFY(s.shares().at(i).lineIds().isEmpty());
        }
    }

    void fewerThanTwoWaysUnsplits_data()
    {
        QTest::addColumn<int>("ways");
        QTest::newRow("one") << 1;
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -3;
    }
    void fewerThanTwoWaysUnsplits()
    {
        QFETCH(int, ways);
        // Share 2 is selected first so the test can show that unsplitting leaves the active index
        // alone.
        const TenderState split = stateFor(3000).splitEqually(3).selectShare(2);
        // Fewer than two ways drops the shares and the split mode, and due now returns to the
        // whole outstanding.
        const TenderState s = split.splitEqually(ways);
        QCOMPARE(s.splitMode(), SplitMode::none);
        QVERIFY(s.shares().isEmpty());
        QVERIFY(!s.isSplit());
        QCOMPARE(s.activeShare(), 2); // left as it was
        QCOMPARE(s.dueNowMinor(), 3000);
        // A by-item split with a single group is undone the same way.
        const TenderState byItems = split.splitByItems({{QStringLiteral("a")}});
        QCOMPARE(byItems.splitMode(), SplitMode::none);
        QVERIFY(byItems.shares().isEmpty());
        QCOMPARE(byItems.activeShare(), 2);
    }

    void paysSharesInTurn()
    {
        // Settling share 0 moves the active share to 1; settling the last share leaves it there,
        // with due now 0 and the bill settled.
        TenderState s = stateFor(2000).splitEqually(2);
        QCOMPARE(s.dueNowMinor(), 1000);
        s = s.addTender(cash(1000));
        QVERIFY(s.shares().at(0).settled());
        QCOMPARE(s.activeShare(), 1);
        QCOMPARE(s.dueNowMinor(), 1000);
        QVERIFY(!s.settled());
        s = s.addTender(cash(1000));
        QVERIFY(s.settled());
        QCOMPARE(s.activeShare(), 1);
        QCOMPARE(s.dueNowMinor(), 0);
        QCOMPARE(paid(s), (QList<qint64>{1000, 1000}));
    }

    void partPaymentStaysOnTheShare()
    {
        // 400 against a 1000 share leaves 600 due and the active share unmoved.
        const TenderState s = stateFor(2000).splitEqually(2).addTender(cash(400));
        QCOMPARE(s.activeShare(), 0);
        QCOMPARE(s.dueNowMinor(), 600);
        QCOMPARE(paid(s), (QList<qint64>{400, 0}));
    }

    // A payer who gives more than their share gets the rest back as change there and then: the
    // other shares still owe what they owed, and the bill is still owed what they owe.
    void overpaidShareGivesChangeAtOnce_data()
    {
        QTest::addColumn<bool>("byItem");
        QTest::addColumn<QList<qint64>>("shares");
        QTest::addColumn<qint64>("tendered");
        QTest::addColumn<qint64>("change");
        QTest::addColumn<qint64>("outstanding");
        // Lines of 600 and 500, the first share paid with a ten-pound note.
        QTest::newRow("by item") << true << QList<qint64>{600, 500} << qint64(1000) << qint64(400) << qint64(500);
        // An equal split of 1100 gives 550 each, so a 1000 note leaves 450 change and 550
        // outstanding.
        QTest::newRow("equally") << false << QList<qint64>{550, 550} << qint64(1000) << qint64(450) << qint64(550);
        // Tendering exactly the share gives no change.
        QTest::newRow("exact") << true << QList<qint64>{600, 500} << qint64(600) << qint64(0) << qint64(500);
    }
    void overpaidShareGivesChangeAtOnce()
    {
        QFETCH(bool, byItem);
        QFETCH(QList<qint64>, shares);
        QFETCH(qint64, tendered);
        QFETCH(qint64, change);
        QFETCH(qint64, outstanding);
        const QList<PricedLine> lines{PricedLine(QStringLiteral("a"), 1, QStringLiteral("A"), 1, 600),
                                      PricedLine(QStringLiteral("b"), 2, QStringLiteral("B"), 1, 500)};
        const TenderState bill(BasketTotals(lines, 1100, 0, 0, 0, 0, 0, 0, 1100));
        // Each group names one line id, so each share is that line's price.
        TenderState s = byItem ? bill.splitByItems({{QStringLiteral("a")}, {QStringLiteral("b")}}) : bill.splitEqually(2);
        QCOMPARE(amounts(s), shares);

        s = s.addTender(cash(tendered));
        QCOMPARE(paid(s), (QList<qint64>{shares.at(0), 0}));
        QCOMPARE(s.shares().at(0).remainingMinor(), 0);
        QCOMPARE(s.changeMinor(), change);
        QCOMPARE(s.paidMinor(), tendered);
        // A share is credited at most its amount, so paid counts the full tender while outstanding
        // adds the change back: 1100 - 1000 + 400 = 500 in the by-item row.
        QCOMPARE(s.outstandingMinor(), outstanding);
        QCOMPARE(s.activeShare(), 1);
        QCOMPARE(s.dueNowMinor(), shares.at(1));
        QVERIFY(s.dueIsShare());
        QVERIFY(!s.settled());
        // Going back to the paid share finds nothing due on it.
        QCOMPARE(s.selectShare(0).dueNowMinor(), 0);
        // Un-splitting keeps the change handed back.
        QCOMPARE(s.clearSplit().outstandingMinor(), outstanding);
        QCOMPARE(s.clearSplit().changeMinor(), change);

        // Paying the second share exactly settles the bill, and the change from the first share
        // stays counted.
        const TenderState done = s.addTender(cash(shares.at(1)));
        QVERIFY(done.settled());
        QCOMPARE(done.changeMinor(), change);
        QCOMPARE(paid(done), shares);

        // Undo in turn gives each share its debt back and takes the change back.
        const TenderState undone = done.removeLastTender().removeLastTender();
        QCOMPARE(paid(undone), (QList<qint64>{0, 0}));
        QCOMPARE(undone.changeMinor(), 0);
        // After both undos nothing is paid, so all 1100 is outstanding again and share 0 is
        // active.
        QCOMPARE(undone.outstandingMinor(), 1100);
        QCOMPARE(undone.activeShare(), 0);
    }

    // A tender kept in the store brings the change its payer was handed back: on a bill opened
    // again without its split, that change still paid nothing towards the bill.
    void aKeptTendersChangeStaysHandedBack()
    {
        const TenderState split = stateFor(1100).splitEqually(2);
        // shareChangeOf gives what a tender would hand back on the active share: 1000 - 550 = 450,
        // and 0 for an exact 550.
        QCOMPARE(split.shareChangeOf(cash(1000)), 450);
        QCOMPARE(split.shareChangeOf(cash(550)), 0);
        // What a bill not split is overpaid by is the bill's change, not a payer's.
        QCOMPARE(stateFor(1100).shareChangeOf(cash(2000)), 0);

        // A tender carrying a recorded change of 450 pays only 1000 - 450 = 550 towards 1100,
        // leaving 550 while the 450 still reads as change.
        const TenderState reopened = stateFor(1100).addTender(cash(1000).withChange(450));
        QCOMPARE(reopened.outstandingMinor(), 550);
        QCOMPARE(reopened.dueNowMinor(), 550);
        QCOMPARE(reopened.changeMinor(), 450);
        const TenderState done = reopened.addTender(cash(550));
        QVERIFY(done.settled());
        // The recorded change stays in changeMinor but adds nothing to changeNowMinor, because the
        // final 550 is exact.
        QCOMPARE(done.changeNowMinor(), 0);
        QCOMPARE(done.changeMinor(), 450);
        // Removing that tender removes its change with it, so the full 1100 is owed again.
        QCOMPARE(reopened.removeLastTender().outstandingMinor(), 1100);
        // Split again, the shares are of what is still owed.
        QCOMPARE(amounts(reopened.splitEqually(2)), (QList<qint64>{275, 275}));
        // A known change stands on a split too, as it was worked out when it was taken.
        const TenderState again = split.addTender(cash(1000).withChange(450));
        // On a split, the known change of 450 caps share 0's credit at 1000 - 450 = 550.
        QCOMPARE(paid(again), (QList<qint64>{550, 0}));
        QCOMPARE(again.outstandingMinor(), 550);
        // Never more than the tender, never below 0.
        QCOMPARE(cash(1000).withChange(5000).changeMinor(), std::optional<qint64>(1000));
        QCOMPARE(cash(1000).withChange(-5).changeMinor(), std::optional<qint64>(0));
    }

    // Every share paid, and the bill grows afterwards (a gratuity added after the split): what is
    // owed is due now, on no share, and a tender for it touches no share.
    void everyShareSettledButStillOwed()
    {
        // Two 1000 tenders settle both shares of a 2000 bill, so settled and sharesSettled both
        // hold.
        TenderState s = stateFor(2000).splitEqually(2).addTender(cash(1000)).addTender(cash(1000));
        QVERIFY(s.settled());
        QVERIFY(s.sharesSettled());
        // Raising the total after every share is paid leaves 250 owed that belongs to no share.
        s = s.withTotals(totalOf(2250));
        QVERIFY(!s.settled());
        QCOMPARE(s.outstandingMinor(), 250);
        QCOMPARE(s.dueNowMinor(), 250);
        QVERIFY(!s.dueIsShare());
        // Cash suggestions start from what is due now, here the 250 outside the shares.
        QCOMPARE(s.cashSuggestions({500}).value(0), 250);

        // 300 against the 250 gives 50 change and leaves the shares' credits as they were; undoing
        // it brings back only the 250.
        const TenderState paidUp = s.addTender(cash(300));
        QVERIFY(paidUp.settled());
        QCOMPARE(paidUp.changeMinor(), 50);
        QCOMPARE(paid(paidUp), (QList<qint64>{1000, 1000}));
        const TenderState undone = paidUp.removeLastTender();
        QCOMPARE(paid(undone), (QList<qint64>{1000, 1000}));
        QCOMPARE(undone.outstandingMinor(), 250);
        // A share still open keeps due now its own, even while the active one is paid.
        const TenderState open = stateFor(2000).splitEqually(2).selectShare(1).addTender(cash(1000));
        // Share 1 is the last one, so the active share stays on it once paid, and due now reads 0
        // while share 0 is still open.
        QVERIFY(open.dueIsShare());
        QCOMPARE(open.dueNowMinor(), 0);
    }

    void activeShareMovesOnwardsOnly()
    {
        // Three shares; staff pay the last one first.
        TenderState s = stateFor(3000).splitEqually(3).selectShare(2).addTender(cash(1000));
        // Paying the last share leaves the active index on it rather than wrapping back to share
        // 0.
        QVERIFY(s.shares().at(2).settled());
        QCOMPARE(s.activeShare(), 2);
        // Skips a settled share on the way.
        s = s.selectShare(0).splitEqually(3).selectShare(1).addTender(cash(1000));
        QCOMPARE(s.activeShare(), 2);
        // From share 0 the next open share onward is 2, since share 1 is settled.
        s = s.selectShare(0).addTender(cash(1000));
        QCOMPARE(s.activeShare(), 2);
    }

    void settlingSkipsSettledShares()
    {
        // Settling share 1 moves the active share on to 2.
        TenderState s = stateFor(3000).splitEqually(3).selectShare(1).addTender(cash(1000));
        QCOMPARE(s.activeShare(), 2);
        s = s.selectShare(0).addTender(cash(1000));
        // Share 1 is settled already: share 2 is next.
        QCOMPARE(s.activeShare(), 2);
    }

    void selectShare_data()
    {
        // Indices outside 0 to 2 are ignored and leave the active share at 1.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("active");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 2 << 2;
        QTest::newRow("negative ignored") << -1 << 1;
        QTest::newRow("past the end ignored") << 3 << 1;
    }
    void selectShare()
    {
        QFETCH(int, index);
        QFETCH(int, active);
        // Share 1 is selected first so an ignored selection can be told apart from a reset to 0.
        const TenderState s = stateFor(3000).splitEqually(3).selectShare(1);
        QCOMPARE(s.selectShare(index).activeShare(), active);
        // With no shares every selection is out of range.
        QCOMPARE(stateFor(3000).selectShare(index).activeShare(), 0);
    }

    void clearSplit()
    {
        // clearSplit resets the active share to 0 but keeps the 100 tendered, so 2900 is due.
        const TenderState s = stateFor(3000).splitEqually(3).selectShare(2).addTender(cash(100)).clearSplit();
        QCOMPARE(s.splitMode(), SplitMode::none);
        QVERIFY(s.shares().isEmpty());
        QCOMPARE(s.activeShare(), 0);
        QCOMPARE(s.tenders().size(), 1);
        QCOMPARE(s.dueNowMinor(), 2900);
    }

    void splitByItems_data()
    {
        // Each row gives the groups of line ids and the expected share amounts; in the first row
        // share 0 is a, 540 - 200 = 340, and share 1 is b + c = 750.
        QTest::addColumn<qint64>("paidBefore");
        QTest::addColumn<QList<QStringList>>("groups");
        QTest::addColumn<QList<qint64>>("shares");
        // Lines net: a 540, b 500, c 250 (1,290); the bill is 1,090.
        QTest::newRow("every line, first absorbs order promotion")
            << qint64(0) << QList<QStringList>{{"a"}, {"b", "c"}} << QList<qint64>{340, 750};
        // Line c is in no group, so the first share takes it: 540 + 250 - 200 = 590.
        QTest::newRow("line left out goes to the first share")
            << qint64(0) << QList<QStringList>{{"a"}, {"b"}} << QList<qint64>{590, 500};
        // An id not on the bill adds nothing, and line a, left in no group, falls to the first
        // share: 540 - 200 = 340.
        QTest::newRow("unknown id counts nothing")
            << qint64(0) << QList<QStringList>{{"zz"}, {"b", "c"}} << QList<qint64>{340, 750};
        // An empty first group still takes the unassigned line c and the difference: 250 - 200 =
        // 50.
        QTest::newRow("empty first group")
            << qint64(0) << QList<QStringList>{{}, {"a"}, {"b"}} << QList<qint64>{50, 540, 500};
        // The 290 paid before the split comes off the first share: 340 - 290 = 50, so the shares
        // add up to the 800 outstanding.
        QTest::newRow("after a tender, first share lowered")
            << qint64(290) << QList<QStringList>{{"a"}, {"b", "c"}} << QList<qint64>{50, 750};
    }
    void splitByItems()
    {
        QFETCH(qint64, paidBefore);
        QFETCH(QList<QStringList>, groups);
        QFETCH(QList<qint64>, shares);
        TenderState s = pricedBill();
        if (paidBefore > 0)
            s = s.addTender(cash(paidBefore));
        s = s.splitByItems(groups);
        QCOMPARE(s.splitMode(), SplitMode::byItem);
        QCOMPARE(amounts(s), shares);
        QCOMPARE(paid(s), QList<qint64>(shares.size(), 0));
        QCOMPARE(s.activeShare(), 0);
        qint64 sum = 0;
        for (qsizetype i = 0; i < s.shares().size(); ++i) {
            // Each share keeps its group's ids as given, unknown ones included.
            QCOMPARE(s.shares().at(i).lineIds(), groups.at(i));
            sum += s.shares().at(i).amountMinor();
        }
        // However the groups fall, the shares add up to exactly what is outstanding.
        QCOMPARE(sum, s.outstandingMinor());
    }

    void removeLastTender()
    {
        const TenderState none = stateFor(1000);
        // Removing a tender when there are none leaves the state as it was.
        QCOMPARE(none.removeLastTender().tenders().size(), 0);
        QCOMPARE(none.removeLastTender().outstandingMinor(), 1000);

        const TenderState s = none.addTender(cash(300)).addTender(cash(200)).removeLastTender();
        QCOMPARE(s.tenders().size(), 1);
        QCOMPARE(s.tenders().at(0).amountMinor(), 300);
        QCOMPARE(s.outstandingMinor(), 700);
    }

    void undoPartPaymentOnShare()
    {
        // Undoing the 400 takes it off share 0 again, leaving the full 1000 due on it.
        const TenderState s = stateFor(2000).splitEqually(2).addTender(cash(400)).removeLastTender();
        QCOMPARE(paid(s), (QList<qint64>{0, 0}));
        QCOMPARE(s.activeShare(), 0);
        QCOMPARE(s.dueNowMinor(), 1000);
    }

    // The tender that settled share 0 made share 1 active; undoing it must give share 0 its debt
    // back, not credit share 1 with a negative payment.
    void undoTenderThatMovedTheShareOn()
    {
        const TenderState paidFirst = stateFor(2000).splitEqually(2).addTender(cash(1000));
        QCOMPARE(paidFirst.activeShare(), 1);
        // The undo takes the payment from the share it was credited to, not from the share active
        // now.
        const TenderState s = paidFirst.removeLastTender();
        QCOMPARE(paid(s), (QList<qint64>{0, 0}));
        QCOMPARE(s.activeShare(), 0);
        QCOMPARE(s.dueNowMinor(), 1000);
        QCOMPARE(s.outstandingMinor(), 2000);
    }

    void undoInTurn()
    {
        // 1000 settles share 0 and moves on to share 1; 500 then part-pays share 1.
        TenderState s = stateFor(3000).splitEqually(3).addTender(cash(1000)).addTender(cash(500));
        QCOMPARE(paid(s), (QList<qint64>{1000, 500, 0}));
        // Each undo takes back from the share that was credited and moves the active share back to
        // it.
        s = s.removeLastTender();
        QCOMPARE(paid(s), (QList<qint64>{1000, 0, 0}));
        QCOMPARE(s.activeShare(), 1);
        s = s.removeLastTender();
        QCOMPARE(paid(s), (QList<qint64>{0, 0, 0}));
        QCOMPARE(s.activeShare(), 0);
    }

    // A tender taken before the bill was split belongs to no share: the active one carries it, so
    // the shares still add up to what is outstanding.
    void undoTenderFromBeforeTheSplit()
    {
        const TenderState s =
            stateFor(1000).addTender(cash(400)).splitEqually(2).selectShare(1).removeLastTender();
        QCOMPARE(s.outstandingMinor(), 1000);
        QCOMPARE(amounts(s), (QList<qint64>{300, 300}));
        // The 400 removed was never on a share, so the active share 1 takes -400 and owes 300 +
        // 400 = 700, while the amounts stay at 300 each.
        QCOMPARE(paid(s), (QList<qint64>{0, -400}));
        QCOMPARE(s.activeShare(), 1);
        QCOMPARE(s.dueNowMinor(), 700);
    }

    void cashSuggestions_data()
    {
        // Suggestions are the amount due, then that amount rounded up to the next 100 and to the
        // next 500, then presets above it; the list is sorted, has no repeats and holds at most
        // five entries.
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QList<qint64>>("presets");
        QTest::addColumn<QList<qint64>>("suggestions");
        const QList<qint64> presets{500, 1000, 2000, 5000};
        // 1234 rounds up to 1300 and 1500; presets 500 and 1000 are below it and drop out.
        QTest::newRow("odd amount") << qint64(1234) << presets << QList<qint64>{1234, 1300, 1500, 2000, 5000};
        // 2000 is already round, so both roundings and the 2000 preset fold into one entry.
        QTest::newRow("round amount") << qint64(2000) << presets << QList<qint64>{2000, 5000};
        QTest::newRow("whole pound") << qint64(300) << presets << QList<qint64>{300, 500, 1000, 2000, 5000};
        // The amount 1 yields six candidates, but the list stops at five and loses 5000.
        QTest::newRow("one penny") << qint64(1) << presets << QList<qint64>{1, 100, 500, 1000, 2000};
        QTest::newRow("above every preset") << qint64(6001) << presets << QList<qint64>{6001, 6100, 6500};
        QTest::newRow("presets unsorted and repeated") << qint64(1234) << QList<qint64>{5000, 1500, 1500, 100}
                                                       << QList<qint64>{1234, 1300, 1500, 5000};
        QTest::newRow("no presets") << qint64(1234) << QList<qint64>{} << QList<qint64>{1234, 1300, 1500};
        // Nothing due gives no suggestions at all.
        QTest::newRow("nothing due") << qint64(0) << presets << QList<qint64>{};
    }
    void cashSuggestions()
    {
        QFETCH(qint64, due);
        QFETCH(QList<qint64>, presets);
        QFETCH(QList<qint64>, suggestions);
        QCOMPARE(stateFor(due).cashSuggestions(presets), suggestions);
    }

    void cashSuggestionsForTheActiveShare()
    {
        // An equal split of 2468 makes 1234 due on the active share, and the suggestions are built
        // from that.
        const TenderState s = stateFor(2468).splitEqually(2);
        QCOMPARE(s.dueNowMinor(), 1234);
        QCOMPARE(s.cashSuggestions({500, 1000, 2000, 5000}), (QList<qint64>{1234, 1300, 1500, 2000, 5000}));
    }

    void shareSettledAndPayment()
    {
        // Index 1, owing 1000.
        const SplitShare share(1, 1000);
        QVERIFY(!share.settled());
        QVERIFY(!share.withPayment(999).settled());
        // Settled once paid reaches the amount; overpaying still counts as settled.
        QVERIFY(share.withPayment(1000).settled());
        QVERIFY(share.withPayment(1500).settled());
        // withPayment adds to what is paid, negatives included: 300 - 100 = 200, with amount and
        // index unchanged.
        QCOMPARE(share.withPayment(300).withPayment(-100).paidMinor(), 200);
        QCOMPARE(share.withPayment(300).amountMinor(), 1000);
        QCOMPARE(share.withPayment(300).index(), 1);
    }

    void kindLabels_data()
    {
        // Each kind shown maps to fixed label text.
        QTest::addColumn<TenderKind>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("cash") << TenderKind::cash << "Cash";
        QTest::newRow("card") << TenderKind::card << "Card";
        QTest::newRow("manual card") << TenderKind::manualCard << "Manual card";
        QTest::newRow("gift card") << TenderKind::giftCard << "Gift card";
        QTest::newRow("voucher") << TenderKind::voucher << "Voucher";
        QTest::newRow("deposit") << TenderKind::deposit << "Deposit";
        QTest::newRow("points") << TenderKind::points << "Points";
    }
    void kindLabels()
    {
        QFETCH(TenderKind, kind);
        QFETCH(QString, label);
        QCOMPARE(tenderKindLabel(kind), label);
    }
};

// Runs the slots without a GUI application, since only data types are tested.
QTEST_GUILESS_MAIN(TestTenderState)
#include "tst_tender_state.moc"
