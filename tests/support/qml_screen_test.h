#pragma once

#include "support/qml_test_support.h"
#include "support/till_harness.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

// The base of the QML screen test programs. Around the program: the Material style and the
// warning collector. Around each test: an engine on the app's module (given the context of the
// till the test runs on, if any), the window under test, and at the end the window, the engine
// and the till torn down in that order, failing the test on any QML warning. In between: finding,
// reading, clicking and typing into the window's items, and screenshots for review by eye.
class QmlScreenTest : public QObject
{
    Q_OBJECT

public:
    // The till every test of the program starts on: none, a harness to start (its preferences and
    // server may be set first), a started one, or one signed in to the demo account.
    enum class Till { None, Harness, Started, SignedIn };

    struct Setup
    {
        Till till = Till::None;
        bool materialStyle = true;
        qmltest::WarningFilter ignoredWarnings = nullptr;
        // What an item must be for click() to press it.
        bool (*clickable)(QObject *item) = qmltest::isVisibleItem;
    };

    explicit QmlScreenTest(Setup setup);
    ~QmlScreenTest() override;

protected:
    // Per test, once the engine and the setup's till stand; a failed check fails the test.
    virtual void setUp() {}
    // Per test, once the window and the engine are gone, before the till goes.
    virtual void tearDown() {}

    // Starts the test's till (a new harness unless the setup gave one) on the harness's platform,
    // adjusted; its context serves the engine.
    bool startTill(const std::function<void(AppPlatform &)> &adjust = {});
    // Restores the demo account's stored session on the started till and waits for it.
    bool signIn();
    TillHarness &till() const { return *m_till; }
    bool hasTill() const { return m_till != nullptr; }
    AppContext &context() const { return *m_till->context; }
    QQmlEngine &engine() const { return *m_engine; }

    // The window from a whole QML document, placed in the module's resource folder so that its
    // imports resolve as the program's own files do.
    bool load(const QByteArray &qml, const QVariantMap &initialProperties = {},
              const QString &fileName = QStringLiteral("TestHost.qml"));
    // An ApplicationWindow of that size holding body, with the controls and the module imported.
    bool loadWindow(int width, int height, const QByteArray &body);
    // The program's own window, loaded from its URL by an application engine as the program does;
    // resized when a size is given.
    bool loadProgram(QSize size = {});
    QQuickWindow *window() const;
    QObject *root() const;
    // The window's top item: its content and its overlay.
    QQuickItem *topItem() const;

    // By object name, in the object tree from the root, then among the window's items (popups'
    // contents live in its overlay).
    QObject *named(const QString &name) const;
    QQuickItem *item(const QString &name) const { return qobject_cast<QQuickItem *>(named(name)); }
    QString textOf(const QString &name) const { return qmltest::textOf(named(name), name); }
    // Lays the window out, then clicks the centre of the named item, which must be clickable.
    void click(const QString &name);
    // Waits until the named item is shown on screen and every popup has come to rest (opened or
    // gone), then clicks its centre; false when that does not happen in time.
    bool clickWhenShown(const QString &name, int timeoutMs = 15000);
    // Typed key by key into the item with the focus.
    void type(const QString &text);
    void screenshot(const QString &name) const;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

private:
    Setup m_setup;
    std::unique_ptr<TillHarness> m_till;
    std::unique_ptr<QQmlEngine> m_engine;
    // A loaded document's window; the program's window belongs to its engine.
    std::unique_ptr<QObject> m_root;
    QPointer<QQuickWindow> m_programWindow;
};
