#pragma once

#include <QString>
#include <QtGlobal>

// The one money text of every screen and document: "£1,234.56", "-£1.50".
QString money(qint64 amountMinor);

// A line's quantity as screens show it: "2" when whole, "0.50" otherwise.
QString quantityText(double quantity);
