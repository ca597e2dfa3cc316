#pragma once

#include <QFuture>

class AppDatabase;

// The terminal's copy of the office's catalogue: products, deals and the products of each deal.
class CatalogueStore
{
public:
    explicit CatalogueStore(AppDatabase &database) : m_database(database) {}

    // Deletes every product, deal and deal product in one transaction (signing out).
    QFuture<void> wipe();

private:
    AppDatabase &m_database;
};
