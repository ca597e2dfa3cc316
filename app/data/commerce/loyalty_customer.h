#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// A loyalty member with their points and the venue's points rules.
class LoyaltyCustomer
{
public:
    // The defaults of a read: a "Guest" with no points under the default rules.
    LoyaltyCustomer() = default;

    // Throws PlainError when the value is not an object or a key holds the wrong JSON type.
    static LoyaltyCustomer fromJson(const Json &object);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    qint64 pointsBalance() const { return m_pointsBalance; }
    qint64 pointsValueMinor() const { return m_pointsValueMinor; }
    bool redeemable() const { return m_redeemable; }
    std::optional<QString> phone() const { return m_phone; }
    std::optional<QString> tierName() const { return m_tierName; }
    // From the answer's "settings".
    qint64 minRedeemPoints() const { return m_minRedeemPoints; }
    qint64 redeemStepPoints() const { return m_redeemStepPoints; }
    qint64 pointValueMinor() const { return m_pointValueMinor; }
    qint64 pointsPerPound() const { return m_pointsPerPound; }

private:
    QString m_id;
    QString m_name = QStringLiteral("Guest");
    qint64 m_pointsBalance = 0;
    qint64 m_pointsValueMinor = 0;
    bool m_redeemable = false;
    std::optional<QString> m_phone;
    std::optional<QString> m_tierName;
    qint64 m_minRedeemPoints = 100;
    qint64 m_redeemStepPoints = 100;
    qint64 m_pointValueMinor = 1;
    qint64 m_pointsPerPound = 1;
};
