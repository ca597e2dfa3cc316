/*
 * Sends the till's commerce calls to the back office, with the venue's office in every query or
 * body. Most answers pass through answerObject. No HTTP answer becomes a PlainError, a body that
 * is not a JSON object is unreadable, and any refusal becomes a CommerceException. Promotions and
 * tender settings follow other rules. Their failures are swallowed and the last kept value is
 * returned. A ticket taken before each request decides which answer may replace the kept one.
 */
#include "data/commerce/commerce_repository.h"

#include "core/json.h"
#include "data/commerce/commerce_exception.h"
#include "data/commerce/commerce_json.h"
#include "core/errors.h"
#include "core/server_text.h"

#include <exception>

namespace {

// A status of zero or below means no HTTP answer arrived. The transport's own text is used when it
// has one.
void failIfNoAnswer(const HttpResponse &response)
{
    if (response.status > 0)
        return;
    throw PlainError(response.transportError.isEmpty()
                         ? QStringLiteral("No answer from the server.")
                         : response.transportError);
}

// The answer as a JSON object, read before its status is looked at; a refusal becomes a
// CommerceException with the server's "error" text or the call's own.
Json answerObject(const HttpResponse &response, bool succeeded, const QString &refusal)
{
    failIfNoAnswer(response);
    // The body is parsed before the status is checked. A refusal whose body is not a JSON object,
    // such as a 404 page in HTML, therefore fails as unreadable and not as a CommerceException.
    std::optional<Json> body = parseJson(response.body);
    if (!body || !body->is_object())
        commerce_json::unreadable();
    if (!succeeded) {
        const Json *error = commerce_json::field(*body, "error");
        // Only a string "error" is shown as the server's reason. Any other type falls back to the
        // call's own refusal text.
        throw CommerceException(error && error->is_string()
                                    ? server_text::lines(toQString(error->get_ref<const std::string &>()))
                                    : refusal);
    }
    return std::move(*body);
}

Json answerObject(const HttpResponse &response, const QString &refusal)
{
    // Only exactly 200 counts as success here, so a 201 is treated as a refusal.
    return answerObject(response, response.status == 200, refusal);
}

} // namespace

// m_apiBase is read back from the client, because the argument was moved into it. m_client is
// declared first, so it is already built at this point.
CommerceRepository::CommerceRepository(QNetworkAccessManager *manager, QString apiBase,
                                       QString office, std::optional<QString> token,
                                       std::chrono::milliseconds timeout)
    : m_client(manager, std::move(apiBase), std::move(token)),
      m_apiBase(m_client.apiBase()),
      m_office(std::move(office)),
      m_timeout(timeout)
{
}

BackOfficeClient::Query CommerceRepository::officeQuery(const BackOfficeClient::Query &more) const
{
    // The office goes first, followed by the caller's extra pairs in their given order.
    BackOfficeClient::Query query{{QStringLiteral("office"), m_office}};
    query.append(more);
    return query;
}

Json CommerceRepository::officeBody() const
{
    Json body = Json::object();
    body["office"] = toStdString(m_office);
    return body;
}

QCoro::Task<QList<Promotion>> CommerceRepository::loadPromotions()
{
    // The ticket is taken before sending, so the order of asking, not of arrival, decides which
    // answer is kept.
    const quint64 ticket = m_promotionsOrder.ask();
    const HttpResponse response =
        co_await m_client.get(QStringLiteral("/api/promotions/public"), officeQuery(), m_timeout);
    // Any non-200 status, and an unparsable body, leave the kept list as it was.
    if (response.status == 200) {
        // One unreadable promotion spoils the whole answer; the kept list then stands.
        try {
            if (const std::optional<Json> body = parseJson(response.body)) {
                QList<Promotion> promotions = Promotion::listFromJson(*body);
                // The new list is kept only if take() accepts this ticket. This is how an older
                // request that arrives last is kept from overwriting a newer answer.
                if (m_promotionsOrder.take(ticket))
                    m_promotions = std::move(promotions);
            }
        } catch (const std::exception &) {
        }
    }
    // The caller gets whatever is kept now, even when its own answer was dropped.
    co_return m_promotions.value_or(QList<Promotion>());
}

QCoro::Task<TenderSettings> CommerceRepository::loadTenderSettings()
{
    const quint64 ticket = m_tenderSettingsOrder.ask();
    const HttpResponse response = co_await m_client.get(
        QStringLiteral("/api/tender-settings/public"), officeQuery(), m_timeout);
    if (response.status == 200) {
        try {
            if (const std::optional<Json> body = parseJson(response.body)) {
                TenderSettings settings = TenderSettings::fromJson(*body);
                if (m_tenderSettingsOrder.take(ticket))
                    m_tenderSettings = std::move(settings);
            }
        } catch (const std::exception &) {
        }
    }
    co_return m_tenderSettings.value_or(TenderSettings::builtInDefault());
}

QCoro::Task<GiftCard> CommerceRepository::giftCard(QString code) const
{
    // Built before the co_await: GCC 12 miscompiles braced lists inside one.
    const BackOfficeClient::Query query = officeQuery({{QStringLiteral("code"), code}});
    const HttpResponse response =
        co_await m_client.get(QStringLiteral("/api/gift-cards/lookup"), query, m_timeout);
    co_return GiftCard::fromJson(answerObject(response, QStringLiteral("No such gift card")));
}

