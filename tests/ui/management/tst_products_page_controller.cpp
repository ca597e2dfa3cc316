/*
 * Tests the products page controller in two stages. First its static helpers run on a fixed
 * six-product catalogue: filters, search, department lists, stock value, overview counts, colour
 * and thumbnail parsing, and row texts. The dialog controller's formatting and parsing of price,
 * stock, tax and printer route are checked alongside. Then the controller runs over a live store:
 * the tests seed rows, attach the context and wait for loading to end. They check that the summary
 * cards count every product while the rows follow the chosen filter, department and search, that
 * saves show up in the rows, that the last of rapid choices wins, and that a failed store ends the
 * wait with its reason.
 */
#include "management_fixture.h"

#include "ui/management/products_page_controller.h"

#include <QColor>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using ProductFilter = ProductsPageController::Filter;

namespace {

// Tax defaults to 20 and the button to 1, so a product counts as unassigned only when given
// std::nullopt.
Product product(qint64 plu, const QString &name, qint64 priceMinor, double stock,
                std::optional<QString> department = std::nullopt, std::optional<qint64> button = 1)
{
    Product p;
    p.pluId = plu;
    p.name = name;
    p.priceMinor = priceMinor;
    p.stockQuantity = stock;
    p.taxPercentage = 20;
    p.departmentName = department;
    p.buttonPosition = button;
    return p;
}

// Each entry probes an edge. Lager has stock 0 and Mug has -2 (both out), Crisps has 5 (low), and
// Ale has 1.5 (low). Cider has 5.5 (not low), price 0 and no button. The text "12" appears in
// Lager's PLU 112, in the name "Tea 12" and in the department "Bar 12". "snacks" is lowercase.
std::vector<Product> catalogue()
{
    return {
        product(112, QStringLiteral("Lager"), 540, 0, QStringLiteral("Bar")),
        product(3, QStringLiteral("Crisps"), 120, 5, QStringLiteral("snacks")),
        product(4, QStringLiteral("Cider"), 0, 5.5, QStringLiteral("Bar"), std::nullopt),
        product(5, QStringLiteral("Mug"), 800, -2, std::nullopt),
        product(6, QStringLiteral("Tea 12"), 250, 40, QStringLiteral("Hot drinks")),
        product(7, QStringLiteral("Ale"), 480, 1.5, QStringLiteral("Bar 12")),
    };
}

QStringList names(const std::vector<Product> &products)
{
    QStringList list;
    for (const Product &p : products)
        list << p.name;
    return list;
}

} // namespace

