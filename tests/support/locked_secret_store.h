#pragma once

#include "core/errors.h"
#include "platform/secret_store.h"

// A protected store that reads and writes but cannot forget an entry, as a locked keyring.
class LockedSecretStore : public MemorySecretStore
{
public:
    QCoro::Task<> remove(QString) override
    {
        throw PlainError(QStringLiteral("The secure store could not delete the entry."));
        co_return;
    }
};
