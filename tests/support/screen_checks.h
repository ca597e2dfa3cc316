#pragma once

// Checks a finger and an eye make of a whole screen: what can be pressed is big enough to hit
// and can be reached, its label fits, and texts are shown as written. Each returns the faults it
// found, one line each, so that a failing test lists them all.

#include "support/qml_test_support.h"

#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

namespace screencheck {

// The least hit area a finger can be trusted to find, in logical pixels.
inline constexpr qreal minimumTarget = 48;

inline QRectF sceneRectOf(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

inline QString describe(const QQuickItem *item)
{
    QString text = item->property("text").toString();
    if (text.isEmpty())
        text = item->property("accessibleName").toString();
    const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                      : item->objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

// Seen and taking presses: visible and not faded out all the way up, and enabled.
inline bool pressableNow(const QQuickItem *item)
{
    if (!item->isEnabled() || item->width() <= 0 || item->height() <= 0)
        return false;
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0)
            return false;
    }
    return true;
}

// A scrolling area above the item that can bring it into view.
inline const QQuickItem *scrollerOf(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable") && up->property("interactive").toBool())
            return up;
    }
    return nullptr;
}

// Buttons, delegates, mouse areas and items with a tap handler, in tree order.
inline void collectPressables(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    bool pressable = item->inherits("QQuickAbstractButton") || item->inherits("QQuickMouseArea");
    if (!pressable) {
        for (QObject *child : item->children()) {
            if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
                pressable = true;
        }
    }
    if (pressable && pressableNow(item)) {
        found << item;
        // What a button draws inside it is not pressed on its own.
        if (item->inherits("QQuickAbstractButton"))
            return;
    }
    for (QQuickItem *child : item->childItems())
        collectPressables(child, found);
}

// Every pressable item at least 48 by 48 (the drawing may be smaller).
inline QStringList smallTargets(const QList<QQuickItem *> &pressables)
{
    QStringList faults;
    for (const QQuickItem *item : pressables) {
        if (item->width() < minimumTarget - 0.5 || item->height() < minimumTarget - 0.5)
            faults << QStringLiteral("%1 is %2 x %3").arg(describe(item)).arg(item->width()).arg(item->height());
    }
    return faults;
}

// The vertical scroll bar of the scroll view around the item, if there is one.
inline const QQuickItem *scrollBarAround(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickScrollView"))
            continue;
        for (const QQuickItem *child : up->childItems()) {
            if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical)
                return child;
        }
        return nullptr;
    }
    return nullptr;
}

// Every pressable item drawn whole, or inside a scrolling area that brings it into view; in a
// scroll view, its bar stays shown while the item is cut off, so staff see there is more.
inline QStringList unreachable(const QList<QQuickItem *> &pressables)
{
    QStringList faults;
    for (const QQuickItem *item : pressables) {
        if (qmltest::drawnWhole(const_cast<QQuickItem *>(item)))
            continue;
        if (const QQuickItem *bar = scrollBarAround(item)) {
            constexpr int alwaysOn = 2;
            if (bar->property("policy").toInt() == alwaysOn)
                continue;
            faults << QStringLiteral("%1 is cut off with no scroll bar shown").arg(describe(item));
            continue;
        }
        if (scrollerOf(item))
            continue;
        faults << QStringLiteral("%1 is cut off at %2").arg(describe(item)).arg(
                      QStringLiteral("%1,%2").arg(sceneRectOf(item).x()).arg(sceneRectOf(item).y()));
    }
    return faults;
}

inline void collectTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        found << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, found);
}

// The labels of pressable items fit: none cut short, squeezed below its own width or running
// out of its button.
inline QStringList labelsThatDoNotFit(const QList<QQuickItem *> &pressables)
{
    QStringList faults;
    for (QQuickItem *button : pressables) {
        QList<QQuickItem *> texts;
        collectTexts(button, texts);
        const QRectF box = sceneRectOf(button).adjusted(-1, -1, 1, 1);
        for (const QQuickItem *text : texts) {
            const QString shown = text->property("text").toString();
            const bool wraps = text->property("wrapMode").toInt() != 0;
            if (text->property("truncated").toBool())
                faults << QStringLiteral("\"%1\" is cut short").arg(shown);
            else if (!wraps && text->implicitWidth() > text->width() + 1)
                faults << QStringLiteral("\"%1\" is squeezed to %2 of %3").arg(shown).arg(text->width()).arg(text->implicitWidth());
            else if (!box.contains(sceneRectOf(text)))
                faults << QStringLiteral("\"%1\" runs out of %2").arg(shown, describe(button));
        }
    }
    return faults;
}

// Every visible text cut short (elided or past its line count).
inline QStringList truncatedTexts(QQuickItem *root)
{
    QList<QQuickItem *> texts;
    collectTexts(root, texts);
    QStringList faults;
    for (const QQuickItem *text : texts) {
        if (text->property("truncated").toBool())
            faults << QStringLiteral("\"%1\" is cut short").arg(text->property("text").toString());
    }
    return faults;
}

inline void collectControls(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickControl"))
        found << item;
    for (QQuickItem *child : item->childItems())
        collectControls(child, found);
}

// Controls that would show their text in capitals the system did not write.
inline QStringList capitalised(QQuickItem *root)
{
    QList<QQuickItem *> controls;
    collectControls(root, controls);
    QStringList faults;
    for (const QQuickItem *control : controls) {
        const QFont font = control->property("font").value<QFont>();
        const QString text = control->property("text").toString();
        if (font.capitalization() == QFont::AllUppercase && !text.isEmpty())
            faults << QStringLiteral("%1 is drawn in capitals").arg(describe(control));
    }
    return faults;
}

// Pressable items that lie under a scroll bar.
inline QStringList underScrollBars(QQuickItem *root, const QList<QQuickItem *> &pressables)
{
    QList<QQuickItem *> controls;
    collectControls(root, controls);
    QStringList faults;
    for (const QQuickItem *bar : controls) {
        if (!bar->inherits("QQuickScrollBar") || !bar->property("interactive").toBool() || bar->width() <= 0
            || bar->height() <= 0)
            continue;
        const QRectF lane = sceneRectOf(bar);
        for (const QQuickItem *item : pressables) {
            if (item == bar || item->parentItem() == bar)
                continue;
            const QRectF hit = qmltest::unclippedArea(const_cast<QQuickItem *>(item));
            if (hit.intersected(lane).width() > 0.5 && hit.intersected(lane).height() > 0.5)
                faults << QStringLiteral("%1 lies under a scroll bar").arg(describe(item));
        }
    }
    return faults;
}

} // namespace screencheck
