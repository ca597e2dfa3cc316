/*
 * Reads a gift card from a back-office JSON object, keeping each default for a missing key, and
 * decides whether it can be redeemed.
 */
#include "data/commerce/gift_card.h"

#include "core/json.h"
#include "core/server_text.h"
#include "data/commerce/commerce_json.h"

GiftCard GiftCard::fromJson(const Json &object)
{
    using namespace commerce_json;
    requireObject(object);
    GiftCard card;
    card.m_code = string(object, "code", card.m_code);
    card.m_balanceMinor = integer(object, "balance_minor", card.m_balanceMinor);
    card.m_status = string(object, "status", card.m_status);
    // Only the JSON true marks a card expired.
    const Json *expired = field(object, "expired");
    // A missing key, or any value that is not a JSON boolean, leaves the card unexpired. The
    // string "true" counts as not a boolean.
    card.m_expired = expired && expired->is_boolean() && expired->get<bool>();
    card.m_recipientName = server_text::line(optionalString(object, "recipient_name"));
    // Checked for their type, not kept.
    optionalString(object, "id");
    optionalString(object, "kind");
    return card;
}

bool GiftCard::redeemable() const
{
    // A balance of 0 or below blocks redemption even on an active card. The status must be exactly
    // "active".
    return m_status == QLatin1String("active") && !m_expired && m_balanceMinor >= 1;
}
