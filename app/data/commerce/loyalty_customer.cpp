/*
 * Builds a loyalty member from a back-office JSON object, starting from the defaults and
 * overwriting only the keys that are present. The points rules come from an optional nested
 * "settings" object.
 */
#include "data/commerce/loyalty_customer.h"

#include "core/json.h"
#include "core/server_text.h"
#include "data/commerce/commerce_json.h"

LoyaltyCustomer LoyaltyCustomer::fromJson(const Json &object)
{
    using namespace commerce_json;
    requireObject(object);
    LoyaltyCustomer c;
    c.m_id = string(object, "id", c.m_id);
    c.m_name = server_text::line(string(object, "name", c.m_name));
    c.m_pointsBalance = integer(object, "points_balance", c.m_pointsBalance);
    c.m_pointsValueMinor = integer(object, "points_value_minor", c.m_pointsValueMinor);
    // Only the JSON true lets points be spent.
    const Json *redeemable = field(object, "redeemable");
    // A missing key, or anything but a JSON boolean true, leaves the points unspendable.
    c.m_redeemable = redeemable && redeemable->is_boolean() && redeemable->get<bool>();
    c.m_phone = server_text::line(optionalString(object, "phone"));
    c.m_tierName = server_text::line(optionalString(object, "tier_name"));
    // A missing "settings" key keeps all four default rules: 100 minimum points, steps of 100, a
    // point value of 1 and 1 point per pound. A present value must be an object, and each key
    // missing inside it keeps its own default.
    if (const Json *settings = field(object, "settings")) {
        requireObject(*settings);
        c.m_minRedeemPoints = integer(*settings, "min_redeem_points", c.m_minRedeemPoints);
        c.m_redeemStepPoints = integer(*settings, "redeem_step_points", c.m_redeemStepPoints);
        c.m_pointValueMinor = integer(*settings, "point_value_minor", c.m_pointValueMinor);
        c.m_pointsPerPound = integer(*settings, "points_per_pound", c.m_pointsPerPound);
    }
    return c;
}
