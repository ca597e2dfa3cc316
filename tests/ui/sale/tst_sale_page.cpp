#include "support/qml_leak_suppressions.h"
#include "support/qml_test_support.h"
#include "support/till_harness.h"

#include "data/orders/order_repository.h"
#include "ui/sale/sale_controller.h"
#include "ui/shell/shell_controller.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace {

using qmltest::findNamed;

bool notOurs(const QMessageLogContext &context, const QString &message)
{
    return qmltest::fromMediaStack(context, message) || message.contains(QLatin1String("gst"))
        || message.contains(QLatin1String("qrc:/assets/brand/"));
}

// Visible all the way up and laid out with an area.
bool shown(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0)
            return false;
    }
    return true;
}

} // namespace

// The sale screen in the whole till against the fake back office: sign in, ring up, edit, save
// to a table, switch bills, void and pay, with the store and the outbox checked after each step.
class TestSalePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    bool load(int width, int height)
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_till->context->attachTo(*m_engine);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
        if (m_engine->rootObjects().size() != 1)
            return false;
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        if (!m_window)
            return false;
        m_window->resize(width, height);
        return QTest::qWaitForWindowExposed(m_window);
    }

    QObject *named(const QString &name) const
    {
        QObject *found = findNamed(m_window, name);
        return found ? found : findNamed(m_window->contentItem(), name);
    }

    QString text(const QString &name) const { return qmltest::textOf(named(name), name); }

    // Waits until the item is shown and laid out, then clicks its centre.
    bool click(const QString &name)
    {
        if (!QTest::qWaitFor([&] { return shown(named(name)); }, 15000))
            return false;
        qmltest::polishTree(m_window->contentItem());
        auto *item = qobject_cast<QQuickItem *>(named(name));
        // Let an opening sheet or dialog come to rest first.
        QTest::qWait(50);
        qmltest::clickCentre(item);
        return true;
    }

    ShellController *shell() const
    {
        return m_window ? qmltest::findInItems<ShellController>(m_window->contentItem()) : nullptr;
    }
    SaleController *sale() const
    {
        QObject *page = named(QStringLiteral("salePage"));
        return page ? page->property("controller").value<SaleController *>() : nullptr;
    }

    std::vector<Order> orders()
    {
        return result(m_till->context->database().run([](Connection &c) {
            return c.select<Order>({&AppDatabase::orders(), {}, {OrderTerm::rowid(AppDatabase::orders())}, {}});
        }));
    }
    Order order(const QString &id)
    {
        return result(m_till->context->database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
    }
    std::vector<OrderLine> lines(const QString &id)
    {
        return result(m_till->context->database().run([id](Connection &c) { return OrderRepository::linesIn(c, id); }));
    }
    std::vector<OutboxEntry> outbox()
    {
        return result(m_till->context->database().run(
            [](Connection &c) { return c.select<OutboxEntry>({&AppDatabase::outboxEntries(), {}, {}, {}}); }));
    }
    QList<QPair<qint64, double>> quantities(const QString &id)
    {
        QList<QPair<qint64, double>> out;
        for (const OrderLine &line : lines(id))
            out << qMakePair(line.pluId, line.quantity);
        return out;
    }

    // Signs in through the sign-in screen and waits for the sale screen with the catalogue.
    bool signIn(int width, int height)
    {
        if (!load(width, height))
            return false;
        if (!QTest::qWaitFor([this] { return qmltest::shownOpaque(named(QStringLiteral("signInButton"))); }, 15000))
            return false;
        named(QStringLiteral("signInEmail"))->setProperty("text", FakeBackOffice::demoEmail);
        named(QStringLiteral("signInPassword"))->setProperty("text", FakeBackOffice::demoPassword);
        if (!click(QStringLiteral("signInButton")))
            return false;
        return QTest::qWaitFor([this] { return shell() && shell()->hasOrder() && sale() && !sale()->isGridEmpty(); },
                               20000);
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qmltest::installWarningCollector(notOurs);
    }

    void init()
    {
        qmltest::clearWarnings();
        m_till = std::make_unique<TillHarness>();
        QVERIFY(m_till->start());
        // One promotion that runs at any time, so the bill's figures do not depend on the clock.
        m_till->server.promotions() = Json::array(
            {Json{{"id", 7}, {"name", "Coffee morning"}, {"kind", "percent"}, {"value", 100},
                  {"scope", "department"}, {"scope_value", "Hot Drinks"}, {"days_of_week", "1111111"},
                  {"badge_text", "10% off"}, {"badge_colour", "#2e7d32"}, {"priority", 3}}});
        // Server text is shown as it is, markup and all.
        m_till->server.products()[4]["product_name"] = "<b>Lemonade</b>";
    }

    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        delete m_window;
        m_window = nullptr;
        m_engine.reset();
        m_till.reset();
        const QStringList warnings = qmltest::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { qmltest::removeWarningCollector(); }

    void fromSignInToPay()
    {
        QVERIFY(signIn(1280, 800));
        const QString first = shell()->currentOrderId();
        QCOMPARE(orders().size(), size_t(1));
        QVERIFY(lines(first).empty());
        QVERIFY(outbox().empty());
        // The first category shows: Beer.
        QTRY_VERIFY(shown(named(QStringLiteral("productTile_3001"))));
        QCOMPARE(text(QStringLiteral("liveReceiptEmptyMessage")), QStringLiteral("Ring up an item to start"));
        QVERIFY(!named(QStringLiteral("action_pay"))->property("enabled").toBool());

        // Two taps on a beer, then a coffee from another category.
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QVERIFY(click(QStringLiteral("productTile_3001")));
        QTRY_COMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}}));
        QVERIFY(click(QStringLiteral("categoryRow3")));
        QTRY_VERIFY(shown(named(QStringLiteral("productTile_1001"))));
        QCOMPARE(text(QStringLiteral("productTile_1001BadgeText")), QStringLiteral("10% off"));
        QVERIFY(click(QStringLiteral("productTile_1001")));
        QTRY_COMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}, {1001, 1.0}}));
        QCOMPARE(order(first).totalMinor, 1400);
        QVERIFY(outbox().empty());
        // The receipt's total is the bill's: 10 % off the coffee.
        QTRY_COMPARE(sale()->totalText(), QStringLiteral("£13.68"));
        QTRY_VERIFY(shown(named(QStringLiteral("liveReceiptLine1"))));
        QVERIFY(named(QStringLiteral("action_pay"))->property("enabled").toBool());
        // The picture came from the back office without the session's token.
        QTRY_VERIFY(m_till->server.count("GET", QStringLiteral("/static/products/flat-white.png")) >= 1);
        for (const auto &request : m_till->server.requests("GET", QStringLiteral("/static/products/flat-white.png")))
            QVERIFY(!request.header("Authorization"));
        qmltest::saveScreenshot(m_window, QStringLiteral("sale_with_lines"));

        // Edit the coffee's line: one more.
        QVERIFY(click(QStringLiteral("liveReceiptLine1")));
        QObject *editor = named(QStringLiteral("lineEditor"));
        QTRY_VERIFY(editor->property("opened").toBool());
        QCOMPARE(text(QStringLiteral("lineEditorName")), QStringLiteral("Flat White"));
        QVERIFY(click(QStringLiteral("lineEditorPlus")));
        QTRY_COMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}, {1001, 2.0}}));
        QVERIFY(QMetaObject::invokeMethod(editor, "close"));
        QTRY_VERIFY(!editor->property("visible").toBool());
        QVERIFY(outbox().empty());

        // Save the bill to table 2: parked, and a fresh order is current.
        QVERIFY(click(QStringLiteral("action_saveTable")));
        QVERIFY(click(QStringLiteral("tableTile_2")));
        QTRY_COMPARE(order(first).status, QStringLiteral("parked"));
        QCOMPARE(order(first).tableNumber, std::optional<qint64>(2));
        QTRY_VERIFY(shell()->currentOrderId() != first);
        const QString second = shell()->currentOrderId();
        QCOMPARE(orders().size(), size_t(2));
        QVERIFY(lines(second).empty());
        QVERIFY(outbox().empty());
        QTRY_COMPARE(text(QStringLiteral("orderChip1Label")), QStringLiteral("Table 2"));
        QCOMPARE(text(QStringLiteral("orderChip0Label")), QStringLiteral("Current"));
        QCOMPARE(text(QStringLiteral("orderChip0Amount")), QStringLiteral("£0.00"));

        // Back to the bill on table 2 by its chip.
        QVERIFY(click(QStringLiteral("orderChip1")));
        QTRY_COMPARE(shell()->currentOrderId(), first);
        QTRY_COMPARE(order(first).status, QStringLiteral("open"));
        QCOMPARE(order(first).tableNumber, std::optional<qint64>(2));
        QTRY_COMPARE(sale()->orderId(), first);
        QTRY_COMPARE(text(QStringLiteral("orderChip0Label")), QStringLiteral("Table 2"));
        QVERIFY(!named(QStringLiteral("orderChip1")) || !shown(named(QStringLiteral("orderChip1"))));
        QCOMPARE(quantities(first), (QList<QPair<qint64, double>>{{3001, 2.0}, {1001, 2.0}}));
        QVERIFY(outbox().empty());

        // Void it with one of the office's reasons: recorded, sent, and exactly one fresh order.
        const size_t before = orders().size();
        QVERIFY(click(QStringLiteral("action_void")));
        QObject *dialog = named(QStringLiteral("voidDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(click(QStringLiteral("voidReason0")));
        const QString reason = text(QStringLiteral("voidReason0"));
        QVERIFY(click(QStringLiteral("voidConfirm")));
        QTRY_COMPARE(order(first).status, QStringLiteral("void"));
        QVERIFY(lines(first).empty());
        QTRY_COMPARE(m_till->server.postedVoids().size(), 1);
        QCOMPARE(toQString(m_till->server.postedVoids().front().value("reason", std::string())), reason);
        QCOMPARE(toQString(m_till->server.postedVoids().front().value("order_id", std::string())), first);
        QTRY_VERIFY(outbox().empty());
        QTRY_VERIFY(shell()->currentOrderId() != first);
        QTest::qWait(200);
        QCOMPARE(orders().size(), before + 1);
        const QString third = shell()->currentOrderId();
        QCOMPARE(order(third).status, QStringLiteral("open"));
        // The sale screen follows the shell to the fresh order.
        QTRY_COMPARE(sale()->orderId(), third);
        QTRY_COMPARE(text(QStringLiteral("orderChip0Label")), QStringLiteral("Current"));

        // PAY opens one payment page for the order, however often it is tapped.
        QVERIFY(click(QStringLiteral("productTile_1001")));
        QTRY_VERIFY(named(QStringLiteral("action_pay"))->property("enabled").toBool());
        QVERIFY(click(QStringLiteral("action_pay")));
        qmltest::clickCentre(qobject_cast<QQuickItem *>(named(QStringLiteral("action_pay"))));
        QTRY_VERIFY(shown(named(QStringLiteral("paymentPage"))));
        QCOMPARE(qmltest::countNamed(m_window->contentItem(), QStringLiteral("paymentPage")), 1);
        QCOMPARE(named(QStringLiteral("paymentPage"))->property("orderId").toString(), third);
        QVERIFY(click(QStringLiteral("paymentBack")));
        QTRY_VERIFY(!shown(named(QStringLiteral("paymentPage"))));
        QVERIFY(!shell()->isPageOpen());
        QCOMPARE(order(third).status, QStringLiteral("open"));
    }

    // The phone: Void, Save Table, More and PAY; the basket bar and its sheet.
    void phone()
    {
        QVERIFY(signIn(390, 844));
        QVERIFY(shown(named(QStringLiteral("action_void"))));
        QVERIFY(shown(named(QStringLiteral("action_saveTable"))));
        QVERIFY(shown(named(QStringLiteral("action_more"))));
        QVERIFY(!shown(named(QStringLiteral("action_covers"))));
        auto *pay = qobject_cast<QQuickItem *>(named(QStringLiteral("action_pay")));
        auto *more = qobject_cast<QQuickItem *>(named(QStringLiteral("action_more")));
        QCOMPARE(pay->width(), 3 * more->width());
        QTRY_COMPARE(text(QStringLiteral("basketBarText")), QStringLiteral("0 items"));
        // The strip scrolls to its last pill.
        QVERIFY(QMetaObject::invokeMethod(named(QStringLiteral("categoryStrip")), "positionViewAtEnd"));
        QVERIFY(click(QStringLiteral("categoryPill4")));
        QTRY_COMPARE(text(QStringLiteral("productTile_2002Name")), QStringLiteral("<b>Lemonade</b>"));
        QCOMPARE(named(QStringLiteral("productTile_2002Name"))->property("textFormat").toInt(), int(Qt::PlainText));

        QVERIFY(click(QStringLiteral("productTile_2002")));
        QTRY_COMPARE(text(QStringLiteral("basketBarText")), QStringLiteral("1 item"));
        QCOMPARE(text(QStringLiteral("basketBarTotal")), QStringLiteral("£1.80"));
        qmltest::saveScreenshot(m_window, QStringLiteral("sale_phone"));

        QVERIFY(click(QStringLiteral("basketBar")));
        QObject *sheet = named(QStringLiteral("basketSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(qRound(sheet->property("height").toReal()), qRound(844 * 0.6));
        QCOMPARE(text(QStringLiteral("basketRow0Title")), QStringLiteral("<b>Lemonade</b>"));
        QCOMPARE(text(QStringLiteral("basketRow0Subtitle")), QStringLiteral("1 × £1.80"));
        QCOMPARE(text(QStringLiteral("basketTotal")), QStringLiteral("£1.80"));
        qmltest::saveScreenshot(m_window, QStringLiteral("sale_phone_basket"));
        // A row opens the line editor over the sheet.
        QVERIFY(click(QStringLiteral("basketRow0")));
        QTRY_VERIFY(named(QStringLiteral("lineEditor"))->property("opened").toBool());
        QVERIFY(click(QStringLiteral("lineEditorRemoveAction")));
        QTRY_COMPARE(text(QStringLiteral("basketBarText")), QStringLiteral("0 items"));
        QTRY_VERIFY(shown(named(QStringLiteral("basketEmpty"))));
        QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // More lists the rest of the actions; one runs once the sheet has gone.
        QVERIFY(click(QStringLiteral("action_more")));
        QObject *moreSheet = named(QStringLiteral("moreSheet"));
        QTRY_VERIFY(moreSheet->property("opened").toBool());
        for (const char *key : {"covers", "customer", "discount", "notes", "noSale", "print", "lastBill"})
            QVERIFY2(shown(named(QStringLiteral("more_") + QLatin1String(key))), key);
        QVERIFY(!named(QStringLiteral("more_void")));
        QVERIFY(click(QStringLiteral("more_covers")));
        QObject *covers = named(QStringLiteral("coversDialog"));
        QTRY_VERIFY(covers->property("opened").toBool());
        QCOMPARE(text(QStringLiteral("coversDialogTitle")), QStringLiteral("Covers"));
        named(QStringLiteral("coversDialogField"))->setProperty("text", QStringLiteral("4"));
        QVERIFY(click(QStringLiteral("coversDialogConfirm")));
        QTRY_COMPARE(order(shell()->currentOrderId()).covers, std::optional<qint64>(4));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSalePage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sale_page.moc"
