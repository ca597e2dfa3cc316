#pragma once

#include <QString>

// How a tender was paid.
enum class TenderKind { cash, card, manualCard, giftCard, voucher, deposit, points };

// The name staff see for a kind of tender ("Cash", "Manual card").
QString tenderKindLabel(TenderKind kind);
