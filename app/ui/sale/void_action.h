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
// never voided unasked. After the void the outbox send is started (not waited for)
// and a fresh order is asked for. A cancelled dialog changes nothing; a failed void shows
// nothing, sends nothing and keeps the order.
class VoidAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    // A void is under way (the dialog is open or the order is being voided).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    static inline const QString emptyReason = QStringLiteral("Empty");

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

    // From QML: voids an empty order at once, or asks for the dialog with reasonWanted() and
    // goes on when the screen answers with reasonChosen() or dialogDismissed().
    Q_INVOKABLE void trigger(const QString &orderId);
    Q_INVOKABLE void reasonChosen(const QString &reason);
    Q_INVOKABLE void dialogDismissed();

    // The whole action for C++ callers: true when the order was voided. A failing void reaches
    // the caller; newOrder() is then not emitted.
    QCoro::Task<bool> run(QString orderId, ShowDialog showDialog);

Q_SIGNALS:
    void appContextChanged();
    void busyChanged();
    // Open the void dialog for this order.
    void reasonWanted(const QString &orderId);
    // The order is voided: open a fresh one.
    void newOrder();

private:
    OrderRepository *orders() const;
    SyncService *syncService() const;
    // Voids the order with the reason, then (when asked) starts the send, then newOrder().
    QCoro::Task<bool> voidWith(QString orderId, QString reason, bool send);
    QCoro::Task<> quietly(QString orderId, QString reason, bool send);
    // Whether the order has lines in the store.
    QCoro::Task<bool> storeHasLines(QString orderId);
    QCoro::Task<> ask(QString orderId);
    AppDatabase *database() const;

    QPointer<AppContext> m_context;
    OrderRepository *m_orders = nullptr;
    AppDatabase *m_database = nullptr;
    SyncSource m_sync;
    std::optional<QString> m_asking; // the order waiting for the dialog's answer
    // Busy while the dialog is open and while the order is being voided.
    ScreenTask *m_task;
};
