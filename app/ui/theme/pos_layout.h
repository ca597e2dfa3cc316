#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// The three screen-size classes screens lay themselves out by.
namespace PosLayout {
Q_NAMESPACE
QML_ELEMENT

enum Layout { Phone, Tablet, Desktop };
Q_ENUM_NS(Layout)

// Below 600 logical pixels phone, from 1100 on desktop, tablet in between.
Layout forWidth(qreal width);

} // namespace PosLayout

// The size class of the window an item sits in, as an attached object:
// `PosLayoutX.isPhone`, `PosLayoutX.useCompactNav`, `PosLayoutX.layout` on any item.
class PosLayoutX : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use PosLayoutX as an attached object")
    QML_ATTACHED(PosLayoutX)
    Q_PROPERTY(PosLayout::Layout layout READ layout NOTIFY layoutChanged)
    Q_PROPERTY(bool isPhone READ isPhone NOTIFY layoutChanged)
    Q_PROPERTY(bool useCompactNav READ useCompactNav NOTIFY layoutChanged)
    Q_PROPERTY(qreal windowWidth READ windowWidth NOTIFY windowWidthChanged)

public:
    explicit PosLayoutX(QObject *attachee);

    static PosLayoutX *qmlAttachedProperties(QObject *object);

    PosLayout::Layout layout() const { return PosLayout::forWidth(m_width); }
    bool isPhone() const { return layout() == PosLayout::Phone; }
    bool useCompactNav() const { return layout() != PosLayout::Desktop; }
    // 0 while the item is in no window (phone layout).
    qreal windowWidth() const { return m_width; }

Q_SIGNALS:
    void layoutChanged();
    void windowWidthChanged();

private:
    void attachTo(QQuickWindow *window);
    void updateWidth();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_widthConnection;
    qreal m_width = 0;
};
