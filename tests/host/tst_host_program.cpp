#include "font_reload.h"
#include "host_program.h"

#include "printing/receipt_fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {

QUrl writeQml(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return QUrl::fromLocalFile(file.fileName());
}

const QByteArray kWindow = "import QtQuick\nWindow { width: 200; height: 100; visible: true }\n";

// Wrapping text that changes its letters and sizes on every frame, in both kinds of text
// rendering, so that each frame lays out text and draws glyphs it has not drawn before.
const QByteArray kWrappingText = R"(import QtQuick
Window {
    width: 320; height: 480; visible: true
    property int tick: 0
    Column {
        width: parent.width
        Repeater {
            model: 6
            Text {
                required property int index
                width: 300
                wrapMode: Text.Wrap
                renderType: index % 2 ? Text.NativeRendering : Text.QtRendering
                font.pixelSize: 9 + (tick + index * 7) % 30
                text: "Unit 4, The Old Corn Exchange, 12-14 Market Street " + tick + " "
                      + String.fromCharCode(0x41 + (tick * 13 + index) % 0x2a0)
                      + String.fromCharCode(0x391 + (tick + index) % 0x40)
                      + String.fromCharCode(0x410 + (tick * 3 + index) % 0x40)
            }
        }
    }
    Timer { interval: 1; repeat: true; running: true; onTriggered: tick++ }
}
)";

} // namespace

class TestHostProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QVERIFY(m_dir.isValid());
        // The application library brings the compiled module and the fonts (asking it for its
        // font folder also keeps a linker from dropping it).
        m_fonts = QDir(ReceiptFonts::assetRoot());
        QVERIFY(m_fonts.exists(QStringLiteral("DejaVuSans.ttf")));
        QVERIFY(QFile::exists(QStringLiteral(":/qt/qml/TilomaEPOS/qmldir")));
    }

    // The window comes hidden to the host, which shows it; closing it ends the run with 0.
    void closedWindowEndsWithZero()
    {
        QQmlApplicationEngine engine;
        bool hiddenWhenHandedOver = false;
        QStringList errors;
        // Should the loop not end on the close, it is ended with another code.
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
        const int code = host::runWindow(
            engine, writeQml(m_dir, QStringLiteral("window.qml"), kWindow),
            [&hiddenWhenHandedOver](QQuickWindow &window) {
                hiddenWhenHandedOver = !window.isVisible();
                window.show();
                QTimer::singleShot(50, &window, [&window] { window.close(); });
            },
            [&errors](const QString &line) { errors << line; });
        QCOMPARE(code, host::kExitClosed);
        QVERIFY(hiddenWhenHandedOver);
        QVERIFY(errors.isEmpty());
    }

    void noWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("the root is no window") << "item.qml" << QByteArray("import QtQuick\nItem {}\n");
        QTest::newRow("the QML does not load") << "broken.qml" << QByteArray("import QtQuick\nWindow { width: }\n");
        QTest::newRow("no such file") << "" << QByteArray();
    }

    // Without a window: exit code 1, the failure line, and no event loop.
    void noWindow()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, qml);
        const QUrl root = name.isEmpty() ? QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.qml")))
                                         : writeQml(m_dir, name, qml);
        QQmlApplicationEngine engine;
        bool shown = false;
        QStringList errors;
        const int code = host::runWindow(
            engine, root, [&shown](QQuickWindow &) { shown = true; },
            [&errors](const QString &line) { errors << line; });
        QCOMPARE(code, host::kExitNoWindow);
        QCOMPARE(errors, QStringList{"Failed to create view controller."});
        QVERIFY(!shown);
    }

    // Once, after the first frame; later frames do not call again.
    void afterNextFrameRunsOnce()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = host::loadHiddenWindow(engine, writeQml(m_dir, QStringLiteral("frames.qml"), kWindow));
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        int calls = 0;
        QObject context;
        host::afterNextFrame(*window, &context, [&calls] { ++calls; });
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->show();
        QTRY_COMPARE(calls, 1);
        const int framesSoFar = frames.count();
        window->update();
        QTRY_VERIFY(frames.count() > framesSoFar);
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
    }

    void afterNextFrameNotOnceTheContextIsGone()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = host::loadHiddenWindow(engine, writeQml(m_dir, QStringLiteral("gone.qml"), kWindow));
        QVERIFY(window);
        int calls = 0;
        auto context = std::make_unique<QObject>();
        host::afterNextFrame(*window, context.get(), [&calls] { ++calls; });
        context.reset();
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->show();
        QTRY_VERIFY(frames.count() > 0);
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }

    // A TilomaEPOS folder in an import path (beside the program, or named by the environment)
    // cannot stand in for the module compiled into the application.
    void compiledModuleComesFirst_data()
    {
        QTest::addColumn<bool>("compiledFirst");
        QTest::addColumn<bool>("diskTypeLoads");
        QTest::newRow("the disk folder alone is used") << false << true;
        QTest::newRow("with the compiled module first it is not") << true << false;
    }

    void compiledModuleComesFirst()
    {
        QFETCH(bool, compiledFirst);
        QFETCH(bool, diskTypeLoads);
        QTemporaryDir imports;
        QVERIFY(QDir(imports.path()).mkpath(QStringLiteral("TilomaEPOS")));
        QFile qmldir(imports.filePath(QStringLiteral("TilomaEPOS/qmldir")));
        QVERIFY(qmldir.open(QIODevice::WriteOnly));
        qmldir.write("module TilomaEPOS\nDiskOnly 1.0 DiskOnly.qml\n");
        qmldir.close();
        QFile type(imports.filePath(QStringLiteral("TilomaEPOS/DiskOnly.qml")));
        QVERIFY(type.open(QIODevice::WriteOnly));
        type.write("import QtQml\nQtObject {}\n");
        type.close();

        QQmlApplicationEngine engine;
        engine.addImportPath(imports.path());
        if (compiledFirst)
            host::useCompiledModule(engine);
        QQmlComponent component(&engine);
        component.setData("import TilomaEPOS\nDiskOnly {}\n", QUrl(QStringLiteral("file:///probe.qml")));
        QCOMPARE(component.isReady(), diskTypeLoads);
    }

    // The database is told to read the system again; the application's fonts stay.
    void reloadKeepsApplicationFonts()
    {
        const int id = QFontDatabase::addApplicationFont(m_fonts.filePath(QStringLiteral("DejaVuSans.ttf")));
        QVERIFY(id >= 0);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        QVERIFY(!families.isEmpty());
        QSignalSpy changed(qApp, &QGuiApplication::fontDatabaseChanged);

        host::reloadSystemFonts();
        QVERIFY(changed.count() > 0);
        // The lists are rebuilt when next asked for.
        QVERIFY(QFontDatabase::families().contains(families.constFirst()));
        QCOMPARE(QFontDatabase::applicationFontFamilies(id), families);
        QFontDatabase::removeApplicationFont(id);
    }

    // Asked for while a window is shown, the reload waits for the window's next frame and comes
    // after it has been swapped, on the window's thread; requests before that frame come to one.
    void fontReloadComesAfterTheNextFrame()
    {
        // What one reload emits.
        QSignalSpy once(qApp, &QGuiApplication::fontDatabaseChanged);
        host::reloadSystemFonts();
        const qsizetype perReload = once.count();
        QVERIFY(perReload > 0);

        QQmlApplicationEngine engine;
        QQuickWindow *window = host::loadHiddenWindow(engine, writeQml(m_dir, QStringLiteral("reload.qml"), kWindow));
        QVERIFY(window);
        int frames = 0;
        QObject context;
        // Connected before the reload's own, so a frame is counted before the reload that follows it.
        connect(window, &QQuickWindow::frameSwapped, &context, [&frames] { ++frames; }, Qt::QueuedConnection);
        window->show();
        QTRY_VERIFY(frames > 0);

        QList<int> framesAtReload;
        QList<bool> onTheWindowsThread;
        connect(qApp, &QGuiApplication::fontDatabaseChanged, &context, [&] {
            framesAtReload << frames;
            onTheWindowsThread << (QThread::currentThread() == window->thread());
        });
        host::FontReload reload(*window);
        const int framesAtRequest = frames;
        reload.request();
        reload.request();
        QVERIFY(reload.isPending());
        // Not at once: a frame may be in the drawing.
        QCOMPARE(framesAtReload.size(), 0);
        reload.request();
        QTRY_VERIFY(!reload.isPending());
        QCOMPARE(framesAtReload.size(), perReload);
        for (const int seen : framesAtReload)
            QVERIFY2(seen > framesAtRequest, qPrintable(QString::number(seen)));
        QVERIFY(!onTheWindowsThread.contains(false));

        // Once more: another frame, another reload.
        framesAtReload.clear();
        const int framesAtSecond = frames;
        reload.request();
        QCOMPARE(framesAtReload.size(), 0);
        QTRY_COMPARE(framesAtReload.size(), perReload);
        QVERIFY(framesAtReload.constFirst() > framesAtSecond);
    }

    // A window whose text wraps and changes on every frame while the system's fonts change again
    // and again: every reload lands between frames and the window keeps drawing.
    void fontReloadsWhileTextRedraws()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window =
            host::loadHiddenWindow(engine, writeQml(m_dir, QStringLiteral("wrapping.qml"), kWrappingText));
        QVERIFY(window);
        int frames = 0;
        QObject context;
        connect(window, &QQuickWindow::frameSwapped, &context, [&frames] { ++frames; }, Qt::QueuedConnection);
        window->show();
        QTRY_VERIFY(frames > 0);
        host::FontReload reload(*window);
        int reloads = 0;
        connect(qApp, &QGuiApplication::fontDatabaseChanged, &context, [&reloads] { ++reloads; });
        QTimer changes;
        connect(&changes, &QTimer::timeout, &reload, &host::FontReload::request);
        changes.start(3);
        QTest::qWait(1500);
        changes.stop();
        QTRY_VERIFY(!reload.isPending());
        const int framesAfter = frames;
        QVERIFY2(reloads > 10, qPrintable(QString::number(reloads)));
        QTRY_VERIFY(frames > framesAfter);
        QVERIFY(window->property("tick").toInt() > 0);
    }

private:
    QTemporaryDir m_dir;
    QDir m_fonts;
};

QTEST_MAIN(TestHostProgram)
#include "tst_host_program.moc"
