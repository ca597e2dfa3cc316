/*
 * Windows steps for the console, COM and the title-bar theme. prepareConsole attaches to the
 * parent's console or, under a debugger, opens one. ComApartment ties COM start and end to its own
 * lifetime. followTitleBarTheme sets the title bar from the registry's app preference and installs
 * a native filter that applies it again on each colourisation change until the window is
 * destroyed. On other systems each step does nothing or returns nullopt.
 */
#include "win32_host.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <objbase.h>
#include <windows.h>
#include <dwmapi.h>

namespace {

constexpr DWORD kImmersiveDarkMode = 20;

void openDebugConsole()
{
    if (!::AllocConsole())
        return;
    FILE *stream = nullptr;
    // If reopening fails, descriptor 1 is pointed at stdout's own descriptor instead; standard
    // error below does the same with descriptor 2.
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

// -1 unreadable, 0 dark, 1 light.
int appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER,
                                          L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                          L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value, or one not stored as a DWORD (RRF_RT_REG_DWORD rejects other types), reads
    // as unreadable; any nonzero value counts as light.
    if (status != ERROR_SUCCESS)
        return -1;
    return value == 0 ? 0 : 1;
}

std::optional<bool> applyTitleBarTheme(HWND window)
{
    const int light = appsUseLightTheme();
    // Unreadable: the title bar is left as it is.
    if (light < 0)
        return std::nullopt;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof(dark));
    return dark == TRUE;
}

class ColorizationFilter : public QAbstractNativeEventFilter
{
public:
    explicit ColorizationFilter(QWindow *window) : m_window(window) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG" || !m_window)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED
            && msg->hwnd == reinterpret_cast<HWND>(m_window->winId()))
            applyTitleBarTheme(msg->hwnd);
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

} // namespace

namespace host {

void prepareConsole()
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        openDebugConsole();
}

ComApartment::ComApartment()
{
    // SUCCEEDED also covers COM already being initialised on this thread, which still needs its
    // matching CoUninitialize.
    m_initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment()
{
    if (m_initialised)
        ::CoUninitialize();
}

std::optional<bool> followTitleBarTheme(QWindow *window)
{
    if (!window)
        return std::nullopt;
    const std::optional<bool> dark = applyTitleBarTheme(reinterpret_cast<HWND>(window->winId()));
    // The filter is owned here and deleted when the window is destroyed; its QPointer makes it
    // ignore messages if the window goes first.
    auto *filter = new ColorizationFilter(window);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(), [filter] {
        QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    });
    return dark;
}

} // namespace host

#else

namespace host {

void prepareConsole() {}

ComApartment::ComApartment() = default;

ComApartment::~ComApartment() = default;

std::optional<bool> followTitleBarTheme(QWindow *)
{
    return std::nullopt;
}

} // namespace host

#endif
