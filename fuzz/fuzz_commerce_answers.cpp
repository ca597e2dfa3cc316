// The answers of the gift card, voucher, deposit and loyalty calls, each read as every record.
#include "fuzz_support.h"

#include "data/commerce/commerce_json.h"
#include "data/commerce/deposit.h"
#include "core/errors.h"
#include "data/commerce/gift_card.h"
#include "data/commerce/loyalty_customer.h"
#include "data/commerce/voucher_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each reader below gets the same document in its own try, so one reader refusing it with a
    // TillError still lets the others run.
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    try {
        const GiftCard card = GiftCard::fromJson(*json);
        // A gift card counts as redeemable only with a balance of at least one penny.
        if (card.redeemable())
            FUZZ_CHECK(card.balanceMinor() >= 1);
    } catch (const TillError &) {
    }
    try {
        const VoucherCheck check = VoucherCheck::fromJson(*json);
        // A voucher check always explains itself, with a problem, at least one reason, or both.
        FUZZ_CHECK(!check.problem().isEmpty() || !check.reasons().isEmpty());
    } catch (const TillError &) {
    }
    try {
        const Deposit deposit = Deposit::fromJson(*json);
        // A redeemable deposit still has money left: the amount paid exceeds what has been
        // redeemed.
        if (deposit.redeemable())
            FUZZ_CHECK(deposit.amountMinor() > deposit.redeemedMinor());
    } catch (const TillError &) {
    }
    try {
        // No promise is checked on a loyalty customer; only a crash, a sanitizer report or an
        // exception other than TillError counts.
        LoyaltyCustomer::fromJson(*json);
    } catch (const TillError &) {
    }
    // The figures of the deposit redemption and points answers.
    if (json->is_object()) {
        for (const char *key : {"applied_minor", "points_balance"}) {
            try {
                // Each figure is read with 0 as the last argument, and a refusal is caught per
                // key, so both keys are always tried.
                commerce_json::integer(*json, key, 0);
            } catch (const TillError &) {
            }
        }
    }
    return 0;
}
