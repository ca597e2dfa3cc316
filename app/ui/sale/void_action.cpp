/*
 * Voids a sale order through a ScreenTask that marks it busy. trigger() holds the task and
 * checkBill() counts the order's lines and settles pending card tenders in the store. The result
 * is then a refusal, an immediate void of an empty order, or reasonWanted() with m_asking set
 * until reasonChosen() or dialogDismissed() releases the task. run() follows the same path for C++
 * callers, awaiting a ShowDialog instead of those signals. Repository, database and sync service
 * come from the constructor's arguments when given, else from the app context. The coroutines keep
 * QPointers to themselves and stop once the object has gone.
 */
#include "ui/sale/void_action.h"

#include "data/local/app_database.h"
#include "core/money.h"
#include "data/orders/order_repository.h"
#include "data/orders/tender_repository.h"
#include "data/sync/sync_service.h"
#include "ui/common/screen_task.h"
#include "ui/context/app_context.h"
#include "ui/payment/card_payment_controller.h"
#include "ui/payment/pending_card_check.h"

#include <QCoroFuture>
#include <QFuture>
#include <exception>
#include <utility>

namespace {

// A failure of the run that just ended on the task, for a C++ caller that hears of it; a
// refused run (the task was busy) has none of its own.
void rethrowFailure(const QPointer<ScreenTask> &task)
{
    // The QPointer check also covers the task having been destroyed with its owner while the
    // caller was still awaiting.
    if (task && !task->busy() && task->error())
        std::rethrow_exception(task->error());
}

} // namespace

// Null repository and database and an empty SyncSource, so each lookup below falls back on the app
// context.
VoidAction::VoidAction(QObject *parent) : VoidAction(nullptr, nullptr, {}, parent) {}

VoidAction::VoidAction(OrderRepository *orders, AppDatabase *database, SyncSource sync, QObject *parent)
    : QObject(parent), m_orders(orders), m_database(database), m_sync(std::move(sync)), m_task(new ScreenTask(this))
{
    // The dialog wait and the void itself both show as this object's busy property.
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
    // An injected repository wins over the context's; null when there is neither.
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
    // Looked up on every call, so a renewed session scope's service is the one used.
    return m_context ? m_context->scope()->syncService() : nullptr;
}

void VoidAction::trigger(const QString &orderId)
{
    trigger(orderId, std::nullopt);
}

void VoidAction::trigger(const QString &orderId, std::optional<qint64> shownTotalMinor)
{
    // A second tap during a check, dialog or void starts nothing.
    if (m_task->busy() || orderId.isEmpty())
        return;
    ask(orderId, shownTotalMinor);
}

QCoro::Task<VoidAction::BillCheck> VoidAction::checkBill(QString orderId)
{
    AppDatabase *db = database();
    // Without a database there are no lines and no refusal, so ask() goes on to void the order as
    // empty.
    if (!db)
        co_return BillCheck{};
    // Both may be gone when the coroutine resumes after any await below.
    const QPointer<VoidAction> self(this);
    const QPointer<AppContext> context = m_context;
    // Kept as a lambda so the same read can run again after tenders changed; the line count and
    // tenders come from one db->run call.
    const auto read = [db, orderId] {
        return db->run([orderId](Connection &c) {
            const qint64 lines = c.count(AppDatabase::orderLines(),
                                         Filter::equals(AppDatabase::orderLines().column(QStringLiteral("order_id")),
                                                        orderId));
            return std::make_pair(lines > 0, TenderRepository::tendersIn(c, orderId));
        });
    };
    auto reading = read();
    auto [hasLines, tenders] = co_await reading;
    std::optional<QString> note;
    bool changed = false;
    for (const Tender &tender : tenders) {
        // Only pending tenders are put to the provider; the rest are judged later by
        // voidRefusalFor().
        if (!TenderRepository::isPending(tender))
            continue;
        const QString amount = money(tender.amountMinor);
        // Tenders are asked one at a time; each answer is awaited and stored before the next is
        // asked.
        auto asking = PendingCardCheck::ask(context, tender);
        const CardCheck check = co_await asking;
        // The object has gone: a refusal is returned, so nothing gets voided.
        if (!self)
            co_return BillCheck{hasLines, notReadText};
        TenderRepository store(*db);
        switch (check.outcome) {
        case CardCheck::Outcome::captured: {
            auto confirming = store.confirm(tender.id);
            co_await confirming;
            if (!self)
                co_return BillCheck{hasLines, notReadText};
            // Kept to put in front of a later refusal, for example the captured-payment note
            // followed by why the bill cannot be voided.
            note = cardCapturedFormat.arg(amount);
            break;
        }
        case CardCheck::Outcome::notTaken: {
            auto removing = store.remove(tender.id);
            co_await removing;
            if (!self)
                co_return BillCheck{hasLines, notReadText};
            break;
        }
        // The first tender still running on the card machine ends the check with its status; later
        // tenders are not asked.
        case CardCheck::Outcome::open:
            co_return BillCheck{hasLines, cardOpenFormat.arg(amount, check.status)};
        case CardCheck::Outcome::unknown: {
            // The provider's own words say little to staff, but a till without card settings is
            // worth saying.
            QString text = cardUncheckedFormat.arg(amount);
            if (check.status == CardPaymentController::notSetUpText)
                text += QLatin1Char(' ') + check.status;
            co_return BillCheck{hasLines, text};
        }
        }
        // Reached only after captured or notTaken; every other outcome has returned.
        changed = true;
    }
    // Tenders are re-read so voidRefusalFor() sees the confirmed and removed ones; hasLines keeps
    // the first read's count.
    if (changed) {
        auto again = read();
        tenders = (co_await again).second;
        if (!self)
            co_return BillCheck{hasLines, notReadText};
    }
    std::optional<QString> refusal = OrderRepository::voidRefusalFor(tenders);
    // With no refusal the note is dropped and the void goes on.
    if (refusal && note)
        refusal = *note + QLatin1Char(' ') + *refusal;
    co_return BillCheck{hasLines, refusal};
}

