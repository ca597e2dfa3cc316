#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// Where the program's data folder is and what the application is handed at start. Every path
// is resolved against the program's own folder, never against the working directory.
struct EngineProject
{
    QString dataFolder;   // "data" beside the program
    QString assetsFolder; // "app_assets" inside it
    QStringList arguments; // the command line without the program name

    static EngineProject beside(const QString &programFolder, const QStringList &arguments)
    {
        EngineProject project;
        project.dataFolder = QDir(programFolder).absoluteFilePath(QStringLiteral("data"));
        project.assetsFolder = QDir(project.dataFolder).absoluteFilePath(QStringLiteral("app_assets"));
        project.arguments = arguments;
        return project;
    }

    // The program's arguments in order, the program name (the first entry) dropped.
    static QStringList argumentsWithoutProgram(const QStringList &commandLine)
    {
        return commandLine.mid(1);
    }
};
