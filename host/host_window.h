#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QQuickWindow;

namespace host {

// Readies the program's hidden root window and shows it. On Windows: the title "tiloma_epos", our
// icon, the title bar themed after the user's app colour preference (and again whenever that
// changes), the place and outer size of the window scaled by the monitor's DPI, the fonts read
// again when the system's fonts change, and the window kept off the screen until its first frame
// is drawn. Elsewhere the window shows as the QML sets it up.
class HostWindow : public QObject
{
    Q_OBJECT

public:
    // systemDark learns the user's light or dark preference, now and when it changes, whenever
    // it can be read.
    HostWindow(QQuickWindow &window, std::function<void(bool dark)> systemDark, QObject *parent = nullptr);
    ~HostWindow() override;

    void show();

private:
    class Native;

    QPointer<QQuickWindow> m_window;
    std::function<void(bool)> m_systemDark;
    std::unique_ptr<Native> m_native;
};

} // namespace host
