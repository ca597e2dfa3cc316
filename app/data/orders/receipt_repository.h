#pragma once

#include "data/sync/back_office_client.h"
#include "data/orders/receipt_detail.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Asks the back office for the office's closed sales: the headers of a date range and one whole
// receipt. Nothing is kept; failures are PlainErrors with the text staff see. The repository
// must outlive every task it hands out.
class ReceiptRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{12000};

    // manager is not owned; apiBase without a trailing slash.
    ReceiptRepository(QNetworkAccessManager *manager, QString apiBase, QString office,
                      std::optional<QString> token,
                      std::chrono::milliseconds timeout = defaultTimeout);

    // Receipts closed on or between the given local dates (either end open), in the server's
    // order.
    QCoro::Task<QList<ReceiptSummary>> list(std::optional<QDate> from, std::optional<QDate> to) const;
    QCoro::Task<ReceiptDetail> detail(QString id) const;

    // YYYY-MM-DD from the date's own calendar fields.
    static QString dateText(const QDate &date);

private:
    BackOfficeClient m_client;
    QString m_office;
    std::chrono::milliseconds m_timeout;
};
