#pragma once

// Support shared by the QML test programs: the warning collector, finding items by object name,
// clicking and typing into a window, and screenshots for review by eye.

#include <QByteArray>
#include <QImage>
#include <QMessageLogContext>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <utility>

namespace qmltest {

// QML warnings (binding errors, binding loops, unknown properties) fail the test; a program may
// pass a filter for the few warnings that are not ours.
using WarningFilter = bool (*)(const QMessageLogContext &context, const QString &message);

struct WarningLog
{
    QStringList warnings;
    QtMessageHandler previous = nullptr;
    WarningFilter ignored = nullptr;
};

inline WarningLog &warningLog()
{
    static WarningLog log;
    return log;
}

// Qt's own animation timer says this when a window goes while its driver is stopping, which a
// loaded machine makes likely; it says nothing about the screen under test.
inline bool qtTimerNoise(const QString &message)
{
    return message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
}

inline void collectWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    WarningLog &log = warningLog();
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !qtTimerNoise(message)
        && !(log.ignored && log.ignored(context, message)))
        log.warnings << message;
    if (log.previous)
        log.previous(type, context, message);
}

inline void installWarningCollector(WarningFilter ignored = nullptr)
{
    warningLog().ignored = ignored;
    warningLog().previous = qInstallMessageHandler(collectWarning);
}

inline void removeWarningCollector()
{
    qInstallMessageHandler(warningLog().previous);
}

inline const QStringList &warnings()
{
    return warningLog().warnings;
}

inline void clearWarnings()
{
    warningLog().warnings.clear();
}

inline QStringList takeWarnings()
{
    return std::exchange(warningLog().warnings, {});
}

// The media stack's complaints about a machine without sound (the shell's splash clip).
inline bool fromMediaStack(const QMessageLogContext &context, const QString &message)
{
    return QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.multimedia"))
        || message.contains(QLatin1String("PulseAudio")) || message.contains(QLatin1String("pa_context"))
        || message.contains(QLatin1String("GStreamer"));
}

// What the program's window brings that is not ours: the media stack's complaints (above) and
// the brand images, which are resources of the program that the test programs do not build in.
inline bool notOursInTheProgram(const QMessageLogContext &context, const QString &message)
{
    return fromMediaStack(context, message) || message.contains(QLatin1String("gst"))
        || message.contains(QLatin1String("qrc:/assets/brand/"));
}

// Depth-first through both the object tree and the visual tree: a popup's contents are moved into
// the window's overlay and a view's delegates are often not QObject children of the view, so
// either tree alone misses some items.
template<typename Match> QObject *findInTrees(QObject *root, const Match &matches)
{
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    for (QObject *child : root->children()) {
        if (QObject *found = findInTrees(child, matches))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (child->parent() == root)
                continue; // already searched as a QObject child
            if (QObject *found = findInTrees(child, matches))
                return found;
        }
    }
    return nullptr;
}

inline QObject *findNamed(QObject *root, const QString &name)
{
    return findInTrees(root, [&name](QObject *object) { return object->objectName() == name; });
}

// How many objects carry the name, over the same two trees (each object counted once).
inline int countNamed(QObject *root, const QString &name)
{
    if (!root)
        return 0;
    int count = root->objectName() == name ? 1 : 0;
    for (QObject *child : root->children())
        count += countNamed(child, name);
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (child->parent() != root)
                count += countNamed(child, name);
        }
    }
    return count;
}

// The first T owned directly by an item of the visual tree (a QML object declared inside an item
// is its QObject child, not an item).
template<typename T> T *findInItems(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (auto *found = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    for (QQuickItem *child : item->childItems()) {
        if (T *found = findInItems<T>(child))
            return found;
    }
    return nullptr;
}

// Three strengths of "the viewer sees it", kept apart because tests rely on each:
// visible at all; visible and not faded out; visible and laid out with an area.
inline bool isVisibleItem(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    return item && item->isVisible();
}

inline bool shownOpaque(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    return item && item->isVisible() && item->opacity() > 0;
}

inline bool shownWithArea(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// Visible all the way up, not faded out anywhere, and laid out with an area: what a tap can hit.
inline bool shownOnScreen(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0)
            return false;
    }
    return true;
}

