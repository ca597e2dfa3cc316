/*
 * Joins a relative picture or logo address to the API base with exactly one slash.
 */
#include "config/server_address.h"

#include <QUrl>

QString serverAddress(const QString &apiBase, const QString &address)
{
    QString text = address.trimmed();
    if (text.isEmpty() || !QUrl(text).isRelative())
        return text;
    QString base = apiBase;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char('/'))
        ++start;
    return base + QLatin1Char('/') + text.mid(start);
}
