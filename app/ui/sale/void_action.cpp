#include "ui/sale/void_action.h"

#include "data/local/app_database.h"
#include "data/orders/order_repository.h"
#include "data/sync/sync_service.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"

#include <QCoroFuture>
#include <QFuture>
#include <exception>
#include <utility>

namespace {

// A failure of the run that just ended on the task, for a C++ caller that hears of it; a
// refused run (the task was busy) has none of its own.
void rethrowFailure(const QPointer<ScreenTask> &task)
{
    if (task && !task->busy() && task->error())
        std::rethrow_exception(task->error());
}

} // namespace

VoidAction::VoidAction(QObject *parent) : VoidAction(nullptr, nullptr, {}, parent) {}

VoidAction::VoidAction(OrderRepository *orders, AppDatabase *database, SyncSource sync, QObject *parent)
    : QObject(parent), m_orders(orders), m_database(database), m_sync(std::move(sync)), m_task(new ScreenTask(this))
{
    connect(m_task, &ScreenTask::busyChanged, this, &VoidAction::busyChanged);
}

bool VoidAction::isBusy() const
{
    return m_task->busy();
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

AppDatabase *VoidAction::database() const
{
    if (m_database)
        return m_database;
    return m_context ? &m_context->database() : nullptr;
}

SyncService *VoidAction::syncService() const
{
    if (m_sync)
        return m_sync();
    return m_context ? m_context->scope()->syncService() : nullptr;
}

void VoidAction::trigger(const QString &orderId)
{
    if (m_task->busy() || orderId.isEmpty())
        return;
    ask(orderId);
}

QCoro::Task<bool> VoidAction::storeHasLines(QString orderId)
{
    AppDatabase *db = database();
    if (!db)
        co_return false;
    auto reading = db->run([orderId](Connection &c) {
        return c.count(AppDatabase::orderLines(),
                       Filter::equals(AppDatabase::orderLines().column(QStringLiteral("order_id")), orderId));
    });
    const qint64 lines = co_await reading;
    co_return lines > 0;
}

QCoro::Task<> VoidAction::ask(QString orderId)
{
    QPointer<VoidAction> self(this);
    const QPointer<ScreenTask> task(m_task);
    if (!m_task->hold())
        co_return;
    bool hasLines = false;
    try {
        auto counting = storeHasLines(orderId);
        hasLines = co_await counting;
    } catch (...) {
        // Without the count nothing is voided.
        if (task)
            task->release();
        co_return;
    }
    if (!self)
        co_return;
    if (!hasLines) {
        m_task->release();
        auto voiding = quietly(orderId, emptyReason, false);
        co_await voiding;
        co_return;
    }
    m_asking = orderId;
    Q_EMIT reasonWanted(orderId);
}

void VoidAction::reasonChosen(const QString &reason)
{
    if (!m_asking)
        return;
    const QString orderId = *std::exchange(m_asking, std::nullopt);
    // The void takes over from the open dialog.
    m_task->release();
    quietly(orderId, reason, true);
}

void VoidAction::dialogDismissed()
{
    if (!m_asking)
        return;
    m_asking.reset();
    m_task->release();
}

QCoro::Task<bool> VoidAction::run(QString orderId, ShowDialog showDialog)
{
    if (m_task->busy())
        co_return false;
    QPointer<VoidAction> self(this);
    // A failed count reaches the caller; nothing is voided then.
    auto counting = storeHasLines(orderId);
    const bool hasLines = co_await counting;
    if (!self)
        co_return false;
    QString reason = emptyReason;
    if (hasLines) {
        if (!showDialog)
            co_return false;
        const QPointer<ScreenTask> task(m_task);
        auto dialog = m_task->run(showDialog);
        const std::optional<std::optional<QString>> chosen = co_await dialog;
        if (!chosen) {
            rethrowFailure(task);
            co_return false;
        }
        if (!*chosen)
            co_return false;
        reason = **chosen;
    }
    auto voiding = voidWith(orderId, reason, hasLines);
    const bool voided = co_await voiding;
    co_return voided;
}

QCoro::Task<bool> VoidAction::voidWith(QString orderId, QString reason, bool send)
{
    OrderRepository *repository = orders();
    if (!repository)
        co_return false;
    const QPointer<ScreenTask> task(m_task);
    auto voiding = m_task->run([repository, orderId, reason] { return repository->voidOrder(orderId, reason); });
    if (!co_await voiding) {
        rethrowFailure(task);
        co_return false;
    }
    SyncService *sync = send ? syncService() : nullptr;
    if (sync)
        sync->send();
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