QCoro::Task<> VoidAction::ask(QString orderId, std::optional<qint64> shownTotalMinor)
{
    QPointer<VoidAction> self(this);
    const QPointer<ScreenTask> task(m_task);
    // Holding the task marks the action busy from the check through the open dialog.
    if (!m_task->hold())
        co_return;
    BillCheck bill;
    // Any failure of the check, store or provider, becomes a refusal.
    try {
        auto checking = checkBill(orderId);
        bill = co_await checking;
    } catch (...) {
        // Without the count nothing is voided.
        bill.refusal = notReadText;
    }
    if (!self)
        co_return;
    if (bill.refusal) {
        // Released before refused() is emitted, so the screen sees the action idle when it shows
        // the text.
        m_task->release();
        Q_EMIT refused(*bill.refusal);
        co_return;
    }
    if (!bill.hasLines) {
        // Released so voidWith() can run its own step on the task; the sync send is not started
        // for an empty order.
        m_task->release();
        auto voiding = quietly(orderId, emptyReason, false, shownTotalMinor);
        co_await voiding;
        co_return;
    }
    // The task stays held while the dialog is open; m_asking is what reasonChosen() and
    // dialogDismissed() act on.
    m_asking = Asking{orderId, shownTotalMinor};
    Q_EMIT reasonWanted(orderId);
}

void VoidAction::reasonChosen(const QString &reason)
{
    if (!m_asking)
        return;
    // Cleared at once, so a second answer from the screen is ignored.
    const Asking asking = *std::exchange(m_asking, std::nullopt);
    // The void takes over from the open dialog.
    m_task->release();
    // Not awaited: the void goes on by itself and starts the sync send.
    quietly(asking.orderId, reason, true, asking.shownTotalMinor);
}

void VoidAction::dialogDismissed()
{
    if (!m_asking)
        return;
    m_asking.reset();
    m_task->release();
}

QCoro::Task<bool> VoidAction::run(QString orderId, ShowDialog showDialog, std::optional<qint64> shownTotalMinor)
{
    // Unlike ask(), the task is not held during the check.
    if (m_task->busy())
        co_return false;
    QPointer<VoidAction> self(this);
    // A failed read reaches the caller; nothing is voided then.
    auto checking = checkBill(orderId);
    const BillCheck bill = co_await checking;
    if (!self)
        co_return false;
    if (bill.refusal) {
        Q_EMIT refused(*bill.refusal);
        co_return false;
    }
    QString reason = emptyReason;
    if (bill.hasLines) {
        // An order with lines is never voided without a dialog to give its reason.
        if (!showDialog)
            co_return false;
        const QPointer<ScreenTask> task(m_task);
        auto dialog = m_task->run(showDialog);
        const std::optional<std::optional<QString>> chosen = co_await dialog;
        // No result means the task did not run the dialog or the dialog failed; a failure is
        // rethrown to the caller.
        if (!chosen) {
            rethrowFailure(task);
            co_return false;
        }
        // The dialog was dismissed: nothing changes.
        if (!*chosen)
            co_return false;
        reason = **chosen;
    }
    // The sync send starts only when the order had lines.
    auto voiding = voidWith(orderId, reason, bill.hasLines, shownTotalMinor);
    const bool voided = co_await voiding;
    co_return voided;
}

QCoro::Task<bool> VoidAction::voidWith(QString orderId, QString reason, bool send,
                                       std::optional<qint64> shownTotalMinor)
{
    OrderRepository *repository = orders();
    if (!repository)
        co_return false;
    const QPointer<ScreenTask> task(m_task);
    // The repository pointer is captured, so it must outlive the running void.
    auto voiding = m_task->run([repository, orderId, reason, shownTotalMinor] {
        return repository->voidOrder(orderId, reason, shownTotalMinor);
    });
    // A refused or failed step returns false; a failure is rethrown, so neither the send nor
    // newOrder() happens.
    if (!co_await voiding) {
        rethrowFailure(task);
        co_return false;
    }
    SyncService *sync = send ? syncService() : nullptr;
    // Started and not awaited.
    if (sync)
        sync->send();
    Q_EMIT newOrder();
    co_return true;
}

QCoro::Task<> VoidAction::quietly(QString orderId, QString reason, bool send, std::optional<qint64> shownTotalMinor)
{
    // refused() is emitted through self because the object may have gone by the time the void
    // fails.
    QPointer<VoidAction> self(this);
    try {
        auto voiding = voidWith(orderId, reason, send, shownTotalMinor);
        co_await voiding;
    } catch (const TakenMoneyError &refusal) {
        // Money was taken on the bill meanwhile: the store kept it.
        if (self)
            Q_EMIT self->refused(refusal.message());
    } catch (...) {
        // Nothing is shown and the order stays; the shell keeps it current.
    }
    co_return;
}
