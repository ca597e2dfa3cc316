#include "support/qml_leak_suppressions.h"
#include "support/till_harness.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

// Every screen is loaded from the library's QML module; this proves the module and its
// resources are reachable the way the program loads them.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void loadsTheMainWindow()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        TillHarness till;
        QVERIFY(till.start());
        QQmlApplicationEngine engine;
        till.context->attachTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TilomaEPOS/ui/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("TilomaEPOS"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
