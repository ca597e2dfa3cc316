/*
 * Tests the view model that turns basket totals, venue branding, table, covers, clerk and customer
 * details and an optional tender state into the text and rows a receipt panel shows. Helpers in
 * the anonymous namespace build priced lines, totals and tender lists from short values. Each test
 * feeds them in through setters, show() or QML properties and compares the formatted strings.
 * init() gives every test function a new model and a manual clock fixed at 19:05, so time text is
 * predictable. Signal spies check which change groups fire and that added lines insert rows
 * instead of resetting the lines model.
 */
#include "data/pricing/basket_totals.h"
#include "data/venue/branding.h"
#include "core/money.h"
#include "data/pricing/priced_line.h"
#include "data/tender/tender_state.h"
#include "support/manual_clock.h"
#include "ui/common/live_receipt_model.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Separator between context parts: two spaces, a middle dot, two spaces. Expected context strings
// are built by joining their parts with it.
const QString kDot = QStringLiteral("  \u00b7  ");

// Every line is a "Pale ale" with the given id, quantity and unit price in pence. The other
// positional arguments are fixed, so only discount, promotion and note vary between tests.
PricedLine line(const QString &id, double quantity, qint64 unitMinor, qint64 discountMinor = 0,
                std::optional<QString> promotion = std::nullopt,
                std::optional<QString> note = std::nullopt)
{
    return PricedLine(id, 1, QStringLiteral("Pale ale"), quantity, unitMinor, 20, std::nullopt,
                      std::nullopt, std::move(note), discountMinor, std::move(promotion));
}

// Single-line basket at quantity 1 whose subtotal and grand total both equal totalMinor, with
// every reduction and the gratuity at zero. Used where only the amount owed matters.
BasketTotals oneLineTotals(qint64 totalMinor)
{
    return BasketTotals({line(QStringLiteral("l1"), 1, totalMinor)}, totalMinor, 0, 0, 0, 0, 0, 0,
                        totalMinor);
}

// "cash:2000", "card:500:terminal": kind, pence and optional reference.
QList<TenderEntry> tendersFrom(const QStringList &specs)
{
    // Unknown kind names fall back to QHash::value's default-constructed TenderKind.
    static const QHash<QString, TenderKind> kinds{
        {QStringLiteral("cash"), TenderKind::cash},         {QStringLiteral("card"), TenderKind::card},
        {QStringLiteral("manualCard"), TenderKind::manualCard}, {QStringLiteral("giftCard"), TenderKind::giftCard},
        {QStringLiteral("voucher"), TenderKind::voucher},   {QStringLiteral("deposit"), TenderKind::deposit},
        {QStringLiteral("points"), TenderKind::points}};
    QList<TenderEntry> tenders;
    for (const QString &spec : specs) {
        // A spec needs at least a kind and an amount. For example "card:500:terminal" splits into
        // three parts, giving a card entry of 500 pence with reference "terminal".
        const QStringList parts = spec.split(QLatin1Char(':'));
        std::optional<QString> reference;
        // Only a third part becomes the reference; specs with two parts carry none. Anything after
        // the third part is ignored.
        if (parts.size() > 2)
            reference = parts.at(2);
        // toLongLong gives 0 for text that is not a number, so a mistyped amount becomes a zero
        // tender, not a failure.
        tenders << TenderEntry(kinds.value(parts.at(0)), parts.at(1).toLongLong(), reference);
    }
    return tenders;
}

// Flattens rows to "label=amount" strings, adding " (reduction)" for reduction rows, for example
// "Voucher=-£2.00 (reduction)". A whole list then compares in one QCOMPARE and shows readable
// output on failure.
QStringList amountRows(const QList<LiveReceiptModel::AmountRow> &rows)
{
    QStringList texts;
    for (const auto &row : rows)
        texts << row.label + QLatin1Char('=') + row.amountText + (row.reduction ? QStringLiteral(" (reduction)") : QString());
    return texts;
}

} // namespace

