#pragma once

#include "data/orders/receipt_detail.h"
#include "ui/context/async_load.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ReceiptRepository;
class SessionScope;

// The date filter of the receipt history: receipts closed on or between two local dates, either
// end open; both open means every receipt.
struct ReceiptFilter
{
    std::optional<QDate> from;
    std::optional<QDate> to;

    bool isAll() const { return !from && !to; }
};

// The receipt history the till keeps for the whole run: the Receipts screen's date filter, the
// list of that filter's receipts and every receipt opened so far. The list is fetched again when
// the filter is replaced (showing the first-load state), on refresh() and after the back office
// accepted each finished sale (both keep the old list on screen meanwhile), and when the session changes. A receipt that
// loaded is kept until the session changes; one that failed is fetched again when next asked for.
// A fetch that failed is also tried again on its own, as the application-wide loads are.
class ReceiptHistory : public QObject
{
    Q_OBJECT

public:
    // The present session's repository, asked afresh for every fetch; none while signed out.
    using RepositorySource = std::function<std::shared_ptr<ReceiptRepository>()>;

    ReceiptHistory(RepositorySource repository, RetryPolicy retry, QObject *parent = nullptr);

    const ReceiptFilter &filter() const { return m_filter; }
    // Every receipt; nothing happens when every receipt is shown already.
    void showAll();
    // Replaces the filter and fetches its list, even for the same dates (a tap on "Today" always
    // asks the server again).
    void showRange(const QDate &from, const QDate &to);

    // Watch it to have it fetched.
    AsyncValue<QList<ReceiptSummary>> *list() const { return m_list; }
    // Fetches again; the old list stays readable until the new one arrives.
    void refresh();
    // The list as held, or as fetched when none is held (or the held fetch failed), retries
    // included. Fails like the last fetch; also when no answer came within the wait.
    QCoro::Task<QList<ReceiptSummary>> currentList(std::chrono::milliseconds wait = std::chrono::seconds(60));
    // The receipt as held or fetched, retries included; fails as currentList().
    QCoro::Task<ReceiptDetail> currentDetail(QString id, std::chrono::milliseconds wait = std::chrono::seconds(60));

    // The receipt with this id, watched: kept when loaded, fetched again when it had failed.
    AsyncValue<ReceiptDetail> *detail(const QString &id);
    // Fetches started so far (tests).
    int detailFetches() const { return m_detailFetches; }

    // The session changed: the list is fetched for the new one and the opened receipts go.
    void sessionChanged(SessionScope *scope);

Q_SIGNALS:
    void filterChanged();
    // The opened receipts were dropped (their loads are gone).
    void detailsDropped();

private:
    void replaceFilter(ReceiptFilter filter);

    RepositorySource m_repository;
    RetryPolicy m_retry;
    ReceiptFilter m_filter;
    AsyncValue<QList<ReceiptSummary>> *m_list = nullptr;
    QHash<QString, AsyncValue<ReceiptDetail> *> m_details;
    QMetaObject::Connection m_accepted;
    int m_detailFetches = 0;
};
