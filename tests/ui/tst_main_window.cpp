#include "support/qml_leak_suppressions.h"
#include "support/qml_screen_test.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTest>

// Every screen is loaded from the library's QML module; this proves the module and its
// resources are reachable the way the program loads them.
class TestMainWindow : public QmlScreenTest
{
    Q_OBJECT

public:
    TestMainWindow() : QmlScreenTest({Till::Started, true, qmltest::notOursInTheProgram}) {}

private slots:
    void loadsTheMainWindow()
    {
        QVERIFY(loadProgram());
        QVERIFY(window());
        QCOMPARE(window()->title(), QStringLiteral("TilomaEPOS"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
