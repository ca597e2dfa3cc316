#pragma once

#include "window_geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The host's Windows calls that need no Qt, kept in one file so that they build and run on their
// own (the Linux checks cross-compile it with a small driver and run that under wine). Handles are
// passed as void * so that this header needs no Windows headers.
namespace host::native {

using WindowHandle = void *; // HWND
using IconHandle = void *;   // HICON

// How the program came by its console.
enum class Console { None, Attached, Allocated };

// Attaches to the parent process's console; without one and under a debugger, allocates a console
// of its own. Standard output and error are then bound to the console, except a stream that the
// parent had already handed over (a redirection), which stays where it was.
Console prepareConsole();

// Writes one line (UTF-8, the line break added) to standard output or error through the process's
// own handle: as UTF-16 on a console, as the bytes themselves on a redirection. It does not depend
// on the C library's streams, which some C libraries cannot reopen on a console. False when there
// is nowhere to write.
enum class Stream { Output, Error };
bool writeLine(Stream stream, std::string_view utf8);

// COM for this thread as a single-threaded apartment, for as long as the object lives. A thread
// already in another apartment keeps it, and is not uninitialised at the end.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    bool initialised() const { return m_initialised; }

private:
    bool m_initialised = false;
};

// Zero-terminated UTF-16 to UTF-8. None, or text that is not valid UTF-16 (a lone surrogate),
// gives an empty string.
std::string wideToUtf8(const wchar_t *text);

// The program's command-line arguments in UTF-8, without the program name; empty when the command
// line cannot be split.
std::vector<std::string> argumentsAsUtf8();

enum class TitleBarTheme { SystemDefault, Light, Dark };

// The user's app colour preference: dark when "AppsUseLightTheme" is 0, light for any other value,
// the system default when it cannot be read.
TitleBarTheme preferredTitleBarTheme();

// Gives the window's title bar the preferred theme (nothing changes for the system default) and
// returns it.
TitleBarTheme applyTitleBarTheme(WindowHandle window);

// What a message to the top-level window means for the host.
enum class Notice { None, ColoursChanged, FontsChanged };
Notice noticeOf(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

// The DPI of the monitor nearest to a point; 96 when it cannot be asked.
int monitorDpiNear(int x, int y);

// Moves and sizes the window to the rectangle (96 DPI pixels, frame included) scaled by the DPI of
// the monitor nearest to its origin, without showing or activating it. Returns the rectangle set.
PixelRect placeWindow(WindowHandle window, PixelRect unscaled);

// A cloaked window is visible to the system (it is painted and renders) but not drawn on screen.
void setCloaked(WindowHandle window, bool cloaked);

// The program's icon, resource 101, at a size in pixels; none when the resource is missing. The
// caller destroys it.
IconHandle loadProgramIcon(int size);
void destroyIcon(IconHandle icon);

// Takes the working directory out of the search path for libraries loaded later.
void keepWorkingDirectoryOutOfLibrarySearch();

} // namespace host::native
