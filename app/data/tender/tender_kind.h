#pragma once

#include <QString>
#include <optional>

// How a tender was paid.
enum class TenderKind { cash, card, manualCard, giftCard, voucher, deposit, points };

// The name staff see for a kind of tender ("Cash", "Manual card").
QString tenderKindLabel(TenderKind kind);

// The name a stored tender keeps its kind under ("cash", "manualCard"), and back; none for a
// name of no kind.
QString tenderKindName(TenderKind kind);
std::optional<TenderKind> tenderKindNamed(const QString &name);

// The method text a tender's payment is written with: manual card as "card", gift card as
// "giftcard", every other kind its name in lower case.
QString paymentMethodFor(TenderKind kind);

// Money taken that the till cannot give back by taking the tender off the bill: card, manual
// card, gift card and deposit.
bool tenderStandsTaken(TenderKind kind);
