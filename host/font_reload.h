#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;

namespace host {

// Reads the system's fonts again for a shown window, between its frames: the font database
// changed while a frame is drawn drops font engines the render thread may still be using, and
// the next text laid out crashes in them. A request waits for the window's next frame to be
// swapped (and asks for that frame); requests made before it come to one reload.
class FontReload : public QObject
{
    Q_OBJECT

public:
    explicit FontReload(QQuickWindow &window, QObject *parent = nullptr);

    void request();
    bool isPending() const { return m_pending; }

private:
    QPointer<QQuickWindow> m_window;
    bool m_pending = false;
};

} // namespace host
