// Runs the host's Win32 layer (host/win32_native.cpp) on its own, under wine on Linux, and writes
// what it observed to a report file as "key=value" lines; scripts/check-windows-host.sh holds the
// expectations. Built as a GUI program, with the host's resources, like the host itself.
//
//   win32_driver.exe <report file> <mode> [arguments...]
#include "../../../host/win32_native.h"

#include <windows.h>
#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace host::native;
using host::PixelRect;

namespace {

// The report file's path is set once in wWinMain from the first argument, before any report call.
// Each report appends to it, and selfCommand passes the same path to child runs so that their
// lines land in the same file.
std::wstring g_report;

// Converts in two MultiByteToWideChar calls: the first returns the needed length and the second
// fills a buffer of exactly that size. An empty input returns early because an input length of
// zero makes the call fail.
std::wstring widen(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// Opens the file afresh for each line, in append mode with read and write sharing, so a launcher
// and its child can both add lines to one report. If the file cannot be opened, the line is
// dropped without notice.
void report(const std::string &key, const std::string &value)
{
    const HANDLE file = ::CreateFileW(g_report.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string line = key + "=" + value + "\n";
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string yesNo(bool value)
{
    return value ? "yes" : "no";
}

// Each byte becomes two lowercase hex digits, high nibble first; byte 0xC3 gives "c3", so bytes in
// any encoding reach the report readable and unchanged.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

std::wstring selfPath()
{
    // The buffer starts at MAX_PATH characters and is cut to the length GetModuleFileNameW
    // reports.
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::wstring quoted(const std::wstring &text)
{
    return L"\"" + text + L"\"";
}

// A command line that runs this program again in another mode.
std::wstring selfCommand(const std::wstring &mode, const std::wstring &rest = {})
{
    // Builds "<self>" "<report>" mode [rest], so the child gets the same report path as its first
    // argument. The mode may carry its own word, as in L"console-child none".
    return quoted(selfPath()) + L" " + quoted(g_report) + L" " + mode + (rest.empty() ? L"" : L" " + rest);
}

// Starts a process and waits for it; under debug, this process is its debugger.
DWORD run(std::wstring commandLine, DWORD flags, bool debug = false, STARTUPINFOW *startup = nullptr,
          bool inherit = false)
{
    // Used when the caller passes no STARTUPINFOW of its own.
    STARTUPINFOW plain{};
    plain.cb = sizeof(plain);
    PROCESS_INFORMATION process{};
    // DEBUG_ONLY_THIS_PROCESS makes this process the debugger of the child only, not of processes
    // the child starts.
    if (debug)
        flags |= DEBUG_ONLY_THIS_PROCESS;
    // A process that cannot be started gives 900 in place of an exit code.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags, nullptr,
                          nullptr, startup ? startup : &plain, &process))
        return 900;
    if (debug) {
        // A debugged process stops at each debug event until ContinueDebugEvent answers it, so
        // events are answered until the child exits. A 60-second wait with no event ends the loop.
        for (bool running = true; running;) {
            DEBUG_EVENT event{};
            if (!::WaitForDebugEvent(&event, 60000))
                break;
            DWORD status = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                // The debugger receives open handles to the program's image and to each loaded DLL
                // and must close them itself.
                if (event.u.CreateProcessInfo.hFile)
                    ::CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile)
                    ::CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT:
                // Breakpoints, such as the one the system raises when the debugger attaches, count
                // as handled. Other exceptions go back to the child unhandled, so its own handlers
                // run.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    status = DBG_EXCEPTION_NOT_HANDLED;
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                running = false;
                break;
            default:
                break;
            }
            ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        }
    }
    ::WaitForSingleObject(process.hProcess, 60000);
    // 901 stays if GetExitCodeProcess fails. A child still running after the 60-second wait
    // reports STILL_ACTIVE instead of an exit code.
    DWORD code = 901;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}

// Whether the text stands anywhere in this process's console screen buffer.
bool consoleShows(const std::wstring &text)
{
    // CONOUT$ opens this process's active console screen buffer whatever the standard handles
    // point at. Without a console the open fails, and the text counts as not shown.
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    bool found = false;
    if (::GetConsoleScreenBufferInfo(out, &info)) {
        // Reads only the rows from the top down to the cursor's row; a buffer 80 wide with the
        // cursor on row 2 gives 240 cells. Rows lie end to end in the flat buffer, so a line that
        // wrapped onto a second row is still found.
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwCursorPosition.Y + 1);
        std::wstring buffer(cells, L' ');
        DWORD read = 0;
        if (::ReadConsoleOutputCharacterW(out, buffer.data(), cells, COORD{0, 0}, &read))
            found = buffer.find(text) != std::wstring::npos;
    }
    ::CloseHandle(out);
    return found;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a file or pipe answers no.
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

std::wstring outputMarker(const std::string &label)
{
    return L"OUT-" + widen(label);
}

std::wstring errorMarker(const std::string &label)
{
    return L"ERR-" + widen(label);
}

const char *nameOf(Console console)
{
    // Console::None, and any value outside the enum, fall through to "none".
    switch (console) {
    case Console::Attached:
        return "attached";
    case Console::Allocated:
        return "allocated";
    case Console::None:
        break;
    }
    return "none";
}

// What the parent handed over as a standard stream.
std::string handedOver(DWORD which)
{
    // GetFileType tells a console (a character device), a disk file and a pipe apart; a null or
    // invalid handle is reported as "nothing".
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return "nothing";
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        return "console";
    case FILE_TYPE_DISK:
        return "file";
    case FILE_TYPE_PIPE:
        return "pipe";
    default:
        return "unusable";
    }
}

