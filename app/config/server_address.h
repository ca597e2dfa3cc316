#pragma once

#include <QString>

// An address the back office hands out for a picture or logo: one with a scheme stays as it is
// (the screens decide which schemes they fetch); a path, with or without its leading "/", lives
// on the back office and is joined to the API base with exactly one "/". Surrounding blanks go.
QString serverAddress(const QString &apiBase, const QString &address);
