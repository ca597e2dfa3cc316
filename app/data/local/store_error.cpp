/*
 * Maps SQLite result codes onto the few kinds of store failure staff can act on, and gives the
 * plain words shown for each kind.
 */
#include "data/local/store_error.h"

#include <sqlite3.h>

// Ties the header's constants to SQLite's codes, so the header does not need sqlite3.h.
static_assert(StoreError::kCorrupt == SQLITE_CORRUPT && StoreError::kNotADatabase == SQLITE_NOTADB);

StoreError::Kind StoreError::kindOf(int code)
{
    // Masks an extended result code down to its primary code; SQLITE_BUSY_SNAPSHOT (517), for
    // example, becomes 5 and counts as Busy. Code 0, which marks the layer's own refusals, falls
    // to Other.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Damaged;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return Kind::NotWritable;
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Busy;
    default:
        return Kind::Other;
    }
}

QString StoreError::textOf(Kind kind)
{
    switch (kind) {
    case Kind::Damaged:
        return QStringLiteral("The till's database is damaged and cannot be used. Call support: it must be "
                              "restored or replaced before the till can take sales.");
    case Kind::NotWritable:
        return QStringLiteral("The till cannot save to its database: the file cannot be opened for writing. "
                              "Call support to make it writable, then try again.");
    case Kind::DiskFull:
        return QStringLiteral("The till's disk is full, so nothing can be saved. Free some space on it, then "
                              "try again.");
    case Kind::Busy:
        return QStringLiteral("The till's database is in use by another program. Wait a moment, then try again.");
    case Kind::Other:
        break;
    }
    // Used for Other and for any value outside the enum.
    return QStringLiteral("The till could not use its database. Try again; if it keeps failing, restart the till "
                          "or call support.");
}
