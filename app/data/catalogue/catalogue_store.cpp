/*
 * Keeps the terminal's catalogue in step with the local database. Two live watches re-run a query
 * when their tables change and replace the whole product list or deal engine with a fresh
 * immutable snapshot, then signal. Readers hold shared pointers, so a snapshot they took stays
 * valid after the next delivery. Edits go through the database's run or transaction and come back
 * as futures, and it is the watches, not these writes, that refresh the lists.
 */
#include "data/catalogue/catalogue_store.h"

#include "core/errors.h"
#include "data/local/app_database.h"

#include <cmath>

// Both lists start as empty shared values, so products() and deals() can be dereferenced before
// any watch has delivered.
CatalogueStore::CatalogueStore(AppDatabase &database, QObject *parent)
    : QObject(parent), m_database(database), m_products(std::make_shared<const std::vector<Product>>()),
      m_deals(std::make_shared<const MixMatchEngine>())
{
}

QFuture<void> CatalogueStore::wipe()
{
    // The three deletions run in one transaction, so they commit together or not at all.
    return m_database.transaction([](Connection &c) {
        c.deleteAll(AppDatabase::products());
        c.deleteAll(AppDatabase::mixMatchProducts());
        c.deleteAll(AppDatabase::mixMatchDeals());
    });
}

namespace {

const ColumnDesc &productColumn(const char *name)
{
    return AppDatabase::products().column(QString::fromLatin1(name));
}

Filter byPlu(qint64 pluId)
{
    return Filter::equals(productColumn("plu_id"), SqlValue(pluId));
}

// SQLite would store NaN as NULL in a NOT NULL column's place and fail the statement obscurely.
void requireFinite(double value)
{
    if (!std::isfinite(value))
        throw PlainError(QStringLiteral("A product's number is not a finite number."));
}

} // namespace

QFuture<void> CatalogueStore::updateProduct(qint64 pluId, ProductEdit edit)
{
    return m_database.run([pluId, edit = std::move(edit)](Connection &c) {
        // Checked before the update is built, so a NaN or infinity throws before any row is
        // touched.
        requireFinite(edit.taxPercentage);
        requireFinite(edit.stockQuantity);
        ProductsCompanion change;
        change.priceMinor = edit.priceMinor;
        change.taxPercentage = edit.taxPercentage;
        change.stockQuantity = edit.stockQuantity;
        // Wrapped in Value so a nullopt route is written as NULL instead of leaving the column
        // unchanged.
        change.printerRoute = Value<QString>(edit.printerRoute);
        c.update(change, byPlu(pluId));
    });
}

QFuture<std::optional<double>> CatalogueStore::addStock(qint64 pluId, double amount)
{
    // The stock is read and rewritten inside one transaction, so a catalogue pull cannot land
    // between the read and the write.
    return m_database.transaction([pluId, amount](Connection &c) -> std::optional<double> {
        requireFinite(amount);
        const std::optional<Product> product =
            c.selectSingleOrNull<Product>(Query{&AppDatabase::products(), byPlu(pluId), {}, {}});
        if (!product)
            return std::nullopt;
        ProductsCompanion change;
        // The new value is computed from the row just read. With 5 stored and amount 2.5, it
        // writes 7.5 and returns 7.5 without reading it back.
        change.stockQuantity = product->stockQuantity + amount;
        c.update(change, byPlu(pluId));
        return product->stockQuantity + amount;
    });
}

void CatalogueStore::watchDeals()
{
    // Without this guard, a second call would replace the running subscription.
    if (m_dealsWatch.active())
        return;
    m_dealsWatch = m_database.watch<MixMatchEngine>(
        {AppDatabase::mixMatchDeals().name(), AppDatabase::mixMatchProducts().name()},
        [](Connection &c) { return MixMatchEngine::fromStore(c); },
        this,
        [this](MixMatchEngine deals) {
            // A new shared value replaces the old one instead of being changed in place, so
            // holders of the previous pointer keep an unchanged engine.
            m_deals = std::make_shared<const MixMatchEngine>(std::move(deals));
            Q_EMIT dealsChanged();
        },
        [this](const QString &) {
            // Missing data counts as none.
            m_deals = std::make_shared<const MixMatchEngine>();
            Q_EMIT dealsChanged();
        });
}

void CatalogueStore::watchProducts()
{
    if (m_productsWatch.active())
        return;
    m_productsWatch = m_database.watch<std::vector<Product>>(
        {AppDatabase::products().name()},
        [](Connection &c) {
            // Ordering by rowid gives the list its stable "store's order".
            return c.select<Product>({&AppDatabase::products(), {}, {OrderTerm::rowid(AppDatabase::products())}, {}});
        },
        this,
        [this](std::vector<Product> products) {
            m_products = std::make_shared<const std::vector<Product>>(std::move(products));
            // Also set on failure, so a screen waiting for the first delivery stops waiting even
            // when the query failed.
            m_productsLoaded = true;
            m_productsError.clear();
            Q_EMIT productsChanged();
        },
        [this](const QString &error) {
            // Missing data counts as none.
            m_products = std::make_shared<const std::vector<Product>>();
            m_productsLoaded = true;
            m_productsError = error;
            Q_EMIT productsChanged();
        });
}
