// The card provider's API on 127.0.0.1:8766 for trying the till by hand: every payment is
// approved after a couple of polls, on the hosted checkout page and on the card machines alike.
#include "fakes/fake_card_provider.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FakeCardProvider provider;
    provider.setIntentStatuses({QStringLiteral("Created"), QStringLiteral("Created"),
                                QStringLiteral("Captured")});
    provider.setSessionSteps({
        {QStringLiteral("InitiateRequested"), QStringLiteral("PresentCard")},
        {QStringLiteral("Authorized"), QStringLiteral("EnterPin")},
        {QStringLiteral("Authorized"), QStringLiteral("PleaseWait")},
        {QStringLiteral("Captured"), QStringLiteral("RemoveCard")},
    });
    provider.setTerminals(Json::array({
        Json{{"id", "tm_demo_counter"}, {"status", "Available"}, {"properties", {{"tid", "COUNTER-1"}}}},
        Json{{"id", "tm_demo_bar"}, {"status", "Available"}, {"properties", {{"tid", "BAR-1"}}}},
        Json{{"id", "tm_demo_spare"}, {"status", "Offline"}, {"properties", {{"tid", "SPARE-1"}}}},
    }));
    if (!provider.start(8766)) {
        std::fprintf(stderr, "Could not listen on 127.0.0.1:8766 (is it already running?)\n");
        return 1;
    }
    std::printf("Fake card provider on %s (any API key; payments approve after a couple of polls)\n",
                qPrintable(provider.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
