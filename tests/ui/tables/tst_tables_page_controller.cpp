/*
 * Tests the tables page controller, the table picker and the floor tile model against a signed-in
 * till whose back office is a fake server. Each test gets a fresh TillHarness from init(). Tests
 * that sign in first build the AppContext, then park bills through the order and table
 * repositories, then build a screen and wait for its floor plan to leave the Loading state. The
 * screens follow the repositories and the session scope by themselves, so later changes are
 * awaited with QTRY_* rather than read at once. cleanup() waits for any plan load to settle before
 * the harness is freed.
 */
#include "support/till_harness.h"

#include "core/money.h"
#include "data/orders/order_repository.h"
#include "data/orders/table_repository.h"
#include "data/orders/tender_repository.h"
#include "ui/tables/floor_tile_model.h"
#include "ui/tables/table_picker_controller.h"
#include "ui/tables/tables_page_controller.h"
#include "data/catalogue/catalogue_store.h"
#include "ui/context/session_scope.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <memory>

using Reply = FakeBackOffice::Reply;

namespace {

// Builds a bill line with the same PLU 101, name and 20 % tax as the catalogue row that
// wineAtTwentyOff() inserts, so a bill built from it matches that row. Only the price differs
// between callers.
Product product(qint64 priceMinor)
{
    Product p;
    p.pluId = 101;
    p.name = QStringLiteral("House red");
    p.priceMinor = priceMinor;
    p.taxPercentage = 20.0;
    return p;
}

// Builds one back-office table entry in grid units. Every table is a four-seat rectangle. The
// label is passed as Json, so callers can send nullptr for a table with no label.
Json tableJson(qint64 number, Json label, int x, int y, int w, int h)
{
    return Json{{"table_number", number}, {"label", label}, {"pos_x", x}, {"pos_y", y},
                {"width", w},             {"height", h},    {"shape", "rect"}, {"seats", 4}};
}

// Preferences whose floor-plan entries cannot be read, so the plan itself cannot be loaded.
class UnreadableFloorCache : public MemoryPreferences
{
public:
    // Only keys under "floor_plan:" throw. Every other preference still reads from memory, so
    // sign-in and session restore keep working while the cached plan cannot be read.
    std::optional<QString> getString(const QString &key) const override
    {
        if (key.startsWith(QLatin1String("floor_plan:")))
            throw PlainError(QStringLiteral("preference store unavailable"));
        return MemoryPreferences::getString(key);
    }
};

} // namespace

// Each test starts from init() with a new harness. Tests that need a session call signIn() before
// touching context(), because the context only exists after that.
class TestTablesPageController : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;

    // Dereferences the harness context without a check, so it is valid only after a successful
    // signIn().
    AppContext &context() { return *m_till->context; }

    // Returns false at once if the temporary folder is unusable or the fake server will not start,
    // so callers can wrap it in QVERIFY. A given RetryPolicy replaces the platform's default
    // before the context is built. The session is stored before restore() so that restore finds it
    // and signs in.
    bool signIn(std::optional<RetryPolicy> retry = std::nullopt)
    {
        if (!m_till->folder.isValid() || !m_till->server.start())
            return false;
        AppPlatform platform = m_till->platform();
        // Only an explicit policy overrides, so std::nullopt keeps whatever retry policy the
        // harness platform carries.
        if (retry)
            platform.retry = *retry;
        m_till->context = std::make_unique<AppContext>(std::move(platform));
        m_till->storeSignedInSession();
        return m_till->restore();
    }

    // A bill with one line of this price, parked on the table.
    QString billOn(qint64 tableNumber, qint64 priceMinor = 1000)
    {
        // result() unwraps each repository call. The order is opened, then given a line, then
        // parked, so the table shows a non-zero total.
        const QString id = result(context().orderRepository().openOrder());
        result(context().orderRepository().addLine(id, product(priceMinor)));
        result(context().tableRepository().park(id, tableNumber));
        return id;
    }

    // Like billOn() but leaves the order open and on no table, as the sale screen's current bill
    // would be.
    QString openOrderWithLine(qint64 priceMinor = 1000)
    {
        const QString id = result(context().orderRepository().openOrder());
        result(context().orderRepository().addLine(id, product(priceMinor)));
        return id;
    }

    // Reads the order straight from the database in its own run, so the test sees what was stored
    // rather than what a screen shows.
    Order order(const QString &id)
    {
        return result(context().database().run([id](Connection &c) { return OrderRepository::orderIn(c, id); }));
    }

    // A page with no context yet is given the harness context at once. Its plan load starts from
    // there, so callers that need the plan still wait with waitReady().
    std::unique_ptr<TablesPageController> tablesPage()
    {
        auto page = std::make_unique<TablesPageController>();
        page->setAppContext(m_till->context.get());
        return page;
    }

    // House red in the catalogue under "Wine", with 20 % off the department loaded.
    void wineAtTwentyOff()
    {
        // The row is written inside a transaction before the promotions are loaded, so the
        // department "Wine" exists when the catalogue is later watched.
        result(context().database().transaction([](Connection &c) {
            auto row = ProductsCompanion::insert(QStringLiteral("House red"), 1000);
            row.pluId = qint64(101);
            row.departmentName = QStringLiteral("Wine");
            row.taxPercentage = 20.0;
            c.insert(row);
        }));
        // One department-wide percent promotion on "Wine", active on all seven days of the week.
        m_till->server.promotions() =
            Json::array({Json{{"id", 1}, {"name", "Wine week"}, {"kind", "percent"}, {"value", 200},
                              {"scope", "department"}, {"scope_value", "Wine"}, {"days_of_week", "1111111"},
                              {"priority", 1}}});
        // The spy is made before watch() starts the refresh, so a promotionsChanged emitted
        // quickly is not missed. wait() gives up after 15000 and fails the test through QVERIFY.
        SessionScope *scope = context().scope();
        QSignalSpy loaded(scope, &SessionScope::promotionsChanged);
        scope->commerceRefresh()->watch();
        QVERIFY(loaded.wait(15000));
        // Products are watched only after promotions arrive. The wait ends once the list is both
        // loaded and non-empty, since a loaded but empty list would price nothing.
        context().catalogueStore().watchProducts();
        QTRY_VERIFY(context().catalogueStore().productsLoaded() && !context().catalogueStore().products().empty());
    }

    // Searches every room for the tile of that table number and returns its detail text. That text
    // is the owed amount when the table is occupied and the seat count when it is free. It returns
    // an empty string if no room holds the table.
    static QString tileText(const FloorPlanController &plan, qint64 table)
    {
        for (int room = 0; room < plan.rooms().size(); ++room) {
            for (const TableTile &tile : plan.tiles(room)) {
                if (tile.tableNumber == table)
                    return tile.detailText;
            }
        }
        return QString();
    }
    // Reads the QML-facing "occupancy" map, keyed by table number as text. An absent table yields
    // an empty string through the chained QVariant defaults.
    static QString occupancyText(const FloorPlanController &plan, qint64 table)
    {
        return plan.property("occupancy").toMap().value(QString::number(table)).toMap().value(QStringLiteral("totalText")).toString();
    }

    // Waits for any state other than Loading, so a failed or empty plan also counts as ready.
    // Callers check which state was reached.
    static bool waitReady(FloorPlanController &controller)
    {
        return QTest::qWaitFor([&] { return controller.planState() != FloorPlanController::PlanState::Loading; });
    }

