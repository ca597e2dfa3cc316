#pragma once

#include "data/errors.h"
#include "data/local/app_database.h"

#include <QFuture>
#include <QStringList>
#include <functional>
#include <optional>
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

// A split into fewer than two bills.
class SplitWaysError : public TillError
{
public:
    SplitWaysError() : TillError(QStringLiteral("Need at least two ways to split.")) {}
};

// Bills parked on numbered tables: park, recall, move and split them, and the live list of the
// orders that occupy tables. The synchronous *In forms run inside a caller's transaction.
class TableRepository
{
public:
    explicit TableRepository(AppDatabase &database);

    QFuture<void> park(QString orderId, qint64 tableNumber);
    QFuture<void> recall(QString orderId);
    // Fails with TableOccupiedError when another bill with lines holds the table.
    QFuture<void> transfer(QString orderId, qint64 tableNumber);
    // The new bills' ids in creation order; ways below 2 fails at once with SplitWaysError.
    QFuture<QStringList> splitEvenly(QString orderId, int ways);
    // The bill that holds a table, if any.
    QFuture<std::optional<Order>> orderOn(qint64 tableNumber);

    // Orders that occupy a table and have lines, each once, by table number; again after every
    // change to orders or their lines.
    LiveSubscription watchParked(QObject *context, std::function<void(std::vector<Order>)> onOrders,
                                 std::function<void(QString)> onError = {});

    static void parkIn(Connection &c, const QString &orderId, qint64 tableNumber);
    static void recallIn(Connection &c, const QString &orderId);
    static void transferIn(Connection &c, const QString &orderId, qint64 tableNumber);
    static QStringList splitEvenlyIn(Connection &c, const QString &orderId, int ways);
    static std::optional<Order> orderOnIn(Connection &c, qint64 tableNumber);
    static std::vector<Order> parkedIn(Connection &c);

private:
    AppDatabase &m_db;
};
