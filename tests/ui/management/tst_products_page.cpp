/*
 * Drives the products page in QML through ManagementFixture, against a store seeded with four
 * products before each test. Tests find items by objectName, click and type into them, and use
 * QTRY to wait for asynchronous loading and writes. stored() reads a product straight from the
 * database to confirm what a save wrote. The cases cover the catalogue at phone and desktop
 * widths, search combined with a filter card, editing with price validation, a store closed before
 * loading, and adding stock.
 */
#include "support/qml_leak_suppressions.h"
#include "management_fixture.h"

#include <QTest>

class TestProductsPage : public QObject
{
    Q_OBJECT

    ManagementFixture m_f;

    // The page fills the window, and each message it emits is passed to note, which is what the
    // tests compare against through messages().
    bool load(int width = 1280)
    {
        return m_f.load("ProductsPage { objectName: \"page\"; anchors.fill: parent\n"
                        " onMessage: (text, durationMs) => note(text) }\n",
                        width);
    }

    // Selects the single products row whose plu_id matches, bypassing the page, so the tests check
    // what was actually written.
    Product stored(qint64 plu)
    {
        return result(m_f.context().database().run([plu](Connection &c) {
            return c.selectSingle<Product>(Query{&AppDatabase::products(),
                                                 Filter::equals(AppDatabase::products().column(QStringLiteral("plu_id")),
                                                                SqlValue(plu)),
                                                 {},
                                                 {}});
        }));
    }


private slots:
    void initTestCase() { ManagementFixture::startCase(); }

    // Warnings from the previous test are cleared before the store starts. Each test then gets the
    // same four rows: two Draught products with buttons, a Food product with stock 0 and no
    // button, and a Coffee product with price 0 and stock 1.5.
    void init()
    {
        qmltest::clearWarnings();
        QVERIFY(m_f.start());
        result(m_f.context().database().run([](Connection &c) {
            const auto add = [&c](qint64 plu, const char *name, qint64 price, double stock, const char *department,
                                  std::optional<QString> colour, std::optional<qint64> button) {
                auto row = ProductsCompanion::insert(QString::fromUtf8(name), price);
                row.pluId = plu;
                row.stockQuantity = stock;
                row.taxPercentage = 20.0;
                row.departmentName = QString::fromUtf8(department);
                row.buttonColor = colour;
                row.buttonPosition = button;
                c.insert(row);
            };
            add(3001, "House Lager (pint)", 540, 48, "Draught", QStringLiteral("#1E9184"), 1);
            add(3002, "Cider (pint)", 520, 3, "Draught", std::nullopt, 2);
            add(4001, "Fish & Chips", 1450, 0, "Food", QStringLiteral("#F4633A"), std::nullopt);
            add(1001, "Flat White", 0, 1.5, "Coffee", std::nullopt, 4);
        }));
    }

    void cleanup() { m_f.finish(); }
    void cleanupTestCase() { ManagementFixture::endCase(); }

