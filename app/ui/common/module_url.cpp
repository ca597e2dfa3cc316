/*
 * Turns a module path into a qrc URL, but only when that resource is compiled in.
 */
#include "ui/common/module_url.h"

#include <QFile>

QUrl moduleUrl(const QString &path)
{
    const QString resource = QStringLiteral(":/qt/qml/TilomaEPOS/") + path;
    return QFile::exists(resource) ? QUrl(QStringLiteral("qrc") + resource) : QUrl();
}
