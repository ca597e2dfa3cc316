#pragma once

#include "data/local/app_database.h"
#include "data/pricing/mix_match_engine.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The Products screen's edit of one product: the fields staff may change on this terminal.
struct ProductEdit
{
    qint64 priceMinor = 0;
    double taxPercentage = 0;
    double stockQuantity = 0;
    std::optional<QString> printerRoute; // none: not sent to a kitchen printer
};

// The terminal's copy of the office's catalogue: products, deals and the products of each deal,
// with one live list of every product for the screens that show them.
class CatalogueStore : public QObject
{
    Q_OBJECT

public:
    explicit CatalogueStore(AppDatabase &database, QObject *parent = nullptr);

    // Deletes every product, deal and deal product in one transaction (signing out).
    QFuture<void> wipe();

    // Local edits by PLU; the next catalogue pull that names the product replaces them.
    // Writes price, VAT rate, stock and route of the product (the route as NULL when none).
    QFuture<void> updateProduct(qint64 pluId, ProductEdit edit);
    // Adds to the stock as stored now, read and written in one transaction, so a pull that lands
    // in between is added to rather than overwritten. The new stock; nullopt when no product has
    // the PLU.
    QFuture<std::optional<double>> addStock(qint64 pluId, double amount);

    // Starts the live list of products on first call; later calls do nothing.
    void watchProducts();
    // Every row of the products table, in the store's order; empty until the first delivery
    // and while the query fails.
    const std::vector<Product> &products() const { return *m_products; }
    // The same list as an immutable value, which work on other threads may read while the store
    // moves on to the next delivery.
    std::shared_ptr<const std::vector<Product>> productsSnapshot() const { return m_products; }
    bool productsLoaded() const { return m_productsLoaded; }
    // The live list's last failure; empty once a delivery came after it.
    QString productsError() const { return m_productsError; }

    // Starts the live copy of the deals on first call; later calls do nothing.
    void watchDeals();
    // The active deals with their products, as a value other threads may read; no deals until
    // the first delivery and while the query fails.
    std::shared_ptr<const MixMatchEngine> deals() const { return m_deals; }

Q_SIGNALS:
    // After each delivery of the live list (a catalogue pull, an edit, the sign-out wipe).
    void productsChanged();
    void dealsChanged();

private:
    AppDatabase &m_database;
    LiveSubscription m_productsWatch;
    std::shared_ptr<const std::vector<Product>> m_products;
    bool m_productsLoaded = false;
    QString m_productsError;
    LiveSubscription m_dealsWatch;
    std::shared_ptr<const MixMatchEngine> m_deals;
};
