// The branding answer of the back office.
#include "fuzz_support.h"

#include "data/branding.h"
#include "data/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    try {
        const Branding branding = Branding::fromJson(*json);
        FUZZ_CHECK(branding.paperWidthMm == 58 || branding.paperWidthMm == 80);
        branding.addressLines();
    } catch (const TillError &) {
    }
    return 0;
}
