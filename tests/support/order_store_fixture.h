/*
 * Tests call openStore before touching m_orders and closeStore to drop the store. The read helpers
 * each run one query through the database's run() and block on result(), so they return rows
 * straight from the file. Those reads call the repository's static orderIn and linesIn on a bare
 * connection rather than going through m_orders.
 */
#pragma once

// The order repository over a real database file in a temporary folder, with a manual clock, and
// the reads the order tests check it with.

#include "data/orders/order_repository.h"
#include "support/manual_clock.h"

#include <QTemporaryDir>
#include <memory>

// Only the PLU, name, price in minor units and tax percentage are set; every other Product field
// keeps its default.
inline Product product(qint64 plu, const QString &name, qint64 price, double tax)
{
    Product p;
    p.pluId = plu;
    p.name = name;
    p.priceMinor = price;
    p.taxPercentage = tax;
    return p;
}

class OrderStoreFixture
{
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<OrderRepository> m_orders;

    // A fresh file; the clock stands at 2024-05-03 14:07:22.318.
    void openStore()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        // The folder path is captured by value, so the database's folder function does not read
        // m_dir.
        m_db = std::make_unique<AppDatabase>([folder] { return folder; });
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 5, 3), QTime(14, 7, 22, 318)));
        // The repository keeps the raw clock pointer and a reference to the database, so both must
        // outlive m_orders.
        m_orders = std::make_unique<OrderRepository>(*m_db, m_clock.get());
    }
    void closeStore()
    {
        // The repository goes before the database it refers to, and the database before the folder
        // that holds its file.
        m_orders.reset();
        m_db.reset();
        m_dir.reset();
    }

    Order order(const QString &id)
    {
        return m_db->run([id](Connection &c) { return OrderRepository::orderIn(c, id); }).result();
    }
    std::vector<OrderLine> lines(const QString &id)
    {
        return m_db->run([id](Connection &c) { return OrderRepository::linesIn(c, id); }).result();
    }
    std::vector<OutboxEntry> outbox()
    {
        return m_db
            ->run([](Connection &c) {
                // Entries come back ordered by rowid.
                return c.select<OutboxEntry>(
                    {&AppDatabase::outboxEntries(), {}, {OrderTerm::rowid(AppDatabase::outboxEntries())}, {}});
            })
            .result();
    }
    void addDeal(qint64 id, qint64 trigger, qint64 price, QList<qint64> plus)
    {
        // The lambda captures by copy because it runs on the database, and waitForFinished blocks
        // until every row is inserted.
        m_db->run([=](Connection &c) {
                auto deal = MixMatchDealsCompanion::insert(QStringLiteral("deal"), price);
                // The id is set explicitly so that each product row inserted below can point at
                // this deal.
                deal.id = id;
                deal.triggerQty = trigger;
                c.insert(deal);
                for (qint64 plu : plus)
                    c.insert(MixMatchProductsCompanion::insert(id, plu));
            })
            .waitForFinished();
    }
};
