#include "data/pricing/promotion.h"

#include "core/json.h"
#include "core/server_text.h"
#include "data/commerce/commerce_json.h"

#include <QStringList>

namespace {

// "HH:MM" as a minute of the day; extra parts are ignored and the numbers are not range-checked.
std::optional<qint64> minuteOfDay(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = parts.at(0).toInt(&hoursOk);
    const int minutes = parts.at(1).toInt(&minutesOk);
    if (!hoursOk || !minutesOk)
        return std::nullopt;
    return qint64(hours) * 60 + minutes;
}

// "stackable" is true only for the number 1 or true; unlike the
// settings flags, the text "1" does not count.
bool stackableFlag(const Json &object)
{
    const Json *value = commerce_json::field(object, "stackable");
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return value->is_number() && *value == 1;
}

} // namespace

Promotion::Promotion(qint64 id) : m_id(id) {}

Promotion Promotion::fromJson(const Json &object)
{
    using namespace commerce_json;
    requireObject(object);
    const Json *id = field(object, "id");
    if (!id)
        unreadable();
    Promotion p(toInteger(*id));
    p.m_name = server_text::line(string(object, "name", p.m_name));
    p.m_kind = string(object, "kind", p.m_kind);
    p.m_value = integer(object, "value", p.m_value);
    p.m_buyQty = integer(object, "buy_qty", p.m_buyQty);
    p.m_freeQty = integer(object, "free_qty", p.m_freeQty);
    p.m_dealPriceMinor = integer(object, "deal_price_minor", p.m_dealPriceMinor);
    p.m_scope = string(object, "scope", p.m_scope);
    // A department or group name, cleaned as the catalogue cleans those, so the two still match.
    p.m_scopeValue = server_text::line(optionalString(object, "scope_value"));
    p.m_minSpendMinor = integer(object, "min_spend_minor", p.m_minSpendMinor);
    p.m_daysOfWeek = string(object, "days_of_week", p.m_daysOfWeek);
    p.m_startTime = optionalString(object, "start_time");
    p.m_endTime = optionalString(object, "end_time");
    p.m_badgeText = server_text::line(optionalString(object, "badge_text"));
    p.m_badgeColour = string(object, "badge_colour", p.m_badgeColour);
    p.m_stackable = stackableFlag(object);
    p.m_priority = integer(object, "priority", p.m_priority);
    if (const Json *products = field(object, "products")) {
        if (!products->is_array())
            unreadable();
        for (const Json &plu : *products)
            p.m_products.append(toInteger(plu));
    }
    return p;
}

QList<Promotion> Promotion::listFromJson(const Json &array)
{
    if (!array.is_array())
        commerce_json::unreadable();
    QList<Promotion> promotions;
    promotions.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &object : array)
        promotions.append(fromJson(object));
    return promotions;
}

bool Promotion::activeAt(const QDateTime &time) const
{
    // Without a date there is no weekday to check the mask against.
    if (!time.isValid())
        return false;
    if (m_daysOfWeek.size() == 7 && m_daysOfWeek.at(time.date().dayOfWeek() - 1) != QLatin1Char('1'))
        return false;

    const std::optional<qint64> start = minuteOfDay(m_startTime);
    const std::optional<qint64> end = minuteOfDay(m_endTime);
    if (!start || !end)
        return true;
    const qint64 m = qint64(time.time().hour()) * 60 + time.time().minute();
    if (*end >= *start)
        return *start <= m && m <= *end;
    return m >= *start || m <= *end;
}

bool Promotion::covers(const QString &department, const QString &group, qint64 pluId) const
{
    if (m_scope == QLatin1String("order"))
        return true;
    // An empty scope value names nothing, so it must not match the lines that carry no name.
    if (m_scope == QLatin1String("department"))
        return m_scopeValue && !m_scopeValue->isEmpty() && *m_scopeValue == department;
    if (m_scope == QLatin1String("group"))
        return m_scopeValue && !m_scopeValue->isEmpty() && *m_scopeValue == group;
    return m_products.contains(pluId);
}
