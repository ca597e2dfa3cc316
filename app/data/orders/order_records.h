#pragma once

#include "data/local/records.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The JSON texts the outbox posts to the back office, byte for byte.
namespace order_records {

// Local date-time without zone: YYYY-MM-DDTHH:MM:SS.mmm.
QString isoLocal(const QDateTime &at);

QString orderRecord(const Order &order, const std::vector<OrderLine> &lines, const std::vector<Payment> &payments);
// amountMinor: what the voided bill came to.
QString voidRecord(const QString &voidId, const Order &order, const QString &reason, const QDateTime &voidedAt,
                   qint64 amountMinor);

} // namespace order_records
