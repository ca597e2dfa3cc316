#pragma once

#include "core/errors.h"
#include "data/local/app_database.h"
#include "data/orders/bill_closing.h"
#include "data/pricing/line_gross.h"
#include "data/pricing/mix_match_engine.h"

#include <QFuture>
#include <functional>
#include <optional>

class Clock;

// A change to a bill that is already closed or voided: finished bills stay as they were settled
// or voided (a parked bill is not finished and stays open to change).
class FinishedBillError : public TillError
{
public:
    using TillError::TillError;
};

// A discount that is negative (it would cancel the other reductions) or beyond what pence hold.
class DiscountError : public TillError
{
public:
    using TillError::TillError;
};

// A void of a bill that holds money taken (or a card payment not yet confirmed): voiding it would
// leave that money off the books, so the bill stays as it is.
class TakenMoneyError : public TillError
{
public:
    using TillError::TillError;
};

// Keeps the till's orders and their lines, recalculates their stored totals after every money
// change in the same transaction, settles them into payments and queues their records for the
// back office. The synchronous *In forms run inside a caller's transaction. The line, discount,
// note, covers and customer operations refuse a closed or void bill with FinishedBillError.
class OrderRepository
{
public:
    // clock: the time stamped on voids and closings; the store stamps everything else itself.
    explicit OrderRepository(AppDatabase &database, const Clock *clock = nullptr);

    QFuture<QString> openOrder();
    QFuture<void> addLine(QString orderId, Product product);
    QFuture<void> setLineQuantity(QString orderId, QString lineId, double quantity);
    QFuture<void> setLineDiscount(QString orderId, QString lineId, qint64 discountMinor);
    QFuture<void> setLineNote(QString lineId, QString note);
    QFuture<void> removeLine(QString orderId, QString lineId);
    QFuture<void> setNotes(QString orderId, QString notes);
    QFuture<void> setCovers(QString orderId, std::optional<qint64> covers);
    QFuture<void> applyDiscount(QString orderId, qint64 discountMinor);
    QFuture<void> attachCustomer(QString orderId, QString customerId, QString customerName, QString discountType,
                                 qint64 discountValue);
    QFuture<std::vector<OrderLine>> linesOf(QString orderId);
    // The line as stored now; none when the order has no such line.
    QFuture<std::optional<OrderLine>> lineOf(QString orderId, QString lineId);
    // One payment in its own transaction, closing the bill (and queueing its record) once the
    // payments reach its stored total. The path for callers other than the payment screen, which
    // closes through BillCloser with the amount it priced.
    QFuture<void> settle(QString orderId, QString method, qint64 amountMinor, QString sessionId);
    // Queues a void record when the bill had a value, for shownTotalMinor when given (the amount
    // staff saw, from BillPricing), else for its stored total. A bill with kept tenders is refused
    // with TakenMoneyError (voidRefusalFor), and nothing is written.
    QFuture<void> voidOrder(QString orderId, QString reason, std::optional<qint64> shownTotalMinor = std::nullopt);
    // Why a bill holding these kept tenders cannot be voided; none when it holds none.
    static std::optional<QString> voidRefusalFor(const std::vector<Tender> &tenders);
    // Closes a paid bill once, in one transaction: its payments, the charged subtotal, discount,
    // VAT and total, status closed, the till session and one outbox record (the gratuity rides on
    // the payments above the total). A closed bill (BillAlreadyClosed), a void one, one priced on
    // other lines, figures out of range and payments short of the bill are refused, and nothing
    // is written. An open or parked bill may be closed; one whose amount is 0 needs no payment.
    // Returns the closed order.
    QFuture<Order> close(BillClosing closing);
    // The bill a till left unfinished (a crash, a sign-out): the newest open order that sits on
    // no table and has lines or stored tenders; none when there is no such bill.
    QFuture<std::optional<QString>> unfinishedOrder();

    LiveSubscription watchOrder(const QString &orderId, QObject *context, std::function<void(Order)> onOrder,
                                const std::function<void(QString)> &onError = {});

    // Building blocks for other repositories' transactions.
    static Order orderIn(Connection &c, const QString &orderId);
    static std::vector<OrderLine> linesIn(Connection &c, const QString &orderId);
    static std::vector<Payment> paymentsIn(Connection &c, const QString &orderId);
    static qint64 amountPaidIn(Connection &c, const QString &orderId);
    static void recalculateIn(Connection &c, const QString &orderId);
    // Throws FinishedBillError when the order is closed or void; a missing order passes.
    static void refuseFinishedIn(Connection &c, const QString &orderId);
    static void addLineIn(Connection &c, const QString &orderId, const Product &product);
    static void settleIn(Connection &c, const QString &orderId, const QString &method, qint64 amountMinor,
                         const QString &sessionId);
    // voidedAtMicros: the clock's microseconds since the epoch, kept whole in the void record.
    static void voidOrderIn(Connection &c, const QString &orderId, const QString &reason, qint64 voidedAtMicros,
                            std::optional<qint64> shownTotalMinor = std::nullopt);
    static void enqueueIn(Connection &c, const QString &orderId);
    // lineOffersMinor, by line id: the part of the closing's discount that promotions took off
    // each line itself.
    static Order closeIn(Connection &c, const BillClosing &closing, const QDateTime &closedAt,
                         const QHash<QString, qint64> &lineOffersMinor = {});
    // What lies on each of the order's lines, by position: its own discount, its part of the
    // deals and what lineOffersMinor (by line id) gives it; the rest of a bill's reductions is
    // the whole bill's.
    static std::vector<qint64> lineReductionsIn(Connection &c, const Order &order, const std::vector<OrderLine> &lines,
                                                const QHash<QString, qint64> &lineOffersMinor = {});
    static std::optional<QString> unfinishedOrderIn(Connection &c);

    static Filter byOrder(const QString &orderId);

private:
    AppDatabase &m_db;
    const Clock *m_clock;
};

// The VAT contained in a bill's charged total (VatSpread over its lines, each with the reduction
// that lies on it, by position: lineReductionsIn). stored is the bill as
// the store holds it: a share of a split bill still at the subtotal and total the split gave it
// keeps the VAT the split gave it, since the shares' VAT adds up to their bill's and no spread of
// one share's own lines can promise that.
qint64 spreadVatMinor(const Order &stored, const std::vector<OrderLine> &lines, qint64 subtotalMinor,
                      qint64 totalMinor, const std::vector<qint64> &reductionsMinor);
