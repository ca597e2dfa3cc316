/*
 * Keeps the receipt list and each opened receipt as AsyncValue loads. Each load fetches through
 * whatever repository the session source returns at fetch time. Replacing the filter resets the
 * list, refresh() invalidates it, and sessionChanged() rewires the sync listener, drops every
 * detail load and resets the list. currentList() and currentDetail() make sure a load is watched,
 * then wait in settledValue() for data or a final error. A timeout or a vanished load becomes a
 * PlainError.
 */
#include "ui/context/receipt_history.h"

#include "core/errors.h"
#include "data/orders/receipt_repository.h"
#include "data/sync/sync_service.h"
#include "ui/context/session_scope.h"

namespace {

// The repository travels by value so it lives as long as its request.
QCoro::Task<QList<ReceiptSummary>> fetchList(std::shared_ptr<ReceiptRepository> repository, ReceiptFilter filter)
{
    // Signed out, the source gives no repository; the throw becomes the load's error inside
    // AsyncValue's run().
    if (!repository)
        throw PlainError(QStringLiteral("Receipt history is not available."));
    auto listing = repository->list(filter.from, filter.to);
    QList<ReceiptSummary> receipts = co_await listing;
    co_return receipts;
}

QCoro::Task<ReceiptDetail> fetchDetail(std::shared_ptr<ReceiptRepository> repository, QString id)
{
    if (!repository)
        throw PlainError(QStringLiteral("Receipt history is not available."));
    auto reading = repository->detail(id);
    ReceiptDetail receipt = co_await reading;
    co_return receipt;
}

} // namespace

ReceiptHistory::ReceiptHistory(RepositorySource repository, RetryPolicy retry, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_retry(retry)
{
    // The lambda reads m_filter each time a build or retry runs, so every fetch uses the filter
    // current at that moment.
    m_list = new AsyncValue<QList<ReceiptSummary>>([this] { return fetchList(m_repository(), m_filter); }, m_retry,
                                                   this);
}

void ReceiptHistory::showAll()
{
    // Only showAll() skips the fetch when the filter is already the same; showRange() always
    // fetches.
    if (m_filter.isAll())
        return;
    replaceFilter(ReceiptFilter{});
}

void ReceiptHistory::showRange(const QDate &from, const QDate &to)
{
    replaceFilter(ReceiptFilter{from, to});
}

void ReceiptHistory::replaceFilter(ReceiptFilter filter)
{
    // Set before reset(), because reset() may start the build at once and the build reads
    // m_filter.
    m_filter = filter;
    Q_EMIT filterChanged();
    // reset() rather than invalidate(), so receipts of the old filter are not shown while the new
    // list loads.
    m_list->reset();
}

void ReceiptHistory::refresh()
{
    m_list->invalidate();
}

namespace {

// The load's value once it has one, or its last failure once no retry follows.
template<typename T>
QCoro::Task<T> settledValue(QPointer<AsyncValue<T>> load, std::chrono::milliseconds wait, QString late)
{
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto settling = AsyncLoad::untilSettled(load.data(), wait);
    const bool settled = co_await settling;
    if (!load)
        throw PlainError(QStringLiteral("Receipt history is not available."));
    if (!settled)
        throw PlainError(late);
    // Settled in the error state means no retry follows, so the last failure is rethrown
    // unchanged.
    if (load->status() == AsyncLoad::Status::Error)
        std::rethrow_exception(load->error());
    // Settled and not in error means Data, which succeeded() always pairs with a stored value.
    co_return *load->value();
}

} // namespace

QCoro::Task<QList<ReceiptSummary>> ReceiptHistory::currentList(std::chrono::milliseconds wait)
{
    // A guarded pointer, so the wait notices if the load is destroyed while the coroutine is
    // suspended.
    const QPointer<AsyncValue<QList<ReceiptSummary>>> list = m_list;
    // A settled failure is rebuilt, so the caller waits on a fresh fetch instead of getting the
    // old error at once. An unwatched load is started by watch() instead.
    if (list->isWatched() && list->status() == AsyncLoad::Status::Error)
        list->invalidate();
    list->watch();
    auto settling = settledValue(list, wait, QStringLiteral("The receipts did not arrive in time."));
    QList<ReceiptSummary> receipts = co_await settling;
    co_return receipts;
}

QCoro::Task<ReceiptDetail> ReceiptHistory::currentDetail(QString id, std::chrono::milliseconds wait)
{
    const QPointer<AsyncValue<ReceiptDetail>> load = detail(id);
    auto settling = settledValue(load, wait, QStringLiteral("The receipt did not arrive in time."));
    ReceiptDetail receipt = co_await settling;
    co_return receipt;
}

AsyncValue<ReceiptDetail> *ReceiptHistory::detail(const QString &id)
{
    // A missing id yields a null pointer.
    AsyncValue<ReceiptDetail> *load = m_details.value(id);
    if (!load) {
        load = new AsyncValue<ReceiptDetail>(
            [this, id] {
                ++m_detailFetches;
                return fetchDetail(m_repository(), id);
            },
            m_retry, this);
        // Kept per id until sessionChanged(). Each fetch the lambda runs, retries included, adds
        // one to m_detailFetches.
        m_details.insert(id, load);
    } else if (load->status() == AsyncLoad::Status::Error) {
        // A failed receipt is fetched again from scratch; a loaded or loading one is reused as is.
        load->reset();
    }
    // Starts the first fetch of a new load; does nothing for one already watched.
    load->watch();
    return load;
}

void ReceiptHistory::sessionChanged(SessionScope *scope)
{
    // Drops the previous session's listener first, so one accepted order causes one refresh.
    disconnect(m_accepted);
    // The list comes from the back office: a sale is on it once its record was accepted there.
    if (scope && scope->isSignedIn())
        m_accepted = connect(scope->syncService(), &SyncService::accepted, this, [this](const QString &entity) {
            if (entity == QLatin1String("order"))
                refresh();
        });
    // The map is emptied and the signal sent before deletion. deleteLater() defers the delete, so
    // detailsDropped() handlers in this turn of the event loop still see live objects.
    const QList<AsyncValue<ReceiptDetail> *> dropped = m_details.values();
    m_details.clear();
    if (!dropped.isEmpty())
        Q_EMIT detailsDropped();
    for (AsyncValue<ReceiptDetail> *load : dropped)
        load->deleteLater();
    // An unwatched list is left alone, since its first watch fetches for the new session anyway.
    if (m_list->isWatched())
        m_list->reset();
}
