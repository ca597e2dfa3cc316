/*
 * Reads the back office's verdict on a voucher from JSON and picks the text staff see when the
 * voucher is refused.
 */
#include "data/commerce/voucher_check.h"

#include "core/json.h"
#include "core/server_text.h"
#include "data/commerce/commerce_json.h"

VoucherCheck VoucherCheck::fromJson(const Json &object)
{
    using namespace commerce_json;
    requireObject(object);
    VoucherCheck check;
    check.m_code = string(object, "code", check.m_code);
    // Only the JSON true makes a voucher valid.
    const Json *valid = field(object, "valid");
    check.m_valid = valid && valid->is_boolean() && valid->get<bool>();
    check.m_discountMinor = integer(object, "discount_minor", check.m_discountMinor);
    check.m_name = server_text::line(optionalString(object, "name"));
    // "reasons" is optional, but when present it must be an array of strings. Any other element
    // makes the whole answer unreadable. Each reason is kept in the server's order after passing
    // through server_text::line.
    if (const Json *reasons = field(object, "reasons")) {
        if (!reasons->is_array())
            unreadable();
        for (const Json &reason : *reasons) {
            if (!reason.is_string())
                unreadable();
            check.m_reasons.append(server_text::line(toQString(reason.get_ref<const std::string &>())));
        }
    }
    // Checked for its type, not kept.
    if (const Json *freeProduct = field(object, "free_product_pluid"))
        toInteger(*freeProduct);
    return check;
}

QString VoucherCheck::problem() const
{
    // For example, the reasons ["Expired", "Minimum spend"] give "Expired".
    return m_reasons.isEmpty() ? QStringLiteral("Not valid") : m_reasons.first();
}
