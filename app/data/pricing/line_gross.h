#pragma once

#include "data/local/records.h"

#include <QtGlobal>

// An order line's gross in pence: unit price × quantity, rounded half away from zero. A gross
// beyond what pence hold throws TillError.
qint64 lineGrossMinor(const OrderLine &line);
qint64 lineGrossMinor(qint64 unitPriceMinor, double quantity);
