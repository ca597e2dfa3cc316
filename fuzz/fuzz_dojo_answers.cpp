// The card provider's answers: a created intent, a polled terminal session, the card machines.
#include "core/json.h"
#include "fuzz_support.h"

#include <QUrl>

#include "payments/desktop_dojo_provider.h"
#include "payments/dojo_intent.h"
#include "payments/dojo_session.h"
#include "payments/dojo_terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    if (const std::optional<DojoIntent> intent = DojoIntent::fromJson(*json)) {
        FUZZ_CHECK(!intent->id.isEmpty());
        // The browser only ever gets a web page: https, or http on this machine.
        if (intent->paymentLink && DesktopDojoProvider::isCheckoutLink(*intent->paymentLink)) {
            const QUrl link(*intent->paymentLink, QUrl::StrictMode);
            FUZZ_CHECK(link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"));
            FUZZ_CHECK(!link.host().isEmpty());
        }
    }
    if (json->is_object()) {
        // An intent's status ends a payment paid only when captured.
        const QString status = DojoIntent::statusOf(*json);
        const std::optional<PaymentResult> ended = DojoIntent::outcomeOf(status);
        FUZZ_CHECK(!ended || ended->ok == (status == QLatin1String("captured")));
    }
    if (const std::optional<DojoSession> session = DojoSession::fromJson(*json)) {
        FUZZ_CHECK(!session->prompt().isEmpty());
        // Only a captured status counts as paid, and never together with a signature check.
        FUZZ_CHECK(!(session->captured() && session->needsSignature()));
        session->authorized();
        // A session ends paid only when captured, and its later check says the same.
        const std::optional<PaymentResult> ended = session->outcome();
        FUZZ_CHECK(!ended || ended->ok == session->captured());
        FUZZ_CHECK((session->check().outcome == CardCheck::Outcome::captured) == session->captured());
    }
    if (json->is_array()) {
        for (const Json &item : *json) {
            if (const std::optional<DojoTerminal> terminal = DojoTerminal::fromJson(item))
                FUZZ_CHECK(!terminal->id.isEmpty());
        }
    }
    if (const std::optional<DojoTerminal> terminal = DojoTerminal::fromJson(*json))
        FUZZ_CHECK(!terminal->id.isEmpty());
    return 0;
}
