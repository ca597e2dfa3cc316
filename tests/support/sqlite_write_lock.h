#pragma once

#include <QString>
#include <sqlite3.h>

// A second connection to an SQLite file holding its write lock, as another writer would: the
// till's own writes to that file fail until it is released.
class SqliteWriteLock
{
public:
    SqliteWriteLock() = default;
    SqliteWriteLock(const SqliteWriteLock &) = delete;
    SqliteWriteLock &operator=(const SqliteWriteLock &) = delete;
    ~SqliteWriteLock() { release(); }

    bool take(const QString &file)
    {
        release();
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    void release()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};