    void theCatalogue_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desktop") << 1280;
    }
    void theCatalogue()
    {
        QFETCH(int, width);
        QVERIFY(load(width));
        QTRY_VERIFY(m_f.shown(QStringLiteral("productRow_3001")));
        // Card 0 counts all four products. Card 1, low stock, counts 2: Cider at 3 and Flat White
        // at 1.5. Stock 48 is not low, and 0 counts as out.
        QCOMPARE(m_f.text(QStringLiteral("productsCard0Value")), QStringLiteral("4"));
        QCOMPARE(m_f.text(QStringLiteral("productsCard1Value")), QStringLiteral("2"));
        QCOMPARE(m_f.text(QStringLiteral("productRow_4001Stock")), QStringLiteral("Out"));
        QCOMPARE(m_f.text(QStringLiteral("productRow_1001Stock")), QStringLiteral("1.5"));
        // The thumbnail letter is the first character of "House Lager (pint)".
        QCOMPARE(m_f.text(QStringLiteral("productRow_3001Letter")), QStringLiteral("H"));
        m_f.screenshot(QStringLiteral("products-%1").arg(width));
    }

    void searchAndFilter()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("productRow_3001")));
        // "pint" keeps the two Draught products and hides Fish & Chips.
        m_f.setText(QStringLiteral("productsSearch"), QStringLiteral("pint"));
        QTRY_VERIFY(!m_f.shown(QStringLiteral("productRow_4001")));
        QVERIFY(m_f.shown(QStringLiteral("productRow_3002")));
        // Card 2 is the out-of-stock filter. Neither pint product is out, so the empty state
        // shows.
        QVERIFY(m_f.click(QStringLiteral("productsCard2")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("productsEmpty")));
        // Clearing the search leaves the out-of-stock filter on, so only Fish & Chips returns.
        m_f.setText(QStringLiteral("productsSearch"), QString());
        QTRY_VERIFY(m_f.shown(QStringLiteral("productRow_4001")));
        QVERIFY(!m_f.shown(QStringLiteral("productRow_3001")));
    }

    // A letter in the price is refused and marked; a good price is written and said.
    void editAProduct()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("productRow_3002")));
        QVERIFY(m_f.click(QStringLiteral("productRow_3002")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("productSave")));
        QCOMPARE(m_f.text(QStringLiteral("productDialogTitle")), QStringLiteral("Cider (pint)"));
        // The price is stored as 520 minor units and shown as pounds with two decimals.
        QCOMPARE(m_f.text(QStringLiteral("productPrice")), QStringLiteral("5.20"));
        QCOMPARE(m_f.text(QStringLiteral("productStock")), QStringLiteral("3"));
        QVERIFY(m_f.text(QStringLiteral("productDialogNote")).startsWith(QStringLiteral("Changes apply to this terminal only")));
        // A capital letter O stands where the zero should be.
        m_f.setText(QStringLiteral("productPrice"), QStringLiteral("5.2O"));
        QVERIFY(m_f.click(QStringLiteral("productSave")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("productPriceHelper")));
        QCOMPARE(m_f.text(QStringLiteral("productPriceHelper")), QStringLiteral("Enter the price in pounds, such as 4.50."));
        QVERIFY(m_f.shown(QStringLiteral("productSave")));
        m_f.screenshot(QStringLiteral("products-dialog-error"));
        // The refused save leaves the stored price unchanged.
        QCOMPARE(stored(3002).priceMinor, 520);

        m_f.setText(QStringLiteral("productPrice"), QStringLiteral("5.45"));
        m_f.setText(QStringLiteral("productTax"), QStringLiteral("12.5"));
        QVERIFY(m_f.click(QStringLiteral("productSave")));
        QTRY_COMPARE(m_f.messages(), QStringList{QStringLiteral("Cider (pint) updated on this terminal")});
        // 5.45 is stored as 545 minor units, alongside the new tax rate.
        QCOMPARE(stored(3002).priceMinor, 545);
        QCOMPARE(stored(3002).taxPercentage, 12.5);
        QTRY_COMPARE(m_f.text(QStringLiteral("productRow_3002Price")), QStringLiteral("£5.45"));
        QCOMPARE(m_f.text(QStringLiteral("productRow_3002Vat")), QStringLiteral("12.5% VAT"));
    }

    // A store that has closed shows why in place of the list, and no spinner.
    void aClosedStoreShowsTheFailure()
    {
        // The store is closed before the page loads, so its first query fails.
        m_f.context().database().close();
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("productsError")));
        QVERIFY(!m_f.shown(QStringLiteral("productsSpinner")));
        QVERIFY(!m_f.shown(QStringLiteral("productsContent")));
        m_f.screenshot(QStringLiteral("products-store-closed"));
    }

    void addStock()
    {
        QVERIFY(load());
        QTRY_VERIFY(m_f.shown(QStringLiteral("productRow_1001AddStock")));
        QVERIFY(m_f.click(QStringLiteral("productRow_1001AddStock")));
        QTRY_VERIFY(m_f.shown(QStringLiteral("stockAmount24")));
        QCOMPARE(m_f.text(QStringLiteral("stockDialogTitle")), QStringLiteral("Add stock \u2014 Flat White"));
        // On-hand stock 1.5 is shown as 2, and adding 24 shows 26, yet 25.5 is what gets stored
        // and listed.
        QCOMPARE(m_f.text(QStringLiteral("stockOnHand")), QStringLiteral("On hand now: 2"));
        QVERIFY(m_f.click(QStringLiteral("stockAmount24")));
        QTRY_COMPARE(m_f.text(QStringLiteral("stockAfter")), QStringLiteral("After: 26"));
        m_f.screenshot(QStringLiteral("products-add-stock"));
        QVERIFY(m_f.click(QStringLiteral("stockAdd")));
        QTRY_COMPARE(m_f.text(QStringLiteral("productRow_1001Stock")), QStringLiteral("25.5"));
        QCOMPARE(stored(1001).stockQuantity, 25.5);
        // Adding stock emits no message, unlike a product edit.
        QVERIFY(m_f.messages().isEmpty());
    }
};

QTEST_MAIN(TestProductsPage)
#include "tst_products_page.moc"
