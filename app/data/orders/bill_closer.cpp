/*
 * Closes a paid bill in two stages. closeIn does the store's part inside one transaction: it turns
 * the bill's stored tenders and the screen's unstored payments into payments, closes the order
 * through OrderRepository::closeIn and clears the tenders. close awaits that, asks the sync
 * service to send, and builds the receipt with receiptFor. Only then does it redeem the voucher
 * and move loyalty points. A throw in the store stage fails the whole task, while each back-office
 * failure is caught and at most sets pointsFailed.
 */
#include "data/orders/bill_closer.h"

#include "data/commerce/commerce_repository.h"
#include "data/orders/order_repository.h"
#include "data/orders/split_share.h"
#include "data/orders/tender_repository.h"
#include "data/sync/sync_service.h"
#include "data/till/session_repository.h"
#include "platform/clock.h"

#include <QCoroFuture>

BillCloser::BillCloser(AppDatabase &database, const Clock *clock) : m_db(database), m_clock(clock) {}

ClosedBill BillCloser::closeIn(Connection &c, const BillSale &sale, const QDateTime &closedAt)
{
    // A copy, because its payments and session are filled in below before it is handed to the
    // order repository.
    BillClosing closing = sale.closing;
    const Order before = OrderRepository::orderIn(c, closing.orderId);
    // Checked before the tenders, so a second closing reports BillAlreadyClosed rather than a card
    // error.
    if (before.status == QLatin1String("closed"))
        throw BillAlreadyClosed();
    QList<ClosingPayment> payments;
    for (const Tender &tender : TenderRepository::tendersIn(c, closing.orderId)) {
        // A pending tender passes only when the screen saw it captured; one unconfirmed card stops
        // the whole closing before anything is written.
        if (TenderRepository::isPending(tender) && !sale.capturedTenderIds.contains(tender.id))
            throw UnconfirmedCardError();
        // A kind this build does not know is still money taken: it keeps its own name.
        const std::optional<TenderKind> kind = tenderKindNamed(tender.kind);
        payments.append(ClosingPayment{kind ? paymentMethodFor(*kind) : tender.kind.toLower(), tender.amountMinor});
    }
    // Stored tenders come first, in the order tendersIn returns them, followed by the screen's
    // unstored payments.
    payments += closing.payments;
    closing.payments = payments;
    if (closing.sessionId.isEmpty())
        closing.sessionId = SessionRepository::currentIn(c).id;

    ClosedBill closed;
    closed.order = OrderRepository::closeIn(c, closing, closedAt, sale.lineOffersMinor);
    // Runs only after closeIn has written the tenders as payments, and in the same transaction, so
    // a refusal there leaves the tenders in place.
    TenderRepository::removeAllIn(c, closing.orderId);
    // Reread from the store so the receipt shows the lines, payments and reductions as they were
    // written.
    closed.lines = OrderRepository::linesIn(c, closing.orderId);
    closed.lineReductionsMinor =
        OrderRepository::lineReductionsIn(c, closed.order, closed.lines, sale.lineOffersMinor);
    closed.payments = OrderRepository::paymentsIn(c, closing.orderId);
    return closed;
}

QFuture<ClosedBill> BillCloser::closeInStore(BillSale sale)
{
    // Taken before the transaction runs, so the stamp is the moment the closing was asked for.
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
    return m_db.transaction([sale = std::move(sale), now](Connection &c) { return closeIn(c, sale, now); });
}

