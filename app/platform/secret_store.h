#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

// The protected per-user store for the session token and the card API key. Never falls back to
// plain text: a failing store fails the operation.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // nullopt when there is no entry; throws TillError when the store cannot be reached.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// In memory, for tests.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }
    QHash<QString, QString> values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};