class TestProductsPageController : public QObject
{
    Q_OBJECT

private slots:
    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("kept");
        // With no filter, all six come back in name order, not catalogue order.
        QTest::newRow("all") << int(ProductFilter::All)
                             << QStringList{"Ale", "Cider", "Crisps", "Lager", "Mug", "Tea 12"};
        // Stock 0 is out, not low; 5 is low; 5.5 neither; -2 out.
        QTest::newRow("low stock") << int(ProductFilter::LowStock) << QStringList{"Ale", "Crisps"};
        QTest::newRow("out of stock") << int(ProductFilter::OutOfStock) << QStringList{"Lager", "Mug"};
        // Cider is the only product with price 0 and the only one without a button, so it is alone
        // in both lists.
        QTest::newRow("no price") << int(ProductFilter::NoPrice) << QStringList{"Cider"};
        QTest::newRow("no button") << int(ProductFilter::Unassigned) << QStringList{"Cider"};
    }
    void filters()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, kept);
        // The arguments are the products, a department, a filter and a search; an empty department
        // or search leaves them unrestricted.
        QCOMPARE(names(ProductsPageController::kept(catalogue(), {}, ProductFilter(filter), {})), kept);
    }

    void search_data()
    {
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("kept");
        // Lager matches by PLU 112, Tea 12 by name, and Ale by its department "Bar 12".
        QTest::newRow("12: the PLU, a name, a department") << "" << "12" << QStringList{"Ale", "Lager", "Tea 12"};
        QTest::newRow("case is ignored") << "" << "LAG" << QStringList{"Lager"};
        QTest::newRow("a department's name") << "" << "snack" << QStringList{"Crisps"};
        // With the leading space kept, the PLU text "112" no longer matches, so Lager drops out.
        QTest::newRow("a leading space is kept") << "" << " 12" << QStringList{"Ale", "Tea 12"};
        // A department must match exactly, so "Bar" keeps Cider and Lager but not Ale in "Bar 12".
        QTest::newRow("a department chosen") << "Bar" << "" << QStringList{"Cider", "Lager"};
        // Unlike the search, the department is case-sensitive, so "bar" keeps nothing.
        QTest::newRow("department exactly") << "bar" << "" << QStringList{};
        QTest::newRow("department and search") << "Bar" << "cid" << QStringList{"Cider"};
    }
    void search()
    {
        QFETCH(QString, department);
        QFETCH(QString, search);
        QFETCH(QStringList, kept);
        QCOMPARE(names(ProductsPageController::kept(catalogue(), department, ProductFilter::All, search)), kept);
    }

    void departmentsSortByCodeUnits()
    {
        // In code-unit order, uppercase letters sort before lowercase, so "snacks" comes last, and
        // "Bar" precedes "Bar 12" as its prefix.
        QCOMPARE(ProductsPageController::departmentsOf(catalogue()),
                 (QStringList{"Bar", "Bar 12", "Hot drinks", "snacks"}));
    }

    // Negative stock lowers the value; the sum is rounded once.
    void stockValue()
    {
        // 0 + 600 + 0 - 1600 + 10000 + 720
        QCOMPARE(ProductsPageController::stockValueMinor(catalogue()), std::optional<qint64>(9720));
        // The values 0.5 and 0.25 times price 1 sum to 0.75, which is expected as 1.
        std::vector<Product> halves{product(1, "a", 1, 0.5), product(2, "b", 1, 0.25)};
        QCOMPARE(ProductsPageController::stockValueMinor(halves), std::optional<qint64>(1));
        // Maximum price times a million units overflows qint64, so no value is given rather than a
        // wrapped one.
        std::vector<Product> huge{product(1, "a", std::numeric_limits<qint64>::max(), 1e6)};
        QCOMPARE(ProductsPageController::stockValueMinor(huge), std::nullopt);
    }

    // The cards count every product; the name order is worked out once per delivery.
    void overviewAndListing()
    {
        const ProductsPageController::Overview overview = ProductsPageController::overviewOf(catalogue());
        // The counts come in the order all, low, out, no price and no button, matching the filters
        // test above.
        QCOMPARE(overview.counts, (std::array<qsizetype, 5>{6, 2, 2, 1, 1}));
        QCOMPARE(overview.stockValueMinor, std::optional<qint64>(9720));
        QCOMPARE(overview.departments, (QStringList{"Bar", "Bar 12", "Hot drinks", "snacks"}));

        const auto products = std::make_shared<const std::vector<Product>>(catalogue());
        const auto namesOf = [&products](const std::vector<qsizetype> &positions) {
            QStringList list;
            for (const qsizetype position : positions)
                list << (*products)[size_t(position)].name;
            return list;
        };
        // With no name order passed, listingOf sorts by name and also builds the overview. kept
        // holds positions into the shared vector, not copies.
        const ProductsPageController::Listing first =
            ProductsPageController::listingOf(products, nullptr, {}, ProductFilter::All, {});
        QVERIFY(first.overview.has_value());
        QCOMPARE(first.overview->counts, overview.counts);
        QCOMPARE(namesOf(first.kept), (QStringList{"Ale", "Cider", "Crisps", "Lager", "Mug", "Tea 12"}));
        // Passing the earlier byName back means the same order is reused and no new overview is
        // produced, as for a new choice over the same delivery.
        const ProductsPageController::Listing again =
            ProductsPageController::listingOf(products, first.byName, QStringLiteral("Bar"), ProductFilter::All, {});
        QVERIFY(!again.overview.has_value());
        QCOMPARE(again.byName, first.byName);
        QCOMPARE(namesOf(again.kept), (QStringList{"Cider", "Lager"}));
    }

    void buttonColours_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QRgb>>("colour");
        // Every '#' is removed and the rest is read as one hex number. Up to six digits are
        // opaque, so "FFF" becomes 0x000FFF with alpha FF. Seven or eight digits carry their own
        // alpha, so "1234567" gives alpha 0x01.
        QTest::newRow("six digits") << std::make_optional<QString>("#1E9184") << std::make_optional<QRgb>(0xFF1E9184);
        QTest::newRow("eight with alpha") << std::make_optional<QString>("80FF0000")
                                          << std::make_optional<QRgb>(0x80FF0000);
        QTest::newRow("seven digits carry alpha") << std::make_optional<QString>("#1234567")
                                                  << std::make_optional<QRgb>(0x01234567);
        QTest::newRow("three digits are opaque") << std::make_optional<QString>("#FFF")
                                                 << std::make_optional<QRgb>(0xFF000FFF);
        QTest::newRow("every # goes") << std::make_optional<QString>("#ab#cd#ef")
                                      << std::make_optional<QRgb>(0xFFABCDEF);
        // More than eight digits, non-hex text, a sign, nothing after '#', or no text at all give
        // no colour.
        QTest::newRow("more than eight digits") << std::make_optional<QString>("#FF1E918400")
                                                << std::optional<QRgb>();
        QTest::newRow("not hex") << std::make_optional<QString>("red") << std::optional<QRgb>();
        QTest::newRow("a sign") << std::make_optional<QString>("-FF") << std::optional<QRgb>();
        QTest::newRow("empty") << std::make_optional<QString>("#") << std::optional<QRgb>();
        QTest::newRow("none") << std::optional<QString>() << std::optional<QRgb>();
    }
    void buttonColours()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QRgb>, colour);
        const std::optional<QColor> read = ProductsPageController::buttonColor(text);
        QCOMPARE(read.has_value(), colour.has_value());
        if (read)
            QCOMPARE(read->rgba(), *colour);
    }

    void thumbnails_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<QString>("source");
        // Only http and https addresses are passed on as the image source. File, resource and bare
        // path addresses give an empty source, as does no address.
        QTest::newRow("https") << std::make_optional<QString>("https://cdn.test/a.png") << "https://cdn.test/a.png";
        QTest::newRow("http") << std::make_optional<QString>("http://127.0.0.1:8080/a.png")
                              << "http://127.0.0.1:8080/a.png";
        QTest::newRow("a file") << std::make_optional<QString>("file:///etc/passwd") << "";
        QTest::newRow("a resource") << std::make_optional<QString>("qrc:/assets/brand/tiloma_logo.png") << "";
        QTest::newRow("a path") << std::make_optional<QString>("/img/a.png") << "";
        QTest::newRow("none") << std::optional<QString>() << "";
    }
    void thumbnails()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(QString, source);
        QCOMPARE(ProductsPageController::thumbnailSource(url), source);
    }

    void thumbnailLetters()
    {
        // The first character is uppercased. A base letter with a combining accent stays together
        // as one character, and an emoji, when set, replaces the letter.
        Product p = product(1, QStringLiteral("éclair"), 100, 1);
        QCOMPARE(ProductsPageController::thumbnailLetter(p), QStringLiteral("É"));
        p.name = QStringLiteral("e\u0301clair"); // a letter and its accent: one character
        QCOMPARE(ProductsPageController::thumbnailLetter(p), QStringLiteral("E\u0301"));
        p.emoji = QStringLiteral("🍺");
        QCOMPARE(ProductsPageController::thumbnailLetter(p), QStringLiteral("🍺"));
    }

    void rowTexts()
    {
        Product lager = product(112, QStringLiteral("Lager"), 0, 1.5, QStringLiteral("Bar"), std::nullopt);
        lager.groupName = QStringLiteral("Draught");
        lager.printerRoute = QStringLiteral("bar");
        lager.taxPercentage = 12.5;
        const QVariantMap row = ProductsPageController::rowOf(lager);
        QStringList tags;
        for (const QVariant &tag : row.value("tags").toList())
            tags << tag.toMap().value("text").toString();
        // The tags come in a fixed order: PLU, department, group, route after an arrow, and "No
        // button" when no button position is set.
        QCOMPARE(tags, (QStringList{"PLU 112", "Bar", "Draught", "\u2192 bar", "No button"}));
        QCOMPARE(row.value("priceText").toString(), QStringLiteral("£0.00"));
        QVERIFY(row.value("noPrice").toBool());
        QCOMPARE(row.value("vatText").toString(), QStringLiteral("12.5% VAT"));
        QCOMPARE(row.value("stockText").toString(), QStringLiteral("1.5"));
        QCOMPARE(row.value("stockLevel").toString(), QStringLiteral("low"));
        // 1.5 gives 0.075, which is 1.5 / 20. Stock 40 reads 1.0, so the fraction is capped at
        // full, and negative stock reads 0.
        QCOMPARE(row.value("stockFraction").toDouble(), 0.075);

        const QVariantMap out = ProductsPageController::rowOf(product(5, "Mug", 800, -2));
        QCOMPARE(out.value("stockText").toString(), QStringLiteral("Out"));
        QCOMPARE(out.value("stockLevel").toString(), QStringLiteral("out"));
        QCOMPARE(out.value("stockFraction").toDouble(), 0.0);
        QCOMPARE(out.value("vatText").toString(), QStringLiteral("20% VAT"));
        QCOMPARE(ProductsPageController::rowOf(product(6, "Tea", 250, 40)).value("stockFraction").toDouble(), 1.0);
    }

    void dialogFields_data()
    {
        QTest::addColumn<qint64>("price");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("tax");
        QTest::addColumn<QStringList>("texts");
        // Price is shown in pounds with two decimals. Stock drops its decimals when whole and
        // otherwise shows two, so 1.5 reads "1.50", while tax uses its shortest form.
        QTest::newRow("whole") << qint64(1999) << 12.0 << 20.0 << QStringList{"19.99", "12", "20"};
        QTest::newRow("fractions") << qint64(5) << 1.5 << 12.5 << QStringList{"0.05", "1.50", "12.5"};
        QTest::newRow("negative") << qint64(-150) << -2.0 << 0.0 << QStringList{"-1.50", "-2", "0"};
    }
    void dialogFields()
    {
        QFETCH(qint64, price);
        QFETCH(double, stock);
        QFETCH(double, tax);
        QFETCH(QStringList, texts);
        ProductDialogController dialog;
        Product p = product(1, "x", price, stock);
        p.taxPercentage = tax;
        dialog.open(p);
        QCOMPARE((QStringList{dialog.priceText(), dialog.stockText(), dialog.taxText()}), texts);
    }

    // A typed letter must not store 0 and sell the product free.
    void dialogReading_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<std::optional<qint64>>("pence");
        QTest::addColumn<QStringList>("errors");
        const QStringList none{"", "", ""};
        // As a double, 1.005 is just below 1.005, so times 100 it rounds to 100, not 101.
        QTest::newRow("19.99") << "19.99" << "12" << "20" << std::make_optional<qint64>(1999) << none;
        QTest::newRow("1.005 as a double") << "1.005" << "12" << "20" << std::make_optional<qint64>(100) << none;
        // Spaces around each field are ignored.
        QTest::newRow("spaces") << " 4.5 " << " 3 " << " 0 " << std::make_optional<qint64>(450) << none;
        QTest::newRow("zero is a price") << "0" << "0" << "0" << std::make_optional<qint64>(0) << none;
        QTest::newRow("letters in the price") << "abc" << "12" << "20" << std::optional<qint64>()
                                              << QStringList{"Enter the price in pounds, such as 4.50.", "", ""};
        QTest::newRow("an empty stock") << "1" << "" << "20" << std::optional<qint64>()
                                        << QStringList{"", "Enter the stock as a number, such as 12.", ""};
        // A comma is not read as a decimal point.
        QTest::newRow("a comma") << "1,50" << "1" << "20" << std::optional<qint64>()
                                 << QStringList{"Enter the price in pounds, such as 4.50.", "", ""};
        QTest::newRow("not finite") << "inf" << "nan" << "20" << std::optional<qint64>()
                                    << QStringList{"Enter the price in pounds, such as 4.50.",
                                                   "Enter the stock as a number, such as 12.", ""};
        // Each field has its own range and message, and all three errors are reported from one
        // read.
        QTest::newRow("out of range") << "-1" << "2000000" << "120" << std::optional<qint64>()
                                      << QStringList{"Enter a price from 0 to 100000.",
                                                     "Enter a stock from -1000000 to 1000000.",
                                                     "Enter a VAT rate from 0 to 100."};
    }
    void dialogReading()
    {
        QFETCH(QString, price);
        QFETCH(QString, stock);
        QFETCH(QString, tax);
        QFETCH(std::optional<qint64>, pence);
        QFETCH(QStringList, errors);
        ProductDialogController dialog;
        dialog.open(product(1, "x", 100, 1));
        dialog.setPriceText(price);
        dialog.setStockText(stock);
        dialog.setTaxText(tax);
        const std::optional<ProductEdit> edit = dialog.read();
        // read gives no edit whenever any field has an error.
        QCOMPARE(edit ? std::make_optional(edit->priceMinor) : std::nullopt, pence);
        QCOMPARE((QStringList{dialog.priceError(), dialog.stockError(), dialog.taxError()}), errors);
    }

    void routes_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<std::optional<QString>>("saved");
        // The route choices run none 0, kitchen 1 and bar 2. A stored route outside them has index
        // -1 and is saved unchanged unless another choice is made, and choosing 0 clears it.
        QTest::newRow("none") << std::optional<QString>() << 0 << -1 << std::optional<QString>();
        QTest::newRow("kitchen") << std::make_optional<QString>("kitchen") << 1 << -1
                                 << std::make_optional<QString>("kitchen");
        QTest::newRow("another route is kept") << std::make_optional<QString>("pizza") << -1 << -1
                                               << std::make_optional<QString>("pizza");
        QTest::newRow("another route, bar chosen") << std::make_optional<QString>("pizza") << -1 << 2
                                                   << std::make_optional<QString>("bar");
        QTest::newRow("kitchen, none chosen") << std::make_optional<QString>("kitchen") << 1 << 0
                                              << std::optional<QString>();
    }
    void routes()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, index);
        QFETCH(int, chosen);
        QFETCH(std::optional<QString>, saved);
        ProductDialogController dialog;
        Product p = product(1, "x", 100, 1);
        p.printerRoute = stored;
        dialog.open(p);
        QCOMPARE(dialog.routeIndex(), index);
        if (chosen >= 0)
            dialog.setRouteIndex(chosen);
        QCOMPARE(dialog.read()->printerRoute, saved);
    }

    // Over the live query: the summary counts all products, whatever is chosen; the writes show
    // at once.
    void theScreenOverTheStore()
    {
        ManagementFixture f;
        QVERIFY(f.start());
        result(f.context().database().run([](Connection &c) {
            for (const Product &p : catalogue()) {
                auto row = ProductsCompanion::insert(p.name, p.priceMinor);
                row.pluId = p.pluId;
                row.stockQuantity = p.stockQuantity;
                row.departmentName = p.departmentName;
                row.buttonPosition = p.buttonPosition;
                c.insert(row);
            }
        }));
        auto owner = std::make_unique<ProductsPageController>();
        ProductsPageController &page = *owner;
        // The controller reports loading before it has a context.
        QVERIFY(page.isLoading());
        page.setAppContext(&f.context());
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(page.hasDepartments());
        // The first choice is "All departments", so choice 1 is the first sorted department,
        // "Bar".
        QCOMPARE(page.departmentChoices().first(), QStringLiteral("All departments"));

        page.setFilterValue(int(ProductFilter::NoPrice));
        page.chooseDepartment(1);
        QCOMPARE(page.department(), QStringLiteral("Bar"));
        const QVariantList summary = page.summaryList();
        QStringList counts;
        for (const QVariant &card : summary)
            counts << card.toMap().value("value").toString();
        // The cards ignore the chosen filter and department. The sixth card shows the stock value
        // of 9720 minor units as pounds.
        QCOMPARE(counts, (QStringList{"6", "2", "2", "1", "1", "£97.20"}));
        // The fourth card, no price, is marked as the active filter.
        QVERIFY(summary.at(3).toMap().value("selected").toBool());
        // Rows are refreshed asynchronously, so the count is polled until Cider, the one
        // priced-zero Bar product, is alone.
        QTRY_COMPARE(page.rows()->count(), 1);
        QCOMPARE(page.rows()->productAt(0)->name, QStringLiteral("Cider"));

        QSignalSpy messages(&page, &ProductsPageController::message);
        QVERIFY(page.openProduct(4));
        page.productDialog()->setPriceText(QStringLiteral("3.20"));
        QVERIFY(awaitTask(page.saveProductTask()));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Cider updated on this terminal"));
        // Cider now has a price, so it leaves the no-price list once the live query delivers the
        // update.
        QTRY_COMPARE(page.rows()->count(), 0); // it has a price now

        // Letters refuse the save and write nothing.
        QVERIFY(page.openProduct(4));
        page.productDialog()->setPriceText(QStringLiteral("free"));
        // Invalid input makes saveProduct return false at once, without starting a write.
        QVERIFY(!page.saveProduct());
        QCOMPARE(page.productDialog()->priceError(), QStringLiteral("Enter the price in pounds, such as 4.50."));
        QCOMPARE(messages.count(), 1);

        // Adding 24 to 1.5 stores 25.5; the dialog shows its figures without decimals.
        QVERIFY(page.openStock(7));
        // Ale's stock of 1.5 shows as 2.
        QCOMPARE(page.onHandText(), QStringLiteral("On hand now: 2"));
        page.setStockAmount(24);
        QCOMPARE(page.afterText(), QStringLiteral("After: 26"));
        awaitTask(page.addStockTask());
        // Clearing the department and filter and searching "ale" leaves Ale as the only row, so
        // row 0 shows its new stock.
        page.setDepartment({});
        page.setFilterValue(int(ProductFilter::All));
        page.setSearchText(QStringLiteral("ale"));
        const auto shownStock = [&page] {
            return page.rows()->data(page.rows()->index(0), ProductRowsModel::StockTextRole).toString();
        };
        QTRY_COMPARE(shownStock(), QStringLiteral("25.5"));
        QCOMPARE(messages.count(), 1);
        owner.reset(); // its live query goes before the store
        f.stop();
    }

    // The list is worked out away from the screen, so choices made in quick succession may
    // overtake one another: the last one is what stays on screen.
    void theLastChoiceWins()
    {
        ManagementFixture f;
        QVERIFY(f.start());
        result(f.context().database().run([](Connection &c) {
            // 3000 rows give each list computation enough work for later choices to overtake
            // earlier ones. Odd items go to Bar and even items to Kitchen.
            for (int i = 0; i < 3000; ++i) {
                auto row = ProductsCompanion::insert(QStringLiteral("Item %1").arg(i), 100 + i);
                row.pluId = 1000 + i;
                row.stockQuantity = i % 7;
                row.departmentName = i % 2 ? QStringLiteral("Bar") : QStringLiteral("Kitchen");
                c.insert(row);
            }
        }));
        auto owner = std::make_unique<ProductsPageController>();
        ProductsPageController &page = *owner;
        page.setAppContext(&f.context());
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(page.rows()->count(), 3000);

        QSignalSpy lists(&page, &ProductsPageController::listChanged);
        // Four searches and a department choice arrive without waiting for any of them to finish.
        for (const QString &typed : {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"),
                                     QStringLiteral("12")})
            page.setSearchText(typed);
        page.chooseDepartment(1); // "Bar"
        // "Item 12", "Item 120".."Item 129", "Item 312"... and PLUs with "12", odd items only.
        std::vector<Product> all;
        for (int i = 0; i < 3000; ++i) {
            Product p = product(1000 + i, QStringLiteral("Item %1").arg(i), 100 + i, i % 7,
                                i % 2 ? QStringLiteral("Bar") : QStringLiteral("Kitchen"));
            all.push_back(p);
        }
        // The expected names come from the same static filter run on an equivalent in-memory
        // catalogue. With the All filter, the defaulted button and tax do not matter.
        const QStringList expected =
            names(ProductsPageController::kept(all, QStringLiteral("Bar"), ProductFilter::All, QStringLiteral("12")));
        // Guards against an expectation too small to show that an older result was overtaken.
        QVERIFY(expected.size() > 10);
        const auto shown = [&page] {
            QStringList list;
            for (int row = 0; row < page.rows()->count(); ++row)
                list << page.rows()->productAt(row)->name;
            return list;
        };
        QTRY_COMPARE(shown(), expected);
        // Nothing older lands after it.
        QTest::qWait(200);
        QCOMPARE(shown(), expected);
        // The cards still count every product.
        QCOMPARE(page.summaryList().at(0).toMap().value("value").toString(), QStringLiteral("3000"));
        owner.reset();
        f.stop();
    }

    // A store that cannot open, or has closed, ends the wait with its reason in plain words.
    void aFailedStoreEndsTheWait_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("error");
        QTest::newRow("the folder cannot be made") << false << StoreError::textOf(StoreError::Kind::NotWritable);
        QTest::newRow("closed") << true << AppDatabase::closedText();
    }
    void aFailedStoreEndsTheWait()
    {
        QFETCH(bool, closed);
        QFETCH(QString, error);
        TillHarness till;
        QVERIFY(till.folder.isValid());
        // A plain file is created so that a folder beneath it cannot be made.
        QFile blocker(till.folder.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppPlatform platform = till.platform();
        // The closed case uses the real folder and closes the store afterwards. The other case
        // points below the file.
        const QString folder = closed ? till.folder.path() : blocker.fileName() + QStringLiteral("/sub");
        platform.databaseFolder = [folder] { return folder; };
        AppContext context(std::move(platform));
        if (closed)
            context.database().close();
        ProductsPageController page;
        page.setAppContext(&context);
        QTRY_VERIFY(!page.isLoading());
        // Only the start is compared, and the full text is printed if it fails.
        QVERIFY2(page.errorText().startsWith(error), qPrintable(page.errorText()));
        // A failed store leaves the list empty.
        QCOMPARE(page.rows()->count(), 0);
    }
};

QTEST_MAIN(TestProductsPageController)
#include "tst_products_page_controller.moc"
