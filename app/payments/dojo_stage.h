#pragma once

// The stages of a hosted-checkout payment, as reported to the card dialog.
enum class DojoStage {
    creating,
    sendingToTerminal,
    awaitingCard,
    checking,
};
