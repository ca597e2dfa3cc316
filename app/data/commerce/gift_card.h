#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// A gift card as the back office reports it, before or after a redemption.
class GiftCard
{
public:
    // The defaults of a read: an active, unexpired card with nothing on it.
    GiftCard() = default;

    // Throws PlainError when the value is not an object or a key holds the wrong JSON type.
    static GiftCard fromJson(const Json &object);

    QString code() const { return m_code; }
    qint64 balanceMinor() const { return m_balanceMinor; }
    QString status() const { return m_status; }
    bool expired() const { return m_expired; }
    std::optional<QString> recipientName() const { return m_recipientName; }

    // Active, not expired and holding at least a penny.
    bool redeemable() const;

private:
    QString m_code;
    qint64 m_balanceMinor = 0;
    QString m_status = QStringLiteral("active");
    bool m_expired = false;
    std::optional<QString> m_recipientName;
};
