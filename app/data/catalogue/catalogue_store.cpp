#include "data/catalogue/catalogue_store.h"

#include "data/local/app_database.h"

QFuture<void> CatalogueStore::wipe()
{
    return m_database.transaction([](Connection &c) {
        c.deleteAll(AppDatabase::products());
        c.deleteAll(AppDatabase::mixMatchProducts());
        c.deleteAll(AppDatabase::mixMatchDeals());
    });
}
