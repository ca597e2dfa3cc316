#include "ui/common/module_url.h"

#include <QTest>

class TstModuleUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A screen is named by its path in the module, never looked for by its bare file name.
    void findsScreensByTheirModulePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("in the module") << "ui/shell/ShellPage.qml" << "qrc:/qt/qml/TilomaEPOS/ui/shell/ShellPage.qml";
        QTest::newRow("a bare file name") << "ShellPage.qml" << "";
        QTest::newRow("another folder") << "ui/sale/ShellPage.qml" << "";
        QTest::newRow("not in the module") << "ui/shell/NoSuchPage.qml" << "";
    }
    void findsScreensByTheirModulePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(moduleUrl(path), QUrl(url));
    }
};

QTEST_GUILESS_MAIN(TstModuleUrl)
#include "tst_module_url.moc"
