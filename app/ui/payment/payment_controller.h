#pragma once

#include "data/commerce/loyalty_customer.h"
#include "data/local/records.h"
#include "data/orders/receipt_detail.h"
#include "data/pricing/bill_pricing.h"
#include "data/tender/tender_state.h"
#include "ui/common/bill_view.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"
#include "ui/payment/page_reductions.h"
#include "ui/payment/pending_answer.h"
#include "ui/payment/redemption_result.h"
#include "ui/payment/split_choice.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class CardPaymentController;
class CommerceRepository;
class PaymentProvider;
class GratuityDialogController;
class SplitDialogController;
class TenderPanelState;

// The payment screen of one bill: the keyed amount, the tenders and split, the page's reductions,
// gratuity and loyalty member, every tender and dialog, and the one closing of the paid bill.
// The bill's amount comes only from BillPricing, with the promotions and the pricing time fixed
// when the page opens. Every tender is stored (TenderRepository) before the page shows it, and
// the page opens with the bill's stored tenders; a card payment is stored as pending before the
// provider is asked, and one whose outcome was never heard is checked with the provider before
// the bill takes more money. A tender the store could not keep is not shown as taken: the page
// says so and offers Retry, and takes no other tender meanwhile. Once the tenders cover the bill, BillCloser closes it once; from
// then on the page shows the bill as it was closed.
//
// Each dialog is asked for by its own signal (giftCardWanted() ...) and answers through its own
// call (redemptionChosen() ...); one at a time. Tender actions run one at a time (actionBusy), and
// none runs while closing.
class PaymentController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/payment/card_payment_controller.h")
    Q_MOC_INCLUDE("ui/payment/tender_panel_state.h")
    Q_MOC_INCLUDE("ui/payment/gratuity_dialog_controller.h")
    Q_MOC_INCLUDE("ui/payment/split_dialog_controller.h")
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY orderIdChanged)
    Q_PROPERTY(TenderPanelState *panel READ panel CONSTANT)
    Q_PROPERTY(LiveReceiptModel *receipt READ receipt CONSTANT)
    Q_PROPERTY(CardPaymentController *card READ card CONSTANT)
    // A redemption, a card payment or a dialog is under way: the tender controls are disabled.
    Q_PROPERTY(bool actionBusy READ actionBusy NOTIFY busyChanged)
    Q_PROPERTY(bool closing READ isClosing NOTIFY busyChanged)
    Q_PROPERTY(bool closed READ isClosed NOTIFY busyChanged)
    // The last closing failed: its text, and the page offers "Retry".
    Q_PROPERTY(QString closeFailure READ closeFailure NOTIFY busyChanged)
    // A card payment of the bill whose outcome the till has not heard: what staff are told.
    Q_PROPERTY(QString pendingCardText READ pendingCardText NOTIFY stateChanged)
    // A tender the store could not keep, so it is not on the bill: what staff are told, and the
    // page offers "Retry". "" while there is none.
    Q_PROPERTY(QString unstoredText READ unstoredText NOTIFY stateChanged)
    // A bill whose amount is 0 can be closed without a tender.
    Q_PROPERTY(bool canCloseFree READ canCloseFree NOTIFY stateChanged)
    Q_PROPERTY(qint64 totalMinor READ totalMinor NOTIFY stateChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY stateChanged)

