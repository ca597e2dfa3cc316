#pragma once

// How the hosted-checkout provider takes a card: on a counter card machine or in the browser.
enum class DesktopCardMode {
    terminal,
    hostedCheckout,
};
