#pragma once

#include "platform/secret_store.h"

// Secrets in the operating system's protected store (Secret Service, Credential Manager).
// There is no plain-text fallback: when the store cannot be used every call throws PlainError.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("TilomaEPOS"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
