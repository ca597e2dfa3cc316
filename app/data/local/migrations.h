#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// Brings the file to the present schema version: creates every table on a new file, runs the
// upgrade steps on an older one. All of it is one transaction, so a failed upgrade leaves the
// file at its old version to be tried again at the next start.
void migrateToCurrent(Connection &connection);

// Adds the tables and columns that came after the numbered schema without a version of their
// own. An earlier build rewrites a higher version down to its own, so additions never raise it:
// every table and column is created where it is missing, at every opening, and earlier builds
// keep opening the file (they read by column name and leave the extra ones at their defaults).
// One transaction; a failure is thrown on, and fails the opening.
void addMissingTablesAndColumns(Connection &connection);

// One of the store's named indexes. They sit outside the numbered schema: they change no table,
// row or version, so a file keeps opening in any build, older ones included.
struct IndexDesc
{
    QString name;
    QString table;
    QStringList columns;

    QString createStatement() const;
};

// The indexes behind the till's lookups, in creation order. Some carry trailing columns so that
// the reports read the index alone.
const QList<IndexDesc> &storeIndexes();

// Creates each index whose table holds all its columns (a file from a newer or a foreign build
// may lack some). A year of orders is unusable without them, but a file that cannot take one is
// still opened: nothing here ever fails.
void ensureIndexes(Connection &connection);
