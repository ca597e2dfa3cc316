/*
 * Tests CatalogueStore's two product writes against a real AppDatabase kept in a temporary
 * directory. updateProduct sets price, tax, stock and printer route for one PLU, and addStock adds
 * to the stock stored at that moment and returns the new total. init seeds two products so each
 * test can check that only the targeted row changes. cleanup tears the objects down so that each
 * goes before what it depends on.
 */
#include "core/errors.h"
#include "data/catalogue/catalogue_store.h"
#include "data/local/app_database.h"
#include "data/sync/catalogue_pull.h"

#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <memory>

// The Products screen's writes: the edit by PLU and the stock added in one transaction.
class TestCatalogueStoreEdits : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<CatalogueStore> m_store;

    // Inserts a product priced 250 with 20% tax in department Bar. It waits for the database job,
    // so the row exists before the test goes on.
    void addProduct(qint64 plu, const QString &name, double stock, std::optional<QString> route = std::nullopt)
    {
        m_db->run([=](Connection &c) {
                auto product = ProductsCompanion::insert(name, 250);
                product.pluId = plu;
                product.stockQuantity = stock;
                product.taxPercentage = 20.0;
                product.departmentName = QStringLiteral("Bar");
                product.printerRoute = route;
                c.insert(product);
            }).waitForFinished();
    }

    // Reads back the one product row whose plu_id column equals plu, blocking until the database
    // job yields its result.
    Product product(qint64 plu)
    {
        return m_db
            ->run([plu](Connection &c) {
                return c.selectSingle<Product>(Query{&AppDatabase::products(),
                                                     Filter::equals(AppDatabase::products().column(QStringLiteral("plu_id")),
                                                                    SqlValue(plu)),
                                                     {},
                                                     {}});
            })
            .result();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString path = m_dir->path();
        m_db = std::make_unique<AppDatabase>([path] { return path; });
        m_store = std::make_unique<CatalogueStore>(*m_db);
        // Lager starts with stock 12 and route bar, and Chips with stock 1.5 and no route. The
        // tests below rely on these numbers.
        addProduct(101, QStringLiteral("Lager"), 12, QStringLiteral("bar"));
        addProduct(102, QStringLiteral("Chips"), 1.5);
    }

    void cleanup()
    {
        // The order matters: the store was built from the database, and the database lives in the
        // temporary directory.
        m_store.reset();
        m_db.reset();
        m_dir.reset();
    }

    void anEditWritesItsFourFieldsOnly()
    {
        // The ProductEdit values are price 399, tax 12.5, stock 7.25 and no route. The absent
        // route clears the seeded bar route, while name and department keep their seeded values.
        m_store->updateProduct(101, ProductEdit{399, 12.5, 7.25, std::nullopt}).waitForFinished();
        const Product lager = product(101);
        QCOMPARE(lager.priceMinor, 399);
        QCOMPARE(lager.taxPercentage, 12.5);
        QCOMPARE(lager.stockQuantity, 7.25);
        QCOMPARE(lager.printerRoute, std::nullopt); // written as NULL
        QCOMPARE(lager.name, QStringLiteral("Lager"));
        QCOMPARE(lager.departmentName, QStringLiteral("Bar"));
        // The other product is untouched.
        QCOMPARE(product(102).priceMinor, 250);
        QCOMPARE(product(102).stockQuantity, 1.5);

        m_store->updateProduct(102, ProductEdit{250, 20, 1.5, QStringLiteral("kitchen")}).waitForFinished();
        QCOMPARE(product(102).printerRoute, QStringLiteral("kitchen"));
    }

    void stockIsAddedToWhatIsStoredNow()
    {
        // The stored 1.5 plus 24 gives 25.5, which is both returned and written.
        QCOMPARE(m_store->addStock(102, 24).result(), std::optional<double>(25.5));
        QCOMPARE(product(102).stockQuantity, 25.5);
        // A catalogue pull landed meanwhile: the addition goes on top of it, nothing is lost.
        m_db->run([](Connection &c) {
                auto pulled = ProductsCompanion::insert(QStringLiteral("Chips"), 250);
                pulled.pluId = qint64(102);
                pulled.stockQuantity = 40.0;
                // The pull overwrites the stock with 40, so the next addition of 5 must start from
                // that value: 40 + 5 = 45, not 25.5 + 5.
                catalogue_pull::writeProducts(c, {pulled});
            }).waitForFinished();
        QCOMPARE(m_store->addStock(102, 5).result(), std::optional<double>(45));
        QCOMPARE(product(102).stockQuantity, 45.0);
    }

    void stockForAnUnknownPluChangesNothing()
    {
        // An unknown PLU gives no total and leaves every row as it was.
        QCOMPARE(m_store->addStock(999, 5).result(), std::nullopt);
        QCOMPARE(product(101).stockQuantity, 12.0);
    }

    void aNumberThatIsNotFiniteIsRefused()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Both writes refuse NaN with a TillError, and the stored stock stays at its seeded 12.
        QVERIFY_THROWS_EXCEPTION(TillError, m_store->addStock(101, nan).waitForFinished());
        QVERIFY_THROWS_EXCEPTION(TillError,
                                 m_store->updateProduct(101, ProductEdit{100, 20, nan, std::nullopt}).waitForFinished());
        QCOMPARE(product(101).stockQuantity, 12.0);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueStoreEdits)
#include "tst_catalogue_store_edits.moc"
