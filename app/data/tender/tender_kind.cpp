#include "data/tender/tender_kind.h"

QString tenderKindLabel(TenderKind kind)
{
    switch (kind) {
    case TenderKind::cash:
        return QStringLiteral("Cash");
    case TenderKind::card:
        return QStringLiteral("Card");
    case TenderKind::manualCard:
        return QStringLiteral("Manual card");
    case TenderKind::giftCard:
        return QStringLiteral("Gift card");
    case TenderKind::voucher:
        return QStringLiteral("Voucher");
    case TenderKind::deposit:
        return QStringLiteral("Deposit");
    case TenderKind::points:
        return QStringLiteral("Points");
    }
    return QString();
}