public:
    static constexpr int messageMs = 5000;
    static inline const QString discountHintText = QStringLiteral("Key an amount first, then press Discount.");
    static inline const QString giftCardNetworkText = QStringLiteral("Could not reach the server to redeem that card.");
    static inline const QString depositNetworkText =
        QStringLiteral("Could not reach the server to redeem that deposit.");
    static inline const QString pointsFailedText = QStringLiteral("Could not update the loyalty points.");
    static inline const QString closingText = QStringLiteral("The bill is being closed.");
    static inline const QString moneyStandsText =
        QStringLiteral("The payments taken stay on this bill, and it cannot be voided until they are undone here "
                       "or the rest is taken. Leave this bill?");
    static inline const QString notTakenFormat =
        QStringLiteral("%1 was not taken: the till could not save it. Press Retry to save it on the bill.");
    static inline const QString notKeptFormat =
        QStringLiteral("%1 was redeemed but is not on this bill yet: the till could not save it. Press Retry to save "
                       "it on the bill.");
    static inline const QString unstoredLeaveFormat =
        QStringLiteral("%1 is not on this bill: the till could not save it. Leave this bill anyway?");
    static inline const QString undoStandsText =
        QStringLiteral("The money of this tender was already taken and is not given back. Take it off?");
    static inline const QString damagedDatabaseText =
        QStringLiteral("The till's database is damaged, so this bill cannot be kept or closed on this till. "
                       "The tenders taken are shown here: note them down, leave the payment with the back "
                       "arrow and call support before taking more sales.");
    static inline const QString pendingCardFormat =
        QStringLiteral("The card payment of %1 has not been confirmed. Press a tender to check it with the card "
                       "provider first, or Undo to take it off.");
    static inline const QString cardCapturedFormat =
        QStringLiteral("The earlier card payment of %1 went through and is now on the bill.");
    static inline const QString cardStillOpenFormat =
        QStringLiteral("The earlier card payment of %1 has not gone through yet (%2). If the customer is still "
                       "paying it, wait and try again. Start a new payment instead?");
    static inline const QString cardAwaitsSignatureFormat =
        QStringLiteral("The card machine is still waiting for staff to check the customer's signature on the earlier "
                       "card payment of %1. Start a new payment instead? The earlier one is then rejected.");
    static inline const QString cardUncheckedFormat =
        QStringLiteral("Could not check the earlier card payment of %1: %2 Check the card machine or the card "
                       "provider before charging again; Undo takes it off the bill.");
    static inline const QString cardNotKeptText =
        QStringLiteral("The till could not keep a record of this card payment, so it was not started.");
    static inline const QString undoUnendedFormat =
        QStringLiteral("The card payment of %1 is off the bill, but the card provider could not be asked to end "
                       "it: %2 Check the card machine or the card provider that the customer was not charged.");
    static inline const QString undoPendingText =
        QStringLiteral("This card payment may have gone through: check the card machine or the card provider "
                       "first. Take it off the bill?");

    explicit PaymentController(QObject *parent = nullptr);
    ~PaymentController() override;

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId);

    TenderPanelState *panel() const { return m_panel; }
    LiveReceiptModel *receipt() const { return m_billView->receipt(); }
    CardPaymentController *card() const { return m_card; }
    bool actionBusy() const { return m_action->busy(); }
    bool isClosing() const { return m_closing->busy(); }
    bool isClosed() const { return m_closed; }
    QString closeFailure() const { return m_closing->failure(); }
    QString pendingCardText() const;
    QString unstoredText() const;
    bool canCloseFree() const;

    const TenderState &tenderState() const { return m_state; }
    BasketTotals totals() const { return m_state.totals(); }
    qint64 totalMinor() const { return m_state.totals().totalMinor(); }
    QString totalText() const;
    QString keyed() const;
    // What the voucher check, the gratuity and the points earned are worked out on: the goods
    // after the stored reductions, the promotions and the page's own discount.
    qint64 reductionBaseMinor() const;
    // What the gratuity is charged on: the bill after every reduction, voucher and points too.
    qint64 gratuityBaseMinor() const;
    const PageReductions &reductions() const { return m_reductions; }
    std::optional<LoyaltyCustomer> loyaltyCustomer() const { return m_reductions.customer(); }
    qint64 pointsUsed() const { return m_reductions.pointsUsed(); }
    // The points that pay for what the points reduction really took off the bill.
    qint64 pointsTaken() const;
    // The card payments of the bill whose outcome the till has not heard.
    const QList<Tender> &pendingCards() const { return m_pendingCards; }
    // The receipt of the last closing (empty before).
    const ReceiptDetail &closedReceipt() const { return m_receiptDetail; }

    // Panel actions.
    Q_INVOKABLE void key(const QString &text);
    void take(TenderKind kind, qint64 amountMinor);
    Q_INVOKABLE void chooseGratuity();
    Q_INVOKABLE void chooseSplit();
    Q_INVOKABLE void selectShare(int index);
    Q_INVOKABLE void unsplit();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void attachCustomer();
    Q_INVOKABLE void applyManualDiscount();
    // The back arrow: asks first while card, gift card or deposit money stands on the bill.
    Q_INVOKABLE void back();
    // Closes a bill whose amount is 0, or retries a failed closing.
    Q_INVOKABLE void closeBill();
    // Tries again to keep the tender the store could not keep.
    Q_INVOKABLE void retryUnstored();

    // The answers of the dialogs; null (or anything else not of the dialog's kind) is a
    // dismissal. The gift card, voucher, deposit and loyalty dialogs answer a RedemptionResult.
    Q_INVOKABLE void redemptionChosen(const QVariant &result);
    // A rate in tenths of a percent.
    Q_INVOKABLE void gratuityChosen(const QVariant &rate);
    // A SplitChoice.
    Q_INVOKABLE void splitChosen(const QVariant &choice);
    Q_INVOKABLE void confirmAnswered(bool accepted);
    // The print sheet of the closed bill is gone: the page is done.
    Q_INVOKABLE void receiptDone();
    // Fill the gratuity and split dialogs for their opening.
    Q_INVOKABLE void startGratuity(GratuityDialogController *dialog) const;
    Q_INVOKABLE void startSplit(SplitDialogController *dialog) const;

    // The same actions as tasks that end when they have (tests and C++ callers).
    QCoro::Task<> takeTask(TenderKind kind, qint64 amountMinor);
    QCoro::Task<> retryUnstoredTask();
    QCoro::Task<> closeTask();

