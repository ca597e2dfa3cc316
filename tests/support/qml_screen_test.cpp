/*
 * initTestCase sets the style and installs the warning collector once for the program. init builds
 * a fresh module engine and, as the setup's Till asks, a harness that is started and signed in
 * before setUp runs. cleanup undoes this in reverse order and fails the test on any collected
 * warning. A window comes either from load, where m_root owns a document built on m_engine, or
 * from loadProgram, whose engine replaces m_engine and owns Main.qml's window. root, window and
 * topItem prefer that program window when there is one.
 */
#include "support/qml_screen_test.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTest>

QmlScreenTest::QmlScreenTest(Setup setup) : m_setup(setup) {}

QmlScreenTest::~QmlScreenTest() = default;

void QmlScreenTest::initTestCase()
{
    // Set once here, before any engine loads the controls.
    if (m_setup.materialStyle)
        QQuickStyle::setStyle(QStringLiteral("Material"));
    qmltest::installWarningCollector(m_setup.ignoredWarnings);
}

void QmlScreenTest::init()
{
    // Drops whatever arrived between tests, so that cleanup reports only this test's warnings.
    qmltest::clearWarnings();
    m_engine = qmltest::moduleEngine();
    // With Till::Harness the harness is only built, and setUp may adjust it before calling
    // startTill.
    if (m_setup.till != Till::None)
        m_till = std::make_unique<TillHarness>();
    if (m_setup.till == Till::Started || m_setup.till == Till::SignedIn) {
        // A failed QVERIFY returns from init, so signIn and setUp do not run.
        QVERIFY(startTill());
        if (m_setup.till == Till::SignedIn)
            QVERIFY(signIn());
    }
    setUp();
}

void QmlScreenTest::cleanup()
{
    if (m_programWindow) {
        // Screens replaced during the test go before their window, which frees their textures.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        delete m_programWindow;
    }
    // The document's objects go before the engine that created them.
    m_root.reset();
    m_engine.reset();
    tearDown();
    // The till goes after tearDown, which may still use it.
    m_till.reset();
    // Taken after the teardown so that warnings raised while destroying objects also fail the
    // test; taking them also empties the log.
    const QStringList warnings = qmltest::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void QmlScreenTest::cleanupTestCase()
{
    qmltest::removeWarningCollector();
}

bool QmlScreenTest::startTill(const std::function<void(AppPlatform &)> &adjust)
{
    if (!m_till)
        m_till = std::make_unique<TillHarness>();
    // Fails without building a context when the temporary folder is invalid or the server does not
    // start.
    if (!m_till->folder.isValid() || !m_till->server.start())
        return false;
    // Adjustments are made before the context is built, so they hold from its construction.
    AppPlatform platform = m_till->platform();
    if (adjust)
        adjust(platform);
    m_till->context = std::make_unique<AppContext>(std::move(platform));
    m_till->context->attachTo(*m_engine);
    return true;
}

bool QmlScreenTest::signIn()
{
    m_till->storeSignedInSession();
    return m_till->restore() && m_till->context->isSignedIn();
}

bool QmlScreenTest::load(const QByteArray &qml, const QVariantMap &initialProperties, const QString &fileName)
{
    // The URL places the document in the module's folder; on a component error createFromQml
    // returns nullptr, window() is then null and load returns false.
    m_root.reset(qmltest::createFromQml(*m_engine, qml, QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/") + fileName),
                                        initialProperties));
    // Also false when the root is not a window, such as a bare Item.
    return window() && QTest::qWaitForWindowExposed(window());
}

bool QmlScreenTest::loadWindow(int width, int height, const QByteArray &body)
{
    // For example, loadWindow(800, 600, "Button {}\n") yields "ApplicationWindow {\n width: 800;
    // height: 600; visible: true\nButton {}\n}\n".
    return load("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport TilomaEPOS\n"
                "ApplicationWindow {\n width: "
                + QByteArray::number(width) + "; height: " + QByteArray::number(height) + "; visible: true\n" + body
                + "}\n");
}

bool QmlScreenTest::loadProgram(QSize size)
{
    auto engine = std::make_unique<QQmlApplicationEngine>();
    // The context is attached before load(), so Main.qml sees it when it is created.
    if (m_till)
        m_till->context->attachTo(*engine);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
    const QList<QObject *> roots = engine->rootObjects();
    // The module engine from init is replaced even when loading failed, so cleanup resets
    // whichever engine is current.
    m_engine = std::move(engine);
    if (roots.size() != 1)
        return false;
    m_programWindow = qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!m_programWindow)
        return false;
    if (size.isValid())
        m_programWindow->resize(size);
    return QTest::qWaitForWindowExposed(m_programWindow);
}

QObject *QmlScreenTest::root() const
{
    // The QPointer turns null if the program window is destroyed, and the loaded document is then
    // used.
    return m_programWindow ? m_programWindow.data() : m_root.get();
}

QQuickWindow *QmlScreenTest::window() const
{
    return qobject_cast<QQuickWindow *>(root());
}

QQuickItem *QmlScreenTest::topItem() const
{
    QQuickWindow *shown = window();
    if (!shown)
        return nullptr;
    // An ApplicationWindow's content item sits below the item that also holds its overlay.
    QQuickItem *top = shown->contentItem();
    while (top->parentItem())
        top = top->parentItem();
    return top;
}

QObject *QmlScreenTest::named(const QString &name) const
{
    if (QObject *found = qmltest::findNamed(root(), name))
        return found;
    return qmltest::findNamed(topItem(), name);
}

void QmlScreenTest::click(const QString &name)
{
    QVERIFY(window());
    // Polishing first puts items where they will be drawn, so the centre computed for the click is
    // current.
    qmltest::polishTree(topItem());
    QQuickItem *target = item(name);
    // The name serves as the failure message.
    QVERIFY2(target && m_setup.clickable(target), qPrintable(name));
    qmltest::clickCentre(target);
}

bool QmlScreenTest::clickWhenShown(const QString &name, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return qmltest::shownOnScreen(named(name)); }, timeoutMs))
        return false;
    if (!QTest::qWaitFor([&] { return !qmltest::popupInTransition(topItem()); }, timeoutMs))
        return false;
    qmltest::polishTree(topItem());
    QTest::qWait(50);
    qmltest::clickCentre(item(name));
    return true;
}

void QmlScreenTest::type(const QString &text)
{
    qmltest::typeKeys(window(), text);
}

void QmlScreenTest::screenshot(const QString &name) const
{
    qmltest::saveScreenshot(window(), name);
}
