#pragma once

#include <QString>
#include <exception>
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

// A failure whose own message is for the log, not for staff (a database's words): staff see
// plainWords() instead.
class PlainWordsError
{
public:
    virtual ~PlainWordsError() = default;
    virtual QString plainWords() const = 0;
};

// The text staff see for a failure: a plain error after "Exception: ", the till's other errors
// unchanged, one with plain words in those words; empty for no failure.
inline QString failureText(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const PlainError &failure) {
        return QStringLiteral("Exception: ") + failure.message();
    } catch (const TillError &failure) {
        return failure.message();
    } catch (const PlainWordsError &failure) {
        return failure.plainWords();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        // Not one of ours nor a standard exception: it has no text of its own.
        return QStringLiteral("Unknown error");
    }
}
