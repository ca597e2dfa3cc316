/*
 * Stores the tenders taken on a bill and reads them back in rowid order. Writes go through
 * AppDatabase transactions, while the static helpers work on rows already read. keptMinor gives
 * what a tender leaves after change. takenByOrderIn and takenMinor add that up over the tenders
 * that are not pending. Voucher and points kinds are refused when a tender is added and give no
 * entry.
 */
#include "data/orders/tender_repository.h"

#include "core/errors.h"
#include "data/orders/order_repository.h"

#include <QUuid>
#include <algorithm>

namespace {

const ColumnDesc &tendersColumn(const char *name)
{
    return AppDatabase::tenders().column(QString::fromLatin1(name));
}

Filter byId(const QString &tenderId)
{
    return Filter::equals(tendersColumn("id"), tenderId);
}

bool isMoney(TenderKind kind)
{
    // Every kind other than voucher and points counts as money to keep.
    return kind != TenderKind::voucher && kind != TenderKind::points;
}

} // namespace

TenderRepository::TenderRepository(AppDatabase &database) : m_db(database) {}

std::vector<Tender> TenderRepository::tendersIn(Connection &c, const QString &orderId)
{
    const TableDesc &tenders = AppDatabase::tenders();
    return c.select<Tender>(
        {&tenders, Filter::equals(tendersColumn("order_id"), orderId), {OrderTerm::rowid(tenders)}, {}});
}

void TenderRepository::removeAllIn(Connection &c, const QString &orderId)
{
    // Deletes every tender of the order, whatever its state.
    c.deleteWhere(AppDatabase::tenders(), Filter::equals(tendersColumn("order_id"), orderId));
}

std::vector<Tender> TenderRepository::keptIn(Connection &c)
{
    const TableDesc &tenders = AppDatabase::tenders();
    return c.select<Tender>({&tenders, {}, {OrderTerm::rowid(tenders)}, {}});
}

QHash<QString, qint64> TenderRepository::takenByOrderIn(Connection &c)
{
    QHash<QString, qint64> taken;
    // Pending tenders are skipped. Each other tender adds its kept amount to its order's entry,
    // which starts at 0.
    for (const Tender &tender : keptIn(c)) {
        if (!isPending(tender))
            taken[tender.orderId] += keptMinor(tender);
    }
    return taken;
}

qint64 TenderRepository::keptMinor(const Tender &tender)
{
    // Change is clamped between 0 and the amount, or to 0 when the amount is negative. Example:
    // 2000 tendered with 500 change keeps 1500; with no change recorded it keeps 2000; an amount
    // of -300 keeps -300.
    const qint64 change = std::min(std::max<qint64>(tender.changeMinor.value_or(0), 0),
                                   std::max<qint64>(tender.amountMinor, 0));
    return tender.amountMinor - change;
}

qint64 TenderRepository::takenMinor(const std::vector<Tender> &tenders)
{
    qint64 taken = 0;
    for (const Tender &tender : tenders) {
        if (!isPending(tender))
            taken += keptMinor(tender);
    }
    return taken;
}

std::optional<TenderEntry> TenderRepository::entryOf(const Tender &tender)
{
    const std::optional<TenderKind> kind = tenderKindNamed(tender.kind);
    // An unknown kind name, a voucher or points give no entry.
    if (!kind || !isMoney(*kind))
        return std::nullopt;
    std::optional<QString> reference;
    // Card tenders are marked terminal and manual card tenders manual; other kinds carry no
    // reference.
    if (*kind == TenderKind::card)
        reference = QStringLiteral("terminal");
    else if (*kind == TenderKind::manualCard)
        reference = QStringLiteral("manual");
    const TenderEntry entry(*kind, tender.amountMinor, reference);
    return tender.changeMinor ? entry.withChange(*tender.changeMinor) : entry;
}

QFuture<Tender> TenderRepository::add(QString orderId, TenderKind kind, qint64 amountMinor,
                                      std::optional<QString> reference, bool pending, qint64 changeMinor)
{
    return m_db.transaction([orderId = std::move(orderId), kind, amountMinor, reference = std::move(reference),
                             pending, changeMinor](Connection &c) {
        // These checks run before anything is read or written, so a refused tender leaves the
        // database unchanged.
        if (!isMoney(kind))
            throw TillError(QStringLiteral("A voucher or points are no tender to keep."));
        if (amountMinor <= 0)
            throw TillError(QStringLiteral("A tender needs an amount."));
        // Example: 2000 tendered allows change from 0 to 1999; change of 2000 or more is refused.
        if (changeMinor < 0 || changeMinor >= amountMinor)
            throw TillError(QStringLiteral("A tender's change must be less than what was tendered."));
        OrderRepository::orderIn(c, orderId); // the bill must be there
        OrderRepository::refuseFinishedIn(c, orderId);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto row = TendersCompanion::insert(id, orderId, tenderKindName(kind), amountMinor);
        row.reference = reference ? Value<QString>(*reference) : Value<QString>::null();
        row.state = pending ? pendingState : takenState;
        // Zero change leaves the column unset rather than storing 0, which entryOf then treats as
        // no change.
        if (changeMinor > 0)
            row.changeMinor = changeMinor;
        c.insert(row);
        // The row is read back by its new id, so the caller gets it as stored.
        return c.selectSingle<Tender>({&AppDatabase::tenders(), byId(id), {}, {}});
    });
}

QFuture<void> TenderRepository::setReference(QString tenderId, QString reference)
{
    TendersCompanion change;
    change.reference = std::move(reference);
    return update(std::move(tenderId), std::move(change));
}

QFuture<void> TenderRepository::setSession(QString tenderId, QString sessionId)
{
    TendersCompanion change;
    change.sessionId = std::move(sessionId);
    return update(std::move(tenderId), std::move(change));
}

QFuture<void> TenderRepository::confirm(QString tenderId)
{
    TendersCompanion change;
    change.state = takenState;
    return update(std::move(tenderId), std::move(change));
}

QFuture<void> TenderRepository::update(QString tenderId, TendersCompanion change)
{
    return m_db.transaction([tenderId = std::move(tenderId), change = std::move(change)](Connection &c) {
        // An update that touches no row fails with the card-payment message, whichever field was
        // being changed.
        if (c.update(change, byId(tenderId)) == 0)
            throw TillError(QStringLiteral("That card payment is no longer on the bill."));
    });
}

QFuture<void> TenderRepository::remove(QString tenderId)
{
    // Nothing follows the delete, unlike update, which fails when no row changes.
    return m_db.transaction(
        [tenderId = std::move(tenderId)](Connection &c) { c.deleteWhere(AppDatabase::tenders(), byId(tenderId)); });
}

QFuture<std::vector<Tender>> TenderRepository::tendersOf(QString orderId)
{
    return m_db.run([orderId = std::move(orderId)](Connection &c) { return tendersIn(c, orderId); });
}
