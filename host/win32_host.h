#pragma once

#include <optional>

class QWindow;

// The few Windows-only steps of the host; elsewhere each does nothing.
namespace host {

// Attaches to the parent's console; without one and under a debugger, opens a console of its
// own with standard output and error on it. Otherwise the program runs without a console.
void prepareConsole();

// COM for this thread as a single-threaded apartment, for as long as the object lives.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    [[maybe_unused]] bool m_initialised = false; // read only on Windows
};

// Gives the window a dark or light title bar after the user's app colour preference, now and
// whenever Windows announces a colourisation change. Returns whether the preference reads dark;
// nullopt when it cannot be read (and on other systems).
std::optional<bool> followTitleBarTheme(QWindow *window);

} // namespace host