Q_SIGNALS:
    void appContextChanged();
    void orderIdChanged();
    void stateChanged();
    void busyChanged();
    // To the screen: show a dialog. The voucher's amount is what it is checked against.
    // billOwedMinor: what the whole bill still owes.
    void giftCardWanted(qint64 amountDueMinor, qint64 billOwedMinor);
    void depositWanted(qint64 amountDueMinor);
    void voucherWanted(qint64 amountDueMinor);
    // redeem: points may pay; otherwise the member is only attached.
    void loyaltyWanted(qint64 amountDueMinor, bool redeem);
    // Started with startGratuity() and startSplit().
    void gratuityWanted();
    void splitWanted();
    // accept: the text of the button that goes ahead.
    void confirmWanted(const QString &text, const QString &accept);
    // The print sheet of the closed bill: a Branding and a ReceiptDetail in QVariants, and the
    // change to hand back with the tender that closed it.
    void receiptWanted(const QVariant &branding, const QVariant &detail, bool hasTable, const QString &officeName,
                       qint64 changeMinor);
    void message(const QString &text, int durationMs);
    // The page is done: leave it (closed is whether the bill was).
    void done();

private:
    // A dialog's answer, given once: none when it was dismissed or the page went away.
    template<typename T> using Asked = PendingAnswer<std::optional<T>>;
    using AskedSlots = std::tuple<std::shared_ptr<Asked<RedemptionResult>>, std::shared_ptr<Asked<qint64>>,
                                  std::shared_ptr<Asked<SplitChoice>>, std::shared_ptr<Asked<bool>>>;

    struct Snapshot
    {
        std::optional<Order> order;
        std::vector<OrderLine> lines;
        std::vector<Tender> tenders;
    };

    void attachScope();
    void watchOrder();
    void onSnapshot(Snapshot snapshot);
    void applySnapshot(Snapshot snapshot);
    void reprice();
    void toast(const QString &text);
    // Shows a tender the store holds under storedId (empty: one it could not keep) and starts the
    // closing once the bill is covered.
    void show(const TenderEntry &entry, const QString &storedId);
    // Stores a tender of money taken, then shows it. One the store refuses (a finished bill) is
    // said and dropped; one it fails to keep waits, unshown, for retryUnstored().
    QCoro::Task<> record(TenderEntry entry, std::optional<QString> reference = std::nullopt);
    // Checks every unconfirmed card payment with its provider before more money is taken; true
    // when the new tender may go ahead (and so the page is still there).
    QCoro::Task<bool> resolvePendingCards();
    // A pending card payment the provider says was captured: kept as taken and shown.
    QCoro::Task<> takeCaptured(Tender card);
    // What staff are told of a failed store operation.
    static QString storeFailureText(const std::exception_ptr &failure);
    QString clerkName() const;
    std::shared_ptr<CommerceRepository> commerce() const;
    bool holdsTakenMoney() const;

    // Asks for a dialog (request emits its signal) and waits for its answer of type T. None when it
    // was dismissed or when the page went away meanwhile: on none the caller returns and touches
    // nothing of the page. Asking answers a dialog still open as dismissed.
    template<typename T, typename Request> QCoro::Task<std::optional<T>> ask(Request request);
    template<typename T> void answer(std::optional<T> value);
    void dismissAsked();
    // The confirmation dialog: true when staff went ahead and the page is still there.
    QCoro::Task<bool> confirm(QString text, QString accept);
    // Awaits work that never throws (a store outcome, a provider's answer) for the page: none
    // when the page went away meanwhile, and the caller then touches nothing of it.
    template<typename Awaitable> auto whileShown(Awaitable work)
    {
        return m_action->runBeside([work = std::move(work)]() mutable { return std::move(work); });
    }
    // An action of the panel: one at a time, actionBusy while it runs.
    template<typename Work> void act(Work work)
    {
        if (!m_closing->busy() && !m_closed)
            m_action->run(std::move(work));
    }
    QCoro::Task<> runTake(TenderKind kind, qint64 amountMinor);
    QCoro::Task<> takeCard(qint64 amountMinor, bool manual);
    std::shared_ptr<PaymentProvider> providerFor(TenderKind kind) const;
    // Waits (a while) for the card settings of this run to be read; false when the page went
    // away meanwhile.
    QCoro::Task<bool> cardSettingsRead();
    QCoro::Task<> takeRedemption(TenderKind kind, qint64 amountMinor);
    QCoro::Task<> takeVoucher();
    QCoro::Task<> takePoints(bool redeem);
    QCoro::Task<> runGratuity();
    QCoro::Task<> runSplit();
    QCoro::Task<> runBack();
    QCoro::Task<> runUndo();
    // allowFree: a bill whose amount is 0 closes without a tender (asked for, never automatic).
    QCoro::Task<> settleIfPaid(bool allowFree = false);

    QPointer<AppContext> m_context;
    QPointer<SessionScope> m_scope;
    QString m_orderId;
    TenderPanelState *m_panel;
    BillView *m_billView;
    CardPaymentController *m_card;
    LiveSubscription m_watch;
    std::optional<BillPricing> m_pricing; // fixed at the first pricing of the page
    std::optional<Order> m_order;
    std::vector<OrderLine> m_lines;
    TenderState m_state;
    // Beside each tender of m_state, the id the store keeps it under (empty: it could not be kept).
    QStringList m_tenderIds;
    // Card payments shown as taken that the store still holds as pending (its write failed).
    QStringList m_capturedPending;
    // A tender the store could not keep, with its reference, waiting for a retry.
    struct Unstored
    {
        TenderEntry entry;
        std::optional<QString> reference;
    };
    std::optional<Unstored> m_unstored;
    QList<Tender> m_pendingCards;
    bool m_tendersLoaded = false;
    // What the store said while the bill was being closed, applied should the closing fail.
    std::optional<Snapshot> m_heldSnapshot;

    PageReductions m_reductions;

    // The tender actions and their dialogs; its failures are said on the page.
    ScreenTask *m_action;
    // The one closing; its failure stays on the page for a retry.
    ScreenTask *m_closing;
    bool m_closed = false;
    ReceiptDetail m_receiptDetail;
    AskedSlots m_asked;
};
