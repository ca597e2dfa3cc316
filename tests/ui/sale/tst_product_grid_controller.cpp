/*
 * Tests the product grid's controller at two levels. Data-driven slots check its static rules on
 * plain products: which categories exist and which one is shown, the order of the grid, the shape
 * and colour of tiles, promotion badges and picture addresses. A live slot runs a grid on a
 * signed-in till harness and checks that it follows catalogue writes, category choices and loaded
 * promotions, and that a tap hands back only a product the grid shows. Each slot gets a fresh
 * harness from init and loses it in cleanup, so no catalogue, selection or promotion carries over
 * from one slot to the next.
 */
#include "sale_test_support.h"

#include "data/catalogue/catalogue_store.h"
#include "data/pricing/pricing_engine.h"
#include "ui/sale/product_grid_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace sale_test;

class TestProductGridController : public QObject
{
    Q_OBJECT

    std::unique_ptr<TillHarness> m_till;

    // Dereferences the harness without a check, so this is only valid between init and cleanup.
    AppContext &context() { return *m_till->context; }
    // A grid over the till's catalogue, once the catalogue is read.
    std::unique_ptr<ProductGridController> gridOn()
    {
        auto grid = std::make_unique<ProductGridController>();
        // The app context is attached before the wait, so the grid is already wired to the store
        // when the catalogue's first read completes.
        grid->setAppContext(&context());
        // Waits up to 15 seconds for the catalogue store's first read. On a timeout it returns
        // null, so the caller's QVERIFY(grid) fails instead of asserting on an unloaded grid.
        if (!QTest::qWaitFor([&] { return context().catalogueStore().productsLoaded(); }, 15000))
            return nullptr;
        return grid;
    }
    static QStringList tileNames(const ProductGridController &grid)
    {
        QStringList names;
        // Keeps the grid's own tile order, so the comparisons check ordering as well as
        // membership.
        for (const ProductGridController::Tile &tile : grid.tiles())
            names << tile.name;
        return names;
    }
    static QStringList shownCategories(const ProductGridController &grid)
    {
        QStringList shown;
        // Each category row is a variant map. Only rows whose "shown" key is true add their
        // "name", so a grid that shows one category yields a single name.
        for (const QVariant &row : grid.categoryRows()) {
            if (row.toMap().value(QStringLiteral("shown")).toBool())
                shown << row.toMap().value(QStringLiteral("name")).toString();
        }
        return shown;
    }

private slots:
    void init()
    {
        m_till = std::make_unique<TillHarness>();
        // If the harness cannot start signed in, the slot fails here before its body runs.
        QVERIFY(m_till->startSignedIn());
    }
    // Dropping the harness tears down its store and server, so the next slot's init starts from
    // nothing.
    void cleanup() { m_till.reset(); }

    // ---- Rules ----

    void categories_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QVariant>("selected");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QVariant>("shown");
        QTest::addColumn<QStringList>("grid");

