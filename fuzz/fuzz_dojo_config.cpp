// The stored "dojo_config" preference, loaded by the card settings controller.
#include "core/json.h"
#include "fuzz_app.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "fakes/await_task.h"
#include "payments/dojo_config_controller.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString entry = QString::fromUtf8(fuzzBytes(data, size));
    const QString preferenceKey = QString::fromLatin1(DojoConfigController::kPreferenceKey);
    MemoryPreferences preferences;
    preferences.setString(preferenceKey, entry);
    MemorySecretStore secrets;
    DojoConfigController controller(preferences, secrets);
    DojoConfig config;
    try {
        config = awaitTask(controller.build());
    } catch (const TillError &) {
        return 0;
    }
    FUZZ_CHECK(controller.status() == DojoConfigController::Status::data);
    FUZZ_CHECK(controller.value() == config);
    // After a load the preference never holds an API key: an old entry's key has moved.
    const std::optional<QString> stored = preferences.getString(preferenceKey);
    FUZZ_CHECK(stored.has_value());
    const std::optional<Json> json = parseJson(stored->toUtf8());
    if (json && json->is_object()) {
        const auto key = json->find("apiKey");
        FUZZ_CHECK(key == json->end() || !key->is_string());
    }
    // What a save writes loads back the same, key included.
    if (DojoConfig::fromJson(config.toJson()))
        FUZZ_CHECK(DojoConfig::fromJson(config.toJson())->copyWith(config.apiKey) == config);
    return 0;
}
