/*
 * Checks VatSpread, which shares a charged total across order lines in proportion to what each
 * line has left after its own reduction, groups the shares by tax rate, rounds VAT line by line,
 * and can then fit the VAT to a stored total. Each data function lists columns and rows, and its
 * test builds lines from a row with QFETCH and checks the results with QTEST. The helpers flatten
 * spread.rates() into lists so that whole rows can be compared at once. The last tests check the
 * rounding fit by itself and that out-of-range inputs throw TillError.
 */
#include <QTest>

#include "core/errors.h"
#include "data/pricing/vat_spread.h"

using Lines = std::vector<VatSpread::Line>;

class TestVatSpread : public QObject
{
    Q_OBJECT

    static QList<qint64> vats(const VatSpread &spread)
    {
        // Gives the VAT of each rate, in the order rates() returns them, so the expected lists
        // must follow that order.
        QList<qint64> out;
        for (const VatSpread::Rate &rate : spread.rates())
            out << rate.vatMinor;
        return out;
    }
    static QList<qint64> amounts(const VatSpread &spread)
    {
        // Gives the charged share of each rate, in the same order as vats().
        QList<qint64> out;
        for (const VatSpread::Rate &rate : spread.rates())
            out << rate.amountMinor;
        return out;
    }

private slots:
    // The charged amount is shared in proportion to gross; each line's VAT is rounded on its own.
    void spread_data()
    {
        // byRate holds the tax percentages as rates() lists them, which the rows show to be
        // ascending, not in line order.
        QTest::addColumn<QList<qint64>>("gross");
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<qint64>("charged");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<QList<double>>("byRate");
        QTest::addColumn<QList<qint64>>("amounts");
        QTest::addColumn<QList<qint64>>("vats");
        // 700 / 825 x 725 = 615.15, VAT 102.52.
        QTest::newRow("worked example") << QList<qint64>{700, 125} << QList<double>{20, 0} << qint64(725) << qint64(103)
                                        << QList<double>{0, 20} << QList<qint64>{110, 615} << QList<qint64>{0, 103};
        // 4.99 at 5 % and 1.20 at 20 % with 1.19 off: amounts 403.07 and 96.93.
        QTest::newRow("rates ascending, amounts add up")
            << QList<qint64>{120, 499} << QList<double>{20, 5} << qint64(500) << qint64(35) << QList<double>{5, 20}
            << QList<qint64>{403, 97} << QList<qint64>{19, 16};
        // Two lines at one rate keep their own rounding: 0.42 + 0.42 is 0 + 0, not 1.
        QTest::newRow("each line rounds")
            << QList<qint64>{5, 5} << QList<double>{9.2, 9.2} << qint64(10) << qint64(0) << QList<double>{9.2}
            << QList<qint64>{10} << QList<qint64>{0};
        // With nothing charged, every share and its VAT is zero even though the line has gross.
        QTest::newRow("nothing charged") << QList<qint64>{500} << QList<double>{20} << qint64(0) << qint64(0)
                                         << QList<double>{20} << QList<qint64>{0} << QList<qint64>{0};
        // When the total gross is zero there are no weights to share by, so 3.00 is charged but no
        // rate gets any of it; chargedMinor() still reports 300, so the amounts need not add up to
        // the charge.
        QTest::newRow("no gross to share by") << QList<qint64>{0} << QList<double>{20} << qint64(300) << qint64(0)
                                              << QList<double>{20} << QList<qint64>{0} << QList<qint64>{0};
        // No lines gives no rates at all rather than a single empty rate.
        QTest::newRow("no lines") << QList<qint64>{} << QList<double>{} << qint64(300) << qint64(0) << QList<double>{}
                                  << QList<qint64>{} << QList<qint64>{};
    }
    void spread()
    {
        QFETCH(QList<qint64>, gross);
        QFETCH(QList<double>, rates);
        QFETCH(qint64, charged);
        Lines lines;
        // Pairs gross[i] with rates[i], so every row must give both lists the same length.
        for (qsizetype i = 0; i < gross.size(); ++i)
            lines.push_back({gross[i], rates[i]});
        const VatSpread spread = VatSpread::of(lines, charged);
        QTEST(spread.vatMinor(), "vat");
        // The charge is kept as given, whatever the shares come to.
        QCOMPARE(spread.chargedMinor(), charged);
        QList<double> seen;
        for (const VatSpread::Rate &rate : spread.rates())
            seen << rate.taxPercentage;
        QTEST(seen, "byRate");
        QTEST(amounts(spread), "amounts");
        QTEST(vats(spread), "vats");
        // Whatever the row, each rate's net is its share less its VAT.
        for (const VatSpread::Rate &rate : spread.rates())
            QCOMPARE(rate.netMinor(), rate.amountMinor - rate.vatMinor);
    }

