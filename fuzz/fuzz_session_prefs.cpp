// The stored "session" preference, restored by the session controller at start.
#include "core/json.h"
#include "fuzz_app.h"
#include "fuzz_support.h"

#include "core/errors.h"
#include "data/account/session_controller.h"
#include "fakes/await_task.h"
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
    MemoryPreferences preferences;
    preferences.setString(SessionController::sessionKey, entry);
    MemorySecretStore secrets;
    SessionController controller(&preferences, &secrets, nullptr);
    Session session;
    try {
        session = awaitTask(controller.build());
    } catch (const TillError &) {
        return 0;
    }
    FUZZ_CHECK(controller.state() == SessionController::State::Ready);
    FUZZ_CHECK(controller.session() == session);
    // A token found in the entry moves to the protected store and out of the preference.
    const std::optional<QString> stored = preferences.getString(SessionController::sessionKey);
    if (stored && session.token() && !session.token()->isEmpty()) {
        const std::optional<Json> json = parseJson(stored->toUtf8());
        FUZZ_CHECK(!json || !json->is_object() || !json->contains("token"));
        FUZZ_CHECK(secrets.values().value(SessionController::tokenKey) == *session.token());
    }
    return 0;
}
