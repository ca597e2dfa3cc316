/*
 * Declares a string key-value store with get, set and remove, plus an in-memory version kept in a
 * QHash. A missing key reads as nullopt, so an absent key and a key set to an empty string stay
 * distinct.
 */
#pragma once

#include <QHash>
#include <QString>
#include <optional>

// The terminal's key-value store of strings (session, theme, card settings, printers, floor plan).
class Preferences
{
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

// In memory, for tests.
class MemoryPreferences : public Preferences
{
public:
    std::optional<QString> getString(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return *it;
    }
    // insert replaces any earlier value stored under the same key.
    void setString(const QString &key, const QString &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    // All stored pairs at the time of the call, so a test can check what was written.
    QHash<QString, QString> values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};
