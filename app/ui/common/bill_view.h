#pragma once

#include "data/local/records.h"
#include "data/pricing/basket_totals.h"
#include "data/tender/tender_state.h"
#include "ui/common/live_receipt_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class SessionScope;

// What a bill screen shows of one bill on the live receipt: the priced bill, the order's
// customer, table and covers, the venue's branding and the payment in progress. The sale and the
// payment screens both feed their receipt through it, so the two read the same.
class BillView : public QObject
{
    Q_OBJECT

public:
    explicit BillView(QObject *parent = nullptr);

    LiveReceiptModel *receipt() const { return m_receipt; }

    // The branding follows the scope's; none keeps what is shown.
    void setScope(SessionScope *scope);
    // customerName: the name to show instead of the order's (a customer the page attached).
    void show(const std::optional<Order> &order, const BasketTotals &totals,
              const std::optional<TenderState> &tenders = std::nullopt,
              const std::optional<QString> &customerName = std::nullopt);

private:
    LiveReceiptModel *m_receipt;
    QPointer<SessionScope> m_scope;
};
