/*
 * Tests the line-editor controller on its own, with no QML, against a real database kept in a
 * temporary folder that init creates fresh for every test. addLine builds a line through the
 * repository and returns the stored copy; open hands that copy to the controller and marks the
 * sheet shown, as the sale screen does. The tests cover display texts, the static parsing helpers,
 * and the async write tasks (steps, exact quantity, discount, note, removal). Each task is
 * finished with awaitTask before the stored line, the order totals and the number of
 * closeRequested signals are checked.
 */
#include "fakes/await_task.h"

#include "core/money.h"
#include "data/orders/order_repository.h"
#include "ui/sale/line_editor_controller.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

const QString kPound = QStringLiteral("\u00a3");

QString pounds(const char *text)
{
    return kPound + QLatin1String(text);
}

// Builds a line in memory only; the text tests pass it to setLine without storing it.
OrderLine lineOf(double quantity, qint64 unitMinor, qint64 discountMinor = 0,
                 std::optional<QString> note = std::nullopt)
{
    OrderLine line;
    line.id = QStringLiteral("line-1");
    line.orderId = QStringLiteral("order-1");
    line.pluId = 7;
    line.name = QStringLiteral("Pale ale");
    line.quantity = quantity;
    line.unitPriceMinor = unitMinor;
    line.taxPercentage = 20.0;
    line.notes = std::move(note);
    line.lineDiscountMinor = discountMinor;
    return line;
}

} // namespace

