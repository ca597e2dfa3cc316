#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace private_files {

namespace {

#ifndef Q_OS_WIN
constexpr QFile::Permissions kFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;

// Permissions as the system reports them (Qt also sets the "user" bits when the process owns the
// entry); only the owner's, group's and others' bits are compared.
QFile::Permissions modeOf(const QString &path)
{
    const QFile::Permissions all = QFile::permissions(path);
    return all & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                  QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}
#endif

} // namespace

bool makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return QDir().mkpath(path);
#else
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo(absolute).isDir()) {
        // Each missing folder from the first one down, made private as it is made.
        QStringList missing;
        QString at = absolute;
        while (!at.isEmpty() && !QFileInfo::exists(at)) {
            missing.prepend(at);
            const QString parent = QFileInfo(at).absolutePath();
            if (parent == at)
                break;
            at = parent;
        }
        for (const QString &folder : missing) {
            if (!QDir().mkdir(folder, kFolder) && !QFileInfo(folder).isDir())
                return false;
        }
        if (!QFileInfo(absolute).isDir())
            return false;
    }
    return modeOf(absolute) == kFolder || QFile::setPermissions(absolute, kFolder);
#endif
}

bool makeFile(const QString &path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    return file.exists() || file.open(QIODevice::WriteOnly);
#else
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // Made with its permissions from the first moment, never readable by others meanwhile.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFile) && !QFileInfo::exists(path))
            return false;
    }
    return modeOf(path) == kFile || QFile::setPermissions(path, kFile);
#endif
}

} // namespace private_files