QCoro::Task<GiftCard> CommerceRepository::redeemGiftCard(QString code, qint64 amountMinor,
                                                         QString orderId, QString clerkName) const
{
    Json body = officeBody();
    body["code"] = toStdString(code);
    // The amount is sent as an integer of minor units.
    body["amount_minor"] = amountMinor;
    body["order_id"] = toStdString(orderId);
    body["clerk_name"] = toStdString(clerkName);
    const HttpResponse response =
        co_await m_client.postJson(QStringLiteral("/api/gift-cards/redeem"), std::move(body), m_timeout);
    co_return GiftCard::fromJson(answerObject(response, QStringLiteral("Could not redeem")));
}

QCoro::Task<Deposit> CommerceRepository::deposit(QString reference) const
{
    const BackOfficeClient::Query query = officeQuery({{QStringLiteral("reference"), reference}});
    const HttpResponse response =
        co_await m_client.get(QStringLiteral("/api/deposits/lookup"), query, m_timeout);
    co_return Deposit::fromJson(answerObject(response, QStringLiteral("No such deposit")));
}

QCoro::Task<qint64> CommerceRepository::redeemDeposit(QString reference, qint64 amountMinor,
                                                      QString orderId) const
{
    Json body = officeBody();
    body["reference"] = toStdString(reference);
    body["amount_minor"] = amountMinor;
    body["order_id"] = toStdString(orderId);
    const HttpResponse response =
        co_await m_client.postJson(QStringLiteral("/api/deposits/redeem"), std::move(body), m_timeout);
    const Json answer = answerObject(response, QStringLiteral("Could not redeem"));
    // A missing "applied_minor" gives 0, and a fractional number is truncated.
    co_return commerce_json::integer(answer, "applied_minor", 0);
}

QCoro::Task<VoucherCheck> CommerceRepository::checkVoucher(QString code, qint64 subtotalMinor) const
{
    const BackOfficeClient::Query query =
        officeQuery({{QStringLiteral("code"), code},
                     {QStringLiteral("subtotal_minor"), QString::number(subtotalMinor)}});
    const HttpResponse response =
        co_await m_client.get(QStringLiteral("/api/vouchers/validate"), query, m_timeout);
    co_return VoucherCheck::fromJson(answerObject(response, QStringLiteral("No such voucher")));
}

QCoro::Task<> CommerceRepository::redeemVoucher(QString code) const
{
    Json body = officeBody();
    body["code"] = toStdString(code);
    const HttpResponse response =
        co_await m_client.postJson(QStringLiteral("/api/vouchers/redeem"), std::move(body), m_timeout);
    // The status and the body are ignored, so any HTTP answer, even a refusal, returns normally.
    failIfNoAnswer(response);
}

QCoro::Task<LoyaltyCustomer> CommerceRepository::loyaltyByPhone(QString phone) const
{
    const BackOfficeClient::Query query = officeQuery({{QStringLiteral("phone"), phone}});
    const HttpResponse response =
        co_await m_client.get(QStringLiteral("/api/loyalty/customer"), query, m_timeout);
    // A 5xx answer whose body is not a JSON object gets a "reached but failed" message instead of
    // the unreadable error. For example, a 503 gives "The server failed (HTTP 503). Try again."
    if (response.status >= 500) {
        const std::optional<Json> body = parseJson(response.body);
        if (!body || !body->is_object())
            throw CommerceException(serverFailedFormat.arg(response.status));
    }
    try {
        co_return LoyaltyCustomer::fromJson(answerObject(response, QStringLiteral("No customer with that number")));
    } catch (const CommerceException &refusal) {
        // Only a 404 refusal becomes UnknownMemberError, and it keeps the server's or the default
        // text. Other refusals are rethrown unchanged.
        if (response.status == 404)
            throw UnknownMemberError(refusal.error());
        throw;
    }
}

QCoro::Task<LoyaltyCustomer> CommerceRepository::enrol(QString name, QString phone) const
{
    Json body = officeBody();
    body["phone"] = toStdString(phone);
    body["name"] = toStdString(name);
    body["email"] = nullptr;
    const HttpResponse response =
        co_await m_client.postJson(QStringLiteral("/api/loyalty/customer"), std::move(body), m_timeout);
    // Any status below 400 counts as success, for example 201, but the body must still be a JSON
    // object. The result is discarded and the member is read back by phone.
    answerObject(response, response.status < 400, QStringLiteral("Could not enrol"));
    co_return co_await loyaltyByPhone(std::move(phone));
}

QCoro::Task<qint64> CommerceRepository::movePoints(QString customerId, QString kind, QString orderId,
                                                   std::optional<qint64> points,
                                                   qint64 spendMinor) const
{
    Json body = officeBody();
    body["customer_id"] = toStdString(customerId);
    body["kind"] = toStdString(kind);
    // With no points given, the key is left out entirely rather than sent as null.
    if (points)
        body["points"] = *points;
    body["spend_minor"] = spendMinor;
    body["order_id"] = toStdString(orderId);
    const HttpResponse response =
        co_await m_client.postJson(QStringLiteral("/api/loyalty/points"), std::move(body), m_timeout);
    const Json answer = answerObject(response, QStringLiteral("Could not update points"));
    // A missing "points_balance" gives 0.
    co_return commerce_json::integer(answer, "points_balance", 0);
}
