/*
 * Talks to the back office's /till/customers endpoint for one office. search sends a GET with the
 * office and an optional query, then turns the JSON array it gets back into TillCustomers. create
 * posts a JSON body and returns the id from the answer. Both use the client, office and timeout
 * fixed at construction. Both first tell a missing answer apart from an HTTP failure, so staff see
 * the transport's own text.
 */
#include "data/commerce/customer_repository.h"

#include "core/json.h"
#include "core/errors.h"
#include "core/strict_json.h"

namespace {

// A status of 0 or below means no HTTP answer came back. The transport's message is used when it
// has one, and a fixed text when it is empty.
void failIfNoAnswer(const HttpResponse &response)
{
    if (response.status > 0)
        return;
    throw PlainError(response.transportError.isEmpty() ? QStringLiteral("No answer from the server.")
                                                       : response.transportError);
}

// An absent value becomes JSON null rather than a missing key, so create always sends both the
// phone and email keys.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(toStdString(*value)) : Json(nullptr);
}

} // namespace

CustomerRepository::CustomerRepository(QNetworkAccessManager *manager, QString apiBase, QString office,
                                       std::optional<QString> token, std::chrono::milliseconds timeout)
    : m_client(manager, std::move(apiBase), std::move(token)), m_office(std::move(office)), m_timeout(timeout)
{
}

QCoro::Task<QList<TillCustomer>> CustomerRepository::search(QString query) const
{
    BackOfficeClient::Query parameters;
    parameters.append({QStringLiteral("office"), m_office});
    const QString trimmed = query.trimmed();
    // A blank or whitespace-only query sends no q parameter, so the server gets only the office.
    // For example, "  ann " is sent as "ann".
    if (!trimmed.isEmpty())
        parameters.append({QStringLiteral("q"), trimmed});
    auto request = m_client.get(QStringLiteral("/till/customers"), parameters, m_timeout);
    const HttpResponse response = co_await request;
    failIfNoAnswer(response);
    // Only 200 counts as success here, while create accepts any 2xx status.
    if (response.status != 200)
        throw PlainError(QStringLiteral("Customer search failed (%1).").arg(response.status));
    const std::optional<Json> body = parseJson(response.body);
    if (!body || !body->is_array())
        strict_json::unreadable();
    QList<TillCustomer> customers;
    customers.reserve(qsizetype(body->size()));
    for (const Json &item : *body)
        customers.append(TillCustomer::fromJson(item));
    co_return customers;
}

QCoro::Task<QString> CustomerRepository::create(QString name, std::optional<QString> phone,
                                                std::optional<QString> email, QString discountType,
                                                qint64 discountValue) const
{
    Json body = Json::object();
    body["office"] = toStdString(m_office);
    body["name"] = toStdString(name);
    body["phone"] = optionalText(phone);
    body["email"] = optionalText(email);
    body["discount_type"] = toStdString(discountType);
    body["discount_value"] = discountValue;
    auto request = m_client.postJson(QStringLiteral("/till/customers"), std::move(body), m_timeout);
    const HttpResponse response = co_await request;
    failIfNoAnswer(response);
    // Any 2xx passes, 201 included. A 404, for example, gives "Could not add the customer (404)."
    if (response.status < 200 || response.status > 299)
        throw PlainError(QStringLiteral("Could not add the customer (%1).").arg(response.status));
    // A success without a usable id is no success: an empty id would attach nobody.
    const std::optional<Json> answer = parseJson(response.body);
    if (!answer || !answer->is_object())
        strict_json::unreadable();
    const std::optional<QString> id = strict_json::optionalText(*answer, "id");
    if (!id || id->isEmpty())
        strict_json::unreadable();
    co_return *id;
}
