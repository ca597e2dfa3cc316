#pragma once

#include "core/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// A back-office promotion: what it takes off, which products it covers and when it runs.
class Promotion
{
public:
    // A product-scoped percent promotion of 0 that runs every day: the defaults of a read.
    explicit Promotion(qint64 id);

    // Throws PlainError when the object lacks "id" or holds a value of the wrong JSON type.
    static Promotion fromJson(const Json &object);
    // The promotions answer: an array of promotion objects; one unreadable element spoils it all.
    static QList<Promotion> listFromJson(const Json &array);

    qint64 id() const { return m_id; }
    QString name() const { return m_name; }
    // "percent", "amount", "fixed_price", "multibuy" or "bogof".
    QString kind() const { return m_kind; }
    // Tenths of a percent for "percent", pence for "amount" and "fixed_price".
    qint64 value() const { return m_value; }
    qint64 buyQty() const { return m_buyQty; }
    qint64 freeQty() const { return m_freeQty; }
    qint64 dealPriceMinor() const { return m_dealPriceMinor; }
    // "product", "order", "department" or "group".
    QString scope() const { return m_scope; }
    std::optional<QString> scopeValue() const { return m_scopeValue; }
    qint64 minSpendMinor() const { return m_minSpendMinor; }
    // Seven "0"/"1" characters, Monday first.
    QString daysOfWeek() const { return m_daysOfWeek; }
    std::optional<QString> startTime() const { return m_startTime; }
    std::optional<QString> endTime() const { return m_endTime; }
    std::optional<QString> badgeText() const { return m_badgeText; }
    QString badgeColour() const { return m_badgeColour; }
    bool stackable() const { return m_stackable; }
    qint64 priority() const { return m_priority; }
    // The PLUs of a product-scoped promotion.
    QList<qint64> products() const { return m_products; }

    // Whether it runs at this local time: day mask, then an inclusive (possibly overnight) window.
    bool activeAt(const QDateTime &time) const;
    // Whether it applies to a product; an empty department or group stands for none.
    bool covers(const QString &department, const QString &group, qint64 pluId) const;

private:
    qint64 m_id;
    QString m_name;
    QString m_kind = QStringLiteral("percent");
    qint64 m_value = 0;
    qint64 m_buyQty = 0;
    qint64 m_freeQty = 0;
    qint64 m_dealPriceMinor = 0;
    QString m_scope = QStringLiteral("product");
    std::optional<QString> m_scopeValue;
    qint64 m_minSpendMinor = 0;
    QString m_daysOfWeek = QStringLiteral("1111111");
    std::optional<QString> m_startTime;
    std::optional<QString> m_endTime;
    std::optional<QString> m_badgeText;
    QString m_badgeColour = QStringLiteral("#d81b60");
    bool m_stackable = false;
    qint64 m_priority = 0;
    QList<qint64> m_products;
};