// The host's start: prepare the console, then write through every kind of standard stream.
int consoleChild(const std::string &label)
{
    // handed-stdout and had-console are recorded before prepareConsole, so the report shows the
    // state before it as well as after it.
    report(label + ".handed-stdout", handedOver(STD_OUTPUT_HANDLE));
    report(label + ".had-console", yesNo(::GetConsoleWindow() != nullptr));
    const Console console = prepareConsole();
    report(label + ".path", nameOf(console));
    report(label + ".window", yesNo(::GetConsoleWindow() != nullptr));
    report(label + ".stdout-console", yesNo(isConsole(::GetStdHandle(STD_OUTPUT_HANDLE))));
    report(label + ".stderr-console", yesNo(isConsole(::GetStdHandle(STD_ERROR_HANDLE))));
    // The pound sign checks that non-ASCII text written by writeLine arrives intact; consoleShows
    // later searches for the same text.
    report(label + ".wrote-out", yesNo(writeLine(Stream::Output, "OUT-" + label + "-line \u00a31.50")));
    report(label + ".wrote-err", yesNo(writeLine(Stream::Error, "ERR-" + label + "-line")));
    // The C library's own streams, which the host also rebinds (wine's C libraries refuse to
    // reopen a stream that was unbound at start, so these are reported, not required).
    std::printf("OUT-%s-printf\n", label.c_str());
    std::cout << "OUT-" << label << "-cout" << std::endl;
    std::fprintf(stderr, "ERR-%s-fprintf\n", label.c_str());
    std::cerr << "ERR-" << label << "-cerr" << std::endl;
    std::fflush(stdout);
    std::fflush(stderr);
    // The screen buffer can be read back only when prepareConsole left the process with a console.
    if (console != Console::None) {
        report(label + ".shows-line-out", yesNo(consoleShows(outputMarker(label) + L"-line \u00a31.50")));
        report(label + ".shows-line-err", yesNo(consoleShows(errorMarker(label) + L"-line")));
        report(label + ".shows-printf", yesNo(consoleShows(outputMarker(label) + L"-printf")));
        report(label + ".shows-cout", yesNo(consoleShows(outputMarker(label) + L"-cout")));
        report(label + ".shows-fprintf", yesNo(consoleShows(errorMarker(label) + L"-fprintf")));
        report(label + ".shows-cerr", yesNo(consoleShows(errorMarker(label) + L"-cerr")));
    }
    return 0;
}

