/*
 * Drives the whole till's sale screen against the fake back office through the TillPageTest
 * helpers: each test signs in at a given window size, then acts through taps, key presses or
 * direct repository calls. It checks what the screen shows against what was stored and sent. The
 * private helpers read orders, lines and outbox entries straight from the database, so every UI
 * step can be matched with its stored effect. setUp seeds the fake server's promotion and one
 * product name before the till loads them. Data-driven tests pair a _data slot with its test slot.
 */
#include "support/qml_leak_suppressions.h"
#include "support/till_page_test.h"

#include "core/money.h"
#include "data/catalogue/catalogue_store.h"
#include "data/orders/order_repository.h"
#include "data/orders/tender_repository.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

namespace {

// Short alias for the qmltest on-screen check; it is given whatever named() returns, which some
// checks expect may be null, so those checks test for null first.
constexpr auto shown = qmltest::shownOnScreen;

} // namespace

// The sale screen in the whole till against the fake back office: sign in, ring up, edit, save
// to a table, switch bills, void and pay, with the store and the outbox checked after each step.
class TestSalePage : public TillPageTest
{
    Q_OBJECT

private:
    // Reads every order in rowid order; the tests only use its size, to count how many orders
    // sign-in, parking and voiding have created.
    std::vector<Order> orders()
    {
        return result(context().database().run([](Connection &c) {
            return c.select<Order>({&AppDatabase::orders(), {}, {OrderTerm::rowid(AppDatabase::orders())}, {}});
        }));
    }
    // Runs OrderRepository::orderIn on the database and unwraps it with result(), so assertions
    // see the stored order rather than the screen's copy.
    Order order(const QString &id)
    {
        return result(context().database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
    }
    std::vector<OrderLine> lines(const QString &id)
    {
        return result(context().database().run([id](Connection &c) { return OrderRepository::linesIn(c, id); }));
    }
    std::vector<OutboxEntry> outbox()
    {
        return result(context().database().run(
            [](Connection &c) { return c.select<OutboxEntry>({&AppDatabase::outboxEntries(), {}, {}, {}}); }));
    }
    // Reduces an order's lines to (PLU, quantity) pairs in the order linesIn returns them, so the
    // expected lists below depend on that ordering: the beer rung up first comes first.
    QList<QPair<qint64, double>> quantities(const QString &id)
    {
        QList<QPair<qint64, double>> out;
        for (const OrderLine &line : lines(id))
            out << qMakePair(line.pluId, line.quantity);
        return out;
    }

    // Overrides a TillPageTest hook to put data on the fake back office; products()[4] is the
    // entry whose name is later checked on tile 2002.
    void setUp() override
    {
        // One promotion that runs at any time, so the bill's figures do not depend on the clock.
        till().server.promotions() = Json::array(
            {Json{{"id", 7}, {"name", "Coffee morning"}, {"kind", "percent"}, {"value", 100},
                  {"scope", "department"}, {"scope_value", "Hot Drinks"}, {"days_of_week", "1111111"},
                  {"badge_text", "10% off"}, {"badge_colour", "#2e7d32"}, {"priority", 3}}});
        // Server text is shown as it is, markup and all.
        till().server.products()[4]["product_name"] = "<b>Lemonade</b>";
    }

private slots:
    // One long journey over a single till session, so each step relies on the state the step
    // before left behind.
    void fromSignInToPay()
    {
        QVERIFY(signIn(1280, 800));
        const QString first = shell()->currentOrderId();
        // Sign-in alone makes exactly one open order, with no lines and nothing queued to send.
        QCOMPARE(orders().size(), size_t(1));
        QVERIFY(lines(first).empty());
        QVERIFY(outbox().empty());
        // The first category shows: Beer.
        QTRY_VERIFY(shown(named(QStringLiteral("productTile_3001"))));
        QCOMPARE(textOf(QStringLiteral("liveReceiptEmptyMessage")), QStringLiteral("Ring up an item to start"));
        // PAY stays disabled while the bill has no lines.
        QVERIFY(!named(QStringLiteral("action_pay"))->property("enabled").toBool());

        // Two taps on a beer, then a coffee from another category.
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QVERIFY(click(QStringLiteral("productTile_3001")));
        // QTRY because the tap's write lands later; two taps on one product merge into one line of
        // quantity 2 rather than two lines.
        QTRY_COMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}}));
        QVERIFY(click(QStringLiteral("categoryRow3")));
        QTRY_VERIFY(shown(named(QStringLiteral("productTile_1001"))));
        QCOMPARE(textOf(QStringLiteral("productTile_1001BadgeText")), QStringLiteral("10% off"));
        QVERIFY(click(QStringLiteral("productTile_1001")));
        QTRY_COMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}, {1001, 1.0}}));
        // The stored total is before the offer: 1400 less the coffee's 320 leaves 1080 for the two
        // beers; the receipt's £13.68 below is 1400 less 32, a tenth of the coffee.
        QCOMPARE(order(first).totalMinor, 1400);
        // Ringing up queues nothing for the back office; only the void further down puts something
        // in the outbox.
        QVERIFY(outbox().empty());
        // The receipt's total is the bill's: 10 % off the coffee.
        QTRY_COMPARE(sale()->totalText(), QStringLiteral("£13.68"));
        QTRY_VERIFY(shown(named(QStringLiteral("liveReceiptLine1"))));
        QVERIFY(named(QStringLiteral("action_pay"))->property("enabled").toBool());
        // The picture came from the back office without the session's token.
        QTRY_VERIFY(till().server.count("GET", QStringLiteral("/static/products/flat-white.png")) >= 1);
        for (const auto &request : till().server.requests("GET", QStringLiteral("/static/products/flat-white.png")))
            QVERIFY(!request.header("Authorization"));
        screenshot(QStringLiteral("sale_with_lines"));

        // Edit the coffee's line: one more.
        QVERIFY(click(QStringLiteral("liveReceiptLine1")));
        // liveReceiptLine1 is the second line, the coffee, because lines keep the order they were
        // rung up in.
        QObject *editor = named(QStringLiteral("lineEditor"));
        QTRY_VERIFY(editor->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("lineEditorName")), QStringLiteral("Flat White"));
        QVERIFY(click(QStringLiteral("lineEditorPlus")));
        QTRY_COMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}, {1001, 2.0}}));
        // The editor is shut by calling its close method rather than tapping, and the check waits
        // until it is no longer visible.
        QVERIFY(QMetaObject::invokeMethod(editor, "close"));
        QTRY_VERIFY(!editor->property("visible").toBool());
        QVERIFY(outbox().empty());

        // Save the bill to table 2: parked, and a fresh order is current.
        QVERIFY(click(QStringLiteral("action_saveTable")));
        // Choosing the table parks the bill and sets its table number; the shell then opens a
        // fresh order, so two orders exist.
        QVERIFY(click(QStringLiteral("tableTile_2")));
        QTRY_COMPARE(order(first).status, QStringLiteral("parked"));
        QCOMPARE(order(first).tableNumber, std::optional<qint64>(2));
        QTRY_VERIFY(shell()->currentOrderId() != first);
        const QString second = shell()->currentOrderId();
        QCOMPARE(orders().size(), size_t(2));
        QVERIFY(lines(second).empty());
        QVERIFY(outbox().empty());
        // Chip 0 is always the current order; the parked bill moves to chip 1 with its table as
        // its label.
        QTRY_COMPARE(textOf(QStringLiteral("orderChip1Label")), QStringLiteral("Table 2"));
        QCOMPARE(textOf(QStringLiteral("orderChip0Label")), QStringLiteral("Current"));
        QCOMPARE(textOf(QStringLiteral("orderChip0Amount")), QStringLiteral("£0.00"));

        // Back to the bill on table 2 by its chip.
        QVERIFY(click(QStringLiteral("orderChip1")));
        // Opening the parked bill's chip makes it current again and sets it back to open, keeping
        // its table number.
        QTRY_COMPARE(shell()->currentOrderId(), first);
        QTRY_COMPARE(order(first).status, QStringLiteral("open"));
        QCOMPARE(order(first).tableNumber, std::optional<qint64>(2));
        QTRY_COMPARE(sale()->orderId(), first);
        QTRY_COMPARE(textOf(QStringLiteral("orderChip0Label")), QStringLiteral("Table 2"));
        // With the parked bill current again there is no second chip; it may be gone or just
        // hidden, hence the null check before asking whether it is shown.
        QVERIFY(!named(QStringLiteral("orderChip1")) || !shown(named(QStringLiteral("orderChip1"))));
        QCOMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}, {1001, 2.0}}));
        QVERIFY(outbox().empty());

        // Void it with one of the office's reasons: recorded, sent, and exactly one fresh order.
        const size_t before = orders().size();
        QVERIFY(click(QStringLiteral("action_void")));
        QObject *dialog = named(QStringLiteral("voidDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(click(QStringLiteral("voidReason0")));
        // The reason's text is read from the button itself, so the posted reason can be compared
        // without knowing the office's list.
        const QString reason = textOf(QStringLiteral("voidReason0"));
        QVERIFY(click(QStringLiteral("voidConfirm")));
        QTRY_COMPARE(order(first).status, QStringLiteral("void"));
        // Voiding empties the bill of its lines as well as setting its status.
        QVERIFY(lines(first).empty());
        QTRY_COMPARE(till().server.postedVoids().size(), 1);
        QCOMPARE(toQString(till().server.postedVoids().front().value("reason", std::string())), reason);
        QCOMPARE(toQString(till().server.postedVoids().front().value("order_id", std::string())), first);
        // The outbox entry is written and then drained once the void reaches the fake server, so
        // the check waits for it to empty.
        QTRY_VERIFY(outbox().empty());
        QTRY_VERIFY(shell()->currentOrderId() != first);
        // A pause so that a second fresh order, if one were made late, would be counted.
        QTest::qWait(200);
        QCOMPARE(orders().size(), before + 1);
        const QString third = shell()->currentOrderId();
        QCOMPARE(order(third).status, QStringLiteral("open"));
        // The sale screen follows the shell to the fresh order.
        QTRY_COMPARE(sale()->orderId(), third);
        QTRY_COMPARE(textOf(QStringLiteral("orderChip0Label")), QStringLiteral("Current"));

        // PAY opens one payment page for the order, however often it is tapped.
        QVERIFY(click(QStringLiteral("productTile_1001")));
        QTRY_VERIFY(named(QStringLiteral("action_pay"))->property("enabled").toBool());
        QVERIFY(click(QStringLiteral("action_pay")));
        // A second tap straight after the first, through a plain centre click, to try to open the
        // page twice.
        qmltest::clickCentre(qobject_cast<QQuickItem *>(named(QStringLiteral("action_pay"))));
        QTRY_VERIFY(shown(named(QStringLiteral("paymentPage"))));
        // Counts every item with this name under the window's content, so a second payment page
        // would fail here.
        QCOMPARE(qmltest::countNamed(window()->contentItem(), QStringLiteral("paymentPage")), 1);
        QCOMPARE(named(QStringLiteral("paymentPage"))->property("orderId").toString(), third);
        QVERIFY(click(QStringLiteral("paymentBack")));
        QTRY_VERIFY(!shown(named(QStringLiteral("paymentPage"))));
        // Going back closes the page without paying, and the order stays open.
        QVERIFY(!shell()->isPageOpen());
        QCOMPARE(order(third).status, QStringLiteral("open"));
    }

    // The phone's basket adds up as the wide receipt does: the line less its offer, with the
    // offer under it, then the bill's discount rows and the total.
    void phoneBasketShowsTheDiscounts()
    {
        // Phone-sized window; the line and the manual discount go in through the repository, so no
        // taps are needed.
        QVERIFY(signIn(390, 844));
        const QString id = shell()->currentOrderId();
        Product coffee;
        coffee.pluId = 1001;
        coffee.name = QStringLiteral("Flat White");
        coffee.priceMinor = 320;
        coffee.departmentName = QStringLiteral("Hot Drinks");
        coffee.taxPercentage = 20.0;
        result(context().orderRepository().addLine(id, coffee));
        // A manual discount of 100 minor units, shown below as -£1.00.
        result(context().orderRepository().applyDiscount(id, 100));
        // Worked figures: coffee 320, less the 32 offer, gives the line's 288, and less the 100
        // discount gives 188, that is £1.88.
        QTRY_COMPARE(textOf(QStringLiteral("basketBarTotal")), QStringLiteral("£1.88"));
        QVERIFY(click(QStringLiteral("basketBar")));
        QObject *sheet = named(QStringLiteral("basketSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_COMPARE(textOf(QStringLiteral("basketRow0Amount")), QStringLiteral("£2.88"));
        QVERIFY(shown(named(QStringLiteral("basketRow0Offer"))));
        QCOMPARE(textOf(QStringLiteral("basketRow0OfferName")), QStringLiteral("Coffee morning"));
        QCOMPARE(textOf(QStringLiteral("basketRow0OfferAmount")), QStringLiteral("-£0.32"));
        QVERIFY(shown(named(QStringLiteral("basketBreakdown"))));
        const QList<QPair<QString, QString>> rows{{QStringLiteral("Subtotal"), QStringLiteral("£3.20")},
                                                  {QStringLiteral("Coffee morning"), QStringLiteral("-£0.32")},
                                                  {QStringLiteral("Discount"), QStringLiteral("-£1.00")}};
        // Row order is fixed: subtotal, then the offer, then the manual discount.
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(textOf(QStringLiteral("basketBreakdown%1Label").arg(i)), rows.at(i).first);
            QCOMPARE(textOf(QStringLiteral("basketBreakdown%1Amount").arg(i)), rows.at(i).second);
        }
        // No fourth breakdown row exists.
        QVERIFY(!named(QStringLiteral("basketBreakdown3Label")));
        QCOMPARE(textOf(QStringLiteral("basketTotal")), QStringLiteral("£1.88"));
        screenshot(QStringLiteral("sale_phone_basket_discounts"));
    }

    // The basket sheet shown once, then shut while the bill grows (its discount rows made again),
    // then the window resized from a desktop's to a phone's and back: the till carries on and the
    // sheet shows the bill as it now is.
    void aBillThatGrewWhileTheSheetWasShutLivesThroughAResize()
    {
        // A desktop-sized window; up to six catalogue products go on first, and the rest after the
        // sheet has been shown and shut.
        QVERIFY(signIn(1440, 900));
        const QString id = shell()->currentOrderId();
        const std::vector<Product> products = context().catalogueStore().products();
        for (size_t i = 0; i < 6 && i < products.size(); ++i)
            result(context().orderRepository().addLine(id, products[i]));
        // Waits until the receipt model holds all six rows before opening the sheet.
        QTRY_COMPARE(sale()->receipt()->lineRows().size(), 6);
        QObject *sheet = named(QStringLiteral("basketSheet"));
        QVERIFY(QMetaObject::invokeMethod(sheet, "open"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // Starts at six, so with six products or fewer nothing more is added.
        for (size_t i = 6; i < products.size(); ++i)
            result(context().orderRepository().addLine(id, products[i]));
        // qsizetype converts the product count to the receipt's count type for the comparison.
        QTRY_COMPARE(sale()->receipt()->lineRows().size(), qsizetype(products.size()));
        QTest::qWait(300);
        // Desktop, tablet and phone sizes; each resize gets 400 ms to lay out, and the grab proves
        // the window still renders.
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900), QSize(390, 844)}) {
            window()->resize(size);
            QTest::qWait(400);
            QVERIFY(!window()->grabWindow().isNull());
        }
        QVERIFY(click(QStringLiteral("basketBar")));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Compared with the controller's own figures, not fixed text, because the products come
        // from whatever the catalogue holds.
        QCOMPARE(textOf(QStringLiteral("basketTotal")), sale()->totalText());
        // Breakdown row 0 is the subtotal, matched with the bill's subtotal formatted by money().
        QCOMPARE(textOf(QStringLiteral("basketBreakdown0Amount")), money(sale()->bill().subtotalMinor()));
    }

    // A long press on a line of the receipt takes the line off the bill; the other lines stay.
    void aLongPressRemovesALine()
    {
        // Both lines go in through the repository; the press then goes on the first of them.
        QVERIFY(signIn(1280, 800));
        const QString id = shell()->currentOrderId();
        const std::vector<Product> products = context().catalogueStore().products();
        QVERIFY(products.size() >= 2);
        result(context().orderRepository().addLine(id, products[0]));
        result(context().orderRepository().addLine(id, products[1]));
        QTRY_VERIFY(shown(named(QStringLiteral("liveReceiptLine1"))));
        auto *line = item(QStringLiteral("liveReceiptLine0"));
        QVERIFY(line);
        // Press and release at one point, with a hold 300 ms longer than the platform's
        // press-and-hold interval, so it counts as a long press.
        const QPoint at = qmltest::centreOf(line).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 300);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
        // Only the first product's line is removed; the second product's line stays.
        QTRY_COMPARE(lines(id).size(), size_t(1));
        QCOMPARE(lines(id).front().pluId, products[1].pluId);
        // The press was no tap: the line editor stays shut.
        QTest::qWait(200);
        QVERIFY(!named(QStringLiteral("lineEditor"))->property("visible").toBool());
    }

    // Tablets and desktops: the receipt column is 340 wide, the category rail 22 % of the window
    // counted between 600 and 1600 wide, and PAY twice an action's width.
    void wideLayout_data()
    {
        // The expected rail width is 0.22 of the window width, capped at 1600: 1280 gives 281.6,
        // while 1920 gives 0.22 × 1600 = 352.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qreal>("rail");
        QTest::newRow("tablet") << 800 << 1000 << 0.22 * 800;
        QTest::newRow("desktop") << 1280 << 800 << 0.22 * 1280;
        QTest::newRow("wider than counted") << 1920 << 1080 << 0.22 * 1600;
    }
    void wideLayout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qreal, rail);
        QVERIFY(signIn(width, height));
        // Polishes the item tree so sizes are laid out before they are measured.
        qmltest::polishTree(window()->contentItem());
        QTRY_VERIFY(shown(named(QStringLiteral("saleReceipt"))));
        QCOMPARE(item(QStringLiteral("saleReceipt"))->width(), 340.0);
        auto *railList = item(QStringLiteral("categoryRail"));
        QVERIFY(railList && shown(railList));
        // The width is read from the rail list's parent, the column that holds it.
        QCOMPARE(railList->parentItem()->width(), rail);
        auto *pay = item(QStringLiteral("action_pay"));
        auto *action = item(QStringLiteral("action_void"));
        QVERIFY(pay && shown(action));
        // On wide layouts PAY and Void show, and there is no More button.
        QVERIFY(!shown(named(QStringLiteral("action_more"))));
        QCOMPARE(pay->width(), 2 * action->width());
    }

    // The phone: Void, Save Table, More and PAY; the basket bar and its sheet.
    // Money taken on the bill: the phone's basket says what is left to pay and what was paid,
    // and Void says why it cannot clear the bill.
    void partPaidBillOnThePhone()
    {
        // The strip is scrolled to its end so the last pill can be tapped; product 2002 costs
        // £1.80.
        QVERIFY(signIn(390, 844));
        const QString id = shell()->currentOrderId();
        QVERIFY(QMetaObject::invokeMethod(named(QStringLiteral("categoryStrip")), "positionViewAtEnd"));
        QVERIFY(click(QStringLiteral("categoryPill4")));
        QVERIFY(click(QStringLiteral("productTile_2002")));
        QTRY_COMPARE(textOf(QStringLiteral("basketBarTotal")), QStringLiteral("£1.80"));
        QVERIFY(!shown(named(QStringLiteral("basketBarPaid"))));
        // A cash tender of 100 minor units goes straight through the repository; the bar then
        // shows what is left, 180 − 100 = 80.
        const Tender cash = result(context().tenderRepository().add(id, TenderKind::cash, 100));
        QTRY_COMPARE(textOf(QStringLiteral("basketBarTotal")), QStringLiteral("£0.80"));
        QVERIFY(shown(named(QStringLiteral("basketBarPaid"))));
        QCOMPARE(textOf(QStringLiteral("basketBarPaid")), QStringLiteral("£1.00 paid so far"));
        QCOMPARE(textOf(QStringLiteral("orderChip0Amount")), QStringLiteral("£0.80 to pay"));

        QVERIFY(click(QStringLiteral("basketBar")));
        QObject *sheet = named(QStringLiteral("basketSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The sheet shows the whole total alongside the paid and owed amounts.
        QCOMPARE(textOf(QStringLiteral("basketTotal")), QStringLiteral("£1.80"));
        QCOMPARE(textOf(QStringLiteral("basketPaid")), QStringLiteral("£1.00"));
        QCOMPARE(textOf(QStringLiteral("basketOwed")), QStringLiteral("£0.80"));
        QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // With money taken, Void shows the refusal dialog and never the reason dialog.
        QVERIFY(click(QStringLiteral("action_void")));
        QObject *refused = named(QStringLiteral("voidRefusedDialog"));
        QTRY_VERIFY(refused->property("opened").toBool());
        QVERIFY(!named(QStringLiteral("voidDialog"))->property("opened").toBool());
        QVERIFY(textOf(QStringLiteral("voidRefusedText"))
                    .startsWith(QStringLiteral("£1.00 has been taken on this bill (Cash £1.00), so it cannot be voided.")));
        screenshot(QStringLiteral("sale_void_refused"));
        QVERIFY(click(QStringLiteral("voidRefusedOk")));
        QTRY_VERIFY(!refused->property("visible").toBool());
        // Refusing leaves the order open with nothing queued for the back office.
        QCOMPARE(order(id).status, QStringLiteral("open"));
        QVERIFY(outbox().empty());

        // The payment undone while the sheet is shut, then the window resized: the till carries
        // on, and the sheet shows the whole bill to pay again.
        result(context().tenderRepository().remove(cash.id));
        // With the tender removed, the bar is back to the whole £1.80.
        QTRY_COMPARE(textOf(QStringLiteral("basketBarTotal")), QStringLiteral("£1.80"));
        QTest::qWait(300);
        // Each size gets 400 ms to lay out, and the grab proves the window still renders after
        // each one.
        for (const QSize size : {QSize(1024, 768), QSize(1440, 900), QSize(390, 844)}) {
            window()->resize(size);
            QTest::qWait(400);
            QVERIFY(!window()->grabWindow().isNull());
        }
        // With nothing paid, the paid and owed rows are hidden both on the bar and in the sheet.
        QVERIFY(!shown(named(QStringLiteral("basketBarPaid"))));
        QVERIFY(click(QStringLiteral("basketBar")));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(!shown(named(QStringLiteral("basketPaid"))));
        QVERIFY(!shown(named(QStringLiteral("basketOwed"))));
        QCOMPARE(textOf(QStringLiteral("basketTotal")), QStringLiteral("£1.80"));
    }

    // The phone layout: the action row, the basket bar and sheet, the line editor over the sheet,
    // the More sheet and the covers dialog.
    void phone()
    {
        QVERIFY(signIn(390, 844));
        QVERIFY(shown(named(QStringLiteral("action_void"))));
        QVERIFY(shown(named(QStringLiteral("action_saveTable"))));
        QVERIFY(shown(named(QStringLiteral("action_more"))));
        QVERIFY(!shown(named(QStringLiteral("action_covers"))));
        auto *pay = qobject_cast<QQuickItem *>(named(QStringLiteral("action_pay")));
        auto *more = qobject_cast<QQuickItem *>(named(QStringLiteral("action_more")));
        // On the phone PAY is three times the width of More, against twice an action on wide
        // layouts.
        QCOMPARE(pay->width(), 3 * more->width());
        // Two short words stay on one line, a little smaller.
        QCOMPARE(named(QStringLiteral("action_saveTableLabel"))->property("lineCount").toInt(), 1);
        QTRY_COMPARE(textOf(QStringLiteral("basketBarText")), QStringLiteral("0 items"));
        // The strip scrolls to its last pill.
        QVERIFY(QMetaObject::invokeMethod(named(QStringLiteral("categoryStrip")), "positionViewAtEnd"));
        QVERIFY(click(QStringLiteral("categoryPill4")));
        // The markup set up on the server is shown as literal text, and the label is set to
        // plain-text format.
        QTRY_COMPARE(textOf(QStringLiteral("productTile_2002Name")), QStringLiteral("<b>Lemonade</b>"));
        QCOMPARE(named(QStringLiteral("productTile_2002Name"))->property("textFormat").toInt(), int(Qt::PlainText));

        QVERIFY(click(QStringLiteral("productTile_2002")));
        QTRY_COMPARE(textOf(QStringLiteral("basketBarText")), QStringLiteral("1 item"));
        QCOMPARE(textOf(QStringLiteral("basketBarTotal")), QStringLiteral("£1.80"));
        screenshot(QStringLiteral("sale_phone"));

        QVERIFY(click(QStringLiteral("basketBar")));
        QObject *sheet = named(QStringLiteral("basketSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The sheet is 60 % of the window height: 844 × 0.6 = 506.4, rounded to 506.
        QCOMPARE(qRound(sheet->property("height").toReal()), qRound(844 * 0.6));
        QCOMPARE(textOf(QStringLiteral("basketRow0Title")), QStringLiteral("<b>Lemonade</b>"));
        QCOMPARE(textOf(QStringLiteral("basketRow0Subtitle")), QStringLiteral("1 × £1.80"));
        QCOMPARE(textOf(QStringLiteral("basketTotal")), QStringLiteral("£1.80"));
        screenshot(QStringLiteral("sale_phone_basket"));
        // A row opens the line editor over the sheet.
        QVERIFY(click(QStringLiteral("basketRow0")));
        QTRY_VERIFY(named(QStringLiteral("lineEditor"))->property("opened").toBool());
        // Removing the only line empties the bill, so the bar counts 0 items and the sheet shows
        // its empty state.
        QVERIFY(click(QStringLiteral("lineEditorRemoveAction")));
        QTRY_COMPARE(textOf(QStringLiteral("basketBarText")), QStringLiteral("0 items"));
        QTRY_VERIFY(shown(named(QStringLiteral("basketEmpty"))));
        QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // More lists the rest of the actions; one runs once the sheet has gone.
        QVERIFY(click(QStringLiteral("action_more")));
        QObject *moreSheet = named(QStringLiteral("moreSheet"));
        QTRY_VERIFY(moreSheet->property("opened").toBool());
        // Covers is reached through More, because it is hidden from the phone's action row.
        for (const char *key : {"covers", "customer", "discount", "notes", "noSale", "print", "lastBill"})
            QVERIFY2(shown(named(QStringLiteral("more_") + QLatin1String(key))), key);
        // Void is already on the action row, so it is not repeated in More.
        QVERIFY(!named(QStringLiteral("more_void")));
        QVERIFY(click(QStringLiteral("more_covers")));
        QObject *covers = named(QStringLiteral("coversDialog"));
        QTRY_VERIFY(covers->property("opened").toBool());
        QCOMPARE(textOf(QStringLiteral("coversDialogTitle")), QStringLiteral("Covers"));
        // The field's text is set directly instead of typed, then confirmed, and the covers count
        // is stored on the current order.
        named(QStringLiteral("coversDialogField"))->setProperty("text", QStringLiteral("4"));
        QVERIFY(click(QStringLiteral("coversDialogConfirm")));
        QTRY_COMPARE(order(shell()->currentOrderId()).covers, std::optional<qint64>(4));
    }

    // Covers, discount and notes: an outlined field with its label and the keyboard the entry
    // wants, a filled confirm button, and Enter in the field confirms nothing.
    void theOrderDialogsLookAlike_data()
    {
        // Each row gives an action, the input hints its field must carry and the label it must
        // show.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("hints");
        QTest::addColumn<QString>("label");
        QTest::newRow("covers") << "covers" << int(Qt::ImhDigitsOnly) << "Number of covers";
        QTest::newRow("discount") << "discount" << int(Qt::ImhFormattedNumbersOnly) << "Amount (\u00a3)";
        QTest::newRow("notes") << "notes" << int(Qt::ImhNone) << "Note";
    }
    // One beer is rung up first, and the order is read before the dialog opens so it can be
    // compared afterwards.
    void theOrderDialogsLookAlike()
    {
        QFETCH(QString, action);
        QFETCH(int, hints);
        QFETCH(QString, label);
        QVERIFY(signIn(1280, 800));
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QTRY_VERIFY(sale()->hasLines());
        const Order before = order(shell()->currentOrderId());
        // runAction opens the dialog straight from the controller; its object name is the action
        // followed by Dialog.
        sale()->runAction(action);
        const QString name = action + QStringLiteral("Dialog");
        QObject *dialog = named(name);
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *field = item(name + QStringLiteral("Field"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(int(field->property("inputMethodHints").toInt()), hints);
        // The outlined field's label above its box.
        QVERIFY(qmltest::visibleTextItem(dialog->property("contentItem").value<QQuickItem *>(), label));
        QObject *confirm = named(name + QStringLiteral("Confirm"));
        // The filled style is checked through the presence of a fill property and flat being
        // false.
        QVERIFY(confirm->property("fill").isValid());
        QCOMPARE(confirm->property("flat").toBool(), false);

        type(QStringLiteral("3"));
        // Both Return and Enter are tried, and neither may confirm.
        QTest::keyClick(window(), Qt::Key_Return);
        QTest::keyClick(window(), Qt::Key_Enter);
        // The pause lets any write started by the keys land before the stored order is compared.
        QTest::qWait(300);
        QVERIFY(dialog->property("opened").toBool());
        // Covers, discount and notes are all unchanged, whichever dialog was open.
        const Order after = order(shell()->currentOrderId());
        QCOMPARE(after.covers, before.covers);
        QCOMPARE(after.manualDiscountMinor, before.manualDiscountMinor);
        QCOMPARE(after.notes, before.notes);
        screenshot(QStringLiteral("order dialog ") + action);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    }
};

int main(int argc, char **argv)
{
    // QApplication rather than a GUI-less main, since these tests need real windows.
    QApplication app(argc, argv);
    TestSalePage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sale_page.moc"
