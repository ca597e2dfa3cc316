#include "data/catalogue/catalogue_store.h"

CatalogueStore::CatalogueStore(AppDatabase &database, QObject *parent) : QObject(parent), m_database(database) {}

QFuture<void> CatalogueStore::wipe()
{
    return m_database.transaction([](Connection &c) {
        c.deleteAll(AppDatabase::products());
        c.deleteAll(AppDatabase::mixMatchProducts());
        c.deleteAll(AppDatabase::mixMatchDeals());
    });
}

void CatalogueStore::watchProducts()
{
    if (m_productsWatch.active())
        return;
    m_productsWatch = m_database.watch<std::vector<Product>>(
        {AppDatabase::products().name()},
        [](Connection &c) {
            return c.select<Product>({&AppDatabase::products(), {}, {OrderTerm::rowid(AppDatabase::products())}, {}});
        },
        this,
        [this](std::vector<Product> products) {
            m_products = std::move(products);
            m_productsLoaded = true;
            Q_EMIT productsChanged();
        },
        [this](const QString &) {
            // Missing data counts as none.
            m_products.clear();
            m_productsLoaded = true;
            Q_EMIT productsChanged();
        });
}
