#include "ui/theme/pos_layout.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace PosLayout {

Layout forWidth(qreal width)
{
    if (width < 600)
        return Phone;
    if (width >= 1100)
        return Desktop;
    return Tablet;
}

} // namespace PosLayout

namespace {

// The item or window an attachee is drawn in: itself, or the nearest one among its QObject
// parents (a Popup or a plain QtObject has no window of its own).
QObject *visualAnchor(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (qobject_cast<QQuickItem *>(o) || qobject_cast<QQuickWindow *>(o))
            return o;
    }
    return nullptr;
}

} // namespace

PosLayoutX::PosLayoutX(QObject *attachee) : QObject(attachee)
{
    QObject *anchor = visualAnchor(attachee);
    if (auto *window = qobject_cast<QQuickWindow *>(anchor)) {
        attachTo(window);
    } else if (auto *item = qobject_cast<QQuickItem *>(anchor)) {
        m_item = item;
        connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
            attachTo(window);
        });
        attachTo(item->window());
    }
}

PosLayoutX *PosLayoutX::qmlAttachedProperties(QObject *object)
{
    return new PosLayoutX(object);
}

void PosLayoutX::attachTo(QQuickWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_widthConnection);
    m_window = window;
    if (window)
        m_widthConnection = connect(window, &QWindow::widthChanged, this, &PosLayoutX::updateWidth);
    updateWidth();
}

void PosLayoutX::updateWidth()
{
    const qreal width = m_window ? m_window->width() : 0;
    if (qFuzzyCompare(width + 1, m_width + 1))
        return;
    const PosLayout::Layout before = layout();
    m_width = width;
    Q_EMIT windowWidthChanged();
    if (before != layout())
        Q_EMIT layoutChanged();
}
