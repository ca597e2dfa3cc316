// The receipt list (an array of headers) and one receipt's detail, as the back office sends them.
#include "core/json.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "data/orders/receipt_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    // One fixed read time is passed to every reader, so the results never depend on when the run
    // happens.
    const QDateTime readAt(QDate(2025, 2, 3), QTime(12, 0));
    // An array is read as the receipt list, one header at a time; a refused header is skipped and
    // the rest are still read.
    if (json->is_array()) {
        for (const Json &item : *json) {
            try {
                const ReceiptSummary summary = ReceiptSummary::fromJson(item, readAt);
                // Any header read must carry a valid closing time.
                FUZZ_CHECK(summary.closedAt.isValid());
                summary.hasVoucher();
            } catch (const TillError &) {
            }
        }
    }
    try {
        // The whole document is also tried as one receipt's detail, whether it is an array or not.
        const ReceiptDetail detail = ReceiptDetail::fromJson(*json, readAt);
        FUZZ_CHECK(detail.order.closedAt.isValid());
    } catch (const TillError &) {
    }
    return 0;
}
