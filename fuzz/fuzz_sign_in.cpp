// The sign-in answer of the back office.
#include "core/json.h"
#include "fuzz_support.h"

#include "data/account/session_controller.h"
#include "data/account/sign_in_failed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Session session = SessionController::readSignInAnswer(fuzzBytes(data, size));
        // A session the till keeps always names its office; the stored form never holds the token.
        FUZZ_CHECK(session.office().has_value());
        FUZZ_CHECK(!session.toJson().contains("token"));
    } catch (const SignInFailed &) {
    }
    return 0;
}
