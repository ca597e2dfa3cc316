#pragma once

#include "core/errors.h"

#include <QString>
#include <stdexcept>

// A failure of the store itself: a refused write, a failed statement, a bad row. code is SQLite's
// extended result code of a failed statement, 0 for the layer's own refusals. what() keeps the
// database's own words; staff read the plain words of its kind.
class StoreError : public std::runtime_error, public PlainWordsError
{
public:
    // What went wrong, as far as staff can act on it.
    enum class Kind { Damaged, NotWritable, DiskFull, Busy, Other };

    explicit StoreError(const QString &message, int code = 0) : std::runtime_error(message.toStdString()), m_code(code)
    {
    }
    int code() const { return m_code; }
    Kind kind() const { return kindOf(m_code); }
    // The file is damaged (SQLITE_CORRUPT) or is no database (SQLITE_NOTADB): retrying cannot help.
    bool damaged() const { return kind() == Kind::Damaged; }
    QString plainWords() const override { return textOf(kind()); }

    // By SQLite's primary result code, never by its message.
    static Kind kindOf(int code);
    // What happened and what to do, for staff.
    static QString textOf(Kind kind);

    static constexpr int kCorrupt = 11;
    static constexpr int kNotADatabase = 26;

private:
    int m_code;
};