    void orderLinesSpreadTheirGross()
    {
        // Two beers at 3.50 make a gross of 7.00 at 20 %, the same line as in the worked example
        // row.
        OrderLine beer;
        beer.unitPriceMinor = 350;
        beer.quantity = 2.0;
        beer.taxPercentage = 20.0;
        // No tax percentage is set for crisps, yet the expected 103 matches the worked example,
        // where this 1.25 line is at 0 %.
        OrderLine crisps;
        crisps.unitPriceMinor = 125;
        crisps.quantity = 1.0;
        // The optional third argument lists one reduction per line; here 7.00 less 1.00 plus 1.25
        // equals the 7.25 charged, so nothing is shared and 6.00 at 20 % holds exactly 1.00.
        QCOMPARE(VatSpread::of(std::vector<OrderLine>{beer, crisps}, 725).vatMinor(), 103);
        // The beer's own 1.00 off stays on it: 6.00 holds 1.00.
        QCOMPARE(VatSpread::of(std::vector<OrderLine>{beer, crisps}, 725, {100}).vatMinor(), 100);
    }

    // A line's own reduction comes off that line; the rest of the reduction is shared by what
    // each line has left.
    void lineReductionsStayOnTheirLines_data()
    {
        QTest::addColumn<QList<qint64>>("gross");
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<QList<qint64>>("reductions");
        QTest::addColumn<qint64>("charged");
        QTest::addColumn<QList<qint64>>("amounts");
        QTest::addColumn<QList<qint64>>("vats");
        // 5.60 with 20 % off beside 2.50 at 0 %: 4.48 holds 0.7467 (by gross 4.8257 holds 0.80).
        QTest::newRow("promotion on the 20 % line")
            << QList<qint64>{560, 250} << QList<double>{20, 0} << QList<qint64>{112, 0} << qint64(698)
            << QList<qint64>{250, 448} << QList<qint64>{0, 75};
        // Two at 3.30 for 6.00 beside 2.50: 6.00 holds 1.00 (by gross 6.1648 holds 1.03).
        QTest::newRow("deal on the 20 % line")
            << QList<qint64>{660, 250} << QList<double>{20, 0} << QList<qint64>{60, 0} << qint64(850)
            << QList<qint64>{250, 600} << QList<qint64>{0, 100};
        // 1.00 more off the bill, shared by 4.48 and 2.50: 3.8382 holds 0.6397.
        QTest::newRow("the bill's part by what is left")
            << QList<qint64>{560, 250} << QList<double>{20, 0} << QList<qint64>{112, 0} << qint64(598)
            << QList<qint64>{214, 384} << QList<qint64>{0, 64};
        // A 9.00 reduction on a 5.60 line takes only 5.60, and a negative reduction adds nothing,
        // so 2.50 is left at 0 % and all of the 2.50 charged goes there.
        QTest::newRow("held to the line's gross")
            << QList<qint64>{560, 250} << QList<double>{20, 0} << QList<qint64>{900, -40} << qint64(250)
            << QList<qint64>{250, 0} << QList<qint64>{0, 0};
        // A refund line has none to take: -3.00 and 5.60 hold -0.50 and 0.9333.
        QTest::newRow("refund line takes none")
            << QList<qint64>{-300, 560} << QList<double>{20, 20} << QList<qint64>{50, 0} << qint64(260)
            << QList<qint64>{260} << QList<qint64>{43};
        // Every line taken whole yet 1.00 charged: the gross is all there is to go by.
        QTest::newRow("nothing left but charged")
            << QList<qint64>{500} << QList<double>{20} << QList<qint64>{500} << qint64(100) << QList<qint64>{100}
            << QList<qint64>{17};
    }
    void lineReductionsStayOnTheirLines()
    {
        QFETCH(QList<qint64>, gross);
        QFETCH(QList<double>, rates);
        QFETCH(QList<qint64>, reductions);
        QFETCH(qint64, charged);
        Lines lines;
        // Every reduction is put on the line at the same index.
        for (qsizetype i = 0; i < gross.size(); ++i)
            lines.push_back({gross[i], rates[i], reductions[i]});
        const VatSpread spread = VatSpread::of(lines, charged);
        QTEST(amounts(spread), "amounts");
        QTEST(vats(spread), "vats");
    }

