#pragma once

#include "data/sync/back_office_client.h"
#include "data/commerce/till_customer.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Searches the venue's customer accounts on the back office and adds new ones. Keeps no state;
// failures are PlainErrors with the text staff see. The repository must outlive every task it
// hands out.
class CustomerRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // manager is not owned; apiBase without a trailing slash.
    CustomerRepository(QNetworkAccessManager *manager, QString apiBase, QString office,
                       std::optional<QString> token,
                       std::chrono::milliseconds timeout = defaultTimeout);

    // The office's customers matching the query (all of them for a blank query), in the
    // server's order.
    QCoro::Task<QList<TillCustomer>> search(QString query) const;
    // The new customer's id.
    QCoro::Task<QString> create(QString name, std::optional<QString> phone, std::optional<QString> email,
                                QString discountType, qint64 discountValue) const;

private:
    BackOfficeClient m_client;
    QString m_office;
    std::chrono::milliseconds m_timeout;
};
