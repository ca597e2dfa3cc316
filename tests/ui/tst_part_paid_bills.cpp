#include "support/till_harness.h"

#include "payment/payment_bill_support.h"

#include "core/money.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "ui/context/session_scope.h"
#include "ui/payment/payment_controller.h"
#include "ui/payment/split_choice.h"
#include "ui/payment/tender_panel_state.h"
#include "ui/sale/sale_controller.h"
#include "ui/tables/table_picker_controller.h"
#include "ui/tables/tables_page_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace payment_test;

namespace {

// Money put on the bill before the screens look at it.
struct Taken
{
    QList<qint64> cash;         // taken on the payment screen, which is then left
    qint64 pendingCardMinor = 0; // a card payment kept as pending, its outcome never heard
    int splitWays = 0;           // the bill split equally on the payment screen before the cash
};

} // namespace

Q_DECLARE_METATYPE(Taken)

// A bill part paid shows what it still owes wherever its amount is shown: the open-orders chip,
// the sale screen's total and receipt, the Tables tile and its sheet, the table picker's tile and
// the payment screen, all from the tenders kept in the store.
class TestPartPaidBills : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    DialogAnswers m_dialogs;

    AppContext &context() { return *m_till->context; }

    static QString tileOf(const FloorPlanController &plan, qint64 table, QString TableTile::*field)
    {
        for (int room = 0; room < plan.rooms().size(); ++room) {
            for (const TableTile &tile : plan.tiles(room)) {
                if (tile.tableNumber == table)
                    return tile.*field;
            }
        }
        return QStringLiteral("<no tile>");
    }
    static QVariantMap occupancyOf(const FloorPlanController &plan, qint64 table)
    {
        return plan.property("occupancy").toMap().value(QString::number(table)).toMap();
    }

