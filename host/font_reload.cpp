#include "font_reload.h"

#include "host_program.h"

#include <QQuickWindow>

namespace host {

FontReload::FontReload(QQuickWindow &window, QObject *parent) : QObject(parent), m_window(&window) {}

void FontReload::request()
{
    if (!m_window || m_pending)
        return;
    m_pending = true;
    // Queued to this thread once the frame is swapped, so the reload never meets a frame half drawn.
    afterNextFrame(*m_window, this, [this] {
        m_pending = false;
        reloadSystemFonts();
    });
    m_window->update();
}

} // namespace host
