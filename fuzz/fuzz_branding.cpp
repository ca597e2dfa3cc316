// The branding answer of the back office.
#include "core/json.h"
#include "fuzz_support.h"

#include "data/venue/branding.h"
#include "data/venue/branding_repository.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Input that is not JSON at all is skipped, so only a parsed document reaches the branding
    // reader.
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    try {
        const Branding branding = Branding::fromJson(*json);
        // Any branding read without a TillError carries one of the two receipt paper widths, 58 or
        // 80 mm, whatever width the answer held.
        FUZZ_CHECK(branding.paperWidthMm == 58 || branding.paperWidthMm == 80);
        branding.addressLines();
        // A logo given as a path is fetched from the back office itself, never from elsewhere.
        if (branding.logoUrl) {
            // The base is a fixed local address, so a logo path resolved against it can be checked
            // by its host and port alone.
            const QString apiBase = QStringLiteral("http://127.0.0.1:8765");
            const BrandingRepository repository(nullptr, apiBase, QStringLiteral("o"), std::nullopt);
            const QUrl address = repository.logoAddress(*branding.logoUrl);
            // Only a relative logo is checked: an http or https address may name its own host, and
            // an address that failed to resolve is let through.
            if (!branding.logoUrl->startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                && !branding.logoUrl->startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                && address.isValid())
                FUZZ_CHECK(address.host() == QLatin1String("127.0.0.1") && address.port() == 8765);
        }
    } catch (const TillError &) {
    }
    return 0;
}
