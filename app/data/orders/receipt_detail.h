#pragma once

#include "core/json_fwd.h"
#include "data/pricing/named_saving.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// A receipt's header figures as the back office returns them. Every reader throws PlainError for
// an answer of the wrong shape (a missing id, a text where a number belongs).
class ReceiptSummary
{
public:
    QString id;
    qint64 totalMinor = 0;
    // None when the answer gave none: the receipt then works the VAT out from its lines.
    std::optional<qint64> taxMinor = 0;
    qint64 discountMinor = 0;
    QDateTime closedAt;
    std::optional<qint64> tableNumber;
    std::optional<QString> customerName;
    std::optional<QString> voucherCode;
    qint64 voucherMinor = 0;
    qint64 serviceMinor = 0;
    qint64 pointsEarned = 0;
    qint64 pointsRedeemed = 0;
    std::optional<qint64> pointsBalance;
    std::optional<QString> clerkName;
    std::optional<QString> note;
    std::optional<qint64> covers;
    // The discount's parts under their names, when the till made the receipt; the back office's
    // receipts have none. Printed in place of the discount when they add up to it.
    QList<NamedSaving> savings;

    // readAt is the close time of a summary without a readable "closed_at".
    static ReceiptSummary fromJson(const Json &json,
                                   const QDateTime &readAt = QDateTime::currentDateTime());

    bool hasVoucher() const;
};

// A sold line of a receipt.
class ReceiptLine
{
public:
    QString name;
    double quantity = 1.0;
    qint64 unitPriceMinor = 0;
    std::optional<QString> note;
    double taxPercentage = 0.0;
    // A split's share line (split_share): a part of a bill, not a dish for the kitchen. Only the
    // till marks one; the back office's receipts have none.
    bool shareOfBill = false;
    // What the bill took off this line itself (its discount, promotion, part of a deal), for the
    // VAT analysis; only the till knows it, the back office's receipts have none.
    qint64 reductionMinor = 0;

    static ReceiptLine fromJson(const Json &json);
};

// A payment of a receipt.
class ReceiptTender
{
public:
    QString method;
    qint64 amountMinor = 0;

    static ReceiptTender fromJson(const Json &json);
};

// One whole receipt: the server's detail answer, or the sale just paid, built for printing.
class ReceiptDetail
{
public:
    ReceiptSummary order;
    QList<ReceiptLine> lines;
    QList<ReceiptTender> payments;

    // What the payments came to beyond the receipt's total, handed back as change (0 when they
    // did not); none when the amounts do not add up within pence.
    std::optional<qint64> changeMinor() const;

    // "order", "lines" and "payments" are all required.
    static ReceiptDetail fromJson(const Json &json,
                                  const QDateTime &readAt = QDateTime::currentDateTime());
};
