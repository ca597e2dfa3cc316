#include "data/sync/catalogue_pull.h"

#include "config/server_address.h"
#include "core/json.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/rounding.h"
#include "core/server_text.h"
#include "core/strict_json.h"

#include <QCoroFuture>
#include <QHash>
#include <QSet>
#include <array>
#include <exception>
#include <functional>
#include <simdjson.h>
#include <string_view>

namespace catalogue_pull {

namespace {

[[noreturn]] void unreadable(const QString &what)
{
    throw PlainError(QStringLiteral("The server's answer could not be read (%1).").arg(what));
}

// What is wrong with an answer the parser gave up on.
QString parseFailure(const Json::exception &failure, const char *what)
{
    const QString message = QString::fromUtf8(failure.what());
    // "number overflow parsing '1e400'": the number itself says most.
    if (failure.id == 406) {
        const QLatin1String before("parsing '");
        const qsizetype open = message.indexOf(before);
        QString number = open >= 0 ? message.mid(open + before.size()) : QString();
        if (number.endsWith(QLatin1Char('\'')))
            number.chop(1);
        return QStringLiteral("%1 holds a number too large to read: %2")
            .arg(QLatin1String(what), server_text::line(number, 40));
    }
    return QStringLiteral("%1 is not valid JSON").arg(QLatin1String(what));
}

// Reads a list answer item by item as the parser completes each one, so one item's document is
// held at a time rather than the whole answer's (some 30 MB for 20,000 products). The failures
// keep the order of a reading of the whole document: not JSON or not a list first, then an item
// that is not an object, then the first item that cannot be read.
void forEachItem(const QByteArray &body, const char *what, const std::function<void(const Json &)> &read)
{
    bool list = false;
    bool onlyObjects = true;
    std::exception_ptr firstFailure;
    const Json::parser_callback_t take = [&](int depth, Json::parse_event_t event, Json &parsed) {
        if (depth == 0 && event == Json::parse_event_t::array_start)
            list = true;
        if (!list || depth != 1
            || (event != Json::parse_event_t::object_end && event != Json::parse_event_t::value
                && event != Json::parse_event_t::array_end))
            return true;
        if (event != Json::parse_event_t::object_end) {
            onlyObjects = false;
        } else if (!firstFailure) {
            try {
                read(parsed);
            } catch (...) {
                firstFailure = std::current_exception();
            }
        }
        return false; // read: not kept in the list
    };
    Json json;
    try {
        json = Json::parse(body.constBegin(), body.constEnd(), take, true);
    } catch (const Json::exception &failure) {
        unreadable(parseFailure(failure, what));
    }
    if (json.is_discarded() || !json.is_array())
        unreadable(QStringLiteral("%1 is not a list").arg(QLatin1String(what)));
    if (!onlyObjects)
        unreadable(QStringLiteral("%1 holds something other than objects").arg(QLatin1String(what)));
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// One item of a list as nlohmann's parser gave it.
class JsonItem
{
public:
    explicit JsonItem(const Json &object) : m_object(object) {}

    // Missing or null: nullopt. Anything but a JSON integer that fits 64 bits fails.
    std::optional<qint64> integer(const char *key) const
    {
        const Json *value = strict_json::present(m_object, key);
        if (!value)
            return std::nullopt;
        if (!value->is_number_integer() || (value->is_number_unsigned() && value->get<quint64>() > quint64(INT64_MAX)))
            notWhole(key);
        return value->get<qint64>();
    }
    std::optional<double> number(const char *key) const
    {
        const Json *value = strict_json::present(m_object, key);
        if (!value)
            return std::nullopt;
        if (!value->is_number())
            notNumber(key);
        return value->get<double>();
    }
    std::optional<QString> text(const char *key) const
    {
        return strict_json::optionalText(m_object, key, [](const char *name) { notText(name); });
    }

    [[noreturn]] static void notWhole(const char *key)
    {
        unreadable(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
    }
    [[noreturn]] static void notNumber(const char *key)
    {
        unreadable(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    }
    [[noreturn]] static void notText(const char *key)
    {
        unreadable(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    }

private:
    const Json &m_object;
};

// The keys of a product the till reads, in the order its values are checked.
constexpr std::array<std::string_view, 13> kProductKeys{
    "pluid",          "product_name",    "department_name", "group_name",    "accounting_code",
    "price",          "tax_percentage",  "stock_quantity",  "button_position", "button_color",
    "printer_route",  "emoji",           "image_url"};

// One product as simdjson's parser gave it: the value of each key the till reads, the last one
// where a key comes twice (as nlohmann keeps it). Same answers and failures as JsonItem.
class SimdItem
{
public:
    explicit SimdItem(simdjson::dom::object object)
    {
        for (const simdjson::dom::key_value_pair field : object) {
            for (size_t i = 0; i < kProductKeys.size(); ++i) {
                if (field.key == kProductKeys[i]) {
                    m_values[i] = field.value;
                    break;
                }
            }
        }
    }

    std::optional<qint64> integer(const char *key) const
    {
        const std::optional<simdjson::dom::element> value = present(key);
        if (!value)
            return std::nullopt;
        // UINT64 holds only what is beyond INT64.
        if (value->type() != simdjson::dom::element_type::INT64)
            JsonItem::notWhole(key);
        return qint64(int64_t(*value));
    }
    std::optional<double> number(const char *key) const
    {
        const std::optional<simdjson::dom::element> value = present(key);
        if (!value)
            return std::nullopt;
        switch (value->type()) {
        case simdjson::dom::element_type::INT64:
            return double(int64_t(*value));
        case simdjson::dom::element_type::UINT64:
            return double(uint64_t(*value));
        case simdjson::dom::element_type::DOUBLE:
            return double(*value);
        default:
            JsonItem::notNumber(key);
        }
    }
    std::optional<QString> text(const char *key) const
    {
        const std::optional<simdjson::dom::element> value = present(key);
        if (!value)
            return std::nullopt;
        if (value->type() != simdjson::dom::element_type::STRING)
            JsonItem::notText(key);
        const std::string_view utf8 = std::string_view(*value);
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }

private:
    std::optional<simdjson::dom::element> present(const char *key) const
    {
        const std::string_view name(key);
        for (size_t i = 0; i < kProductKeys.size(); ++i) {
            if (kProductKeys[i] == name) {
                const std::optional<simdjson::dom::element> &value = m_values[i];
                if (!value || value->is_null())
                    return std::nullopt;
                return value;
            }
        }
        return std::nullopt;
    }

    std::array<std::optional<simdjson::dom::element>, kProductKeys.size()> m_values;
};

template<typename Item> qint64 requiredInteger(const Item &item, const char *key)
{
    const std::optional<qint64> value = item.integer(key);
    if (!value)
        JsonItem::notWhole(key);
    return *value;
}

} // namespace

namespace {

// How a refused row is named: its PLU, and its name when it has one (short: the reason must fit
// a message).
QString rowName(qint64 plu, const QString &name)
{
    const QString shortName = server_text::cut(name, 40);
    return shortName.isEmpty() ? QStringLiteral("PLU %1").arg(plu)
                               : QStringLiteral("PLU %1 (%2)").arg(QString::number(plu), shortName);
}

// Why no product can have these values, after the row's name; empty when one can.
QString refusalOf(const ProductsCompanion &p)
{
    const qint64 plu = p.pluId.value();
    if (plu < 1 || plu > kMaxPlu)
        return QStringLiteral(": the PLU is not between 1 and %1.").arg(kMaxPlu);
    if (p.priceMinor.value() < 0)
        return QStringLiteral(": the price %1 is below zero.").arg(money(p.priceMinor.value()));
    const double tax = p.taxPercentage.value();
    if (!(tax >= 0.0 && tax <= 100.0))
        return QStringLiteral(": the VAT rate %1% is not between 0% and 100%.").arg(tax);
    return {};
}

} // namespace

namespace {

// One product, every rule applied; fails on the first value it cannot read.
template<typename Item> ProductsCompanion productOf(const Item &item, const QString &apiBase)
{
    ProductsCompanion p;
    p.pluId = requiredInteger(item, "pluid");
    p.name = server_text::line(item.text("product_name").value_or(QString()));
    p.departmentName = server_text::line(item.text("department_name"));
    p.groupName = server_text::line(item.text("group_name"));
    p.accountingCode = server_text::line(item.text("accounting_code"));
    const auto price = rounding::roundHalfAway(item.number("price").value_or(0.0) * 100.0);
    if (!price)
        unreadable(QStringLiteral("\"price\" is out of range"));
    p.priceMinor = *price;
    p.taxPercentage = item.number("tax_percentage").value_or(0.0);
    p.stockQuantity = item.number("stock_quantity").value_or(0.0);
    p.buttonPosition = item.integer("button_position");
    p.buttonColor = item.text("button_color");
    p.printerRoute = server_text::line(item.text("printer_route"));
    p.emoji = server_text::line(item.text("emoji"));
    std::optional<QString> image = item.text("image_url");
    if (image && image->isEmpty())
        image.reset();
    else if (image)
        image = serverAddress(apiBase, *image);
    p.imageUrl = image;
    return p;
}

// The products of an answer simdjson takes, read straight from its parse; nullopt for one it does
// not take (not JSON, or JSON it leaves to nlohmann: integers beyond 64 bits, a leading byte order
// mark, deep nesting), whose reading and failure are nlohmann's.
std::optional<std::vector<ProductsCompanion>> readFast(const QByteArray &body, const QString &apiBase)
{
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(body.constData(), size_t(body.size())).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::array list;
    if (document.get_array().get(list) != simdjson::SUCCESS)
        unreadable(QStringLiteral("the product list is not a list"));
    for (const simdjson::dom::element item : list) {
        if (!item.is_object())
            unreadable(QStringLiteral("the product list holds something other than objects"));
    }
    std::vector<ProductsCompanion> read;
    read.reserve(list.size());
    for (const simdjson::dom::element item : list)
        read.push_back(productOf(SimdItem(simdjson::dom::object(item)), apiBase));
    return read;
}

std::vector<ProductsCompanion> readPlainly(const QByteArray &body, const QString &apiBase)
{
    std::vector<ProductsCompanion> read;
    forEachItem(body, "the product list", [&](const Json &item) { read.push_back(productOf(JsonItem(item), apiBase)); });
    return read;
}

// The rows that may be written and the ones refused, from every product read.
ProductsAnswer answerOf(std::vector<ProductsCompanion> read)
{
    // A PLU listed twice leaves no way to tell which row is meant: neither is taken, and the
    // product already on the till keeps its price.
    QHash<qint64, int> listed;
    listed.reserve(qsizetype(read.size()));
    for (const ProductsCompanion &p : read)
        ++listed[p.pluId.value()];
    ProductsAnswer answer;
    answer.products.reserve(read.size());
    QSet<qint64> reported;
    for (ProductsCompanion &p : read) {
        const qint64 plu = p.pluId.value();
        const QString refusal = refusalOf(p);
        if (!refusal.isEmpty()) {
            answer.refused.append(rowName(plu, p.name.value()) + refusal);
        } else if (listed.value(plu) > 1) {
            if (!reported.contains(plu)) {
                reported.insert(plu);
                answer.refused.append(QStringLiteral("PLU %1: listed %2 times in one answer, so none was taken.")
                                          .arg(QString::number(plu), QString::number(listed.value(plu))));
            }
        } else {
            answer.products.push_back(std::move(p));
        }
    }
    return answer;
}

} // namespace

ProductsAnswer readProducts(const QByteArray &body, const QString &apiBase)
{
    std::optional<std::vector<ProductsCompanion>> read = readFast(body, apiBase);
    return answerOf(read ? std::move(*read) : readPlainly(body, apiBase));
}

ProductsAnswer readProductsPlainly(const QByteArray &body, const QString &apiBase)
{
    return answerOf(readPlainly(body, apiBase));
}

std::vector<PulledDeal> readDeals(const QByteArray &body)
{
    std::vector<PulledDeal> deals;
    forEachItem(body, "the deal list", [&](const Json &item) {
        PulledDeal pulled;
        const JsonItem fields(item);
        pulled.deal.id = requiredInteger(fields, "id");
        pulled.deal.name = server_text::line(fields.text("name").value_or(QString()));
        pulled.deal.triggerQty = fields.integer("trigger_qty").value_or(2);
        pulled.deal.dealPriceMinor = fields.integer("deal_price_minor").value_or(0);
        if (const Json *plus = strict_json::present(item, "plu_ids")) {
            if (!plus->is_array())
                unreadable(QStringLiteral("\"plu_ids\" is not a list"));
            for (const Json &plu : *plus) {
                // A PLU beyond what the column holds would be stored wrapped round.
                if (!plu.is_number_integer()
                    || (plu.is_number_unsigned() && plu.get<quint64>() > quint64(INT64_MAX)))
                    unreadable(QStringLiteral("a PLU of \"plu_ids\" is not a whole number"));
                pulled.pluIds.push_back(plu.get<qint64>());
            }
        }
        deals.push_back(std::move(pulled));
    });
    return deals;
}

void writeProducts(Connection &c, const std::vector<ProductsCompanion> &products)
{
    c.transaction([&](Connection &t) {
        auto upsert = t.bulkInsert<ProductsCompanion>(true);
        for (const ProductsCompanion &product : products)
            upsert(product);
    });
}

void replaceDeals(Connection &c, const std::vector<PulledDeal> &deals)
{
    c.transaction([&](Connection &t) {
        t.deleteAll(AppDatabase::mixMatchProducts());
        t.deleteAll(AppDatabase::mixMatchDeals());
        auto insertDeal = t.bulkInsert<MixMatchDealsCompanion>();
        auto insertPlu = t.bulkInsert<MixMatchProductsCompanion>();
        for (const PulledDeal &pulled : deals) {
            insertDeal(pulled.deal);
            for (qint64 plu : pulled.pluIds)
                insertPlu(MixMatchProductsCompanion::insert(pulled.deal.id.value(), plu));
        }
    });
}

namespace {

// The answer of one list route: its body when it is a 200 still wanted, else how it ended.
struct Fetched
{
    std::optional<QByteArray> body;
    PullOutcome outcome;
};

QCoro::Task<Fetched> fetchList(const BackOfficeClient &client, QString path, QString office, StillWanted stillWanted)
{
    // Built before the await: g++ 12 cannot keep a braced list alive across a suspension.
    BackOfficeClient::Query query;
    query.append({QStringLiteral("office"), office});
    QCoro::Task<HttpResponse> get = client.get(path, query, std::chrono::milliseconds(0));
    HttpResponse response = co_await get;
    Fetched fetched;
    if (stillWanted && !stillWanted())
        co_return fetched;
    if (response.status == 0)
        throw PlainError(QStringLiteral("Could not reach the server: ") + response.transportError);
    fetched.outcome.status = response.status;
    if (response.status == 200)
        fetched.body = std::move(response.body);
    co_return fetched;
}

} // namespace

QCoro::Task<PullOutcome> pullCatalogue(const BackOfficeClient &client, AppDatabase &db, QString office,
                                       StillWanted stillWanted)
{
    // A copy: the client need not outlive the await.
    const QString apiBase = client.apiBase(); // NOLINT(performance-unnecessary-copy-initialization)
    QCoro::Task<Fetched> fetching =
        fetchList(client, QStringLiteral("/till/products"), std::move(office), std::move(stillWanted));
    Fetched fetched = co_await fetching;
    if (!fetched.body)
        co_return fetched.outcome;
    ProductsAnswer answer = readProducts(*fetched.body, apiBase);
    fetched.body.reset();
    // The future is a named local: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<void> written = db.run([products = std::move(answer.products)](Connection &c) mutable {
        writeProducts(c, products);
        std::vector<ProductsCompanion>().swap(products); // freed before the caller hears of it
    });
    co_await written;
    fetched.outcome.written = true;
    fetched.outcome.refused = std::move(answer.refused);
    co_return fetched.outcome;
}

QCoro::Task<PullOutcome> pullDeals(const BackOfficeClient &client, AppDatabase &db, QString office,
                                   StillWanted stillWanted)
{
    QCoro::Task<Fetched> fetching =
        fetchList(client, QStringLiteral("/till/deals"), std::move(office), std::move(stillWanted));
    Fetched fetched = co_await fetching;
    if (!fetched.body)
        co_return fetched.outcome;
    std::vector<PulledDeal> deals = readDeals(*fetched.body);
    QFuture<void> written = db.run([deals = std::move(deals)](Connection &c) { replaceDeals(c, deals); });
    co_await written;
    fetched.outcome.written = true;
    co_return fetched.outcome;
}

} // namespace catalogue_pull
