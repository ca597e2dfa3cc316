/*
 * Reads a deposit from a back-office JSON object, keeping each field's default when its key is
 * missing, and decides whether it can still be redeemed.
 */
#include "data/commerce/deposit.h"

#include "core/json.h"
#include "core/server_text.h"
#include "data/commerce/commerce_json.h"

Deposit Deposit::fromJson(const Json &object)
{
    using namespace commerce_json;
    requireObject(object);
    Deposit deposit;
    // Each read gets the default member as its fallback, so a missing key leaves an empty
    // reference, zero amounts or the status "held".
    deposit.m_reference = string(object, "reference", deposit.m_reference);
    deposit.m_amountMinor = integer(object, "amount_minor", deposit.m_amountMinor);
    deposit.m_redeemedMinor = integer(object, "redeemed_minor", deposit.m_redeemedMinor);
    deposit.m_status = string(object, "status", deposit.m_status);
    deposit.m_customerName = server_text::line(optionalString(object, "customer_name"));
    deposit.m_description = server_text::line(optionalString(object, "description"));
    // Checked for its type, not kept.
    optionalString(object, "id");
    return deposit;
}

// For example, a held deposit of 500 with 200 redeemed gives true, and one with 500 redeemed gives
// false.
bool Deposit::redeemable() const
{
    // Compared rather than subtracted: extreme amounts must not overflow.
    return m_status == QLatin1String("held") && m_amountMinor > m_redeemedMinor;
}