class TestLineEditorController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<OrderRepository> m_orders;
    // Each object in this chain is constructed from the one before it in init; cleanup tears them
    // down in reverse order.
    std::unique_ptr<LineEditorController> m_editor;
    QString m_orderId;

    // Reads the order afresh, including its subtotal, discount and total, and blocks on the
    // result.
    Order order()
    {
        const QString id = m_orderId;
        return m_db->run([id](Connection &c) { return OrderRepository::orderIn(c, id); }).result();
    }
    std::vector<OrderLine> lines()
    {
        const QString id = m_orderId;
        return m_db->run([id](Connection &c) { return OrderRepository::linesIn(c, id); }).result();
    }
    // nullopt once the line has been deleted.
    std::optional<OrderLine> stored(const QString &lineId)
    {
        for (const OrderLine &line : lines()) {
            if (line.id == lineId)
                return line;
        }
        return std::nullopt;
    }

    // A new line on the order, brought to the given state through the repository, as stored.
    OrderLine addLine(qint64 plu, qint64 unitMinor, double quantity = 1.0, qint64 discountMinor = 0,
                      const QString &note = {})
    {
        Product product;
        product.pluId = plu;
        product.name = QStringLiteral("Item %1").arg(plu);
        product.priceMinor = unitMinor;
        product.taxPercentage = 20.0;
        m_orders->addLine(m_orderId, product).waitForFinished();
        OrderLine line;
        // Picks the new line by PLU, so callers give each line on the order its own PLU.
        for (const OrderLine &candidate : lines()) {
            if (candidate.pluId == plu)
                line = candidate;
        }
        // Only values other than the defaults are written, so a plain call leaves the line exactly
        // as addLine stored it.
        if (quantity != 1.0)
            m_orders->setLineQuantity(m_orderId, line.id, quantity).waitForFinished();
        if (discountMinor != 0)
            m_orders->setLineDiscount(m_orderId, line.id, discountMinor).waitForFinished();
        if (!note.isEmpty())
            m_orders->setLineNote(line.id, note).waitForFinished();
        // The stored copy is returned so callers hold what the repository kept, not what was asked
        // for.
        return *stored(line.id);
    }

    // Opens the editor on a line as the sale screen does: the stored copy, the sheet shown.
    OrderLine open(qint64 unitMinor, double quantity = 1.0, qint64 discountMinor = 0, const QString &note = {})
    {
        // The edited line always uses PLU 1; other lines in a test use PLU 2.
        const OrderLine line = addLine(1, unitMinor, quantity, discountMinor, note);
        m_editor->setLine(m_orderId, line);
        m_editor->setShown(true);
        return line;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString folder = m_dir->path();
        // The database is given a callable that returns the temporary folder.
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_orders = std::make_unique<OrderRepository>(*m_db);
        m_editor = std::make_unique<LineEditorController>(*m_orders);
        // Every test starts with one open order and no lines.
        m_orderId = m_orders->openOrder().result();
    }
    void cleanup()
    {
        // Reset editor first, then repository, database and folder, the reverse of init.
        m_editor.reset();
        m_orders.reset();
        m_db.reset();
        m_dir.reset();
    }

    // Worked cases: 2.25 × 350 = 787.5 pence, which shows as £7.88. For a third, 1/3 × 300 shows
    // as £1.00. For the half penny, 1.5 × 5 = 7.5 pence, which shows as £0.08. Whole quantities
    // show without decimals ("12") and others with two; the exact text adds ".0" to whole numbers.
    // A discount is never taken off the amount (2 × 100 = £2.00 despite £2.50 off), and a negative
    // discount is not shown.
    void texts_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("unitMinor");
        QTest::addColumn<qint64>("discountMinor");
        QTest::addColumn<QString>("note"); // empty for none
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<QString>("exactText");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("discountText");
        QTest::addColumn<QString>("discountSubtitle");

        QTest::newRow("one") << 1.0 << qint64(350) << qint64(0) << "" << "1" << "1.0" << pounds("3.50") << ""
                             << "";
        QTest::newRow("half") << 0.5 << qint64(350) << qint64(0) << "" << "0.50" << "0.5" << pounds("1.75") << ""
                              << "";
        QTest::newRow("two and a quarter")
            << 2.25 << qint64(350) << qint64(0) << "" << "2.25" << "2.25" << pounds("7.88") << "" << "";
        QTest::newRow("a third") << 1.0 / 3.0 << qint64(300) << qint64(0) << "" << "0.33" << "0.3333333333333333"
                                 << pounds("1.00") << "" << "";
        QTest::newRow("half penny rounds away")
            << 1.5 << qint64(5) << qint64(0) << "" << "1.50" << "1.5" << pounds("0.08") << "" << "";
        QTest::newRow("twelve") << 12.0 << qint64(100) << qint64(0) << "" << "12" << "12.0" << pounds("12.00")
                                << "" << "";
        QTest::newRow("discount is not taken off")
            << 2.0 << qint64(100) << qint64(250) << "" << "2" << "2.0" << pounds("2.00")
            << QStringLiteral("Discount -") + pounds("2.50") << QStringLiteral("-") + pounds("2.50");
        QTest::newRow("one penny off") << 1.0 << qint64(100) << qint64(1) << "" << "1" << "1.0" << pounds("1.00")
                                       << QStringLiteral("Discount -") + pounds("0.01")
                                       << QStringLiteral("-") + pounds("0.01");
        QTest::newRow("negative discount is not shown")
            << 1.0 << qint64(100) << qint64(-50) << "" << "1" << "1.0" << pounds("1.00") << "" << "";
        QTest::newRow("with a note") << 1.0 << qint64(100) << qint64(0) << "no ice" << "1" << "1.0"
                                     << pounds("1.00") << "" << "";
    }
    // Before any line is set, the controller reports no line and empty texts. One setLine then
    // emits lineChanged and quantityChanged exactly once each.
    void texts()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, unitMinor);
        QFETCH(qint64, discountMinor);
        QFETCH(QString, note);

        QVERIFY(!m_editor->hasLine());
        QCOMPARE(m_editor->amountText(), QString());
        QCOMPARE(m_editor->eachText(), QString());

        QSignalSpy lineSpy(m_editor.get(), &LineEditorController::lineChanged);
        QSignalSpy quantitySpy(m_editor.get(), &LineEditorController::quantityChanged);
        m_editor->setLine(QStringLiteral("order-1"),
                          lineOf(quantity, unitMinor, discountMinor,
                                 note.isEmpty() ? std::nullopt : std::optional<QString>(note)));
        QCOMPARE(lineSpy.count(), 1);
        QCOMPARE(quantitySpy.count(), 1);

        QVERIFY(m_editor->hasLine());
        QCOMPARE(m_editor->orderId(), QStringLiteral("order-1"));
        QCOMPARE(m_editor->lineId(), QStringLiteral("line-1"));
        QCOMPARE(m_editor->name(), QStringLiteral("Pale ale"));
        QCOMPARE(m_editor->eachText(), money(unitMinor) + QStringLiteral(" each"));
        QCOMPARE(m_editor->quantity(), quantity);
        QTEST(m_editor->quantityText(), "quantityText");
        QTEST(m_editor->exactQuantityText(), "exactText");
        QTEST(m_editor->amountText(), "amountText");
        QTEST(m_editor->discountText(), "discountText");
        // showDiscount follows whether there is discount text, so the negative case hides the row
        // too.
        QCOMPARE(m_editor->showDiscount(), !m_editor->discountText().isEmpty());
        QTEST(m_editor->discountSubtitle(), "discountSubtitle");
        QCOMPARE(m_editor->noteSubtitle(), note);
        QCOMPARE(m_editor->noteText(), note);
    }

    // Very large and very small quantities switch to exponent form, and every form must parse back
    // to the same double.
    void exactQuantityText_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("large whole") << 123456789.0 << "123456789.0";
        QTest::newRow("beyond fixed form") << 1e21 << "1e+21";
        QTest::newRow("tiny") << 1e-7 << "1e-07";
    }
    void exactQuantityText()
    {
        QFETCH(double, quantity);
        QFETCH(QString, text);
        QCOMPARE(LineEditorController::exactQuantityText(quantity), text);
        // The dialog's first text reads back as the same number.
        QCOMPARE(LineEditorController::parseDecimal(text), std::optional<double>(quantity));
    }

    // Surrounding whitespace, a sign, a leading point and exponents are accepted. Empty or blank
    // text, commas, a currency sign, nan, inf and values that overflow ("1e400") give nullopt.
    void parseDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << "2.5" << true << 2.5;
        QTest::newRow("padded") << "  3 \n" << true << 3.0;
        QTest::newRow("negative") << "-1" << true << -1.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("exponent") << "1e2" << true << 100.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank") << "   " << false << 0.0;
        QTest::newRow("word") << "abc" << false << 0.0;
        QTest::newRow("comma decimal") << "1,5" << false << 0.0;
        QTest::newRow("currency sign") << QStringLiteral("\u00a32") << false << 0.0;
        QTest::newRow("not a number") << "nan" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
    }
    void parseDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const auto parsed = LineEditorController::parseDecimal(text);
        QCOMPARE(parsed.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*parsed, value);
    }

    // Converts typed pounds to pence, rounding a half penny up. Any negative input is refused,
    // even one that would round to 0. A value too large to hold in pence is refused too.
    void discountMinorFor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isAmount");
        QTest::addColumn<qint64>("pence");
        QTest::newRow("pounds and pence") << "2.50" << true << qint64(250);
        QTest::newRow("zero clears") << "0" << true << qint64(0);
        QTest::newRow("half penny up") << "0.005" << true << qint64(1);
        QTest::newRow("negative") << "-0.005" << false << qint64(0);
        QTest::newRow("negative pounds") << "-2" << false << qint64(0);
        // 1.005 × 100 is 100.49999999999999 in double precision.
        QTest::newRow("double product") << "1.005" << true << qint64(100);
        QTest::newRow("padded") << " 1.2 " << true << qint64(120);
        QTest::newRow("no number") << "ten" << false << qint64(0);
        QTest::newRow("beyond pence") << "1e300" << false << qint64(0);
    }
    void discountMinorFor()
    {
        QFETCH(QString, text);
        QFETCH(bool, isAmount);
        QFETCH(qint64, pence);
        const auto result = LineEditorController::discountMinorFor(text);
        QCOMPARE(result.has_value(), isAmount);
        if (isAmount)
            QCOMPARE(*result, pence);
    }

    // Stepping down from 1 deletes the line in both cases, but closeRequested fires only while the
    // sheet is still shown.
    void minusOnOneDeletesTheLine_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("closes");
        QTest::newRow("sheet open") << true << 1;
        QTest::newRow("sheet dismissed meanwhile") << false << 0;
    }
    void minusOnOneDeletesTheLine()
    {
        QFETCH(bool, shown);
        QFETCH(int, closes);
        const OrderLine line = open(350);
        const OrderLine other = addLine(2, 125);
        m_editor->setShown(shown);
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        awaitTask(m_editor->stepDownTask());

        // The shown quantity drops to 0 rather than staying at the last stored value. Only the
        // edited line goes, so the subtotal is the other line's 125.
        QCOMPARE(m_editor->quantityText(), QStringLiteral("0"));
        QVERIFY(!stored(line.id));
        QVERIFY(stored(other.id));
        QCOMPARE(order().subtotalMinor, qint64(125));
        QCOMPARE(close.count(), closes);
    }

    // Steps add or take away exactly 1 and keep the fraction: 0.5 → 1.5 → 2.5, and 1.5 × 350 = 525
    // pence.
    void stepsKeepTheFraction()
    {
        const OrderLine line = open(350, 0.5);
        QCOMPARE(m_editor->quantityText(), QStringLiteral("0.50"));
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        awaitTask(m_editor->stepUpTask());
        QCOMPARE(m_editor->quantity(), 1.5);
        QCOMPARE(m_editor->quantityText(), QStringLiteral("1.50"));
        QCOMPARE(stored(line.id)->quantity, 1.5);
        QCOMPARE(order().subtotalMinor, qint64(525));

        awaitTask(m_editor->stepUpTask());
        QCOMPARE(m_editor->quantityText(), QStringLiteral("2.50"));
        QCOMPARE(stored(line.id)->quantity, 2.5);
        QCOMPARE(close.count(), 0);

        // 0.5 less 1 is below 0 and removes the line.
        awaitTask(m_editor->setQuantityTask(0.5));
        awaitTask(m_editor->stepDownTask());
        // The controller reports quantity 0 after removal, not the -0.5 the step would give.
        QCOMPARE(m_editor->quantity(), 0.0);
        QVERIFY(!stored(line.id));
        QCOMPARE(close.count(), 1);
    }

    // Zero or negative text removes the line and closes the sheet. Text that is not a number
    // changes nothing, stores nothing and leaves the sheet open.
    void exactQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("stored"); // 0 when the line is gone
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("closes");
        QTest::newRow("zero removes") << "0" << 0.0 << "0" << 1;
        QTest::newRow("negative removes") << "-2" << 0.0 << "0" << 1;
        QTest::newRow("quarter") << "2.25" << 2.25 << "2.25" << 0;
        QTest::newRow("padded whole") << " 3 " << 3.0 << "3" << 0;
        QTest::newRow("no number") << "two" << 1.0 << "1" << 0;
        QTest::newRow("empty") << "" << 1.0 << "1" << 0;
    }
    void exactQuantity()
    {
        QFETCH(QString, text);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        QFETCH(int, closes);
        const OrderLine line = open(200);
        QCOMPARE(m_editor->exactQuantityText(), QStringLiteral("1.0"));
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        awaitTask(m_editor->applyExactQuantityTask(text));

        QCOMPARE(m_editor->quantityText(), shown);
        const auto after = this->stored(line.id);
        QCOMPARE(after ? after->quantity : 0.0, stored);
        QCOMPARE(close.count(), closes);
        // Only the fractional case also checks that the exact text follows the new quantity.
        if (stored == 2.25)
            QCOMPARE(m_editor->exactQuantityText(), QStringLiteral("2.25"));
    }

    void quickTapsAddUp()
    {
        const OrderLine line = open(100);
        // Each task runs up to its write at once; none has finished before the next tap.
        auto first = m_editor->stepUpTask();
        auto second = m_editor->stepUpTask();
        auto third = m_editor->stepUpTask();
        // Each step builds on the shown quantity, not the stored one, so three taps from 1 already
        // show 4 (4 × 100 = £4.00).
        QCOMPARE(m_editor->quantityText(), QStringLiteral("4"));
        QCOMPARE(m_editor->amountText(), pounds("4.00"));
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        awaitTask(std::move(third));
        QCOMPARE(stored(line.id)->quantity, 4.0);
        QCOMPARE(order().subtotalMinor, qint64(400));

        // Down again the same way: the last write wins.
        auto down = m_editor->stepDownTask();
        auto downAgain = m_editor->stepDownTask();
        QCOMPARE(m_editor->quantityText(), QStringLiteral("2"));
        awaitTask(std::move(down));
        awaitTask(std::move(downAgain));
        QCOMPARE(stored(line.id)->quantity, 2.0);
    }

    // The line is 2 × 350 pence with 100 pence off, so the amount starts at £7.00.
    void amountFollowsEachStep()
    {
        const OrderLine line = open(350, 2.0, 100);
        QCOMPARE(m_editor->amountText(), pounds("7.00"));
        QSignalSpy quantity(m_editor.get(), &LineEditorController::quantityChanged);

        auto up = m_editor->stepUpTask();
        // At once, before the write has finished, and without the line's discount.
        QCOMPARE(quantity.count(), 1);
        // 3 × 350 = 1050 pence. The total is then 1050 − 100 = 950, since the discount is kept in
        // the order totals.
        QCOMPARE(m_editor->amountText(), pounds("10.50"));
        awaitTask(std::move(up));
        QCOMPARE(order().subtotalMinor, qint64(1050));
        QCOMPARE(order().totalMinor, qint64(950));

        auto down = m_editor->stepDownTask();
        QCOMPARE(m_editor->amountText(), pounds("7.00"));
        awaitTask(std::move(down));
        awaitTask(m_editor->stepDownTask());
        QCOMPARE(m_editor->amountText(), pounds("3.50"));
        QCOMPARE(stored(line.id)->quantity, 1.0);
    }

    // A £2.50 discount on a £2.00 line is stored in full at 250 pence. The order's discount,
    // however, is 200, so its total is 0 and not negative.
    void discountBeyondTheLine()
    {
        const OrderLine line = open(100, 2.0);
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        awaitTask(m_editor->applyDiscountTask(QStringLiteral("2.50")));

        QCOMPARE(close.count(), 1);
        QCOMPARE(stored(line.id)->lineDiscountMinor, qint64(250));
        const Order totals = order();
        QCOMPARE(totals.subtotalMinor, qint64(200));
        QCOMPARE(totals.discountMinor, qint64(200));
        QCOMPARE(totals.totalMinor, qint64(0));
        // The copy the sheet was opened with is not refreshed.
        QVERIFY(!m_editor->showDiscount());

        // Opened again, the editor shows the discount in full.
        QSignalSpy loaded(m_editor.get(), &LineEditorController::lineLoaded);
        // openLineTask reloads the line from the store, emits lineLoaded once, and yields true
        // when the line is found.
        QVERIFY(awaitTask(m_editor->openLineTask(m_orderId, line.id)));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(m_editor->discountText(), QStringLiteral("Discount -") + pounds("2.50"));
        QCOMPARE(m_editor->discountSubtitle(), QStringLiteral("-") + pounds("2.50"));
        QCOMPARE(m_editor->amountText(), pounds("2.00"));

        // 0 clears it; a text that is no number changes nothing and leaves the sheet open.
        awaitTask(m_editor->applyDiscountTask(QStringLiteral("ten")));
        QCOMPARE(stored(line.id)->lineDiscountMinor, qint64(250));
        QCOMPARE(close.count(), 1);
        awaitTask(m_editor->applyDiscountTask(QStringLiteral("0")));
        QCOMPARE(stored(line.id)->lineDiscountMinor, qint64(0));
        // With the discount cleared, the total is back to the 200-pence subtotal.
        QCOMPARE(order().totalMinor, qint64(200));
        QCOMPARE(close.count(), 2);
    }

    // Any saved note closes the sheet. Blank or empty text stores no note, and other text is
    // stored trimmed.
    void note_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after"); // "-" for none
        QTest::newRow("blank clears") << "no ice" << "   " << "-";
        QTest::newRow("empty clears") << "no ice" << "" << "-";
        QTest::newRow("trimmed") << "" << "  well done \n" << "well done";
        QTest::newRow("replaced") << "no ice" << "extra ice" << "extra ice";
    }
    void note()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        const OrderLine line = open(100, 1.0, 0, before);
        QCOMPARE(m_editor->noteText(), before);
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        awaitTask(m_editor->saveNoteTask(typed));

        QCOMPARE(close.count(), 1);
        const auto notes = stored(line.id)->notes;
        QCOMPARE(notes, after == QLatin1String("-") ? std::nullopt : std::optional<QString>(after));
    }

    // Removal deletes only the edited line and closes the sheet; the subtotal is left at the other
    // line's 125.
    void removeFromBill()
    {
        const OrderLine line = open(300, 2.0);
        const OrderLine other = addLine(2, 125);
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        awaitTask(m_editor->removeLineTask());

        QCOMPARE(close.count(), 1);
        QVERIFY(!stored(line.id));
        QVERIFY(stored(other.id));
        QCOMPARE(order().subtotalMinor, qint64(125));
    }

    // The removal was started for the first line, but the editor moved to the second before it
    // finished. The write still lands, yet it closes nothing and leaves the editor on the second
    // line.
    void writeForAnEarlierLineClosesNothing()
    {
        const OrderLine first = open(300);
        const OrderLine second = addLine(2, 125);
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        auto removal = m_editor->removeLineTask();
        m_editor->setLine(m_orderId, second);
        awaitTask(std::move(removal));

        QVERIFY(!stored(first.id));
        QCOMPARE(close.count(), 0);
        QCOMPARE(m_editor->lineId(), second.id);
    }

    void failedWriteKeepsTheShownQuantity()
    {
        const OrderLine line = open(100);
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);

        // The store refuses a quantity it cannot hold; the failure shows nothing.
        awaitTask(m_editor->setQuantityTask(1e300));

        // The controller keeps showing the quantity it tried to store, while the database still
        // holds 1.0.
        QCOMPARE(m_editor->quantity(), 1e300);
        QCOMPARE(stored(line.id)->quantity, 1.0);
        QCOMPARE(order().subtotalMinor, qint64(100));
        QCOMPARE(close.count(), 0);
    }

    // An unknown line id, or a real line asked for under another order id, yields false and emits
    // no lineLoaded.
    void openingAMissingLine()
    {
        open(100);
        QSignalSpy loaded(m_editor.get(), &LineEditorController::lineLoaded);
        QVERIFY(!awaitTask(m_editor->openLineTask(m_orderId, QStringLiteral("no-such-line"))));
        QCOMPARE(loaded.count(), 0);

        // A line of another order is not this order's.
        const OrderLine line = *stored(m_editor->lineId());
        QVERIFY(!awaitTask(m_editor->openLineTask(QStringLiteral("other-order"), line.id)));
        QCOMPARE(loaded.count(), 0);
    }

    // With no line set, even a shown editor neither removes nor steps anything, and does not
    // request a close.
    void withoutALineNothingIsWritten()
    {
        addLine(1, 100);
        QSignalSpy close(m_editor.get(), &LineEditorController::closeRequested);
        m_editor->setShown(true);
        awaitTask(m_editor->stepDownTask());
        awaitTask(m_editor->removeLineTask());
        QCOMPARE(lines().size(), size_t(1));
        QCOMPARE(close.count(), 0);
    }
};

// The controller needs no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestLineEditorController)
#include "tst_line_editor_controller.moc"
