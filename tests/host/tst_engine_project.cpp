/*
 * Checks two EngineProject helpers. argumentsWithoutProgram must drop the first command-line entry
 * and keep the rest in order, and beside() must carry those arguments through unchanged. beside()
 * must also build its data and asset folders from the folder it is given, not from the working
 * directory.
 */
#include "engine_project.h"

#include <QDir>
#include <QTest>

class TestEngineProject : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a whole command line with what should remain once the first entry is removed;
    // an empty command line must give an empty list too.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no arguments") << QStringList{"tiloma_epos"} << QStringList{};
        QTest::newRow("a and b, in order") << QStringList{"tiloma_epos", "a", "b"} << QStringList{"a", "b"};
        QTest::newRow("nothing at all") << QStringList{} << QStringList{};
    }

    void arguments()
    {
        QFETCH(QStringList, commandLine);
        QFETCH(QStringList, expected);
        QCOMPARE(EngineProject::argumentsWithoutProgram(commandLine), expected);
        QCOMPARE(EngineProject::beside(QStringLiteral("/opt/till"), EngineProject::argumentsWithoutProgram(commandLine))
                     .arguments,
                 expected);
    }

    // The data folder sits beside the program wherever the program is started from.
    void dataFolderIsBesideTheProgram()
    {
        const QString before = QDir::currentPath();
        // With the working directory moved to the temp folder, a folder built relative to it would
        // differ from the expected path. The directory is restored before the QCOMPAREs because a
        // failing QCOMPARE returns at once and would leave it changed.
        QDir::setCurrent(QDir::tempPath());
        const EngineProject project = EngineProject::beside(QStringLiteral("/opt/till/bin"), {});
        QDir::setCurrent(before);
        QCOMPARE(project.dataFolder, QStringLiteral("/opt/till/bin/data"));
        QCOMPARE(project.assetsFolder, QStringLiteral("/opt/till/bin/data/app_assets"));
    }
};

QTEST_GUILESS_MAIN(TestEngineProject)
#include "tst_engine_project.moc"
