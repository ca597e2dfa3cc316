#pragma once

#include <QFuture>
#include <QString>
#include <optional>

class AppDatabase;

// The Products screen's edit of one product: the fields staff may change on this terminal.
struct ProductEdit
{
    qint64 priceMinor = 0;
    double taxPercentage = 0;
    double stockQuantity = 0;
    std::optional<QString> printerRoute; // none: not sent to a kitchen printer
};

// The terminal's copy of the office's catalogue: products, deals and the products of each deal.
class CatalogueStore
{
public:
    explicit CatalogueStore(AppDatabase &database) : m_database(database) {}

    // Deletes every product, deal and deal product in one transaction (signing out).
    QFuture<void> wipe();

    // Local edits by PLU; the next catalogue pull that names the product replaces them.
    // Writes price, VAT rate, stock and route of the product (the route as NULL when none).
    QFuture<void> updateProduct(qint64 pluId, ProductEdit edit);
    // Adds to the stock as stored now, read and written in one transaction, so a pull that lands
    // in between is added to rather than overwritten. The new stock; nullopt when no product has
    // the PLU.
    QFuture<std::optional<double>> addStock(qint64 pluId, double amount);

private:
    AppDatabase &m_database;
};
