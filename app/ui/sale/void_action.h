#pragma once

#include "ui/context/app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class OrderRepository;
class ScreenTask;
class SyncService;

// The sale screen's "Void": an order without lines in the store is voided at once as "Empty";
// any other asks the void dialog for a reason first. The lines are counted in the store, never
// taken from a screen's query that may not have delivered yet, so a recalled bill with lines is
// never voided unasked. A bill holding money taken is refused (refused() says why and what to
// do), and a card payment of it whose outcome was never heard is asked of the card provider
// first: captured, it is money taken; ended without taking any, it is dropped; unanswered or
// still running, the bill is refused. After the void the outbox send is started (not waited
// for) and a fresh order is asked for. A cancelled dialog changes nothing; a void that fails in
// the store sends nothing and keeps the order (a refusal of the store is said too).
class VoidAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // A void is under way (the dialog is open or the order is being voided).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    static inline const QString emptyReason = QStringLiteral("Empty");
    static inline const QString cardCapturedFormat =
        QStringLiteral("The card payment of %1 went through and is now on the bill.");
    static inline const QString cardOpenFormat =
        QStringLiteral("The card payment of %1 has not finished yet (%2), so the bill cannot be voided. Let the "
                       "customer finish or cancel it on the card machine, then try again.");
    static inline const QString cardUncheckedFormat =
        QStringLiteral("Could not check the card payment of %1 with the card provider, so the bill cannot be voided: "
                       "the customer may have been charged. Try again once the card provider can be reached.");
    static inline const QString notReadText =
        QStringLiteral("The till could not read this bill, so it was not voided. Try again.");

    // Shows the dialog and ends with its reason, or with none when it was dismissed.
    using ShowDialog = std::function<QCoro::Task<std::optional<QString>>()>;
    // The present session's sync service; null when there is none.
    using SyncSource = std::function<SyncService *()>;

    explicit VoidAction(QObject *parent = nullptr);
    // Without an application context; the repository must outlive this.
    VoidAction(OrderRepository *orders, AppDatabase *database, SyncSource sync, QObject *parent = nullptr);

    AppContext *appContext() const { return m_context; }
    void setAppContext(AppContext *context);
    bool isBusy() const;

    // From the screen: voids an empty order at once, or asks for the dialog with reasonWanted()
    // and goes on when the screen answers with reasonChosen() or dialogDismissed().
    // shownTotalMinor: the bill's amount as staff saw it, which its void record carries.
    Q_INVOKABLE void trigger(const QString &orderId);
    void trigger(const QString &orderId, std::optional<qint64> shownTotalMinor);
    Q_INVOKABLE void reasonChosen(const QString &reason);
    Q_INVOKABLE void dialogDismissed();

    // The whole action for C++ callers: true when the order was voided. A refused bill ends
    // false after refused(); a failing void reaches the caller; newOrder() is then not emitted.
    QCoro::Task<bool> run(QString orderId, ShowDialog showDialog, std::optional<qint64> shownTotalMinor = std::nullopt);

Q_SIGNALS:
    void appContextChanged();
    void busyChanged();
    // Open the void dialog for this order.
    void reasonWanted(const QString &orderId);
    // The order is voided: open a fresh one.
    void newOrder();
    // The bill cannot be voided: why, and what staff can do instead.
    void refused(const QString &text);

private:
    // What the store (and the card provider) say of a bill about to be voided.
    struct BillCheck
    {
        bool hasLines = false;
        std::optional<QString> refusal;
    };
    // The order waiting for the dialog's answer, and its amount as shown.
    struct Asking
    {
        QString orderId;
        std::optional<qint64> shownTotalMinor;
    };

    OrderRepository *orders() const;
    SyncService *syncService() const;
    // Voids the order with the reason, then (when asked) starts the send, then newOrder().
    QCoro::Task<bool> voidWith(QString orderId, QString reason, bool send, std::optional<qint64> shownTotalMinor);
    QCoro::Task<> quietly(QString orderId, QString reason, bool send, std::optional<qint64> shownTotalMinor);
    // Whether the order has lines in the store, and why it cannot be voided, if so: its card
    // payments not yet confirmed are asked of the provider (and the store learns the answer)
    // before its kept tenders are looked at. Store failures reach the caller.
    QCoro::Task<BillCheck> checkBill(QString orderId);
    QCoro::Task<> ask(QString orderId, std::optional<qint64> shownTotalMinor);
    AppDatabase *database() const;

    QPointer<AppContext> m_context;
    OrderRepository *m_orders = nullptr;
    AppDatabase *m_database = nullptr;
    SyncSource m_sync;
    std::optional<Asking> m_asking;
    // Busy while the dialog is open and while the order is being voided.
    ScreenTask *m_task;
};