QCoro::Task<ClosedBill> BillCloser::close(BillSale sale, std::shared_ptr<CommerceRepository> commerce,
                                          QPointer<SyncService> sync)
{
    // Nothing of this object is used after the first wait: the closing outlives whoever asked.
    auto storing = closeInStore(sale);
    // A store failure rethrows here and ends the task; nothing below runs, not even the sync or
    // the voucher.
    ClosedBill closed = co_await storing;
    if (sync)
        sync->send();
    // Built before the back office is tried, so only the points fields set below can still change
    // it.
    closed.receipt = receiptFor(closed, sale);
    if (!commerce)
        co_return closed;

    // Redeemed only now: a bill left or voided never spends the customer's voucher.
    if (sale.voucherCode && sale.voucherMinor > 0) {
        try {
            // Any failure, thrown by the call or by the wait, is swallowed.
            auto redeeming = commerce->redeemVoucher(*sale.voucherCode);
            co_await redeeming;
        } catch (...) {
            // As with every redemption of a voucher, its outcome changes nothing here.
        }
    }

    if (!sale.customer)
        co_return closed;
    ReceiptSummary &summary = closed.receipt.order;
    const LoyaltyCustomer customer = *sale.customer;
    // Holds the balance from whichever points move succeeded last; it stays empty when neither
    // succeeded.
    std::optional<qint64> balance;
    if (sale.pointsToRedeem > 0) {
        try {
            // Redeemed before earning, so a failed redemption can stop the earn below.
            auto moving = commerce->movePoints(customer.id(), QStringLiteral("redeem"), sale.closing.orderId,
                                               sale.pointsToRedeem);
            balance = co_await moving;
            summary.pointsRedeemed = sale.pointsToRedeem;
        } catch (...) {
            closed.pointsFailed = true;
        }
    }
    // No earning on a sale whose redemption failed.
    if (!closed.pointsFailed) {
        try {
            auto moving = commerce->movePoints(customer.id(), QStringLiteral("earn"), sale.closing.orderId,
                                               std::nullopt, sale.pointsSpendMinor);
            balance = co_await moving;
            // Whole pounds only. For example, a spend of 1250 at 2 points per pound gives 1250/100
            // = 12, times 2 = 24. A negative spend earns 0.
            summary.pointsEarned = std::max<qint64>(sale.pointsSpendMinor, 0) / 100 * customer.pointsPerPound();
        } catch (...) {
            closed.pointsFailed = true;
        }
    }
    summary.pointsBalance = balance;
    co_return closed;
}

ReceiptDetail BillCloser::receiptFor(const ClosedBill &closed, const BillSale &sale)
{
    const Order &order = closed.order;
    const qint64 gratuity = sale.closing.gratuityMinor;
    ReceiptDetail detail;
    ReceiptSummary &s = detail.order;
    s.id = order.id;
    // The receipt's rows: Subtotal = TOTAL + Discount + Voucher - Service, TOTAL what was paid for.
    s.totalMinor = order.totalMinor + gratuity;
    s.taxMinor = order.taxMinor;
    s.voucherMinor = sale.voucherMinor;
    // The voucher is shown on its own row. Example: subtotal 5000, discount 800 including a
    // voucher of 300, gratuity 500. The order total is 4200, so TOTAL is 4700, Discount 500,
    // Voucher 300 and Service 500, and 4700+500+300-500 gives back the 5000 subtotal.
    s.discountMinor = order.discountMinor - sale.voucherMinor;
    s.serviceMinor = gratuity;
    s.closedAt = order.closedAt.value_or(QDateTime::currentDateTime());
    s.tableNumber = order.tableNumber;
    // The loyalty customer's name wins over the one stored on the order.
    s.customerName = sale.customer ? std::optional<QString>(sale.customer->name()) : order.customerName;
    if (sale.voucherMinor > 0)
        s.voucherCode = sale.voucherCode;
    if (!sale.clerkName.isEmpty())
        s.clerkName = sale.clerkName;
    s.note = order.notes;
    s.covers = order.covers;
    s.savings = sale.savings;
    for (size_t i = 0; i < closed.lines.size(); ++i) {
        const OrderLine &line = closed.lines[i];
        // A line with no reduction at its position shows none.
        const qint64 reduction = i < closed.lineReductionsMinor.size() ? closed.lineReductionsMinor[i] : 0;
        detail.lines.append(ReceiptLine{line.name, line.quantity, line.unitPriceMinor, line.notes, line.taxPercentage,
                                        split_share::isShareLine(line), reduction});
    }
    for (const Payment &payment : closed.payments)
        detail.payments.append(ReceiptTender{payment.method, payment.amountMinor});
    return detail;
}