    // A stored figure that differs from the spread moves the rate whose rounding went the other
    // way furthest; 0 % never takes VAT.
    void fittedTo_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QList<qint64>>("vats");
        // Exact VAT: 5 % 23.76 (rounded up to 24), 20 % 20.00.
        QTest::newRow("as stored") << qint64(44) << QList<qint64>{0, 24, 20};
        // 5 % was rounded up by 0.24 and 20 % not at all, so 20 % has the most room to go up and
        // takes the extra penny.
        QTest::newRow("a penny more goes to 20 %") << qint64(45) << QList<qint64>{0, 24, 21};
        // To come down, the rate that was rounded up the most, 5 %, gives a penny.
        QTest::newRow("a penny less comes off 5 %") << qint64(43) << QList<qint64>{0, 23, 20};
        // Ten pence more is split evenly, five to 5 % and five to 20 %, and 0 % stays at nothing.
        QTest::newRow("far off, shared") << qint64(54) << QList<qint64>{0, 29, 25};
        // With eleven pence, the odd penny goes to 20 %, just as a single penny does.
        QTest::newRow("far off, the odd penny") << qint64(55) << QList<qint64>{0, 29, 26};
    }
    void fittedTo()
    {
        QFETCH(qint64, target);
        // The gross adds up to exactly the 10.00 charged, so each rate's share equals its gross: 0
        // % 3.81, 5 % 4.99, 20 % 1.20.
        const VatSpread spread = VatSpread::of({{120, 20}, {499, 5}, {381, 0}}, 1000);
        QCOMPARE(spread.vatMinor(), 44);
        const VatSpread fitted = spread.fittedTo(target);
        QTEST(vats(fitted), "vats");
        QCOMPARE(fitted.vatMinor(), target);
        // Fitting moves only VAT; the charged shares stay as they were.
        QCOMPARE(amounts(fitted), amounts(spread));
    }

    void onlyZeroRatesCannotBeFitted()
    {
        const VatSpread spread = VatSpread::of({{300, 0}}, 300);
        // With nothing but 0 % to move, the target cannot be reached and the VAT stays at zero.
        QCOMPARE(spread.fittedTo(50).vatMinor(), 0);
    }

    void fitMovesOnlyWhatIsMovable()
    {
        // Taking one penny off: the second and third were each rounded up by 0.5, more than the
        // first's 0.4, and the tie goes to the second.
        QCOMPARE(VatSpread::fit({18, 18, 18}, {17.6, 17.5, 17.5}, 53), (std::vector<qint64>{18, 17, 18}));
        // Two pence short, so each value gains one and both go above their exact figure.
        QCOMPARE(VatSpread::fit({1, 2}, {1.4, 1.9}, 5), (std::vector<qint64>{2, 3}));
        // The fourth argument marks which values may move; only the second may, so it takes all
        // four missing pence.
        QCOMPARE(VatSpread::fit({1, 2}, {1.4, 1.9}, 7, {false, true}), (std::vector<qint64>{1, 6}));
        // With nothing movable, the values come back unchanged even though they fall short of the
        // target.
        QCOMPARE(VatSpread::fit({1, 2}, {1.4, 1.9}, 7, {false, false}), (std::vector<qint64>{1, 2}));
        QCOMPARE(VatSpread::fit({}, {}, 7), std::vector<qint64>{});
    }

    void figuresBeyondPenceAreRefused()
    {
        // Two lines of 2^62 add up to 2^63, more than qint64 can hold.
        const qint64 huge = qint64(1) << 62;
        QVERIFY_THROWS_EXCEPTION(TillError, VatSpread::of({{huge, 20}, {huge, 20}}, 100));
        // A 2^60 charge on a 1.00 line is also refused, as is a rate that is not a number.
        QVERIFY_THROWS_EXCEPTION(TillError, VatSpread::of({{100, 20}}, qint64(1) << 60));
        QVERIFY_THROWS_EXCEPTION(TillError, VatSpread::of({{100, std::nan("")}}, 100));
    }
};

// Runs the tests without creating a Qt application object, since none of them need one.
QTEST_APPLESS_MAIN(TestVatSpread)
#include "tst_vat_spread.moc"
