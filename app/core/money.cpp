#include "core/money.h"

#include <cmath>

QString money(qint64 amountMinor)
{
    // Whole-number arithmetic: exact for every amount, where pounds as a double would not be.
    const bool negative = amountMinor < 0;
    // Unsigned magnitude so the most negative value has a magnitude too.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(amountMinor) : static_cast<quint64>(amountMinor);
    const quint64 pounds = magnitude / 100;
    const quint64 pence = magnitude % 100;

    QString digits = QString::number(pounds);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits.at(i);
    }
    QString text = negative ? QStringLiteral("-\u00a3") : QStringLiteral("\u00a3");
    text += grouped;
    text += QLatin1Char('.');
    text += QStringLiteral("%1").arg(pence, 2, 10, QLatin1Char('0'));
    return text;
}

QString quantityText(double quantity)
{
    const bool whole = std::isfinite(quantity) && std::floor(quantity) == quantity;
    return QString::number(quantity, 'f', whole ? 0 : 2);
}
