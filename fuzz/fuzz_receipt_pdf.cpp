// A receipt detail from the back office, printed: read, laid out and written as a PDF. An object
// may carry a "branding" answer too, which then sets the header, footer and paper.
#include "core/json.h"
#include "fuzz_app.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "fakes/await_task.h"
#include "printing/receipt_document.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    const QDateTime readAt(QDate(2025, 2, 3), QTime(12, 0));
    try {
        const ReceiptDetail detail = ReceiptDetail::fromJson(*json, readAt);
        Branding branding = Branding::defaults();
        if (json->contains("branding"))
            branding = Branding::fromJson(json->at("branding"));
        const QByteArray pdf =
            awaitTask(buildReceiptPdf(detail, QStringLiteral("Demo Venue"), branding));
        FUZZ_CHECK(pdf.startsWith("%PDF-"));
    } catch (const TillError &) {
    }
    return 0;
}
