#pragma once

#include <QString>
#include <QUrl>

// The URL of a file of the QML module from its path there ("ui/sale/SalePage.qml"); empty when
// the module has no such file.
QUrl moduleUrl(const QString &path);
