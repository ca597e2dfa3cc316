#include "host_window.h"

#include <QQuickWindow>
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "font_reload.h"
#include "host_program.h"
#include "win32_native.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <qt_windows.h>

namespace host {

namespace {

// A window whose first frame never comes is shown all the same after this long.
constexpr int kFirstFrameWaitMs = 3000;

// Qt's Windows platform looks for an icon resource of its own name; ours is resource 101.
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 40, 48, 64}) {
        const native::IconHandle handle = native::loadProgramIcon(size);
        if (!handle)
            continue;
        const QImage image = QImage::fromHICON(static_cast<HICON>(handle));
        native::destroyIcon(handle);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

// The Windows side: the native window, and the messages it gets about colours and fonts.
class HostWindow::Native : public QAbstractNativeEventFilter
{
public:
    Native(HostWindow &owner, QQuickWindow &window, native::WindowHandle handle)
        : m_owner(owner), m_handle(handle), m_fontReload(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~Native() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    Native(const Native &) = delete;
    Native &operator=(const Native &) = delete;

    void applyTheme()
    {
        const native::TitleBarTheme theme = native::applyTitleBarTheme(m_handle);
        if (theme != native::TitleBarTheme::SystemDefault && m_owner.m_systemDark)
            m_owner.m_systemDark(theme == native::TitleBarTheme::Dark);
    }

    void reveal()
    {
        if (m_revealed)
            return;
        m_revealed = true;
        native::setCloaked(m_handle, false);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd != static_cast<HWND>(m_handle))
            return false;
        switch (native::noticeOf(msg->message, msg->wParam, msg->lParam)) {
        case native::Notice::ColoursChanged:
            applyTheme();
            break;
        case native::Notice::FontsChanged:
            // The message comes while the render thread may be drawing the screens.
            m_fontReload.request();
            break;
        case native::Notice::None:
            break;
        }
        return false; // Qt goes on with the message
    }

    native::WindowHandle handle() const { return m_handle; }

private:
    HostWindow &m_owner;
    native::WindowHandle m_handle;
    FontReload m_fontReload;
    bool m_revealed = false;
};

HostWindow::HostWindow(QQuickWindow &window, std::function<void(bool)> systemDark, QObject *parent)
    : QObject(parent), m_window(&window), m_systemDark(std::move(systemDark))
{
}

HostWindow::~HostWindow() = default;

void HostWindow::show()
{
    if (!m_window || m_native)
        return;
    QGuiApplication::setWindowIcon(programIcon());
    m_window->setTitle(QStringLiteral("tiloma_epos"));
    // Creates the native window, still hidden.
    const auto handle = reinterpret_cast<native::WindowHandle>(m_window->winId());
    m_native = std::make_unique<Native>(*this, *m_window, handle);
    m_native->applyTheme();
    // The size is the outer one, frame and title bar included, so it is set on the native window;
    // Qt's width and height, the client area, follow from it.
    native::placeWindow(handle, kUnscaledWindow);
    // Shown cloaked, the window renders without being drawn on the screen, so the first thing
    // seen is its first frame under the themed title bar.
    native::setCloaked(handle, true);
    m_window->show();
    afterNextFrame(*m_window, this, [this] { m_native->reveal(); });
    QTimer::singleShot(kFirstFrameWaitMs, this, [this] { m_native->reveal(); });
}

} // namespace host

#else

namespace host {

class HostWindow::Native
{
};

HostWindow::HostWindow(QQuickWindow &window, std::function<void(bool)> systemDark, QObject *parent)
    : QObject(parent), m_window(&window), m_systemDark(std::move(systemDark))
{
}

HostWindow::~HostWindow() = default;

void HostWindow::show()
{
    if (m_window)
        m_window->show();
}

} // namespace host

#endif