private slots:
    // Each test gets its own harness. Preferences, database folder and fake server are never
    // shared between tests.
    void init() { m_till = std::make_unique<TillHarness>(); }

    // The wait runs only when a context exists. Tests that never signed in have no scope to ask.
    void cleanup()
    {
        // A plan load still under way would come back after the harness is gone.
        if (m_till->context) {
            // The scope is asked for its floor-plan load, and the wait covers a pending retry too,
            // because a retry timer would also fire after reset().
            AsyncLoad *plan = context().scope()->floorPlan();
            QTRY_VERIFY(!plan->isLoading() && !plan->isRetryPending());
        }
        m_till.reset();
    }

    // Each row gives a room size in grid cells and the available area, plus the unit and canvas
    // expected back. The canvas height in every row is rows × unit + 16. The canvas width is the
    // larger of the area width and columns × unit. The unit stays between 12 and 64.
    void tablesGeometry_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("unit");
        QTest::addColumn<double>("canvasWidth");
        QTest::addColumn<double>("canvasHeight");
        const double unbounded = std::numeric_limits<double>::infinity();
        // min(1000 / 400, 600 / 200) = 2.5, held at 1.6.
        QTest::newRow("roomy area") << 10 << 5 << 1000.0 << 600.0 << 64.0 << 1000.0 << 336.0;
        // 100 / 400 would give a unit of 10, so it is held at the floor of 12. The canvas grows to
        // 10 × 12 = 120 wide, wider than the area, so the plan scrolls.
        QTest::newRow("tiny area scrolls") << 10 << 5 << 100.0 << 60.0 << 12.0 << 120.0 << 76.0;
        // Width would allow twice the base size but height only half. The smaller wins: unit 20
        // and height 10 × 20 + 16 = 216.
        QTest::newRow("height decides") << 10 << 10 << 800.0 << 200.0 << 20.0 << 800.0 << 216.0;
        // An infinite height cannot be the smaller ratio, so width alone sets the unit: 400 / (20
        // × 40) × 40 = 20.
        QTest::newRow("unbounded height") << 20 << 5 << 400.0 << unbounded << 20.0 << 400.0 << 116.0;
        // Zero columns and negative rows are read as a single 1 × 1 cell. That gives the maximum
        // unit 64 and a height of 64 + 16 = 80.
        QTest::newRow("no tables reach past 1") << 0 << -3 << 200.0 << 200.0 << 64.0 << 200.0 << 80.0;
        // A zero-sized area gets the minimum unit 12, so the canvas is 4 × 12 = 48 wide and 48 +
        // 16 = 64 high.
        QTest::newRow("no area at all") << 4 << 4 << 0.0 << 0.0 << 12.0 << 48.0 << 64.0;
    }

    // QTEST compares each result field with the column of the same name in the current data row.
    void tablesGeometry()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, width);
        QFETCH(double, height);
        const PlanGeometry g = TablesPageController::planFor(columns, rows, width, height);
        QTEST(g.unit, "unit");
        QTEST(g.canvasWidth, "canvasWidth");
        QTEST(g.canvasHeight, "canvasHeight");
    }

    // The picker's rows fit a canvas of the area less 24 each way, unless columns × unit is
    // larger. There is no extra 16 on the height as on the tables page.
    void pickerGeometry_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("unit");
        QTest::addColumn<double>("canvasWidth");
        QTest::addColumn<double>("canvasHeight");
        // A small room in the whole dialog: scaled up to at most 1.6.
        QTest::newRow("fits the dialog") << 4 << 3 << 720.0 << 460.0 << 64.0 << 696.0 << 436.0;
        // 24 columns in 504 − 24 = 480 points give a unit of 480 / 24 = 20, and the canvas is
        // exactly that inner area.
        QTest::newRow("wide room") << 24 << 4 << 504.0 << 424.0 << 20.0 << 480.0 << 400.0;
        // The inner 100 × 100 would need a unit below 12, so the unit stays 12 and the canvas
        // grows to 10 × 12 = 120 each way.
        QTest::newRow("tiny dialog scrolls") << 10 << 10 << 124.0 << 124.0 << 12.0 << 120.0 << 120.0;
    }

    void pickerGeometry()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, width);
        QFETCH(double, height);
        const PlanGeometry g = TablePickerController::planFor(columns, rows, width, height);
        QTEST(g.unit, "unit");
        QTEST(g.canvasWidth, "canvasWidth");
        QTEST(g.canvasHeight, "canvasHeight");
    }

    // On a large window the dialog stays at 720 × 560. On a small one it is the window less 32
    // each way: 600 × 500 gives 568 × 468.
    void pickerSizeStaysInsideTheWindow()
    {
        QCOMPARE(TablePickerController::dialogSize(1280, 800), QSizeF(720, 560));
        QCOMPARE(TablePickerController::dialogSize(600, 500), QSizeF(568, 468));
    }

    // A table at cell (2, 1), 2 wide and 3 high, at unit 64 starts at (128, 64). Its size is the
    // cell span less 6: 2 × 64 − 6 = 122 and 3 × 64 − 6 = 186.
    void tablePlaces()
    {
        FloorTable table;
        table.posX = 2;
        table.posY = 1;
        table.width = 2;
        table.height = 3;
        QCOMPARE(FloorPlanController::tableRect(table, 64), QRectF(128, 64, 122, 186));
        // A zero-width table would come out at 0 × 12 − 6. The expected 0 shows the width is
        // clamped rather than negative.
        table.width = 0;
        QCOMPARE(FloorPlanController::tableRect(table, 12).width(), 0.0);

        // A room with no tables still reports one column and one row.
        FloorRoom room;
        QCOMPARE(FloorPlanController::columnsOf(room), 1);
        QCOMPARE(FloorPlanController::rowsOf(room), 1);
        FloorTable far;
        // posX + width would overflow int here. The expected INT_MAX shows the column count
        // saturates instead of wrapping. Rows are simply 7 + 2 = 9.
        far.posX = std::numeric_limits<int>::max();
        far.width = 5;
        far.posY = 7;
        far.height = 2;
        room.tables = {table, far};
        QCOMPARE(FloorPlanController::columnsOf(room), std::numeric_limits<int>::max());
        QCOMPARE(FloorPlanController::rowsOf(room), 9);
    }

    // The text must hold exactly one integer, optionally signed, with surrounding blanks trimmed.
    // Fractions, words, two numbers and values past 64 bits all give no number. The 0 in failing
    // rows is never compared.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<qint64>("number");
        QTest::newRow("plain") << "7" << true << qint64(7);
        QTest::newRow("blanks around") << " 12 " << true << qint64(12);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("blank") << "   " << false << qint64(0);
        QTest::newRow("word") << "four" << false << qint64(0);
        QTest::newRow("fraction") << "1.5" << false << qint64(0);
        QTest::newRow("two numbers") << "1 2" << false << qint64(0);
        QTest::newRow("negative") << "-3" << true << qint64(-3);
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << qint64(0);
    }

    // The number is compared only when one is expected, so dereferencing an empty optional is
    // never reached.
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(qint64, number);
        const std::optional<qint64> read = FloorPlanController::wholeNumber(text);
        QCOMPARE(read.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*read, number);
    }

    // Headings and messages are built from numbers alone. The bill total is in minor units, so
    // 1250 shows as £12.50 after an em dash.
    void texts()
    {
        QCOMPARE(TablesPageController::billHeading(4, 1250), QStringLiteral("Table 4 \u2014 \u00a312.50"));
        QCOMPARE(TablesPageController::savedMessage(7), QStringLiteral("Saved to table 7."));
        QCOMPARE(TablesPageController::splitMessage(3), QStringLiteral("Split into 3 bills."));
        QCOMPARE(TablePickerController::bookedMessage(QStringLiteral("Booth")),
                 QStringLiteral("Table Booth already has a bill on it."));
        FloorTable table;
        table.tableNumber = 9;
        QCOMPARE(FloorPlanController::labelOf(table), QStringLiteral("9"));
        // A null label and a missing label both fall back to the table number.
        table.label = QString();
        QCOMPARE(FloorPlanController::labelOf(table), QStringLiteral("9"));
        table.label = QStringLiteral("Snug");
        QCOMPARE(FloorPlanController::labelOf(table), QStringLiteral("Snug"));
    }

    // The demo venue's plan from the back office, with a bill on table 4.
    void thePlanAndItsBills()
    {
        // The demo plan the fake server serves by default has two rooms, "Main Room" and
        // "Terrace". The bill is parked on table 4 before the page exists, so the page must find
        // it on load.
        QVERIFY(signIn());
        const QString bill = billOn(4, 1250);
        auto page = tablesPage();
        QVERIFY(waitReady(*page));
        QVERIFY(page->isReady());
        QCOMPARE(page->rooms().size(), 2);
        QCOMPARE(page->rooms().at(0).name, QStringLiteral("Main Room"));
        QCOMPARE(page->rooms().at(1).name, QStringLiteral("Terrace"));
        QVERIFY(page->showTabs());
        // Occupancy arrives separately from the plan, so it is awaited even after the page is
        // ready.
        QTRY_VERIFY(page->orderOn(4).has_value());

        // Tiles keep the plan's order. The fourth tile in the first room is table 4, labelled
        // "Booth", which is why at(3) carries the bill.
        const QList<TableTile> tiles = page->tiles(0);
        QCOMPARE(tiles.size(), 6);
        QCOMPARE(tiles.at(0).labelText, QStringLiteral("Window"));
        QCOMPARE(tiles.at(0).detailText, QStringLiteral("4 seats"));
        QVERIFY(!tiles.at(0).occupied);
        QCOMPARE(tiles.at(1).labelText, QStringLiteral("2"));
        QVERIFY(!tiles.at(1).circle);
        QVERIFY(tiles.at(2).circle);
        QCOMPARE(tiles.at(2).detailText, QStringLiteral("2 seats"));
        QCOMPARE(tiles.at(3).labelText, QStringLiteral("Booth"));
        QVERIFY(tiles.at(3).occupied);
        QCOMPARE(tiles.at(3).orderId, bill);
        // An occupied tile shows the bill's stored total formatted as money, in place of the seat
        // count a free tile shows.
        QCOMPARE(tiles.at(3).detailText, money(order(bill).totalMinor));
        QCOMPARE(tiles.at(3).detailText, QStringLiteral("\u00a312.50"));

        // Only occupied tables appear in the occupancy map, so exactly one key, "4", is present.
        const QVariantMap occupancy = page->property("occupancy").toMap();
        QCOMPARE(occupancy.keys(), QStringList{QStringLiteral("4")});
        QCOMPARE(occupancy.value(QStringLiteral("4")).toMap().value(QStringLiteral("totalText")).toString(),
                 QStringLiteral("\u00a312.50"));
        // Each room in the "rooms" property also carries its grid extent, which is 8 columns by 9
        // rows for the first demo room.
        const QVariantList rooms = page->property("rooms").toList();
        QCOMPARE(rooms.size(), 2);
        QCOMPARE(rooms.at(0).toMap().value(QStringLiteral("columns")).toInt(), 8);
        QCOMPARE(rooms.at(0).toMap().value(QStringLiteral("rows")).toInt(), 9);

        // A bill leaving its table frees it.
        result(context().tableRepository().transfer(bill, 5));
        QTRY_VERIFY(!page->orderOn(4).has_value());
        QVERIFY(page->orderOn(5).has_value());
        QVERIFY(!page->tiles(0).at(3).occupied);
        // Once freed, the Booth tile goes back to its seat count.
        QCOMPARE(page->tiles(0).at(3).detailText, QStringLiteral("6 seats"));
    }

    // Two bills parked on one table give one occupied entry. orderOn() reports the one parked
    // later.
    void twoBillsOnOneTableShowTheLaterOne()
    {
        QVERIFY(signIn());
        billOn(2, 500);
        const QString later = billOn(2, 700);
        auto page = tablesPage();
        QTRY_VERIFY(page->orderOn(2).has_value());
        QCOMPARE(page->orderOn(2)->id, later);
        QCOMPARE(page->occupied().size(), 1);
    }

    // Rooms with no tables are dropped from the plan. The page counts as empty when none remain,
    // and tabs appear only when at least two rooms survive.
    void roomsWithoutTables_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<bool>("tabs");
        // Builds a room with either no tables or a single 2 × 2 table 1 with a null label.
        const auto room = [](const char *name, bool withTable) {
            Json tables = Json::array();
            if (withTable)
                tables.push_back(tableJson(1, nullptr, 0, 0, 2, 2));
            return Json{{"name", name}, {"tables", tables}};
        };
        // Serialises the rooms into the JSON text the data column carries.
        const auto plan = [](std::initializer_list<Json> rooms) {
            Json list = Json::array();
            for (const Json &r : rooms)
                list.push_back(r);
            return toQString(list.dump());
        };
        QTest::newRow("no rooms") << plan({}) << true << QStringList{} << false;
        QTest::newRow("rooms without tables")
            << plan({room("Bar", false), room("Cellar", false)}) << true << QStringList{} << false;
        QTest::newRow("one room of three has tables")
            << plan({room("Bar", false), room("Hall", true), room("Cellar", false)}) << false << QStringList{"Hall"}
            << false;
        QTest::newRow("a third room without tables gets no tab")
            << plan({room("Hall", true), room("Bar", false), room("Yard", true)}) << false
            << QStringList{"Hall", "Yard"} << true;
    }

    void roomsWithoutTables()
    {
        QFETCH(QString, plan);
        QFETCH(bool, empty);
        QFETCH(QStringList, rooms);
        QFETCH(bool, tabs);
        // The folder is checked before the server plan is replaced, because signIn() would only
        // report the failure later.
        QVERIFY(m_till->folder.isValid());
        // The server plan is set before signIn(), so the first fetch already returns this test
        // row's plan.
        m_till->server.floor() = Json::parse(plan.toStdString());
        QVERIFY(signIn());
        auto page = tablesPage();
        // A picker on the same context goes to typed entry with a fixed message exactly when the
        // page has nothing to draw.
        TablePickerController picker;
        picker.setAppContext(m_till->context.get());
        QVERIFY(waitReady(*page));
        QCOMPARE(page->isEmpty(), empty);
        QCOMPARE(page->isReady(), !empty);
        QStringList names;
        for (const FloorRoom &room : page->rooms())
            names << room.name;
        QCOMPARE(names, rooms);
        QCOMPARE(page->showTabs(), tabs);
        QCOMPARE(picker.isTypedEntry(), empty);
        QCOMPARE(picker.fallbackMessage(), empty ? QStringLiteral("No floor plan has been drawn yet.") : QString());
    }

    // A room's tiles are the tables in or near sight: scrolling takes rows out and puts rows in
    // at the edges and keeps the rest, a room out of sight holds none, a new plan starts over.
    void theTileModelHoldsOnlyTablesInSight()
    {
        // A 10 × 10 grid of 2 × 2 tables spaced every 3 units. Table 100 + row × 10 + column sits
        // at (column × 3, row × 3).
        Json grid = Json::array();
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 10; ++column)
                grid.push_back(tableJson(100 + row * 10 + column, nullptr, column * 3, row * 3, 2, 2));
        }
        m_till->server.floor() = Json::array({Json{{"name", "Hall"}, {"tables", grid}},
                                              Json{{"name", "Yard"}, {"tables", {tableJson(7, "Oak", 0, 0, 2, 2)}}}});
        QVERIFY(signIn());
        auto page = tablesPage();
        QVERIFY(waitReady(*page));
        FloorTileModel tiles;
        // The tester checks the model's signal and index rules throughout. QtTest mode turns any
        // breach into a test failure.
        QAbstractItemModelTester tester(&tiles, QAbstractItemModelTester::FailureReportingMode::QtTest);
        tiles.setController(page.get());
        // No viewport yet (the plan not laid out): nothing drawn.
        QCOMPARE(tiles.count(), 0);
        // Lists table numbers row by row for the given grid rows and columns, in the order
        // tableNumbers() is expected to return them.
        const auto numbers = [](std::initializer_list<int> rows, std::initializer_list<int> columns) {
            QList<qint64> out;
            for (const int row : rows) {
                for (const int column : columns)
                    out << 100 + row * 10 + column;
            }
            return out;
        };
        // Six units in sight, and half as much again each way: the tables starting before 9.
        tiles.setViewport(QRectF(0, 0, 6, 6));
        // The viewport 0..6 widened by 3 each way is −3..9. Tables starting at 0, 3 and 6 fall
        // inside, and the one at 9 does not.
        QCOMPARE(tiles.tableNumbers(), numbers({0, 1, 2}, {0, 1, 2}));
        QCOMPARE(tiles.data(tiles.index(0), FloorTileModel::TableRole).toMap().value(QStringLiteral("labelText")),
                 QVariant(QStringLiteral("100")));

        // The spies are made after the first fill. Scrolling from here on must shrink the model by
        // removing rows, never by a reset.
        QSignalSpy reset(&tiles, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&tiles, &QAbstractItemModel::rowsRemoved);
        // Widened to 0..12, the viewport takes in the table starting at 9. Rows and columns 0..3
        // are held.
        tiles.setViewport(QRectF(3, 3, 6, 6));
        QCOMPARE(tiles.tableNumbers(), numbers({0, 1, 2, 3}, {0, 1, 2, 3}));
        // Widened to 12..24, the viewport holds tables starting 12..21, which are rows and columns
        // 4..7. The table at 9 ends at 11 and drops out.
        tiles.setViewport(QRectF(15, 15, 6, 6));
        QCOMPARE(tiles.tableNumbers(), numbers({4, 5, 6, 7}, {4, 5, 6, 7}));
        QCOMPARE(reset.size(), 0);
        QVERIFY(removed.size() > 0);

        // An inactive model holds nothing. Activating it again rebuilds the 4 × 4 tables for the
        // viewport it still has.
        tiles.setActive(false);
        QCOMPARE(tiles.count(), 0);
        tiles.setActive(true);
        QCOMPARE(tiles.count(), 16);
        // Switching rooms clears the viewport, so the new room shows nothing until a viewport is
        // set again.
        tiles.setRoomIndex(1);
        QCOMPARE(tiles.tableNumbers(), QList<qint64>{});
        tiles.setViewport(QRectF(0, 0, 6, 6));
        QCOMPARE(tiles.tableNumbers(), QList<qint64>{7});
        // An index past the last room is accepted and holds no rows.
        tiles.setRoomIndex(5);
        QCOMPARE(tiles.count(), 0);

        // A new plan: the room's rows are built again.
        tiles.setRoomIndex(0);
        // Refreshing with a different plan resets the model rather than patching it row by row,
        // and the new room 0 holds table 30.
        m_till->server.floor() = Json::array({Json{{"name", "Garden"}, {"tables", {tableJson(30, "Oak", 1, 1, 2, 2)}}}});
        page->refresh();
        QTRY_COMPARE(tiles.tableNumbers(), QList<qint64>{30});
        QVERIFY(reset.size() > 0);
    }

    void aPlanThatCannotBeLoaded()
    {
        QVERIFY(m_till->folder.isValid());
        // The preferences are swapped before signIn(), so the context is built with the failing
        // store.
        m_till->preferences = std::make_shared<UnreadableFloorCache>();
        // The server cannot answer either, so the cache is asked.
        m_till->server.script("GET", QStringLiteral("/till/floor"), Reply::json(503, Json::object()));
        // No retries, so nothing is left running when the test ends.
        QVERIFY(signIn(RetryPolicy::never()));
        auto page = tablesPage();
        TablePickerController picker;
        picker.setAppContext(m_till->context.get());
        QTRY_VERIFY(page->isFailed());
        // The error text is the thrown message with an "Exception: " prefix. The failure text adds
        // a fixed first line above it.
        QCOMPARE(page->errorText(), QStringLiteral("Exception: preference store unavailable"));
        QCOMPARE(page->failureText(),
                 QStringLiteral("Could not load the floor plan.\nException: preference store unavailable"));
        // A failed load leaves no rooms at all, not the demo plan.
        QVERIFY(page->rooms().isEmpty());
        // With no plan the picker falls back to typed entry, with a message different from the
        // empty-plan case.
        QTRY_VERIFY(picker.isTypedEntry());
        QCOMPARE(picker.fallbackMessage(), QStringLiteral("Could not load the plan."));
        // Any whole number can still be typed, a booked table's included.
        QCOMPARE(picker.typedResult(QStringLiteral(" 12 ")), std::optional<qint64>(12));
        QCOMPARE(picker.typedNumber(QStringLiteral("twelve")), QVariant());
    }

    void refreshFetchesThePlanAgain()
    {
        QVERIFY(signIn());
        auto page = tablesPage();
        QVERIFY(waitReady(*page));
        // The fetch count is taken after the first load, so the comparison below counts exactly
        // the one fetch that refresh() makes.
        const int fetched = m_till->server.count("GET", QStringLiteral("/till/floor"));
        m_till->server.floor() = Json::array({Json{{"name", "Garden"}, {"tables", {tableJson(30, "Oak", 0, 0, 2, 2)}}}});
        // planChanged is counted from here. A single emission shows no intermediate empty plan was
        // published before the new one.
        QSignalSpy plan(page.get(), &FloorPlanController::planChanged);
        page->refresh();
        QTRY_COMPARE(page->rooms().size(), 1);
        QCOMPARE(page->rooms().constFirst().name, QStringLiteral("Garden"));
        QCOMPARE(m_till->server.count("GET", QStringLiteral("/till/floor")), fetched + 1);
        QVERIFY(!page->showTabs());
        // The plan already drawn stayed while the new one was fetched.
        QVERIFY(page->isReady());
        QCOMPARE(plan.size(), 1);
    }

    // Renewing the scope makes the page load the plan the new scope fetches, without refresh()
    // being called on the page.
    void aNewSessionScopeBringsItsOwnPlan()
    {
        QVERIFY(signIn());
        auto page = tablesPage();
        QVERIFY(waitReady(*page));
        QCOMPARE(page->rooms().size(), 2);
        m_till->server.floor() = Json::array({Json{{"name", "Garden"}, {"tables", {tableJson(30, "Oak", 0, 0, 2, 2)}}}});
        context().renewScope();
        QTRY_COMPARE(page->rooms().size(), 1);
        QCOMPARE(page->rooms().constFirst().name, QStringLiteral("Garden"));
    }

    // The open order has no lines. No waitReady() is needed, because the refusal does not depend
    // on the plan.
    void tappingAFreeTableWithAnEmptyBillParksNothing()
    {
        QVERIFY(signIn());
        const QString current = result(context().orderRepository().openOrder());
        auto page = tablesPage();
        page->setCurrentOrderId(current);
        QSignalSpy messages(page.get(), &TablesPageController::message);
        QSignalSpy chosen(page.get(), &TablesPageController::billChosen);
        // awaitTask runs the tap to completion, so the spies hold everything it emitted.
        awaitTask(page->tapTableTask(2));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Ring up some items first."));
        // The message signal's second argument is 4000 for this message.
        QCOMPARE(messages.at(0).at(1).toInt(), 4000);
        QCOMPARE(chosen.size(), 0);
        const Order after = order(current);
        QCOMPARE(after.status, QStringLiteral("open"));
        // The order is still open and on no table, and busy has been cleared after the refusal.
        QVERIFY(!after.tableNumber.has_value());
        QVERIFY(!page->isBusy());
    }

    void tappingAFreeTableParksTheCurrentBill()
    {
        QVERIFY(signIn());
        const QString current = openOrderWithLine();
        auto page = tablesPage();
        QVERIFY(waitReady(*page));
        // The current order id is set after the plan is ready, so the tap goes straight to
        // parking.
        page->setCurrentOrderId(current);
        QSignalSpy messages(page.get(), &TablesPageController::message);
        awaitTask(page->tapTableTask(2));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Saved to table 2."));
        const Order after = order(current);
        QCOMPARE(after.status, QStringLiteral("parked"));
        QCOMPARE(after.tableNumber, std::optional<qint64>(2));
        // The parked bill stays the current one, and its table turns occupied.
        QCOMPARE(page->currentOrderId(), current);
        QTRY_VERIFY(page->orderOn(2).has_value());
        // Table 2 is the second tile of the first demo room. It shows the parked order's total
        // once the page sees the park.
        QCOMPARE(page->tiles(0).at(1).detailText, money(after.totalMinor));
    }

    void tappingAnOccupiedTableOffersItsBill()
    {
        QVERIFY(signIn());
        const QString bill = billOn(4, 1250);
        // The current bill has a line, yet tapping an occupied table must still offer the existing
        // bill and not park the current one.
        const QString current = openOrderWithLine();
        auto page = tablesPage();
        page->setCurrentOrderId(current);
        QTRY_VERIFY(page->orderOn(4).has_value());
        QSignalSpy chosen(page.get(), &TablesPageController::billChosen);
        QSignalSpy messages(page.get(), &TablesPageController::message);
        awaitTask(page->tapTableTask(4));
        QCOMPARE(chosen.size(), 1);
        // The offered bill is a map with its id, its table and the same heading billHeading()
        // builds.
        const QVariantMap offered = chosen.at(0).at(0).toMap();
        QCOMPARE(offered.value(QStringLiteral("orderId")).toString(), bill);
        QCOMPARE(offered.value(QStringLiteral("tableNumber")).toLongLong(), 4);
        QCOMPARE(offered.value(QStringLiteral("headingText")).toString(), QStringLiteral("Table 4 \u2014 \u00a312.50"));
        QCOMPARE(messages.size(), 0);
        // Nothing was parked over it.
        QVERIFY(!order(current).tableNumber.has_value());

        QSignalSpy recalls(page.get(), &TablesPageController::recall);
        // recallBill only emits recall with the given id. It is asserted synchronously with no
        // waiting.
        page->recallBill(bill);
        QCOMPARE(recalls.size(), 1);
        QCOMPARE(recalls.at(0).at(0).toString(), bill);
    }

    // Bill 1250 sits on table 4 and bill 800 on table 5. Each row types a destination and expects
    // where the bill ends up and any message.
    void transfer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("table"); // where the bill ends up
        QTest::addColumn<QString>("message"); // "" for none
        QTest::newRow("free table") << "6" << qint64(6) << "";
        QTest::newRow("blanks around") << " 6 " << qint64(6) << "";
        // Typing the bill's own table is a quiet no-op.
        QTest::newRow("its own table") << "4" << qint64(4) << "";
        QTest::newRow("another bill's table") << "5" << qint64(4) << "Table 5 already has an open bill.";
        // Non-numeric or empty input is ignored without any message.
        QTest::newRow("not a number") << "five" << qint64(4) << "";
        QTest::newRow("left empty") << "" << qint64(4) << "";
    }

    void transfer()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, table);
        QFETCH(QString, message);
        QVERIFY(signIn());
        const QString bill = billOn(4, 1250);
        billOn(5, 800);
        auto page = tablesPage();
        QSignalSpy messages(page.get(), &TablesPageController::message);
        // No waitReady() is needed here, because transfer works on the bill id and typed text.
        awaitTask(page->transferTask(bill, typed));
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(messages.at(0).at(0).toString(), message);
            QCOMPARE(messages.at(0).at(1).toInt(), 4000);
        }
        const Order after = order(bill);
        QCOMPARE(after.tableNumber, std::optional<qint64>(table));
        QCOMPARE(after.status, QStringLiteral("parked"));
        // Status and total are checked too, so a transfer only ever changes the table.
        QCOMPARE(after.totalMinor, 1250);
    }

    void split_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // "" for none
        QTest::addColumn<bool>("splits");
        // A valid split reports its count and voids the original bill.
        QTest::newRow("three ways") << "3" << "Split into 3 bills." << true;
        QTest::newRow("one way") << "1" << "Need at least two ways to split." << false;
        QTest::newRow("no ways") << "0" << "Need at least two ways to split." << false;
        // The value fits in 64 bits but exceeds TableRepository::maxSplitWays, so the limit itself
        // is quoted in the message.
        QTest::newRow("far too many ways")
            << "99999999999" << QStringLiteral("A bill can be split at most %1 ways.").arg(TableRepository::maxSplitWays)
            << false;
        QTest::newRow("not a number") << "three" << "" << false;
    }

    // Each row splits a 1000 bill on table 4 and expects either a voided original or one left
    // parked.
    void split()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, splits);
        QVERIFY(signIn());
        const QString bill = billOn(4, 1000);
        auto page = tablesPage();
        QSignalSpy messages(page.get(), &TablesPageController::message);
        awaitTask(page->splitTask(bill, typed));
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.at(0).at(0).toString(), message);
        const Order after = order(bill);
        QCOMPARE(after.status, splits ? QStringLiteral("void") : QStringLiteral("parked"));
        // The original keeps its total after a split, so the shares are separate orders rather
        // than edits of it.
        QCOMPARE(after.totalMinor, 1000);
    }

    // A move or split the store cannot write is not lost in silence: its failure is the message.
    void aFailedChangeIsShown_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("transfer") << false;
        QTest::newRow("split") << true;
    }

    void aFailedChangeIsShown()
    {
        QFETCH(bool, split);
        QVERIFY(signIn());
        const QString bill = billOn(4, 1000);
        // The orders table name is taken from AppDatabase rather than written out, so the trigger
        // targets the real table.
        const QString orders = AppDatabase::orders().name();
        // The trigger aborts every UPDATE on orders. The bill can still be read, but any move or
        // split write fails.
        result(context().database().run([orders](Connection &c) {
            c.execute(QStringLiteral("CREATE TRIGGER refuse_orders BEFORE UPDATE ON %1 "
                                     "BEGIN SELECT RAISE(ABORT, 'orders are read-only'); END")
                          .arg(orders));
        }));
        auto page = tablesPage();
        QSignalSpy messages(page.get(), &TablesPageController::message);
        QSignalSpy busy(page.get(), &TablesPageController::busyChanged);
        // Both branches use input that would succeed otherwise, "2" ways and a free table 6, so
        // only the store refusal can stop them.
        awaitTask(split ? page->splitTask(bill, QStringLiteral("2")) : page->transferTask(bill, QStringLiteral("6")));
        QCOMPARE(messages.size(), 1);
        const QString shown = messages.at(0).at(0).toString();
        // In plain words, never the database's own.
        QCOMPARE(shown, StoreError::textOf(StoreError::Kind::Other));
        QCOMPARE(messages.at(0).at(1).toInt(), 4000);
        QVERIFY(!page->isBusy());
        // busyChanged fires twice, on and then off, so a failing task still clears busy.
        QCOMPARE(busy.size(), 2);
        // The failed write leaves the bill exactly as parked before.
        const Order after = order(bill);
        QCOMPARE(after.status, QStringLiteral("parked"));
        QCOMPARE(after.tableNumber, std::optional<qint64>(4));
        QCOMPARE(after.totalMinor, 1000);
    }

    // Both table screens show a bill as the sale screen prices it, promotions taken off.
    void tilesShowThePricedBill()
    {
        QVERIFY(signIn());
        // The promotion is loaded before the bill is parked, so the first pricing of the table
        // already includes it.
        wineAtTwentyOff();
        const QString bill = billOn(4, 1000);
        // The stored total ignores promotions. The 8.00 the screens show comes from pricing the
        // bill again with promotions applied.
        QCOMPARE(order(bill).totalMinor, 1000);
        auto page = tablesPage();
        TablePickerController picker;
        picker.setAppContext(m_till->context.get());
        // Both controllers are waited on, because the picker loads its own plan and occupancy.
        QVERIFY(waitReady(*page) && waitReady(picker));
        QTRY_COMPARE(tileText(*page, 4), QStringLiteral("\u00a38.00"));
        QCOMPARE(occupancyText(*page, 4), QStringLiteral("\u00a38.00"));
        QTRY_COMPARE(occupancyText(picker, 4), QStringLiteral("\u00a38.00"));
        QCOMPARE(tileText(picker, 4), QStringLiteral("\u00a38.00"));

        QSignalSpy chosen(page.get(), &TablesPageController::billChosen);
        awaitTask(page->tapTableTask(4));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toMap().value(QStringLiteral("headingText")).toString(),
                 QStringLiteral("Table 4 \u2014 \u00a38.00"));

        // Split, the shares divide the priced amount and the table still owes all of it.
        awaitTask(page->splitTask(bill, QStringLiteral("2")));
        // After the split the table still owes the whole priced 8.00, now spread over the shares.
        QTRY_COMPARE(tileText(*page, 4), QStringLiteral("\u00a38.00"));
        // parkedIn() reads every parked order. After a 2-way split only the two shares remain,
        // each holding half of 800.
        const std::vector<Order> shares = result(context().database().run([](Connection &c) {
            return TableRepository::parkedIn(c);
        }));
        QCOMPARE(shares.size(), size_t(2));
        for (const Order &share : shares)
            QCOMPARE(share.totalMinor, 400);
    }

    // A table owes every unfinished bill on it together, less what was paid on them.
    void aTableOwesAllItsBills()
    {
        // Table 4 holds 1720. Table 2 holds two bills, 500 and 700, and shows their sum, 1200.
        QVERIFY(signIn());
        const QString bill = billOn(4, 1720);
        billOn(2, 500);
        const QString another = billOn(2, 700);
        auto page = tablesPage();
        TablePickerController picker;
        picker.setAppContext(m_till->context.get());
        QVERIFY(waitReady(*page) && waitReady(picker));
        QTRY_COMPARE(tileText(*page, 4), QStringLiteral("\u00a317.20"));
        QTRY_COMPARE(tileText(*page, 2), QStringLiteral("\u00a312.00"));
        QTRY_COMPARE(occupancyText(picker, 2), QStringLiteral("\u00a312.00"));

        awaitTask(page->splitTask(bill, QStringLiteral("3")));
        // The occupied entry for table 4 is now a share that points back at the voided original.
        QTRY_COMPARE(page->occupied().value(4).splitFromOrderId, std::optional<QString>(bill));
        QCOMPARE(tileText(*page, 4), QStringLiteral("\u00a317.20"));
        QTRY_COMPARE(occupancyText(picker, 4), QStringLiteral("\u00a317.20"));
        // The sheet offers one share, at its own amount.
        QSignalSpy chosen(page.get(), &TablesPageController::billChosen);
        awaitTask(page->tapTableTask(4));
        // The sheet heads with one share's amount, 5.73, while the tile keeps the table's whole
        // 17.20.
        QCOMPARE(chosen.at(0).at(0).toMap().value(QStringLiteral("headingText")).toString(),
                 QStringLiteral("Table 4 \u2014 \u00a35.73"));

        // A share paid leaves the others owed; money taken on a bill (the tenders the payment
        // screen keeps) leaves the rest of it owed.
        const QString share = chosen.at(0).at(0).toMap().value(QStringLiteral("orderId")).toString();
        // 573 paid in cash on that share leaves 1720 − 573 = 1147 owed on the table.
        result(context().tenderRepository().add(share, TenderKind::cash, 573));
        QTRY_COMPARE(tileText(*page, 4), QStringLiteral("\u00a311.47"));
        // 250 taken by card on one of table 2's bills leaves 1200 − 250 = 950 owed.
        result(context().tenderRepository().add(another, TenderKind::card, 250, QStringLiteral("pi_1")));
        QTRY_COMPARE(tileText(*page, 2), QStringLiteral("\u00a39.50"));
        QTRY_COMPARE(occupancyText(picker, 2), QStringLiteral("\u00a39.50"));
    }

    // The picker's tiles: a free table is picked, a booked one is refused in place.
    void pickingATable()
    {
        QVERIFY(signIn());
        billOn(4, 1250);
        billOn(3, 400);
        TablePickerController picker;
        picker.setAppContext(m_till->context.get());
        // The plan loaded, so the picker shows tiles and does not fall back to typed entry.
        QVERIFY(waitReady(picker));
        QVERIFY(!picker.isTypedEntry());
        QTRY_VERIFY(picker.orderOn(4).has_value() && picker.orderOn(3).has_value());
        QSignalSpy picked(&picker, &TablePickerController::picked);
        QSignalSpy messages(&picker, &TablePickerController::message);

        // Booked tables are refused with their label: "Booth" for table 4, and the plain number
        // for table 3, which has no label.
        picker.tapTable(4);
        picker.tapTable(3);
        QCOMPARE(picked.size(), 0);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Table Booth already has a bill on it."));
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Table 3 already has a bill on it."));

        // Table 11 has no bill, so it is picked and emitted as a number.
        picker.tapTable(11);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toLongLong(), 11);
    }

    // A screen that is gone when its read returns parks nothing.
    void aScreenGoneMeanwhileParksNothing()
    {
        QVERIFY(signIn());
        const QString current = openOrderWithLine();
        auto page = tablesPage();
        page->setCurrentOrderId(current);
        // tapTable starts the tap without waiting. The page is destroyed while its read is still
        // queued.
        page->tapTable(2);
        page.reset();
        // The store runs statements in order: once a later screen's tap has run, the first
        // screen's read has come back too.
        auto later = tablesPage();
        awaitTask(later->tapTableTask(3));
        result(context().database().run([](Connection &) { return 0; }));
        // Delivers any queued continuation of the destroyed page. It must not park the order.
        QCoreApplication::processEvents();
        const Order after = order(current);
        QCOMPARE(after.status, QStringLiteral("open"));
        QVERIFY(!after.tableNumber.has_value());
    }
};

// QTEST_MAIN builds the application object and runs every private slot as a test. The included moc
// file supplies the Q_OBJECT code for this class, which is declared in the .cpp.
QTEST_MAIN(TestTablesPageController)
#include "tst_tables_page_controller.moc"
