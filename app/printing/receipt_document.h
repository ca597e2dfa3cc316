#pragma once

#include "data/venue/branding.h"
#include "data/orders/receipt_detail.h"
#include "printing/document_layout.h"
#include "printing/receipt_fonts.h"

#include <QCoroTask>
#include <QMap>
#include <QPair>

// The customer receipt on 58 or 80 mm roll paper.
namespace receipt_document {

// The order id without "-", upper-cased, its first 8 characters.
QString receiptNumber(const QString &orderId);
QString tenderLabel(const QString &method);
// A whole number without decimals, any other with exactly two.
QString numberText(double value);
// Rate -> (net, vat) in pence for the rates above 0 %, ascending: what the goods were charged
// (TOTAL less service) spread over the lines as the bill's recalculation spreads it, its VAT
// adding up to the receipt's VAT (or, on a receipt that gives none, to what its lines hold).
QMap<double, QPair<qint64, qint64>> vatAnalysis(const ReceiptDetail &detail);

DocumentLayout layout(const ReceiptDetail &detail, const QString &fallbackVenueName,
                      const Branding &branding, const ReceiptFonts &fonts);

} // namespace receipt_document

// Builds the receipt's PDF bytes. fallbackVenueName is printed when the branding names no venue.
QCoro::Task<QByteArray> buildReceiptPdf(ReceiptDetail detail, QString fallbackVenueName,
                                        Branding branding = Branding::defaults());
