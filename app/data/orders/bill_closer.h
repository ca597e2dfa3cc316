#pragma once

#include "data/commerce/loyalty_customer.h"
#include "data/local/app_database.h"
#include "data/orders/bill_closing.h"
#include "data/orders/receipt_detail.h"
#include "data/pricing/named_saving.h"
#include "data/sync/sync_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class CommerceRepository;

// A paid bill as the payment screen hands it over for closing.
struct BillSale
{
    // The bill's one amount. sessionId empty: the open till session, opened when there is none.
    // payments: tenders the screen holds that it could not store; the stored ones come from the
    // store.
    BillClosing closing;
    // By line id: what the promotions on that line took off (part of the closing's discount).
    // Whatever else the discount holds beyond the lines' own reductions is the whole bill's.
    QHash<QString, qint64> lineOffersMinor;
    // Pending card payments the screen saw captured but could not mark taken in the store.
    QStringList capturedTenderIds;
    std::optional<LoyaltyCustomer> customer;
    qint64 pointsToRedeem = 0;
    // What loyalty points are earned on.
    qint64 pointsSpendMinor = 0;
    // The voucher on the bill and what it took off; redeemed at the back office once closed.
    std::optional<QString> voucherCode;
    qint64 voucherMinor = 0;
    QString clerkName;
    // The bill's savings under the screen's names, the voucher's left out: what the receipt
    // prints in place of one discount row.
    QList<NamedSaving> savings;
};

// A bill once closed: the order, lines and payments as stored, and the receipt of the sale.
struct ClosedBill
{
    Order order;
    std::vector<OrderLine> lines;
    std::vector<Payment> payments;
    // What lies on each line itself, by position (OrderRepository::lineReductionsIn).
    std::vector<qint64> lineReductionsMinor;
    ReceiptDetail receipt;
    // A points move at the back office failed (the receipt shows what did happen).
    bool pointsFailed = false;
};

// The refusal of a closing while a card payment of the bill is still unconfirmed.
class UnconfirmedCardError : public TillError
{
public:
    UnconfirmedCardError()
        : TillError(QStringLiteral("A card payment of this bill has not been confirmed yet. Press Card to check it."))
    {
    }
};

// Closes a paid bill: in one transaction it finds the till session, writes one payment per stored
// tender (in the order taken) and per tender the screen could not store, closes the order with
// its record for the back office and clears the stored tenders; then it has the sync service send
// that record in the background, redeems the bill's voucher and moves the loyalty points at the
// back office, and builds the receipt from what was stored. Nothing of a refused closing is
// written.
class BillCloser
{
public:
    // clock: the time stamped on the closing.
    explicit BillCloser(AppDatabase &database, const Clock *clock = nullptr);

    // The store's part fails the task (BillAlreadyClosed, UnconfirmedCardError, the store's
    // errors); the back office's part never does. commerce: none skips the back office; sync:
    // none leaves the record to the next pass.
    QCoro::Task<ClosedBill> close(BillSale sale, std::shared_ptr<CommerceRepository> commerce,
                                  QPointer<SyncService> sync = nullptr);

    // The store's part alone.
    QFuture<ClosedBill> closeInStore(BillSale sale);
    static ClosedBill closeIn(Connection &c, const BillSale &sale, const QDateTime &closedAt);

    // The receipt of a closed bill: its stored figures, lines and payments, the sale's voucher,
    // gratuity, customer and clerk, and the points moved.
    static ReceiptDetail receiptFor(const ClosedBill &closed, const BillSale &sale);

private:
    AppDatabase &m_db;
    const Clock *m_clock;
};
