#pragma once

#include "data/local/records.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The JSON texts the outbox posts to the back office, byte for byte.
namespace order_records {

// Local date-time without zone: YYYY-MM-DDTHH:MM:SS.mmm.
QString isoLocal(const QDateTime &at);
// The same for a moment in microseconds since the epoch, with three more digits when the
// microseconds within the millisecond are not zero (YYYY-MM-DDTHH:MM:SS.mmmuuu).
QString isoLocalMicros(qint64 microsecondsSinceEpoch);

QString orderRecord(const Order &order, const std::vector<OrderLine> &lines, const std::vector<Payment> &payments);
// amountMinor: what the voided bill came to; voidedAtMicros: microseconds since the epoch.
QString voidRecord(const QString &voidId, const Order &order, const QString &reason, qint64 voidedAtMicros,
                   qint64 amountMinor);

} // namespace order_records