int consoleLauncher(const std::string &mode)
{
    ::FreeConsole();
    if (mode == "console-none")
        return static_cast<int>(run(selfCommand(L"console-child none"), DETACHED_PROCESS));
    if (mode == "console-debugger")
        return static_cast<int>(run(selfCommand(L"console-child debugger"), DETACHED_PROCESS, true));
    // The parent and redirected modes give the launcher a new console of its own. The child is
    // still started with DETACHED_PROCESS, so it does not inherit this console.
    if (!::AllocConsole())
        return 3;
    if (mode == "console-parent") {
        const DWORD code = run(selfCommand(L"console-child parent"), DETACHED_PROCESS);
        // Read only after run has waited for the child, so every line the child wrote is already
        // on the screen.
        report("parent.launcher-shows-out", yesNo(consoleShows(outputMarker("parent") + L"-line")));
        report("parent.launcher-shows-err", yesNo(consoleShows(errorMarker("parent") + L"-line")));
        return static_cast<int>(code);
    }
    // console-redirected: the parent hands its child a file as standard output and error.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring path = g_report + L".redirected";
    // The handle is created inheritable, and run is called with inherit set to true. Both are
    // needed for STARTF_USESTDHANDLES to pass the file to the child.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    // No standard input is handed over, only output and error.
    startup.hStdInput = nullptr;
    startup.hStdOutput = file;
    startup.hStdError = file;
    const DWORD code = run(selfCommand(L"console-child redirected"), DETACHED_PROCESS, false, &startup, true);
    ::CloseHandle(file);
    // These show whether output meant for the file also appeared on the launcher's console.
    report("redirected.launcher-shows-out", yesNo(consoleShows(outputMarker("redirected"))));
    report("redirected.launcher-shows-err", yesNo(consoleShows(errorMarker("redirected"))));
    return static_cast<int>(code);
}

void reportArguments(const std::string &prefix)
{
    const std::vector<std::string> arguments = argumentsAsUtf8();
    // wWinMain only gets here with at least two arguments, the report path and the mode, so count
    // and indexes leave them out. For report, mode, a, b the count is 2, with entries .0 and .1.
    report(prefix + ".count", std::to_string(arguments.size() - 2));
    for (std::size_t i = 2; i < arguments.size(); ++i)
        report(prefix + "." + std::to_string(i - 2), hex(arguments[i]));
}

// Starts this program in "spawned" mode with a command line containing quotes, an empty quoted
// argument, an escaped quote and lone surrogates. The child's reportArguments then shows how
// Windows split these and how they were converted to UTF-8.
int argumentsSpawned()
{
    // Built by hand: a lone surrogate cannot come from a Linux command line.
    const std::wstring rest = L"caf\u00e9 \"\u20ac \xD83D\xDE00\" \"\" a\\\"b x\xD800y \xDC00";
    return static_cast<int>(run(selfCommand(L"spawned", rest), 0));
}

int utf8()
{
    // In UTF-16, 0xD800 is a high surrogate, here with no low half after it, and 0xDC00 is a low
    // surrogate standing alone. reversed puts the low half before the high one, while pair is a
    // valid pair forming one code point above U+FFFF.
    const wchar_t loneHigh[] = {L'a', 0xD800, L'b', 0};
    const wchar_t loneLow[] = {L'a', 0xDC00, 0};
    const wchar_t reversed[] = {0xDE00, 0xD83D, 0};
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    report("utf8.none", hex(wideToUtf8(nullptr)));
    report("utf8.empty", hex(wideToUtf8(L"")));
    report("utf8.ascii", hex(wideToUtf8(L"till")));
    report("utf8.bmp", hex(wideToUtf8(L"\u00a3\u20ac")));
    report("utf8.pair", hex(wideToUtf8(pair)));
    report("utf8.lone-high", hex(wideToUtf8(loneHigh)));
    report("utf8.lone-low", hex(wideToUtf8(loneLow)));
    report("utf8.reversed", hex(wideToUtf8(reversed)));
    return 0;
}

// CoGetApartmentType gives CO_E_NOTINITIALIZED on a thread that has not joined COM, reported as
// "none". The main single-threaded apartment counts as "sta" like any other STA.
std::string apartment()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT result = ::CoGetApartmentType(&type, &qualifier);
    if (result == CO_E_NOTINITIALIZED)
        return "none";
    if (FAILED(result))
        return "unknown";
    switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
        return "sta";
    case APTTYPE_MTA:
        return "mta";
    default:
        return "other";
    }
}

// This thread joins the multithreaded apartment before ComApartment is built. That shows what
// ComApartment reports on a thread already in another apartment, and whether the apartment is
// still there once it is gone.
DWORD WINAPI multiThreadedApartment(void *)
{
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // Scoped so its destructor runs before the "after" line is reported.
        ComApartment apartmentOfHost;
        report("com.mta-thread.initialised", yesNo(apartmentOfHost.initialised()));
        report("com.mta-thread.during", apartment());
    }
    report("com.mta-thread.after", apartment());
    ::CoUninitialize();
    return 0;
}

