#pragma once

#include <QString>
#include <stdexcept>

// The root of the till's errors: what() is the text staff see, unchanged.
class TillError : public std::runtime_error
{
public:
    explicit TillError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A plain failure shown as "Exception: " and its text (store failures, HTTP statuses).
class PlainError : public TillError
{
public:
    using TillError::TillError;
};
