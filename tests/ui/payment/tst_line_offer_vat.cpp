/*
 * Checks that a percentage promotion on one line of a bill mixing 20 % and 0 % goods keeps its VAT
 * on that line, both when the payment page closes the bill and when the tables page splits it.
 * Each test builds a fresh till harness with the one promotion served, signs in and loads the
 * commerce data, then opens a bill of the two products. The expected 75 comes from the discounted
 * ale alone, because the croissant carries no VAT.
 */
#include "support/till_harness.h"

#include "payment_bill_support.h"

#include "data/orders/table_repository.h"
#include "ui/tables/tables_page_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace payment_test;

// A promotion on one line of a bill of 20 % and 0 % goods, as the screens price it: the payment
// page's closing and the tables' split keep its VAT on that line. Pale Ale 5.60 at 20 % with
// 20 % off beside a Croissant 2.50 at 0 %: 4.48 holds 0.7467, so the bill holds 0.75 (shared
// over both lines by value it would be 0.80).
class TestLineOfferVat : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    // Answers the payment page's dialogs from queued answers; cleanup replaces it after each test
    // so no answer leaks into the next one.
    DialogAnswers m_dialogs;

    AppContext &context() { return *m_till->context; }

    // The steps must run in this order. The promotion has to be on the fake server before
    // loadCommerce fetches it, and the signed-in session has to be stored before restore reads it.
    // A false return from any step lets the caller's QVERIFY stop the test.
    bool start()
    {
        m_till = std::make_unique<TillHarness>();
        if (!m_till->start())
            return false;
        // The scope is the "Ales" department, which is the ale's department in aleAndCroissant,
        // and every day of the week is set, so the offer applies whatever day the test runs.
        m_till->server.promotions() =
            Json::array({Json{{"id", 1}, {"name", "Ale offer"}, {"kind", "percent"}, {"value", 200},
                              {"scope", "department"}, {"scope_value", "Ales"}, {"days_of_week", "1111111"},
                              {"priority", 10}}});
        m_till->storeSignedInSession();
        if (!m_till->restore() || !context().isSignedIn())
            return false;
        return loadCommerce(context());
    }

    // Returns an empty id when the products cannot be stored, which both tests check before they
    // go on.
    QString aleAndCroissant()
    {
        const Product ale = productOf(1, QStringLiteral("Pale Ale"), 560, QStringLiteral("Ales"));
        // The trailing 0.0 gives the croissant its 0 % rate; the ale keeps the default rate from
        // productOf.
        const Product croissant = productOf(2, QStringLiteral("Croissant"), 250, QStringLiteral("Bakery"), 0.0);
        if (!putProducts(context(), {ale, croissant}))
            return {};
        const QString id = result(context().orderRepository().openOrder());
        result(context().orderRepository().addLine(id, ale));
        result(context().orderRepository().addLine(id, croissant));
        return id;
    }

private slots:
    void cleanup()
    {
        m_till.reset();
        m_dialogs = DialogAnswers();
    }

    void thePaymentPageRecordsTheLinesVat()
    {
        QVERIFY(start());
        const QString id = aleAndCroissant();
        QVERIFY(!id.isEmpty());
        auto page = m_dialogs.pageOn(context(), id);
        QVERIFY(page);
        // 560 less 20 % is 448, and 448 + 250 = 698.
        QTRY_COMPARE(page->totalMinor(), 698);
        QSignalSpy done(page.get(), &PaymentController::done);
        awaitTask(page->takeTask(TenderKind::cash, 698));
        QTRY_VERIFY2_WITH_TIMEOUT(done.size() == 1, qPrintable(page->closeFailure()), 30000);
        const Order closed = storedOrder(context(), id);
        QCOMPARE(closed.totalMinor, 698);
        // 448 includes VAT at 20 %, so its VAT is 448 / 6 = 74.67, which rounds to 75. The
        // croissant adds none.
        QCOMPARE(closed.taxMinor, 75);
        QCOMPARE(page->closedReceipt().order.taxMinor, std::optional<qint64>(75));
    }

    void aSplitOfTheTableKeepsTheLinesVat()
    {
        QVERIFY(start());
        const QString id = aleAndCroissant();
        QVERIFY(!id.isEmpty());
        result(context().tableRepository().park(id, 4));
        TablesPageController tables;
        tables.setAppContext(&context());
        // The tile shows the bill as priced, the promotion off.
        QTRY_VERIFY_WITH_TIMEOUT(tables.property("occupancy").toMap().value(QStringLiteral("4")).toMap()
                                         .value(QStringLiteral("totalText")).toString()
                                     == QStringLiteral("\u00a36.98"),
                                 15000);
        // The bill is split into two shares of 698 / 2 = 349 each. Their VAT must still sum to the
        // single line's 75.
        awaitTask(tables.splitTask(id, QStringLiteral("2")));
        const std::vector<Order> shares =
            result(context().database().run([](Connection &c) { return TableRepository::parkedIn(c); }));
        QCOMPARE(shares.size(), size_t(2));
        qint64 vat = 0;
        for (const Order &share : shares) {
            QCOMPARE(share.totalMinor, 349);
            vat += share.taxMinor;
        }
        QCOMPARE(vat, 75);
    }
};

QTEST_MAIN(TestLineOfferVat)
#include "tst_line_offer_vat.moc"
