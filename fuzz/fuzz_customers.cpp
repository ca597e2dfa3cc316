// The customer search answer of the back office: an array of customer accounts.
#include "core/json.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "data/commerce/till_customer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json || !json->is_array())
        return 0;
    try {
        for (const Json &item : *json) {
            const TillCustomer customer = TillCustomer::fromJson(item);
            customer.hasDiscount();
            customer.discountLabel();
        }
    } catch (const TillError &) {
    }
    return 0;
}
