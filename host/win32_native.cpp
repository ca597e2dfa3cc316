/*
 * Win32 calls behind the host's native layer: console setup and console-aware line writing, COM
 * lifetime, UTF-16 command-line arguments turned into UTF-8, the title-bar theme from the user's
 * app preference, window messages turned into notices, DPI-scaled placement, cloaking and the
 * program icon. Window and icon handles arrive as opaque types and are cast back to HWND and HICON
 * here. The functions keep no state between calls, so their order is left to the callers.
 */
#include "win32_native.h"

#include <windows.h>
#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <iostream>

namespace host::native {

namespace {

constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr WORD kProgramIcon = 101;

HWND hwndOf(WindowHandle window)
{
    return static_cast<HWND>(window);
}

// A stream the parent set up for us (a file or pipe, or its console) before the program started.
bool handedOver(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A GUI program's C streams start unbound; after attaching or allocating they are reopened on the
// console device. Standard error falls back to standard output's descriptor.
void bindToConsole(bool output, bool error)
{
    if (output && !std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (error && !std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
}

} // namespace

Console prepareConsole()
{
    // Checked before attaching, so a stream the parent redirected to a file or pipe keeps that
    // target and only unbound streams are reopened on the console.
    const bool outputHandedOver = handedOver(STD_OUTPUT_HANDLE);
    const bool errorHandedOver = handedOver(STD_ERROR_HANDLE);
    Console console = Console::None;
    // The parent's console comes first; a console of our own is made only under a debugger, and
    // with neither no stream is rebound.
    if (::AttachConsole(ATTACH_PARENT_PROCESS))
        console = Console::Attached;
    else if (::IsDebuggerPresent() && ::AllocConsole())
        console = Console::Allocated;
    else
        return Console::None;
    bindToConsole(!outputHandedOver, !errorHandedOver);
    return console;
}

bool writeLine(Stream stream, std::string_view utf8)
{
    const HANDLE handle = ::GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // MultiByteToWideChar takes an int length, so a line that long is refused rather than cut; a
    // missing handle fails too.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.size() >= static_cast<std::size_t>(INT_MAX))
        return false;
    const std::string line = std::string(utf8) + "\r\n";
    DWORD mode = 0;
    DWORD written = 0;
    // A console gets UTF-16 through WriteConsoleW, so the text shows right whatever its code page;
    // a file or pipe gets the UTF-8 bytes unchanged. For example "ok" plus CR LF is 4 bytes and
    // converts to 4 UTF-16 units.
    if (::GetConsoleMode(handle, &mode)) {
        const int length = static_cast<int>(line.size());
        const int wide = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), length, nullptr, 0);
        if (wide <= 0)
            return false;
        std::wstring text(static_cast<std::size_t>(wide), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, line.data(), length, text.data(), wide);
        return ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(wide), &written, nullptr) != FALSE;
    }
    return ::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != FALSE;
}

ComApartment::ComApartment() : m_initialised(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (m_initialised)
        ::CoUninitialize();
}

std::string wideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    const std::size_t length = std::wcslen(text);
    // An empty argument and one too long for an int both give an empty string, as does a failed
    // conversion below.
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return {};
    const int wide = static_cast<int>(length);
    // WC_ERR_INVALID_CHARS makes the conversion fail on an unpaired surrogate instead of
    // substituting a character, so such an argument becomes empty.
    const int needed = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wide, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wide, utf8.data(), needed, nullptr, nullptr)
        != needed)
        return {};
    return utf8;
}

std::vector<std::string> argumentsAsUtf8()
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> utf8;
    // Index 0 is the program name and is skipped; the array from CommandLineToArgvW is then freed
    // with LocalFree.
    for (int i = 1; i < count; ++i)
        utf8.push_back(wideToUtf8(arguments[i]));
    ::LocalFree(arguments);
    return utf8;
}

TitleBarTheme preferredTitleBarTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing or non-DWORD value keeps the system default; zero means dark, any other value
    // light.
    if (status != ERROR_SUCCESS)
        return TitleBarTheme::SystemDefault;
    return value == 0 ? TitleBarTheme::Dark : TitleBarTheme::Light;
}

TitleBarTheme applyTitleBarTheme(WindowHandle window)
{
    const TitleBarTheme theme = preferredTitleBarTheme();
    // A null window still has the preference read and returned; SystemDefault leaves the window's
    // attribute untouched.
    if (window && theme != TitleBarTheme::SystemDefault) {
        const BOOL dark = theme == TitleBarTheme::Dark ? TRUE : FALSE;
        ::DwmSetWindowAttribute(hwndOf(window), kImmersiveDarkMode, &dark, sizeof(dark));
    }
    return theme;
}

Notice noticeOf(unsigned message, std::uintptr_t, std::intptr_t lParam)
{
    switch (message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return Notice::ColoursChanged;
    // lParam may be zero or point at a setting name, so it is checked before being read as a
    // string.
    case WM_SETTINGCHANGE:
        // The app colour preference is announced as the "ImmersiveColorSet" setting.
        if (lParam != 0 && std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0)
            return Notice::ColoursChanged;
        return Notice::None;
    case WM_FONTCHANGE:
        return Notice::FontsChanged;
    default:
        return Notice::None;
    }
}

int monitorDpiNear(int x, int y)
{
    // MONITOR_DEFAULTTONEAREST gives a monitor even for a point off every screen; when the DPI
    // cannot be read, is zero or is too large for an int, kBaseDpi is used. Only the horizontal
    // DPI is taken.
    const HMONITOR monitor = ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor && SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX > 0
        && dpiX <= static_cast<UINT>(INT_MAX))
        return static_cast<int>(dpiX);
    return kBaseDpi;
}

PixelRect placeWindow(WindowHandle window, PixelRect unscaled)
{
    // The DPI comes from the monitor nearest the unscaled top-left corner; the scaled rectangle is
    // applied with z-order, activation and owner order unchanged, and returned.
    const PixelRect rect = scaledForDpi(unscaled, monitorDpiNear(unscaled.x, unscaled.y));
    ::SetWindowPos(hwndOf(window), nullptr, rect.x, rect.y, rect.width, rect.height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return rect;
}

void setCloaked(WindowHandle window, bool cloaked)
{
    // A cloaked window stays shown and keeps rendering, but DWM does not draw it on the screen.
    const BOOL value = cloaked ? TRUE : FALSE;
    ::DwmSetWindowAttribute(hwndOf(window), DWMWA_CLOAK, &value, sizeof(value));
}

IconHandle loadProgramIcon(int size)
{
    // Loads the icon resource from the program's own module at size by size pixels; null when it
    // cannot be loaded, and freed by the caller through destroyIcon.
    return ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, size, size,
                        LR_DEFAULTCOLOR);
}

void destroyIcon(IconHandle icon)
{
    if (icon)
        ::DestroyIcon(static_cast<HICON>(icon));
}

void keepWorkingDirectoryOutOfLibrarySearch()
{
    ::SetDllDirectoryW(L"");
}

} // namespace host::native
