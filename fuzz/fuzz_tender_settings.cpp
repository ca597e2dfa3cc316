// The tender settings answer and the figures the payment screen works out from it.
#include "core/json.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "data/tender/tender_settings.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    try {
        const TenderSettings settings = TenderSettings::fromJson(*json);
        FUZZ_CHECK(!settings.gratuityPresets().isEmpty());
        FUZZ_CHECK(!settings.cashPresets().isEmpty());
        // Every rate a till can charge: 0 to 100 %, cash presets of 1p to 10,000 pounds.
        for (double percent : settings.gratuityPresets())
            FUZZ_CHECK(std::isfinite(percent) && percent >= 0 && percent <= 100);
        for (qint64 preset : settings.cashPresets())
            FUZZ_CHECK(preset >= 1 && preset <= TenderSettings::kMaxCashPresetMinor);
        FUZZ_CHECK(settings.gratuityDefaultBp() >= 0 && settings.gratuityDefaultBp() <= TenderSettings::kMaxRateBp);
        FUZZ_CHECK(settings.gratuityMinCovers() >= 0);
        for (qint64 amount : {qint64(0), qint64(1250), qint64(-1250), qint64(9007199254740992)})
            TenderSettings::gratuityOn(amount, settings.gratuityDefaultBp());
        for (std::optional<qint64> covers : {std::optional<qint64>(), std::optional<qint64>(4)})
            settings.autoAppliesTo(covers);
    } catch (const TillError &) {
    }
    return 0;
}
