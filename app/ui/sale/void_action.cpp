#include "ui/sale/void_action.h"

#include "data/orders/order_repository.h"
#include "data/sync/sync_service.h"
#include "ui/context/app_context.h"

#include <QCoroFuture>
#include <QFuture>
#include <exception>
#include <utility>

namespace {

// Started and left to run: the outbox keeps what it could not send for the next pass.
QCoro::Task<> sendInBackground(QPointer<SyncService> sync)
{
    if (!sync)
        co_return;
    try {
        auto pass = sync->flush();
        co_await pass;
    } catch (...) {
    }
}

} // namespace

VoidAction::VoidAction(QObject *parent) : QObject(parent) {}

VoidAction::VoidAction(OrderRepository *orders, SyncSource sync, QObject *parent)
    : QObject(parent), m_orders(orders), m_sync(std::move(sync))
{
}

void VoidAction::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT appContextChanged();
}

OrderRepository *VoidAction::orders() const
{
    if (m_orders)
        return m_orders;
    return m_context ? &m_context->orderRepository() : nullptr;
}

SyncService *VoidAction::syncService() const
{
    if (m_sync)
        return m_sync();
    return m_context ? m_context->scope()->syncService() : nullptr;
}

void VoidAction::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void VoidAction::trigger(const QString &orderId, bool hasLines)
{
    if (m_busy || orderId.isEmpty())
        return;
    if (!hasLines) {
        quietly(orderId, emptyReason, false);
        return;
    }
    m_asking = orderId;
    setBusy(true);
    Q_EMIT reasonWanted(orderId);
}

void VoidAction::reasonChosen(const QString &reason)
{
    if (!m_asking)
        return;
    const QString orderId = *std::exchange(m_asking, std::nullopt);
    quietly(orderId, reason, true);
}

void VoidAction::dialogDismissed()
{
    if (!m_asking)
        return;
    m_asking.reset();
    setBusy(false);
}

QCoro::Task<bool> VoidAction::run(QString orderId, bool hasLines, ShowDialog showDialog)
{
    if (m_busy)
        co_return false;
    QPointer<VoidAction> self(this);
    QString reason = emptyReason;
    if (hasLines) {
        if (!showDialog)
            co_return false;
        setBusy(true);
        std::optional<QString> chosen;
        std::exception_ptr failure;
        try {
            auto dialog = showDialog();
            chosen = co_await dialog;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return false;
        setBusy(false);
        if (failure)
            std::rethrow_exception(failure);
        if (!chosen)
            co_return false;
        reason = *chosen;
    }
    auto voiding = voidWith(orderId, reason, hasLines);
    const bool voided = co_await voiding;
    co_return voided;
}

QCoro::Task<bool> VoidAction::voidWith(QString orderId, QString reason, bool send)
{
    OrderRepository *repository = orders();
    if (!repository) {
        setBusy(false);
        co_return false;
    }
    QPointer<VoidAction> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        QFuture<void> voiding = repository->voidOrder(orderId, reason);
        co_await voiding;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
    if (send)
        sendInBackground(syncService());
    Q_EMIT newOrder();
    co_return true;
}

QCoro::Task<> VoidAction::quietly(QString orderId, QString reason, bool send)
{
    try {
        auto voiding = voidWith(orderId, reason, send);
        co_await voiding;
    } catch (...) {
        // Nothing is shown and the order stays; the shell keeps it current.
    }
    co_return;
}