int com()
{
    report("com.before", apartment());
    {
        // The before, inside and after lines show whether constructing and destroying ComApartment
        // enters and leaves an apartment. The nested one shows what a second instance reports on a
        // thread that is already initialised.
        ComApartment outer;
        report("com.initialised", yesNo(outer.initialised()));
        report("com.inside", apartment());
        {
            ComApartment nested;
            report("com.nested.initialised", yesNo(nested.initialised()));
        }
        report("com.after-nested", apartment());
    }
    report("com.after", apartment());
    // Waits up to 30 seconds; the thread writes its own com.mta-thread lines.
    const HANDLE thread = ::CreateThread(nullptr, 0, multiThreadedApartment, nullptr, 0, nullptr);
    ::WaitForSingleObject(thread, 30000);
    ::CloseHandle(thread);
    return 0;
}

const char *nameOf(TitleBarTheme theme)
{
    switch (theme) {
    case TitleBarTheme::Dark:
        return "dark";
    case TitleBarTheme::Light:
        return "light";
    case TitleBarTheme::SystemDefault:
        break;
    }
    return "default";
}

const char *nameOf(Notice notice)
{
    switch (notice) {
    case Notice::ColoursChanged:
        return "colours";
    case Notice::FontsChanged:
        return "fonts";
    case Notice::None:
        break;
    }
    return "none";
}

// windowProcedure sets these, and the caller reads them once SendMessageW returns. Sending to a
// window of the same thread calls the procedure directly, so the values are already set when the
// call returns.
Notice g_lastNotice = Notice::None;
TitleBarTheme g_reapplied = TitleBarTheme::SystemDefault;
int g_reapplications = 0;