private slots:
    void init()
    {
        m_till = std::make_unique<TillHarness>();
        QVERIFY(m_till->startSignedIn());
    }
    void cleanup() { m_till.reset(); }

    void amountsShown_data()
    {
        QTest::addColumn<Taken>("taken");
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("paid"); // "" for nothing taken
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("heading");

        QTest::newRow("nothing taken") << Taken{} << "\u00a37.10" << "" << "\u00a37.10" << "Table 4 \u2014 \u00a37.10";
        QTest::newRow("cash taken") << Taken{{600}, 0} << "\u00a31.10" << "\u00a36.00" << "\u00a31.10 to pay"
                                    << "Table 4 \u2014 \u00a31.10 to pay (\u00a36.00 paid so far)";
        QTest::newRow("cash taken twice") << Taken{{400, 200}, 0} << "\u00a31.10" << "\u00a36.00" << "\u00a31.10 to pay"
                                          << "Table 4 \u2014 \u00a31.10 to pay (\u00a36.00 paid so far)";
        // A payer of a split bill gives £5.00 for a £3.55 share and has £1.45 back.
        QTest::newRow("a payer's change on a split bill")
            << Taken{{500}, 0, 2} << "\u00a33.55" << "\u00a33.55" << "\u00a33.55 to pay"
            << "Table 4 \u2014 \u00a33.55 to pay (\u00a33.55 paid so far)";
        // Not known to be taken until the provider says so.
        QTest::newRow("card payment not confirmed")
            << Taken{{}, 600} << "\u00a37.10" << "" << "\u00a37.10" << "Table 4 \u2014 \u00a37.10";
    }
    void amountsShown()
    {
        QFETCH(Taken, taken);
        QFETCH(QString, owed);
        QFETCH(QString, paid);
        QFETCH(QString, chip);
        QFETCH(QString, heading);

        QVERIFY(putProducts(context(), {productOf(101, QStringLiteral("Fish pie"), 710, QStringLiteral("Food"))}));
        OrderRepository &orders = context().orderRepository();
        const QString id = result(orders.openOrder());
        result(orders.addLine(id, productOf(101, QStringLiteral("Fish pie"), 710, QStringLiteral("Food"))));
        result(context().tableRepository().park(id, 4));
        if (!taken.cash.isEmpty()) {
            auto page = m_dialogs.pageOn(context(), id);
            QVERIFY(page);
            if (taken.splitWays > 0) {
                m_dialogs.queue[QStringLiteral("split")] << QVariant::fromValue(SplitChoice::equally(taken.splitWays));
                page->chooseSplit();
                QTRY_VERIFY(page->tenderState().isSplit());
            }
            for (const qint64 cash : taken.cash)
                awaitTask(page->takeTask(TenderKind::cash, cash));
            QCOMPARE(page->tenderState().tenders().size(), taken.cash.size());
        }
        if (taken.pendingCardMinor > 0)
            result(context().tenderRepository().add(id, TenderKind::card, taken.pendingCardMinor, std::nullopt, true));

        // The sale screen on the bill: its chip, its total and its receipt.
        SaleController sale;
        sale.setAppContext(&context());
        sale.setOrderId(id);
        QTRY_VERIFY(sale.isLoaded() && sale.hasLines());
        QTRY_COMPARE(sale.owedText(), owed);
        QCOMPARE(sale.totalText(), QStringLiteral("\u00a37.10"));
        QCOMPARE(sale.paidText(), paid);
        QCOMPARE(sale.chips().size(), 1);
        QCOMPARE(sale.chips().front().label, QStringLiteral("Table 4"));
        QCOMPARE(sale.chipModel()->data(sale.chipModel()->index(0), sale.chipModel()->roleNames().key("amountText"))
                     .toString(),
                 chip);
        QCOMPARE(sale.receipt()->showStillToPay(), !paid.isEmpty());
        if (!paid.isEmpty())
            QCOMPARE(sale.receipt()->stillToPayText(), owed);
        QCOMPARE(sale.receipt()->tenderRows().size(), taken.cash.size());
        // Another bill's screen shows it as a chip of a bill on a table.
        SaleController other;
        other.setAppContext(&context());
        other.setOrderId(result(orders.openOrder()));
        QTRY_COMPARE(other.chips().size(), 2);
        QCOMPARE(other.chips().at(1).orderId, id);
        QCOMPARE(other.chips().at(1).amountText(), chip);

        // The Tables screen: the tile and the sheet of choices; the picker's tile.
        TablesPageController tables;
        tables.setAppContext(&context());
        TablePickerController picker;
        picker.setAppContext(&context());
        QTRY_VERIFY(tables.isReady() && picker.isReady());
        QTRY_COMPARE(tileOf(tables, 4, &TableTile::detailText), owed);
        QCOMPARE(tileOf(tables, 4, &TableTile::paidText), paid.isEmpty() ? QString() : paid + " paid so far");
        QTRY_COMPARE(occupancyOf(picker, 4).value(QStringLiteral("totalText")).toString(), owed);
        QCOMPARE(occupancyOf(picker, 4).value(QStringLiteral("paidText")).toString(),
                 paid.isEmpty() ? QString() : paid + " paid so far");
        QSignalSpy chosen(&tables, &TablesPageController::billChosen);
        awaitTask(tables.tapTableTask(4));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toMap().value(QStringLiteral("headingText")).toString(), heading);

        // The payment screen, opened again.
        auto page = m_dialogs.pageOn(context(), id);
        QVERIFY(page);
        QTRY_COMPARE(page->panel()->dueText(), owed);
        QCOMPARE(page->receipt()->showStillToPay(), !paid.isEmpty());
        if (!paid.isEmpty())
            QCOMPARE(page->receipt()->stillToPayText(), owed);

        // Money taken on the bill later shows at once: the screens follow the kept tenders.
        page.reset();
        result(context().tenderRepository().add(id, TenderKind::cash, 10));
        const QString less =
            money(710 - TenderRepository::takenMinor(result(context().tenderRepository().tendersOf(id))));
        QTRY_COMPARE(sale.owedText(), less);
        QTRY_COMPARE(tileOf(tables, 4, &TableTile::detailText), less);
        QTRY_COMPARE(occupancyOf(picker, 4).value(QStringLiteral("totalText")).toString(), less);
    }
};

QTEST_MAIN(TestPartPaidBills)
#include "tst_part_paid_bills.moc"