// QTest runs each private slot as a test and calls init() before each one, so no state carries
// over between tests.
class TestLiveReceiptModel : public QObject
{
    Q_OBJECT

    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<LiveReceiptModel> m_model;

private slots:
    void init()
    {
        // A fixed instant, so every context string ends in "19:05". The clock is shared so
        // timeIsTakenAtEachRefresh can move the time the model reads.
        m_clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(19, 5)));
        m_model = std::make_unique<LiveReceiptModel>();
        // The clock is set before any data, so the time captured when the model first refreshes
        // comes from the manual clock.
        m_model->setClock(m_clock);
    }

    // With no lines, context and customer text stay blank even though a table and a customer were
    // set. The total reads £0.00, and no breakdown, tenders, still-to-pay banner or split strip
    // show.
    void emptyBasket()
    {
        m_model->setEmptyMessage(QStringLiteral("Ring up an item to start"));
        m_model->setTableNumber(4);
        m_model->setCustomerName(QStringLiteral("Ana"));

        QVERIFY(!m_model->hasLines());
        QCOMPARE(m_model->emptyMessage(), QStringLiteral("Ring up an item to start"));
        QCOMPARE(m_model->contextText(), QString());
        QCOMPARE(m_model->customerText(), QString());
        QVERIFY(!m_model->showBreakdown());
        QCOMPARE(m_model->totalText(), QStringLiteral("\u00a30.00"));
        QVERIFY(m_model->tenderRows().isEmpty());
        QVERIFY(!m_model->showStillToPay());
        QVERIFY(!m_model->showSplit());
    }

    // Each row gives a line's inputs and its expected formatted fields. "half penny rounds away":
    // 1.5 × 5 = 7.5 pence, shown as £0.08. "rounded amount": 0.333 × 100 = 33.3 pence, shown as
    // £0.33 with the quantity cut to 0.33. A quantity of exactly one shows no unit text, and whole
    // quantities drop their decimals.
    void lineRow_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("unitMinor");
        QTest::addColumn<qint64>("discountMinor");
        QTest::addColumn<QString>("promotion"); // "-" for none
        QTest::addColumn<QString>("note");      // "-" for none
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("unitText");
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<QString>("offerName"); // empty when no offer row
        QTest::addColumn<QString>("offerAmountText");

        QTest::newRow("half") << 0.5 << qint64(350) << qint64(0) << "-" << "-"
                              << "0.50" << "\u00a31.75" << "@ \u00a33.50 each" << "" << "" << "";
        QTest::newRow("two") << 2.0 << qint64(350) << qint64(0) << "-" << "-"
                             << "2" << "\u00a37.00" << "@ \u00a33.50 each" << "" << "" << "";
        QTest::newRow("one") << 1.0 << qint64(350) << qint64(0) << "-" << "-"
                             << "1" << "\u00a33.50" << "" << "" << "" << "";
        QTest::newRow("rounded amount") << 0.333 << qint64(100) << qint64(0) << "-" << "-"
                                        << "0.33" << "\u00a30.33" << "@ \u00a31.00 each" << "" << "" << "";
        QTest::newRow("half penny rounds away") << 1.5 << qint64(5) << qint64(0) << "-" << "-"
                                                << "1.50" << "\u00a30.08" << "@ \u00a30.05 each" << "" << "" << "";
        // The amount is net of the discount: 3 × 350 = 1050, minus 350, gives £7.00, and the offer
        // row shows -£3.50. Without a promotion name, or with a blank one, the row is labelled
        // "Offer".
        QTest::newRow("named offer") << 3.0 << qint64(350) << qint64(350) << "3 for 2" << "-"
                                     << "3" << "\u00a37.00" << "@ \u00a33.50 each" << "" << "3 for 2" << "-\u00a33.50";
        QTest::newRow("offer without name") << 1.0 << qint64(350) << qint64(50) << "-" << "-"
                                            << "1" << "\u00a33.00" << "" << "" << "Offer" << "-\u00a30.50";
        QTest::newRow("offer with blank name") << 1.0 << qint64(350) << qint64(50) << "" << "-"
                                               << "1" << "\u00a33.00" << "" << "" << "Offer" << "-\u00a30.50";
        // A note shows with a "* " prefix; an empty note shows nothing.
        QTest::newRow("note") << 1.0 << qint64(350) << qint64(0) << "-" << "no ice"
                              << "1" << "\u00a33.50" << "" << "* no ice" << "" << "";
        QTest::newRow("empty note") << 1.0 << qint64(350) << qint64(0) << "-" << ""
                                    << "1" << "\u00a33.50" << "" << "" << "" << "";
    }
    void lineRow()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, unitMinor);
        QFETCH(qint64, discountMinor);
        QFETCH(QString, promotion);
        QFETCH(QString, note);
        // "-" stands for an absent value, so an empty string can still be tested as present but
        // blank.
        const auto optional = [](const QString &text) {
            return text == QStringLiteral("-") ? std::nullopt : std::optional<QString>(text);
        };
        const PricedLine priced = line(QStringLiteral("l1"), quantity, unitMinor, discountMinor,
                                       optional(promotion), optional(note));
        // The discount goes both on the line and into the basket's offer total, and the grand
        // total is gross minus discount, which keeps the totals consistent with the line.
        m_model->setTotals(BasketTotals({priced}, priced.grossMinor(), discountMinor, 0, 0, 0, 0, 0,
                                        priced.grossMinor() - discountMinor));

        QVERIFY(m_model->hasLines());
        QCOMPARE(m_model->lineRows().size(), 1);
        const LiveReceiptModel::LineRow row = m_model->lineRows().first();
        QCOMPARE(row.lineId, QStringLiteral("l1"));
        QCOMPARE(row.name, QStringLiteral("Pale ale"));
        QTEST(row.quantityText, "quantityText");
        QTEST(row.amountText, "amountText");
        QTEST(row.unitText, "unitText");
        QTEST(row.noteText, "noteText");
        QFETCH(QString, offerName);
        // hasOffer must agree with whether an offer name is expected, so an empty expected name
        // also checks that no offer row shows.
        QCOMPARE(row.hasOffer, !offerName.isEmpty());
        QCOMPARE(row.offerName, offerName);
        QTEST(row.offerAmountText, "offerAmountText");
    }

    // Rows keep the order the lines came in, both in the C++ list and in what QML reads.
    void linesKeepTheirOrder()
    {
        m_model->setTotals(BasketTotals({line(QStringLiteral("a"), 1, 100), line(QStringLiteral("b"), 2, 200),
                                         line(QStringLiteral("c"), 1, 300)},
                                        800, 0, 0, 0, 0, 0, 0, 800));
        const auto rows = m_model->lineRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).lineId, QStringLiteral("a"));
        // Line b is 2 × 200 pence = £4.00.
        QCOMPARE(rows.at(1).amountText, QStringLiteral("\u00a34.00"));
        QCOMPARE(rows.at(2).lineId, QStringLiteral("c"));
        // Reading through the property checks the QVariantList form given to QML, where each row
        // is a map keyed by field name.
        const QVariantList forQml = m_model->property("lineRows").toList();
        QCOMPARE(forQml.size(), 3);
        QCOMPARE(forQml.at(1).toMap().value(QStringLiteral("unitText")).toString(),
                 QStringLiteral("@ \u00a32.00 each"));
    }

    // The venue name is upper-cased, and an empty one falls back to "TILOMA". The address is the
    // first address line when there is one; otherwise city and postcode joined by a space.
    void header_data()
    {
        QTest::addColumn<QString>("venueName");
        QTest::addColumn<QString>("addressLine1");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("postcode");
        QTest::addColumn<QString>("venueText");
        QTest::addColumn<QString>("addressText");

        QTest::newRow("empty venue") << "" << "" << "" << "" << "TILOMA" << "";
        QTest::newRow("named venue") << "The Crown & Anchor" << "1 High St" << "Leeds" << "LS1 1AA"
                                     << "THE CROWN & ANCHOR" << "1 High St";
        QTest::newRow("city only") << "Café Nord" << "" << "York" << "YO1 7HH" << "CAFÉ NORD" << "York YO1 7HH";
    }
    void header()
    {
        QFETCH(QString, venueName);
        QFETCH(QString, addressLine1);
        QFETCH(QString, city);
        QFETCH(QString, postcode);
        Branding branding;
        branding.venueName = venueName;
        branding.addressLine1 = addressLine1;
        branding.city = city;
        branding.postcode = postcode;
        m_model->setBranding(branding);
        QTEST(m_model->venueText(), "venueText");
        QTEST(m_model->addressText(), "addressText");
    }

    // Context parts come in the order table, covers, clerk, time, joined by kDot. The customer
    // never appears there; it goes to customerText. Covers of 0 are dropped but table 0 is shown,
    // an invalid QVariant means none, and one cover still reads "1 covers".
    void context_data()
    {
        QTest::addColumn<QVariant>("table");
        QTest::addColumn<QVariant>("covers");
        QTest::addColumn<QString>("clerk");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("contextText");

        QTest::newRow("everything") << QVariant(12) << QVariant(4) << "Sam" << "Ana Silva"
                                    << QStringLiteral("Table 12") + kDot + "4 covers" + kDot + "Sam" + kDot + "19:05";
        QTest::newRow("one cover") << QVariant() << QVariant(1) << "" << ""
                                   << QStringLiteral("1 covers") + kDot + "19:05";
        QTest::newRow("no covers") << QVariant(3) << QVariant(0) << "" << ""
                                   << QStringLiteral("Table 3") + kDot + "19:05";
        QTest::newRow("table 0 still shown") << QVariant(0) << QVariant() << "" << ""
                                             << QStringLiteral("Table 0") + kDot + "19:05";
        QTest::newRow("time only") << QVariant() << QVariant() << "" << "" << "19:05";
    }
    void context()
    {
        QFETCH(QVariant, table);
        QFETCH(QVariant, covers);
        QFETCH(QString, clerk);
        QFETCH(QString, customer);
        // A line is added first, because emptyBasket shows the context stays blank on an empty
        // basket.
        m_model->setTotals(oneLineTotals(350));
        // Through the properties QML writes, so the null-means-none reading is covered too.
        QVERIFY(m_model->setProperty("tableNumber", table));
        // setProperty returns true only when the property exists and accepted the value, so each
        // write is verified.
        QVERIFY(m_model->setProperty("covers", covers));
        m_model->setClerkName(clerk);
        m_model->setCustomerName(customer);
        QTEST(m_model->contextText(), "contextText");
        QCOMPARE(m_model->customerText(), customer);
    }

    // A new bill says only what changed, so the panel re-evaluates only what shows it: one line
    // more on a long bill touches the total and the lines, not the header, breakdown or tenders.
    void eachGroupSaysItChanged_data()
    {
        // The baseline is two lines, no offers, customer Ana and no tenders. Each row changes one
        // thing and lists how many times each of the four signals should fire. Removing the last
        // line fires both changed and totalsChanged, because the empty state also blanks the
        // header context.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("offers");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("tenders");
        // Emitted: changed, totalsChanged, breakdownChanged, tendersChanged.
        QTest::addColumn<QList<int>>("emitted");

        const QStringList two{QStringLiteral("l1"), QStringLiteral("l2")};
        const QString ana = QStringLiteral("Ana");
        QTest::newRow("the same bill again") << two << qint64(0) << ana << QStringList() << QList<int>{0, 0, 0, 0};
        QTest::newRow("one line more") << QStringList{"l1", "l2", "l3"} << qint64(0) << ana << QStringList()
                                       << QList<int>{0, 1, 0, 0};
        QTest::newRow("an offer shows the breakdown") << two << qint64(50) << ana << QStringList()
                                                      << QList<int>{0, 1, 1, 0};
        QTest::newRow("another customer") << two << qint64(0) << QStringLiteral("Bea") << QStringList()
                                          << QList<int>{1, 0, 0, 0};
        QTest::newRow("a tender") << two << qint64(0) << ana << QStringList{"cash:200"} << QList<int>{0, 0, 0, 1};
        QTest::newRow("the last line goes") << QStringList() << qint64(0) << ana << QStringList()
                                            << QList<int>{1, 1, 0, 0};
    }
    void eachGroupSaysItChanged()
    {
        QFETCH(QStringList, lines);
        QFETCH(qint64, offers);
        QFETCH(QString, customer);
        QFETCH(QStringList, tenders);
        QFETCH(QList<int>, emitted);
        // Each line costs 350 pence, so the subtotal is 350 × count; for example three lines give
        // 1050.
        const auto totalsOf = [](const QStringList &ids, qint64 discount) {
            QList<PricedLine> priced;
            for (const QString &id : ids)
                priced << line(id, 1, 350);
            const qint64 subtotal = 350 * qint64(ids.size());
            return BasketTotals(priced, subtotal, discount, 0, 0, 0, 0, 0, subtotal - discount);
        };
        // No specs means no tender state at all (nullopt), not a state with zero tenders.
        const auto tenderStateOf = [](const BasketTotals &totals, const QStringList &specs) {
            return specs.isEmpty() ? std::nullopt : std::optional(TenderState(totals, tendersFrom(specs)));
        };
        // The baseline is shown before the spies attach, so only the second show() is counted. The
        // trailing 4 and 2 are the same in both calls, so they cause no change.
        m_model->show(totalsOf({QStringLiteral("l1"), QStringLiteral("l2")}, 0), std::nullopt, QStringLiteral("Ana"), 4,
                      2);
        QSignalSpy changed(m_model.get(), &LiveReceiptModel::changed);
        QSignalSpy totals(m_model.get(), &LiveReceiptModel::totalsChanged);
        QSignalSpy breakdown(m_model.get(), &LiveReceiptModel::breakdownChanged);
        QSignalSpy tendersShown(m_model.get(), &LiveReceiptModel::tendersChanged);
        // Spies on the lines model show whether a change arrives as inserted rows or as a full
        // reset.
        QSignalSpy inserted(m_model->linesModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(m_model->linesModel(), &QAbstractItemModel::modelReset);
        const BasketTotals now = totalsOf(lines, offers);
        m_model->show(now, tenderStateOf(now, tenders), customer, 4, 2);
        QCOMPARE((QList<int>{int(changed.size()), int(totals.size()), int(breakdown.size()), int(tendersShown.size())}),
                 emitted);
        // Exactly one insertion happens only when the basket grew past two lines, and no case
        // resets the model.
        QCOMPARE(inserted.size(), lines.size() > 2 ? 1 : 0);
        QCOMPARE(reset.size(), 0);
    }

    // Context time is read only when the model refreshes, not each time the text is read.
    void timeIsTakenAtEachRefresh()
    {
        m_model->setTotals(oneLineTotals(350));
        QCOMPARE(m_model->contextText(), QStringLiteral("19:05"));
        // 7 × 60 × 1000 = 420000 ms; the text still shows 19:05 until refresh().
        m_clock->advanceMs(7 * 60 * 1000);
        QCOMPARE(m_model->contextText(), QStringLiteral("19:05"));
        QSignalSpy changed(m_model.get(), &LiveReceiptModel::changed);
        // refresh() emits changed once, and 19:05 plus seven minutes gives 19:12.
        m_model->refresh();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_model->contextText(), QStringLiteral("19:12"));
    }

    // The breakdown starts with the subtotal, then reductions in a fixed order (offers, discount,
    // voucher, points), then service. With no reductions and no gratuity there are no rows and the
    // breakdown is hidden. Service is labelled with rateText of the gratuity rate, so 125 reads
    // "Service 12.5%".
    void breakdown_data()
    {
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("manual");
        QTest::addColumn<qint64>("voucher");
        QTest::addColumn<qint64>("points");
        QTest::addColumn<qint64>("gratuity");
        QTest::addColumn<qint64>("gratuityBp");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("no reductions") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0)
                                       << qint64(0) << QStringList();
        QTest::newRow("gratuity alone") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(250)
                                        << qint64(125)
                                        << QStringList{"Subtotal=\u00a320.00", "Service 12.5%=\u00a32.50"};
        QTest::newRow("whole rate") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(200)
                                    << qint64(100)
                                    << QStringList{"Subtotal=\u00a320.00", "Service 10%=\u00a32.00"};
        QTest::newRow("every reduction") << qint64(100) << qint64(50) << qint64(200) << qint64(25) << qint64(0)
                                         << qint64(0)
                                         << QStringList{"Subtotal=\u00a320.00", "Offers=-\u00a31.00 (reduction)",
                                                        "Discount=-\u00a30.50 (reduction)",
                                                        "Voucher=-\u00a32.00 (reduction)",
                                                        "Points redeemed=-\u00a30.25 (reduction)"};
        QTest::newRow("points alone") << qint64(0) << qint64(0) << qint64(0) << qint64(1) << qint64(0) << qint64(0)
                                      << QStringList{"Subtotal=\u00a320.00", "Points redeemed=-\u00a30.01 (reduction)"};
        QTest::newRow("voucher and service") << qint64(0) << qint64(0) << qint64(500) << qint64(0) << qint64(188)
                                             << qint64(125)
                                             << QStringList{"Subtotal=\u00a320.00", "Voucher=-\u00a35.00 (reduction)",
                                                            "Service 12.5%=\u00a31.88"};
    }
    void breakdown()
    {
        QFETCH(qint64, discount);
        QFETCH(qint64, manual);
        QFETCH(qint64, voucher);
        QFETCH(qint64, points);
        QFETCH(qint64, gratuity);
        QFETCH(qint64, gratuityBp);
        QFETCH(QStringList, rows);
        // Expected total by the test's own arithmetic; for "every reduction": 2000 − 100 − 50 −
        // 200 − 25 = 1625.
        const qint64 total = 2000 - discount - manual - voucher - points + gratuity;
        m_model->setTotals(BasketTotals({line(QStringLiteral("l1"), 1, 2000, discount)}, 2000, discount, manual,
                                        voucher, points, gratuity, gratuityBp, total));
        QCOMPARE(m_model->showBreakdown(), !rows.isEmpty());
        QCOMPARE(amountRows(m_model->breakdownRows()), rows);
        // The total is compared with money() of the same value, so it matches the shared currency
        // formatting.
        QCOMPARE(m_model->totalText(), money(total));
    }

    // Expected text is the value divided by ten, with a decimal only when it is not zero: 125 →
    // 12.5, 100 → 10, 5 → 0.5, 0 → 0.
    void rateText_data()
    {
        QTest::addColumn<qint64>("bp");
        QTest::addColumn<QString>("text");
        QTest::newRow("125") << qint64(125) << "12.5";
        QTest::newRow("100") << qint64(100) << "10";
        QTest::newRow("5") << qint64(5) << "0.5";
        QTest::newRow("175") << qint64(175) << "17.5";
        QTest::newRow("0") << qint64(0) << "0";
    }
    void rateText()
    {
        QFETCH(qint64, bp);
        QTEST(LiveReceiptModel::rateText(bp), "text");
    }

    // Change is paid minus total when paid exceeds the total: 2000 − 1250 = 750, shown as £7.50.
    // "part payment" leaves 1250 − 500 = 750 still to pay. A "manual" reference adds "(keyed)". In
    // "several kinds" the 3500 paid leaves £15.00 of 5000, and rows keep entry order. With no
    // tenders, no banner shows even though nothing is paid.
    void tenders_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QStringList>("tenders");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("change");     // empty when no change row
        QTest::addColumn<QString>("stillToPay"); // empty when no banner

        QTest::newRow("cash over the total") << qint64(1250) << QStringList{"cash:2000"}
                                             << QStringList{"Cash=\u00a320.00"} << "\u00a37.50" << "";
        QTest::newRow("part payment") << qint64(1250) << QStringList{"card:500:terminal"}
                                      << QStringList{"Card=\u00a35.00"} << "" << "\u00a37.50";
        QTest::newRow("exact") << qint64(1250) << QStringList{"cash:1250"} << QStringList{"Cash=\u00a312.50"}
                               << "" << "";
        QTest::newRow("keyed card") << qint64(1250) << QStringList{"card:1250:manual"}
                                    << QStringList{"Card (keyed)=\u00a312.50"} << "" << "";
        QTest::newRow("keyed manual card") << qint64(1250) << QStringList{"manualCard:1250:manual"}
                                           << QStringList{"Manual card (keyed)=\u00a312.50"} << "" << "";
        QTest::newRow("several kinds in order")
            << qint64(5000) << QStringList{"giftCard:1000", "voucher:500", "deposit:700", "points:300", "cash:1000"}
            << QStringList{"Gift card=\u00a310.00", "Voucher=\u00a35.00", "Deposit=\u00a37.00", "Points=\u00a33.00",
                           "Cash=\u00a310.00"}
            << "" << "\u00a315.00";
        QTest::newRow("no tenders yet") << qint64(1250) << QStringList() << QStringList() << "" << "";
    }
    void tenders()
    {
        QFETCH(qint64, total);
        QFETCH(QStringList, tenders);
        QFETCH(QString, change);
        QFETCH(QString, stillToPay);
        // The model's totals and the tender state are built from the same amount, so they agree.
        m_model->setTotals(oneLineTotals(total));
        m_model->setTenderState(TenderState(oneLineTotals(total), tendersFrom(tenders)));
        QTEST(amountRows(m_model->tenderRows()), "rows");
        QCOMPARE(m_model->showChange(), !change.isEmpty());
        QCOMPARE(m_model->changeText(), change);
        QCOMPARE(m_model->showStillToPay(), !stillToPay.isEmpty());
        QCOMPARE(m_model->stillToPayText(), stillToPay);
    }

    // A share paid with more than it owes: the payer's change shows at once, beside what the
    // other share still owes.
    void changeOfAnOverpaidShare()
    {
        // 1100 split equally gives two shares of 550. Cash of 1000 on share 1 gives 1000 − 550 =
        // 450 change (£4.50), while share 2 still owes £5.50.
        const BasketTotals totals = oneLineTotals(1100);
        m_model->setTotals(totals);
        m_model->setTenderState(TenderState(totals).splitEqually(2).addTender(TenderEntry(TenderKind::cash, 1000)));
        QVERIFY(m_model->showChange());
        QCOMPARE(m_model->changeText(), QStringLiteral("\u00a34.50"));
        QVERIFY(m_model->showStillToPay());
        QCOMPARE(m_model->stillToPayText(), QStringLiteral("\u00a35.50"));
        QStringList pills;
        // Each pill flattens to "text state" so the strip compares as one list.
        for (const auto &pill : m_model->splitPills())
            pills << pill.text + QLatin1Char(' ') + pill.state;
        QCOMPARE(pills, (QStringList{"1: \u00a30.00 settled", "2: \u00a35.50 active"}));
    }

    // Clearing the tender state with nullopt removes the rows, change, banner and split strip,
    // even though a part payment was showing just before.
    void noTenderStateShowsNoTenders()
    {
        m_model->setTotals(oneLineTotals(1250));
        m_model->setTenderState(TenderState(oneLineTotals(1250), tendersFrom({QStringLiteral("cash:500")})));
        QVERIFY(m_model->showStillToPay());
        m_model->setTenderState(std::nullopt);
        QVERIFY(m_model->tenderRows().isEmpty());
        QVERIFY(!m_model->showChange());
        QVERIFY(!m_model->showStillToPay());
        QVERIFY(!m_model->showSplit());
    }

    // Pill text is the share number from 1, then amount minus paid. A share paid in full or more
    // is "settled", even when overpaid (500 − 600 shows -£1.00) or when it is the active index.
    // The unsettled active share is "active", and the rest are "other". A part-paid active share
    // shows 700 − 200 = £5.00.
    void splitPills_data()
    {
        QTest::addColumn<QList<qint64>>("amounts");
        QTest::addColumn<QList<qint64>>("paid");
        QTest::addColumn<int>("active");
        QTest::addColumn<QStringList>("pills");

        QTest::newRow("first settled, second active")
            << QList<qint64>{500, 500, 500} << QList<qint64>{500, 0, 0} << 1
            << QStringList{"1: \u00a30.00 settled", "2: \u00a35.00 active", "3: \u00a35.00 other"};
        QTest::newRow("part paid active share")
            << QList<qint64>{700, 500} << QList<qint64>{200, 0} << 0
            << QStringList{"1: \u00a35.00 active", "2: \u00a35.00 other"};
        QTest::newRow("overpaid share is settled")
            << QList<qint64>{500, 500} << QList<qint64>{600, 0} << 1
            << QStringList{"1: -\u00a31.00 settled", "2: \u00a35.00 active"};
        QTest::newRow("active but settled")
            << QList<qint64>{500, 500} << QList<qint64>{500, 500} << 1
            << QStringList{"1: \u00a30.00 settled", "2: \u00a30.00 settled"};
    }
    void splitPills()
    {
        QFETCH(QList<qint64>, amounts);
        QFETCH(QList<qint64>, paid);
        QFETCH(int, active);
        QList<SplitShare> shares;
        for (int i = 0; i < amounts.size(); ++i)
            shares << SplitShare(i, amounts.at(i), paid.at(i));
        m_model->setTotals(oneLineTotals(1500));
        // The state has no tender entries, equal split mode, the listed shares and the active
        // index. Pill amounts follow the shares as given, even where they don't add up to the 1500
        // total.
        m_model->setTenderState(TenderState(oneLineTotals(1500), {}, SplitMode::equally, shares, active));
        QVERIFY(m_model->showSplit());
        QStringList pills;
        for (const auto &pill : m_model->splitPills())
            pills << pill.text + QLatin1Char(' ') + pill.state;
        QTEST(pills, "pills");
    }

    // Mode none hides the strip even though two shares are present.
    void unsplitStateHasNoStrip()
    {
        m_model->setTotals(oneLineTotals(1000));
        m_model->setTenderState(TenderState(oneLineTotals(1000), {}, SplitMode::none,
                                            {SplitShare(0, 500), SplitShare(1, 500)}));
        QVERIFY(!m_model->showSplit());
        QVERIFY(m_model->splitPills().isEmpty());
    }

    // Tap and long press are switched on separately, so all four combinations are covered.
    void lineActions_data()
    {
        QTest::addColumn<bool>("tapEnabled");
        QTest::addColumn<bool>("longPressEnabled");
        QTest::newRow("none") << false << false;
        QTest::newRow("tap only") << true << false;
        QTest::newRow("long press only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void lineActions()
    {
        QFETCH(bool, tapEnabled);
        QFETCH(bool, longPressEnabled);
        m_model->setTotals(BasketTotals({line(QStringLiteral("a"), 1, 100), line(QStringLiteral("b"), 1, 200)}, 300,
                                        0, 0, 0, 0, 0, 0, 300));
        m_model->setLineTapEnabled(tapEnabled);
        m_model->setLineLongPressEnabled(longPressEnabled);
        QSignalSpy taps(m_model.get(), &LiveReceiptModel::lineTapped);
        QSignalSpy presses(m_model.get(), &LiveReceiptModel::lineLongPressed);

        // On a two-line basket, tapLine(1) and longPressLine(0) are in range. tapLine(2) and
        // longPressLine(-1) are not and must emit nothing, so each signal fires at most once.
        m_model->tapLine(1);
        m_model->longPressLine(0);
        m_model->tapLine(2);
        m_model->longPressLine(-1);

        QCOMPARE(taps.size(), tapEnabled ? 1 : 0);
        QCOMPARE(presses.size(), longPressEnabled ? 1 : 0);
        if (tapEnabled) {
            // Signal arguments are the row index, then that row's line id.
            QCOMPARE(taps.first().at(0).toInt(), 1);
            QCOMPARE(taps.first().at(1).toString(), QStringLiteral("b"));
        }
        if (longPressEnabled) {
            QCOMPARE(presses.first().at(0).toInt(), 0);
            QCOMPARE(presses.first().at(1).toString(), QStringLiteral("a"));
        }
        // lineAt gives the priced line for a row and null for an index past the end.
        QCOMPARE(m_model->lineAt(1)->unitPriceMinor(), qint64(200));
        QVERIFY(!m_model->lineAt(2));
    }
};

// Runs the tests under a core application without a GUI.
QTEST_GUILESS_MAIN(TestLiveReceiptModel)
#include "tst_live_receipt_model.moc"
