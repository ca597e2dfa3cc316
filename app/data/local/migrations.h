#pragma once

class Connection;

// Brings the file to the present schema version: creates every table on a new file, runs the
// upgrade steps on an older one. All of it is one transaction, so a failed upgrade leaves the
// file at its old version to be tried again at the next start.
void migrateToCurrent(Connection &connection);
