#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>

// The back office's verdict on a voucher code for a bill of a given subtotal.
class VoucherCheck
{
public:
    // The defaults of a read: not valid, no discount, no reasons.
    VoucherCheck() = default;

    // Throws PlainError when the value is not an object or a key holds the wrong JSON type.
    static VoucherCheck fromJson(const Json &object);

    QString code() const { return m_code; }
    bool valid() const { return m_valid; }
    qint64 discountMinor() const { return m_discountMinor; }
    std::optional<QString> name() const { return m_name; }
    QStringList reasons() const { return m_reasons; }

    // The first reason, or "Not valid" when the server gave none.
    QString problem() const;

private:
    QString m_code;
    bool m_valid = false;
    qint64 m_discountMinor = 0;
    std::optional<QString> m_name;
    QStringList m_reasons;
};