// The part of the item that can be seen: its area in the scene, cut by every clipping item above
// it and by the window.
inline QRectF unclippedArea(QQuickItem *item)
{
    QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            area &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    if (QQuickWindow *window = item->window())
        area &= QRectF(0, 0, window->width(), window->height());
    return area;
}

// Drawn whole: nothing of it is cut away by a clipping item or the window's edge (a pixel's
// rounding aside).
inline bool drawnWhole(QQuickItem *item)
{
    const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF seen = unclippedArea(item);
    return !whole.isEmpty() && seen.width() >= whole.width() - 1 && seen.height() >= whole.height() - 1;
}

// A popup still fading in or out: shown but not yet (or no longer) open. While a modal one
// fades out, its dim still takes every press meant for the screen below.
inline bool popupInTransition(QObject *root)
{
    return findInTrees(root, [](QObject *object) {
        return object->inherits("QQuickPopup") && object->property("visible").toBool()
            && !object->property("opened").toBool();
    }) != nullptr;
}

// The texts of every visible text item, in tree order.
inline void collectVisibleTexts(QQuickItem *item, QStringList &texts)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickText"))
        texts << item->property("text").toString();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectVisibleTexts(child, texts);
}

// As above, leaving out what is faded out to nothing (opacity 0 hides without making invisible).
inline void collectShownTexts(QQuickItem *item, QStringList &texts)
{
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    if (item->inherits("QQuickText"))
        texts << item->property("text").toString();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectShownTexts(child, texts);
}

// The first visible text item showing exactly `text`.
inline QQuickItem *visibleTextItem(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = visibleTextItem(child, text))
            return found;
    }
    return nullptr;
}

// An object's text, or a marker naming what is missing so that a failed comparison says why.
inline QString textOf(QObject *object, const QString &name)
{
    return object ? object->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

inline QPointF centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Clicks the item's centre in its own window (an overlay item's window is the host's).
inline void clickCentre(QQuickItem *item)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item).toPoint());
}

// Typed key by key into the item with the focus (keyClicks takes only widgets).
inline void typeKeys(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Lays out whatever changed since the last frame, so that items stand where they will be drawn.
inline void polishTree(QQuickItem *item)
{
    item->ensurePolished();
    for (QQuickItem *child : item->childItems())
        polishTree(child);
}

// Lets the window lay out and draw what changed; false when no frame came.
inline bool waitForFrame(QQuickWindow *window, int timeoutMs = 5000)
{
    QSignalSpy frame(window, &QQuickWindow::frameSwapped);
    window->update();
    return frame.wait(timeoutMs);
}

// An engine that finds the app's QML module (compiled in under qrc:/qt/qml).
inline std::unique_ptr<QQmlEngine> moduleEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

// Builds a test host from QML text; the component's errors are printed as warnings (which then
// fail the test) and nullptr is returned.
inline QObject *createFromQml(QQmlEngine &engine, const QByteArray &qml, const QUrl &url,
                              const QVariantMap &initialProperties = {})
{
    QQmlComponent component(&engine);
    component.setData(qml, url);
    if (component.isError()) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    return initialProperties.isEmpty() ? component.create() : component.createWithInitialProperties(initialProperties);
}

// What the window draws where the item stands, from a fresh frame, in device pixels.
inline QImage grabbedArea(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return {};
    const QImage frame = window->grabWindow();
    const qreal ratio = frame.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect pixels(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                       QPoint(qRound(area.right() * ratio) - 1, qRound(area.bottom() * ratio) - 1));
    return frame.copy(pixels).convertToFormat(QImage::Format_ARGB32);
}

// Saves what the window shows when TILOMA_SCREENSHOT_DIR is set (for review by eye).
inline void saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("TILOMA_SCREENSHOT_DIR");
    if (window && !dir.isEmpty())
        window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace qmltest
