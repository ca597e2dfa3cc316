/*
 * Unit-tests PageReductions, a value type for the reductions the payment page adds itself: a
 * manual discount, a voucher, a gratuity rate, and loyalty points bound to a member. Each with*
 * call returns a new value and leaves the old one as it was; pricing() turns the value into the
 * BillPricing::Reductions the bill is priced with. No application context is needed, so the tests
 * run without a GUI.
 */
#include "core/json.h"
#include "ui/payment/page_reductions.h"

#include <QTest>

namespace {

// Builds a loyalty member from a JSON object. Only the id differs between calls, so the tests can
// tell members apart by id alone.
LoyaltyCustomer member(const char *id)
{
    return LoyaltyCustomer::fromJson(Json{{"id", id}, {"name", "Member"}});
}

} // namespace

class TestPageReductions : public QObject
{
    Q_OBJECT

private slots:
    // A default-built value prices to no discount, no voucher, no points and no gratuity.
    void startsWithNothingOff()
    {
        const BillPricing::Reductions page = PageReductions().pricing();
        QCOMPARE(page.manualDiscountMinor, qint64(0));
        QCOMPARE(page.voucherMinor, qint64(0));
        QCOMPARE(page.pointsMinor, qint64(0));
        QCOMPARE(page.gratuityApplies, false);
    }

    // Chains three changes onto one value and checks that the original still reads 0 while the
    // result carries all three.
    void eachChangeIsANewValue()
    {
        const PageReductions before;
        // The -5 voucher checks the clamp: a negative voucher amount reads back as 0, while its
        // code is still kept.
        const PageReductions after =
            before.withManualDiscount(250).withVoucher(-5, QStringLiteral("V-1")).withGratuity(1250);
        QCOMPARE(before.manualDiscountMinor(), qint64(0));
        QCOMPARE(after.manualDiscountMinor(), qint64(250));
        // A voucher never adds to the bill.
        QCOMPARE(after.voucherMinor(), qint64(0));
        QCOMPARE(after.voucherCode(), std::optional<QString>(QStringLiteral("V-1")));
        const BillPricing::Reductions page = after.pricing();
        QCOMPARE(page.manualDiscountMinor, qint64(250));
        QCOMPARE(page.gratuityBp, qint64(1250));
        QVERIFY(page.gratuityApplies);
    }

    // Each row sets whether staff chose a rate, which rate that was, and the rate and applies flag
    // expected after a 1000 default is offered.
    void aChosenGratuityOutlivesTheDefault_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<qint64>("chosenBp");
        QTest::addColumn<qint64>("bp");
        QTest::addColumn<bool>("applies");
        // Rows: with no chosen rate the 1000 default takes over and applies. A chosen 500 outlives
        // the default. A chosen 0 also outlives it and means no gratuity at all, so applies is
        // false.
        QTest::newRow("default only") << false << qint64(0) << qint64(1000) << true;
        QTest::newRow("chosen rate") << true << qint64(500) << qint64(500) << true;
        QTest::newRow("chosen none") << true << qint64(0) << qint64(0) << false;
    }
    void aChosenGratuityOutlivesTheDefault()
    {
        QFETCH(bool, chosen);
        QFETCH(qint64, chosenBp);
        QFETCH(qint64, bp);
        QFETCH(bool, applies);
        PageReductions reductions;
        if (chosen)
            reductions = reductions.withGratuity(chosenBp);
        // The default is offered after any choice, as a redraw would offer it, so a choice has to
        // survive being followed by the default.
        reductions = reductions.withDefaultGratuity(1000);
        QCOMPARE(reductions.gratuityBp(), bp);
        QCOMPARE(reductions.gratuityApplies(), applies);
    }

    // Points stay with the member who redeemed them: attaching the same id again keeps the 30
    // points, and attaching another member sets the points and their value to 0.
    void pointsBelongToTheirMember()
    {
        // withPoints(300, 30) holds 30 points worth 300 in minor units.
        const PageReductions first = PageReductions().withCustomer(member("c-1")).withPoints(300, 30);
        QCOMPARE(first.withCustomer(member("c-1")).pointsUsed(), qint64(30));
        const PageReductions other = first.withCustomer(member("c-2"));
        QCOMPARE(other.pointsUsed(), qint64(0));
        QCOMPARE(other.pointsMinor(), qint64(0));
        QCOMPARE(other.customer()->id(), QStringLiteral("c-2"));
    }

    // Each row gives the minor amount the points actually took off and the points that should then
    // be charged.
    void pointsTakenPayForWhatWasTakenOff_data()
    {
        QTest::addColumn<qint64>("applied");
        QTest::addColumn<qint64>("taken");
        // pointsTaken scales the 30 points over the 300 they were worth. 300 takes all 30. 400 is
        // capped at 30. 101 gives 101 × 30 / 300 = 10.1, which is rounded up to 11. 0 gives 0.
        QTest::newRow("all of it") << qint64(300) << qint64(30);
        QTest::newRow("more than offered") << qint64(400) << qint64(30);
        QTest::newRow("a part, rounded up") << qint64(101) << qint64(11);
        QTest::newRow("none") << qint64(0) << qint64(0);
    }
    void pointsTakenPayForWhatWasTakenOff()
    {
        QFETCH(qint64, applied);
        QFETCH(qint64, taken);
        const PageReductions reductions = PageReductions().withCustomer(member("c-1")).withPoints(300, 30);
        QCOMPARE(reductions.pointsTaken(applied), taken);
    }
};

QTEST_GUILESS_MAIN(TestPageReductions)
#include "tst_page_reductions.moc"
