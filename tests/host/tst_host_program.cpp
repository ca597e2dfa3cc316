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

private:
    QTemporaryDir m_dir;
    QDir m_fonts;
};

QTEST_MAIN(TestHostProgram)
#include "tst_host_program.moc"
