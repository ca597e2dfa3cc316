/*
 * Feeds one bill into the receipt it owns. setScope keeps the receipt's branding in step with the
 * scope's, and show works out the customer, table, covers and note from the optional order and
 * hands them over in a single call.
 */
#include "ui/common/bill_view.h"

#include "ui/context/session_scope.h"

#include <limits>

namespace {

// A missing value, or one outside int's range such as 3000000000, becomes no value rather than a
// wrapped number.
std::optional<int> smallNumber(const std::optional<qint64> &value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

} // namespace

BillView::BillView(QObject *parent) : QObject(parent), m_receipt(new LiveReceiptModel(this)) {}

void BillView::setScope(SessionScope *scope)
{
    // Drops every connection from the previous scope, so that scope's branding changes stop
    // reaching this receipt.
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (!m_scope)
        return;
    connect(m_scope, &SessionScope::brandingChanged, this, [this] { m_receipt->setBranding(m_scope->branding()); });
    m_receipt->setBranding(m_scope->branding());
}

void BillView::show(const std::optional<Order> &order, const BasketTotals &totals,
                    const std::optional<TenderState> &tenders, const std::optional<QString> &customerName)
{
    // A name passed in wins over the order's name. With neither, the customer is empty.
    const QString customer = customerName ? *customerName
                                          : (order ? order->customerName.value_or(QString()) : QString());
    m_receipt->show(totals, tenders, customer, smallNumber(order ? order->tableNumber : std::nullopt),
                    smallNumber(order ? order->covers : std::nullopt),
                    order ? order->notes.value_or(QString()) : QString());
}
