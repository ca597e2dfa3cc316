#pragma once

#include "core/errors.h"
#include "data/local/app_database.h"
#include "data/orders/split_share.h"

#include <QFuture>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Another bill already occupies the table a bill is moved to; the Tables screen shows the text.
class TableOccupiedError : public TillError
{
public:
    explicit TableOccupiedError(qint64 tableNumber)
        : TillError(QStringLiteral("Table ") + QString::number(tableNumber)
                    + QStringLiteral(" already has an open bill.")),
          m_tableNumber(tableNumber)
    {
    }
    qint64 tableNumber() const { return m_tableNumber; }

private:
    qint64 m_tableNumber;
};

// A split into fewer than two bills, or into more than a bill can be shared between.
class SplitWaysError : public TillError
{
public:
    SplitWaysError() : TillError(QStringLiteral("Need at least two ways to split.")) {}
    explicit SplitWaysError(const QString &message) : TillError(message) {}
};

// A bill whose state forbids the change: splitting one that has payments, parking or reopening
// one that is closed or void.
class BillStateError : public TillError
{
public:
    using TillError::TillError;
};

// A bill that occupies a table, with what its amount is priced from.
struct TableBill
{
    Order order;
    std::vector<OrderLine> lines;
    // The money taken on it so far (its kept tenders, TenderRepository::takenMinor).
    qint64 paidMinor = 0;

    bool operator==(const TableBill &) const = default;
};

// Bills parked on numbered tables: park, recall, move and split them, and the live list of the
// orders that occupy tables. The synchronous *In forms run inside a caller's transaction.
class TableRepository
{
public:
    // The most bills one bill is split into.
    static constexpr int maxSplitWays = 20;
    // The PLU of a split bill's share lines (split_share).
    static constexpr qint64 sharePluId = split_share::pluId;

    explicit TableRepository(AppDatabase &database);

    static inline const QString emptyBillMessage = QStringLiteral("Ring up some items first.");

    // Fails with BillStateError for a closed or void bill, and for a bill without lines
    // (emptyBillMessage); the bill stays as it was.
    QFuture<void> park(QString orderId, qint64 tableNumber);
    // Fails with BillStateError for a closed or void bill, which stays as it was.
    QFuture<void> recall(QString orderId);
    // Fails with TableOccupiedError when another bill with lines holds the table.
    QFuture<void> transfer(QString orderId, qint64 tableNumber);
    // The new bills' ids in creation order. What the bill charges (its stored total less
    // offersMinor, what the promotions take off it as BillPricing prices it) is shared evenly;
    // lineOffersMinor, by line id, is the part of offersMinor that lies on each line.
    // Each new bill has one "Share i of N" line per VAT rate of the bill, carrying that rate's
    // part of its share, and the new bills' VAT adds up to the bill's. Ways below 2 or above
    // maxSplitWays fail at once with SplitWaysError; a bill with payments fails with
    // BillStateError.
    QFuture<QStringList> splitEvenly(QString orderId, int ways, qint64 offersMinor = 0,
                                     QHash<QString, qint64> lineOffersMinor = {});
    // The bill that holds a table, if any.
    QFuture<std::optional<Order>> orderOn(qint64 tableNumber);

    // Orders that occupy a table and have lines, each once, by table number; again after every
    // change to orders or their lines.
    LiveSubscription watchParked(QObject *context, std::function<void(std::vector<Order>)> onOrders,
                                 const std::function<void(QString)> &onError = {});
    // The same bills with their lines and the money taken on them; again after every change to
    // orders, their lines or their tenders.
    LiveSubscription watchTableBills(QObject *context, std::function<void(std::vector<TableBill>)> onBills,
                                     const std::function<void(QString)> &onError = {});

    static void parkIn(Connection &c, const QString &orderId, qint64 tableNumber);
    static void recallIn(Connection &c, const QString &orderId);
    static void transferIn(Connection &c, const QString &orderId, qint64 tableNumber);
    static QStringList splitEvenlyIn(Connection &c, const QString &orderId, int ways, qint64 offersMinor = 0,
                                     const QHash<QString, qint64> &lineOffersMinor = {});
    static std::optional<Order> orderOnIn(Connection &c, qint64 tableNumber);
    static std::vector<Order> parkedIn(Connection &c);
    // The same bills, each with its lines in the order they were added, read at once.
    static std::vector<std::pair<Order, std::vector<OrderLine>>> parkedWithLinesIn(Connection &c);
    static std::vector<TableBill> tableBillsIn(Connection &c);
    // Every bill on a table that is not finished: parked, or open at a table (recalled, split
    // or moved there).
    static qint64 billsOnTablesIn(Connection &c);

private:
    AppDatabase &m_db;
};