        // Item holds a PLU, a name, a department and a position. Tea has position 2 and Coffee 1.
        // Soft Drinks mixes a position with none. "beer" is lower case. Gift has no department and
        // Blank has an empty one.
        const QList<Item> venue{{1, "Tea", QStringLiteral("Hot Drinks"), 2},
                                {2, "Coffee", QStringLiteral("Hot Drinks"), 1},
                                {3, "Cola", QStringLiteral("Soft Drinks"), std::nullopt},
                                {4, "Apple juice", QStringLiteral("Soft Drinks"), std::nullopt},
                                {5, "Lemonade", QStringLiteral("Soft Drinks"), 9},
                                {6, "beer", QStringLiteral("beer"), std::nullopt},
                                {7, "Gift", std::nullopt, std::nullopt},
                                {8, "Blank", QString(), std::nullopt}};
        // Categories sort with upper case before lower, so "beer" comes last, and Gift and Blank
        // add none. With nothing selected, the first category (Hot Drinks) is shown, and its
        // products go by position: Coffee (1) before Tea (2).
        QTest::newRow("first category, positions first then names")
            << venue << QVariant() << QStringList{"Hot Drinks", "Soft Drinks", "beer"} << QVariant("Hot Drinks")
            << QStringList{"Coffee", "Tea"};
        // Lemonade has a position (9), so it leads. The two without positions follow by name:
        // Apple juice before Cola.
        QTest::newRow("the selected one")
            << venue << QVariant("Soft Drinks") << QStringList{"Hot Drinks", "Soft Drinks", "beer"}
            << QVariant("Soft Drinks") << QStringList{"Lemonade", "Apple juice", "Cola"};
        // shownCategory keeps a chosen name even when no product carries it, and gridOf then gives
        // no tiles.
        QTest::newRow("a selection that left the catalogue stays")
            << venue << QVariant("Wines") << QStringList{"Hot Drinks", "Soft Drinks", "beer"} << QVariant("Wines")
            << QStringList{};
        // "Bar", "Bar " and "bar" are three separate categories, sorted with the trailing-space
        // one between the other two. The first, "Bar", holds only A.
        QTest::newRow("case and spaces count")
            << QList<Item>{{1, "A", QStringLiteral("Bar"), std::nullopt}, {2, "B", QStringLiteral("bar"), std::nullopt},
                           {3, "C", QStringLiteral("Bar "), std::nullopt}}
            << QVariant() << QStringList{"Bar", "Bar ", "bar"} << QVariant("Bar") << QStringList{"A"};
        // No product has a non-empty department, so there are no categories and none is shown. The
        // grid then holds the products with no department: Card by its position, then Gift. Blank,
        // whose department is an empty text, appears in neither.
        QTest::newRow("no departments: those without one")
            << QList<Item>{{7, "Gift", std::nullopt, std::nullopt}, {8, "Blank", QString(), std::nullopt},
                           {9, "Card", std::nullopt, 1}}
            << QVariant() << QStringList{} << QVariant() << QStringList{"Card", "Gift"};
    }
    void categories()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QVariant, selected);
        QFETCH(QStringList, categories);
        QFETCH(QVariant, shown);
        QFETCH(QStringList, grid);
        const std::vector<Product> products = productsOf(items);
        const QStringList found = ProductGridController::categoriesOf(products);
        QCOMPARE(found, categories);
        // A null variant stands for "nothing selected" and becomes an empty optional, the same
        // input the controller itself would pass.
        const std::optional<QString> chosen = selected.isNull() ? std::nullopt : std::optional(selected.toString());
        const std::optional<QString> showing = ProductGridController::shownCategory(found, chosen);
        QCOMPARE(showing, shown.isNull() ? std::nullopt : std::optional(shown.toString()));
        // The grid is built from the category actually shown, not the one selected. This is why
        // the Wines row expects no tiles.
        QCOMPARE(namesOf(ProductGridController::gridOf(products, showing)), grid);
    }

    void tileShape_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<double>("aspect");
        // Item's fifth field is an emoji and its sixth a picture address. When no product has
        // either, tiles use the 1.5 aspect.
        QTest::newRow("no picture or emoji") << QList<Item>{{1, "A", QStringLiteral("D"), 1}, {2, "B", QStringLiteral("D"), 2}}
                                            << 1.5;
        // One emoji on any product in the list is enough to turn every tile square (1.0).
        QTest::newRow("one emoji") << QList<Item>{{1, "A", QStringLiteral("D"), 1},
                                                  {2, "B", QStringLiteral("D"), 2, QStringLiteral("\u2615")}}
                                   << 1.0;
        QTest::newRow("one picture") << QList<Item>{{1, "A", QStringLiteral("D"), 1, std::nullopt, QStringLiteral("https://x.test/a.png")}}
                                     << 1.0;
        // Empty emoji and picture texts count as none, so the aspect stays 1.5.
        QTest::newRow("empty texts are none") << QList<Item>{{1, "A", QStringLiteral("D"), 1, QString(), QString()}} << 1.5;
        // An empty product list also gives 1.5.
        QTest::newRow("empty grid") << QList<Item>{} << 1.5;
    }
    void tileShape()
    {
        QFETCH(QList<Item>, items);
        QFETCH(double, aspect);
        QCOMPARE(ProductGridController::aspectOf(productsOf(items)), aspect);
    }

    void tiles_data()
    {
        QTest::addColumn<QVariant>("buttonColour");
        QTest::addColumn<QVariant>("shown");
        QTest::addColumn<QRgb>("colour");
        // A readable hex button colour is used as given, made fully opaque.
        QTest::newRow("its own colour") << QVariant("#6d4c41") << QVariant("Coffee") << QRgb(0xFF6D4C41);
        // "brown" is not taken as a button colour, so the tile falls back to the shown category's
        // colour.
        QTest::newRow("unreadable: the category's") << QVariant("brown") << QVariant("Coffee") << QRgb(0xFF8D5524);
        QTest::newRow("none: the category's") << QVariant() << QVariant("Food") << QRgb(0xFFF4633A);
        // With no button colour and no category shown, the tile gets the default colour.
        QTest::newRow("no category: the default") << QVariant() << QVariant() << QRgb(0xFF4BA3F5);
    }
    void tiles()
    {
        QFETCH(QVariant, buttonColour);
        QFETCH(QVariant, shown);
        QFETCH(QRgb, colour);
        Product p = productOf({12, "Latte", QStringLiteral("Coffee"), 1});
        // 320 minor units format as "£3.20".
        p.priceMinor = 320;
        p.buttonColor = buttonColour.isNull() ? std::nullopt : std::optional(buttonColour.toString());
        // A pricing engine with no promotions, so the tile carries no badge.
        const PricingEngine none({});
        const ProductGridController::Tile tile = ProductGridController::tileFor(
            p, shown.isNull() ? std::nullopt : std::optional(shown.toString()), none, QStringLiteral("http://h"));
        QCOMPARE(tile.colour.rgba(), colour);
        QCOMPARE(tile.name, QStringLiteral("Latte"));
        QCOMPARE(tile.priceText, QStringLiteral("£3.20"));
        QVERIFY(tile.badgeText.isEmpty());
    }

    void badges_data()
    {
        QTest::addColumn<QList<Promotion>>("promotions");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("colour");
        // promotion() takes an id, kind, value, scope, scope value, badge text, badge colour and
        // optionally a PLU list. A department promotion on Coffee badges the Latte tile in its own
        // colour.
        QTest::newRow("department badge")
            << QList<Promotion>{promotion(1, "percent", 100, "department", "Coffee", "10% off", "#f57f17")}
            << "10% off" << QRgb(0xFFF57F17);
        // An unreadable badge colour still gives a badge, coloured with the fallback shown.
        QTest::newRow("unreadable colour")
            << QList<Promotion>{promotion(1, "percent", 100, "group", "Group of Latte", "Deal", "pink")} << "Deal"
            << QRgb(0xFFD81B60);
        // An empty badge text means no badge. badges() only checks the colour when a text is
        // expected, so the 0 here is never compared.
        QTest::newRow("no badge text") << QList<Promotion>{promotion(1, "percent", 100, "order", nullptr, "")}
                                       << "" << QRgb(0);
        // A product-scoped promotion lists PLU 99 only, and Latte is PLU 12, so no badge.
        QTest::newRow("another product") << QList<Promotion>{promotion(1, "amount", 50, "product", nullptr, "50p off",
                                                                       "#000000", Json::array({99}))}
                                         << "" << QRgb(0);
        // Both promotions reach Latte. The product-scoped one's badge "High" is taken over the
        // order-wide "Low".
        QTest::newRow("highest priority first")
            << QList<Promotion>{promotion(1, "amount", 50, "order", nullptr, "Low", "#000000"),
                                promotion(2, "amount", 50, "product", nullptr, "High", "#ffffff", Json::array({12}))}
            << "High" << QRgb(0xFFFFFFFF);
    }
    void badges()
    {
        QFETCH(QList<Promotion>, promotions);
        QFETCH(QString, text);
        QFETCH(QRgb, colour);
        const ProductGridController::Tile tile = ProductGridController::tileFor(productOf({12, "Latte", QStringLiteral("Coffee"), 1}),
                                                                  QStringLiteral("Coffee"), PricingEngine(promotions),
                                                                  QStringLiteral("http://h"));
        QCOMPARE(tile.badgeText, text);
        // A colour only means something when there is a badge to show it.
        if (!text.isEmpty())
            QCOMPARE(tile.badgeColour.rgba(), colour);
    }

    // Pictures come only from http and https addresses (a path lives on the back office).
    void pictureAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        // Addresses with an http or https scheme are kept as given.
        QTest::newRow("https") << "https://cdn.test/latte.png" << "https://cdn.test/latte.png";
        // The scheme is accepted in any case and comes back lower case.
        QTest::newRow("http") << "HTTP://cdn.test/latte.png" << "http://cdn.test/latte.png";
        // Absolute and relative paths are both joined to the back-office base that is passed in.
        QTest::newRow("path on the back office") << "/static/latte.png" << "http://127.0.0.1:9/static/latte.png";
        QTest::newRow("relative path") << "static/latte.png" << "http://127.0.0.1:9/static/latte.png";
        // Any other scheme, an https address with no host, or a blank text gives an empty address.
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("resource") << "qrc:/assets/brand/tiloma_logo.png" << "";
        QTest::newRow("data") << "data:image/png;base64,AAAA" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("no host") << "https:///x.png" << "";
        QTest::newRow("blank") << "  " << "";
    }
    void pictureAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        // An empty QUrl prints as the empty string, which is what the rejected rows expect.
        QCOMPARE(ProductGridController::pictureAddress(text, QStringLiteral("http://127.0.0.1:9")).toString(), address);
    }

    // ---- On the store ----

    // The grid follows the catalogue's live list, the chosen category and the promotions; a tap
    // hands back only a product the grid shows.
    void followsTheCatalogue()
    {
        // The second argument to productOf is the price in minor units.
        putProducts(context(), {productOf({1001, "Flat White", QStringLiteral("Hot Drinks"), 1}, 320),
                                productOf({2001, "Cola", QStringLiteral("Soft Drinks"), 1}, 180)});
        auto grid = gridOn();
        QVERIFY(grid);
        // QTRY because catalogue changes reach the grid asynchronously. Only the first category,
        // Hot Drinks, is on screen.
        QTRY_COMPARE(tileNames(*grid), QStringList{"Flat White"});
        QCOMPARE(shownCategories(*grid), QStringList{"Hot Drinks"});
        // Both categories are listed as rows even though only one is shown.
        QCOMPARE(grid->categoryRows().size(), 2);
        QCOMPARE(grid->tileAspect(), 1.5);
        QVERIFY(!grid->isEmpty());

        QSignalSpy tapped(grid.get(), &ProductGridController::productTapped);
        // Cola (2001) is in a category that is not shown, and no product has PLU 42, so neither
        // tap emits.
        grid->tapProduct(2001);
        grid->tapProduct(42);
        QCOMPARE(tapped.count(), 0);
        grid->tapProduct(1001);
        QCOMPARE(tapped.count(), 1);
        // The signal carries the whole Product, read back here by PLU.
        QCOMPARE(tapped.front().front().value<Product>().pluId, 1001);

        // The category switch takes effect at once: the next comparisons do not retry.
        grid->selectCategory(QStringLiteral("Soft Drinks"));
        QCOMPARE(tileNames(*grid), QStringList{"Cola"});
        QCOMPARE(shownCategories(*grid), QStringList{"Soft Drinks"});
        grid->tapProduct(2001);
        QCOMPARE(tapped.count(), 2);
        QCOMPARE(tapped.last().front().value<Product>().name, QStringLiteral("Cola"));

        // An edit of the catalogue shows at once; a category left empty says so.
        putProducts(context(), {productOf({2002, "Lemonade", QStringLiteral("Soft Drinks"), 2, QStringLiteral("\U0001F34B")}),
                                productOf({1001, "Flat White", QStringLiteral("Hot Drinks"), 1})});
        // Cola is gone and Lemonade is in Soft Drinks. Its emoji turns the tiles square.
        QTRY_COMPARE(tileNames(*grid), QStringList{"Lemonade"});
        QCOMPARE(grid->tileAspect(), 1.0);
        putProducts(context(), {productOf({1001, "Flat White", QStringLiteral("Hot Drinks"), 1})});
        // Soft Drinks stays selected after its last product is removed, so the grid is empty and
        // says so.
        QTRY_VERIFY(grid->isEmpty());
        QCOMPARE(grid->emptyText(), QStringLiteral("No products in this category."));
        // A PLU that has left the catalogue emits nothing.
        grid->tapProduct(2002);
        QCOMPARE(tapped.count(), 2);

        // Promotions put their badges on the tiles they discount.
        grid->selectCategory(QStringLiteral("Hot Drinks"));
        QCOMPARE(grid->tiles().front().badgeText, QString());
        // A percent value of 100 is shown as "10% off". Every day is set in days_of_week, so the
        // promotion applies whatever the test's date.
        QVERIFY(loadPromotions(*m_till, Json::array({Json{{"id", 1}, {"name", "Coffee morning"}, {"kind", "percent"},
                                                          {"value", 100}, {"scope", "department"},
                                                          {"scope_value", "Hot Drinks"}, {"days_of_week", "1111111"},
                                                          {"badge_text", "10% off"}, {"badge_colour", "#2e7d32"},
                                                          {"priority", 3}}})));
        QTRY_COMPARE(grid->tiles().front().badgeText, QStringLiteral("10% off"));
        // The badge colour is parsed from the promotion and made opaque.
        QCOMPARE(grid->tiles().front().badgeColour.rgba(), QRgb(0xFF2E7D32));
    }
};

// Runs the slots under a non-GUI application, so nothing here needs a window.
QTEST_GUILESS_MAIN(TestProductGridController)
#include "tst_product_grid_controller.moc"
