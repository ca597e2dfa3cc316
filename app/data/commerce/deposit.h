#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// A customer's deposit held at the back office against a future bill.
class Deposit
{
public:
    // The defaults of a read: a held deposit of nothing.
    Deposit() = default;

    // Throws PlainError when the value is not an object or a key holds the wrong JSON type.
    static Deposit fromJson(const Json &object);

    QString reference() const { return m_reference; }
    qint64 amountMinor() const { return m_amountMinor; }
    qint64 redeemedMinor() const { return m_redeemedMinor; }
    QString status() const { return m_status; }
    std::optional<QString> customerName() const { return m_customerName; }
    std::optional<QString> description() const { return m_description; }

    // Held, with something left after what has been redeemed.
    bool redeemable() const;

private:
    QString m_reference;
    qint64 m_amountMinor = 0;
    qint64 m_redeemedMinor = 0;
    QString m_status = QStringLiteral("held");
    std::optional<QString> m_customerName;
    std::optional<QString> m_description;
};