// The host's handling of a top-level message: a colour change applies the theme again.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Any message that noticeOf maps to a notice is consumed here with 0; every other message goes
    // to DefWindowProcW.
    const Notice notice = noticeOf(message, wParam, lParam);
    if (notice != Notice::None) {
        g_lastNotice = notice;
        if (notice == Notice::ColoursChanged) {
            g_reapplied = applyTitleBarTheme(window);
            ++g_reapplications;
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// WS_OVERLAPPEDWINDOW without WS_VISIBLE, so the window stays hidden unless something shows it;
// its messages go to windowProcedure.
HWND hiddenWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"WIN32_DRIVER_WINDOW";
    ::RegisterClassW(&windowClass);
    return ::CreateWindowExW(0, windowClass.lpszClassName, L"tiloma_epos", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
}

std::string noticeFor(HWND window, UINT message, const wchar_t *setting)
{
    // Reset first so that a message the procedure does not map reads as "none" and not as the
    // previous call's notice.
    g_lastNotice = Notice::None;
    ::SendMessageW(window, message, 0, reinterpret_cast<LPARAM>(setting));
    return nameOf(g_lastNotice);
}

// Sets (or deletes) "AppsUseLightTheme" with the system's reg tool, as a user would switch.
void switchPreference(const std::string &value)
{
    // reg.exe runs with CREATE_NO_WINDOW and its exit code is reported. "delete" removes the
    // value, and any other text is written as a REG_DWORD.
    std::wstring command = L"reg.exe ";
    const std::wstring key = L"\"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\"";
    if (value == "delete")
        command += L"delete " + key + L" /v AppsUseLightTheme /f";
    else
        command += L"add " + key + L" /v AppsUseLightTheme /t REG_DWORD /d " + widen(value) + L" /f";
    report("theme.switch-exit", std::to_string(run(command, CREATE_NO_WINDOW)));
}

int theme(const std::vector<std::string> &arguments)
{
    report("theme.preferred", nameOf(preferredTitleBarTheme()));
    const HWND window = hiddenWindow();
    if (!window)
        return 5;
    report("theme.applied", nameOf(applyTitleBarTheme(window)));
    // The same message with different setting strings, and several other messages, show which ones
    // noticeOf treats as a colour change or a font change.
    report("theme.notice.immersive", noticeFor(window, WM_SETTINGCHANGE, L"ImmersiveColorSet"));
    report("theme.notice.other-setting", noticeFor(window, WM_SETTINGCHANGE, L"intl"));
    report("theme.notice.no-setting", noticeFor(window, WM_SETTINGCHANGE, nullptr));
    report("theme.notice.colorization", noticeFor(window, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr));
    report("theme.notice.font", noticeFor(window, WM_FONTCHANGE, nullptr));
    report("theme.notice.unrelated", noticeFor(window, WM_TIMECHANGE, nullptr));
    // An optional third argument switches the preference and then sends a colour-change notice.
    // The counter is reset first because the earlier ImmersiveColorSet send already raised it, so
    // theme.reapplications counts only the reaction to the switch.
    if (arguments.size() > 2) {
        switchPreference(arguments[2]);
        g_reapplications = 0;
        ::SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
        report("theme.after-switch", nameOf(g_reapplied));
        report("theme.reapplications", std::to_string(g_reapplications));
    }
    ::DestroyWindow(window);
    return 0;
}

std::string text(const PixelRect &rect)
{
    // Written as "x,y,width,height".
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + ","
        + std::to_string(rect.height);
}

int dpi()
{
    // The DPI of the monitor near the unscaled window's origin, for comparison with the placed
    // rectangle.
    report("dpi.monitor", std::to_string(monitorDpiNear(host::kUnscaledWindow.x, host::kUnscaledWindow.y)));
    const HWND window = hiddenWindow();
    if (!window)
        return 5;
    // The window stays cloaked while it is placed, so it is not drawn on screen; dpi.visible then
    // shows whether placeWindow made it visible.
    setCloaked(window, true);
    const PixelRect placed = placeWindow(window, host::kUnscaledWindow);
    RECT outer{};
    ::GetWindowRect(window, &outer);
    RECT client{};
    ::GetClientRect(window, &client);
    report("dpi.placed", text(placed));
    // GetWindowRect gives the outer rectangle to compare with what placeWindow returned.
    // client-smaller holds only if the client area is smaller in both directions, meaning the
    // placed size includes the frame and title bar.
    report("dpi.outer", text({outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top}));
    report("dpi.client-smaller", yesNo(client.right < outer.right - outer.left && client.bottom < outer.bottom - outer.top));
    report("dpi.visible", yesNo(::IsWindowVisible(window) != FALSE));
    setCloaked(window, false);
    ::DestroyWindow(window);
    return 0;
}

int icon()
{
    // For each requested size, the colour bitmap is measured, or the mask when there is no colour
    // bitmap. GetIconInfo creates both bitmaps, and the caller must delete them.
    for (const int size : {16, 24, 32, 48, 64}) {
        const IconHandle handle = loadProgramIcon(size);
        std::string found = "none";
        ICONINFO info{};
        if (handle && ::GetIconInfo(static_cast<HICON>(handle), &info)) {
            BITMAP bitmap{};
            if (::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap))
                found = std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
            if (info.hbmColor)
                ::DeleteObject(info.hbmColor);
            if (info.hbmMask)
                ::DeleteObject(info.hbmMask);
        }
        destroyIcon(handle);
        report("icon." + std::to_string(size), found);
    }
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Index 0 is taken as the report path and index 1 as the mode. With fewer than two entries the
    // run ends with 2, the same code as an unknown mode.
    const std::vector<std::string> arguments = argumentsAsUtf8();
    if (arguments.size() < 2)
        return 2;
    g_report = widen(arguments[0]);
    const std::string &mode = arguments[1];
    if (mode == "console-child")
        return consoleChild(arguments.size() > 2 ? arguments[2] : "child");
    // A prefix test: every other mode beginning with "console-" is a launcher. console-child is
    // checked first because it shares that prefix.
    if (mode.rfind("console-", 0) == 0)
        return consoleLauncher(mode);
    // "args" reports the arguments this run was started with. "spawned" is the child that
    // spawn-arguments starts with its own command line.
    if (mode == "args" || mode == "spawned") {
        reportArguments(mode);
        return 0;
    }
    if (mode == "spawn-arguments")
        return argumentsSpawned();
    if (mode == "utf8")
        return utf8();
    if (mode == "com")
        return com();
    if (mode == "theme")
        return theme(arguments);
    if (mode == "dpi")
        return dpi();
    if (mode == "icon")
        return icon();
    return 2;
}
