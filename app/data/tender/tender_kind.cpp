/*
 * Maps each tender kind to the label staff see, the name a stored tender keeps, and the method
 * text its payment is written with, and reads a stored name back into a kind. The read-back walks
 * a fixed list of kinds and compares each one's stored name, so a kind left out of that list can
 * never be read back even if the switches name it.
 */
#include "data/tender/tender_kind.h"

#include <array>

namespace {

// Every kind in enum order; tenderKindNamed searches this list and no other.
constexpr std::array kAllKinds{TenderKind::cash,    TenderKind::card,    TenderKind::manualCard, TenderKind::giftCard,
                               TenderKind::voucher, TenderKind::deposit, TenderKind::points};

} // namespace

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
    // Reached only by a value outside the enum's named kinds, which gets an empty label.
    return QString();
}

QString tenderKindName(TenderKind kind)
{
    switch (kind) {
    case TenderKind::cash:
        return QStringLiteral("cash");
    case TenderKind::card:
        return QStringLiteral("card");
    case TenderKind::manualCard:
        return QStringLiteral("manualCard");
    case TenderKind::giftCard:
        return QStringLiteral("giftCard");
    case TenderKind::voucher:
        return QStringLiteral("voucher");
    case TenderKind::deposit:
        return QStringLiteral("deposit");
    case TenderKind::points:
        return QStringLiteral("points");
    }
    return QString();
}

std::optional<TenderKind> tenderKindNamed(const QString &name)
{
    for (TenderKind kind : kAllKinds) {
        // The comparison is exact and case-sensitive: "Cash" or "manualcard" finds no kind.
        if (tenderKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString paymentMethodFor(TenderKind kind)
{
    switch (kind) {
    case TenderKind::manualCard:
        return QStringLiteral("card");
    case TenderKind::giftCard:
        return QStringLiteral("giftcard");
    // Cash, card, voucher, deposit and points fall through to their stored name.
    default:
        return tenderKindName(kind);
    }
}

bool tenderStandsTaken(TenderKind kind)
{
    // Cash, voucher and points are the kinds left out.
    return kind == TenderKind::card || kind == TenderKind::manualCard || kind == TenderKind::giftCard
        || kind == TenderKind::deposit;
}
