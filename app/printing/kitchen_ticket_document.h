#pragma once

#include "data/venue/branding.h"
#include "data/orders/receipt_detail.h"
#include "printing/document_layout.h"
#include "printing/receipt_fonts.h"

#include <QCoroTask>

// The kitchen ticket: large type, boxed quantities, capitals, no prices.
namespace kitchen_ticket_document {

// "#" and the first six characters of the order id without "-", upper-cased.
QString ticketNumber(const QString &orderId);
// The lines the kitchen makes, in order: a split's share lines are left off.
QList<ReceiptLine> kitchenLines(const ReceiptDetail &detail);

// Only the branding's paper width is used.
DocumentLayout layout(const ReceiptDetail &detail, const Branding &branding, const ReceiptFonts &fonts);

} // namespace kitchen_ticket_document

QCoro::Task<QByteArray> buildKitchenTicketPdf(ReceiptDetail detail, Branding branding);
