#pragma once

#include <chrono>

// The waits of the card provider client; tests shrink them to milliseconds.
struct DojoTimings
{
    // Pause between two polls of a terminal session or a payment intent.
    std::chrono::milliseconds pollInterval{std::chrono::seconds(2)};
    // Creating an intent or a terminal session.
    std::chrono::milliseconds startTimeout{std::chrono::seconds(30)};
    // Every other request.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(20)};
    // How long awaitTerminal and confirm keep polling.
    std::chrono::milliseconds terminalWait{std::chrono::seconds(120)};
    std::chrono::milliseconds intentWait{std::chrono::seconds(120)};
    // How long an earlier session (once cancelled or its signature rejected) or intent (once
    // cancelled) is followed until it ends.
    std::chrono::milliseconds abandonWait{std::chrono::seconds(20)};
};
