/*
 * Fetches receipts from the back office through BackOfficeClient for the office given at
 * construction: list returns summaries, optionally bounded by dates, and detail returns one whole
 * receipt by id. Both coroutines treat a status of 0 or below as no answer and throw the
 * transport's message. Any status other than 200 becomes a PlainError carrying that status, and a
 * body that does not parse goes to strict_json::unreadable. Only then is the JSON handed to the
 * receipt readers.
 */
#include "data/orders/receipt_repository.h"

#include "core/json.h"
#include "core/errors.h"
#include "core/strict_json.h"

namespace {

void failIfNoAnswer(const HttpResponse &response)
{
    // Any status above 0 means the server answered; the caller judges the status itself. With no
    // status, the transport's own error text is used when it has one, else a generic message.
    if (response.status > 0)
        return;
    throw PlainError(response.transportError.isEmpty() ? QStringLiteral("No answer from the server.")
                                                       : response.transportError);
}

Json answer(const HttpResponse &response)
{
    // A body that is not JSON at all is refused as unreadable, as is a parsed body of the wrong
    // shape.
    std::optional<Json> body = parseJson(response.body);
    if (!body)
        strict_json::unreadable();
    return std::move(*body);
}

} // namespace

ReceiptRepository::ReceiptRepository(QNetworkAccessManager *manager, QString apiBase, QString office,
                                     std::optional<QString> token, std::chrono::milliseconds timeout)
    : m_client(manager, std::move(apiBase), std::move(token)), m_office(std::move(office)), m_timeout(timeout)
{
}

QString ReceiptRepository::dateText(const QDate &date)
{
    // The year is padded to four digits and the month and day to two, so year 987 prints as 0987
    // and month 3 as 03.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<QList<ReceiptSummary>> ReceiptRepository::list(std::optional<QDate> from,
                                                           std::optional<QDate> to) const
{
    BackOfficeClient::Query query;
    // The office is always sent; from and to are added only when given, and leaving both out gives
    // an unbounded query.
    query.append({QStringLiteral("office"), m_office});
    if (from)
        query.append({QStringLiteral("from"), dateText(*from)});
    if (to)
        query.append({QStringLiteral("to"), dateText(*to)});
    auto request = m_client.get(QStringLiteral("/till/receipts"), query, m_timeout);
    const HttpResponse response = co_await request;
    failIfNoAnswer(response);
    if (response.status != 200)
        throw PlainError(QStringLiteral("Could not load receipts (%1).").arg(response.status));
    const Json body = answer(response);
    if (!body.is_array())
        strict_json::unreadable();
    // One read time serves the whole list, so every summary without a readable close time shows
    // the same instant.
    const QDateTime readAt = QDateTime::currentDateTime();
    QList<ReceiptSummary> receipts;
    receipts.reserve(qsizetype(body.size()));
    for (const Json &item : body)
        receipts.append(ReceiptSummary::fromJson(item, readAt));
    co_return receipts;
}

QCoro::Task<ReceiptDetail> ReceiptRepository::detail(QString id) const
{
    BackOfficeClient::Query query;
    query.append({QStringLiteral("office"), m_office});
    // One path segment whatever the id holds: a "/", "?" or "#" in it cannot reach another route.
    const QString path = QStringLiteral("/till/receipts/") + encodeUriComponent(id);
    auto request = m_client.get(path, query, m_timeout);
    const HttpResponse response = co_await request;
    failIfNoAnswer(response);
    if (response.status != 200)
        throw PlainError(QStringLiteral("Could not load the receipt (%1).").arg(response.status));
    // No readAt is passed, so a receipt without a readable close time takes the time at which it
    // was parsed.
    ReceiptDetail receipt = ReceiptDetail::fromJson(answer(response));
    co_return receipt;
}
