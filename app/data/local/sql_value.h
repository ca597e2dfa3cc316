#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <variant>

// One SQL value as the store binds and reads it.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

inline bool isNull(const SqlValue &value)
{
    return std::holds_alternative<std::monostate>(value);
}

// Text of a value for messages and test output (never SQL).
QString sqlValueText(const SqlValue &value);

// A change-record field: absent (not written), present with a value, or present with null.
template<typename T>
class Value
{
public:
    Value() = default;
    Value(T value) : m_state(State::Present), m_value(std::move(value)) {}
    // Lets an optional stand where a nullable field is set: nullopt writes NULL.
    Value(const std::optional<T> &value)
        : m_state(value ? State::Present : State::Null), m_value(value ? *value : T{})
    {
    }
    static Value absent() { return Value(); }
    static Value null()
    {
        Value v;
        v.m_state = State::Null;
        return v;
    }

    bool present() const { return m_state != State::Absent; }
    bool isNullValue() const { return m_state == State::Null; }
    const T &value() const { return m_value; }

    bool operator==(const Value &other) const
    {
        if (m_state != other.m_state)
            return false;
        return m_state != State::Present || m_value == other.m_value;
    }

private:
    enum class State { Absent, Null, Present };
    State m_state = State::Absent;
    T m_value{};
};
