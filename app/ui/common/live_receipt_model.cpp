#include "ui/common/live_receipt_model.h"

#include "core/money.h"
#include "platform/clock.h"

#include <cmath>

namespace {

const QString kSeparator = QStringLiteral("  \u00b7  ");

std::optional<int> optionalInt(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QVariant variantOf(std::optional<int> value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

LiveReceiptModel::LiveReceiptModel(QObject *parent)
    : QObject(parent),
      m_lines(new RowModel<LineRow>(this))
{
    refresh();
}

LiveReceiptModel::~LiveReceiptModel() = default;

void LiveReceiptModel::setClock(std::shared_ptr<const Clock> clock)
{
    m_clock = std::move(clock);
    refresh();
}

void LiveReceiptModel::setTotals(BasketTotals totals)
{
    m_totals = std::move(totals);
    refresh();
}

void LiveReceiptModel::setBranding(Branding branding)
{
    m_branding = std::move(branding);
    refresh();
}

void LiveReceiptModel::setTenderState(std::optional<TenderState> state)
{
    m_tenderState = std::move(state);
    refresh();
}

void LiveReceiptModel::setCustomerName(const QString &name)
{
    m_customerName = name;
    refresh();
}

void LiveReceiptModel::setTableNumber(std::optional<int> number)
{
    m_tableNumber = number;
    refresh();
}

void LiveReceiptModel::setCovers(std::optional<int> covers)
{
    m_covers = covers;
    refresh();
}

void LiveReceiptModel::setClerkName(const QString &name)
{
    m_clerkName = name;
    refresh();
}

void LiveReceiptModel::setEmptyMessage(const QString &message)
{
    m_emptyMessage = message;
    refresh();
}

void LiveReceiptModel::setLineTapEnabled(bool enabled)
{
    if (m_lineTapEnabled == enabled)
        return;
    m_lineTapEnabled = enabled;
    Q_EMIT changed();
}

void LiveReceiptModel::setLineLongPressEnabled(bool enabled)
{
    if (m_lineLongPressEnabled == enabled)
        return;
    m_lineLongPressEnabled = enabled;
    Q_EMIT changed();
}

QVariant LiveReceiptModel::tableNumberValue() const
{
    return variantOf(m_tableNumber);
}

void LiveReceiptModel::setTableNumberValue(const QVariant &value)
{
    setTableNumber(optionalInt(value));
}

QVariant LiveReceiptModel::coversValue() const
{
    return variantOf(m_covers);
}

void LiveReceiptModel::setCoversValue(const QVariant &value)
{
    setCovers(optionalInt(value));
}

QString LiveReceiptModel::quantityText(double quantity)
{
    return ::quantityText(quantity);
}

QString LiveReceiptModel::rateText(qint64 gratuityBp)
{
    if (gratuityBp % 10 == 0)
        return QString::number(gratuityBp / 10);
    return QString::number(static_cast<double>(gratuityBp) / 10.0, 'f', 1);
}

LiveReceiptModel::LineRow LiveReceiptModel::lineRowFor(const PricedLine &line)
{
    LineRow row;
    row.lineId = line.id();
    row.quantityText = quantityText(line.quantity());
    row.name = line.name();
    const qint64 discount = line.discountMinor();
    row.amountText = money(line.grossMinor() - (discount >= 1 ? discount : 0));
    if (line.quantity() != 1.0)
        row.unitText = QStringLiteral("@ ") + money(line.unitPriceMinor()) + QStringLiteral(" each");
    if (const auto note = line.note(); note && !note->isEmpty())
        row.noteText = QStringLiteral("* ") + *note;
    if (discount > 0) {
        row.hasOffer = true;
        const auto promotion = line.promotionName();
        row.offerName = promotion && !promotion->isEmpty() ? *promotion : QStringLiteral("Offer");
        row.offerAmountText = QStringLiteral("-") + money(discount);
    }
    return row;
}

void LiveReceiptModel::refresh()
{
    const QString venue = m_branding.venueName.toUpper();
    m_venueText = venue.isEmpty() ? QStringLiteral("TILOMA") : venue;
    const QStringList address = m_branding.addressLines();
    m_addressText = address.isEmpty() ? QString() : address.first();

    const QList<PricedLine> lines = m_totals.lines();
    QList<LineRow> rows;
    rows.reserve(lines.size());
    for (const PricedLine &line : lines)
        rows << lineRowFor(line);
    m_lines->setRows(std::move(rows));

    // The context block heads the line list, so an empty basket has none.
    m_contextText.clear();
    m_customerText.clear();
    if (!lines.isEmpty()) {
        QStringList parts;
        if (m_tableNumber)
            parts << QStringLiteral("Table ") + QString::number(*m_tableNumber);
        if (m_covers && *m_covers > 0)
            parts << QString::number(*m_covers) + QStringLiteral(" covers");
        if (!m_clerkName.isEmpty())
            parts << m_clerkName;
        const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
        parts << now.toLocalTime().toString(QStringLiteral("HH:mm"));
        m_contextText = parts.join(kSeparator);
        m_customerText = m_customerName;
    }

    // The bill's own discount and a payment page's discount read as one "Discount".
    const qint64 discount = m_totals.orderDiscountMinor() + m_totals.manualDiscountMinor();
    const qint64 reductions = m_totals.discountMinor() + discount + m_totals.voucherMinor() + m_totals.pointsMinor();
    m_showBreakdown = reductions >= 1 || m_totals.gratuityMinor() > 0;
    m_breakdownRows.clear();
    if (m_showBreakdown) {
        m_breakdownRows << AmountRow{QStringLiteral("Subtotal"), money(m_totals.subtotalMinor()), false};
        const auto reduction = [this](const QString &label, qint64 amount) {
            if (amount > 0)
                m_breakdownRows << AmountRow{label, money(-amount), true};
        };
        reduction(QStringLiteral("Offers"), m_totals.discountMinor());
        reduction(QStringLiteral("Discount"), discount);
        reduction(QStringLiteral("Voucher"), m_totals.voucherMinor());
        reduction(QStringLiteral("Points redeemed"), m_totals.pointsMinor());
        if (m_totals.gratuityMinor() > 0) {
            m_breakdownRows << AmountRow{QStringLiteral("Service ") + rateText(m_totals.gratuityBp())
                                             + QStringLiteral("%"),
                                         money(m_totals.gratuityMinor()), false};
        }
    }
    m_totalText = money(m_totals.totalMinor());

    m_tenderRows.clear();
    m_showChange = false;
    m_changeText.clear();
    m_showStillToPay = false;
    m_stillToPayText.clear();
    m_showSplit = false;
    m_splitPills.clear();
    if (m_tenderState) {
        const TenderState &state = *m_tenderState;
        const QList<TenderEntry> tenders = state.tenders();
        for (const TenderEntry &tender : tenders) {
            QString label = tenderKindLabel(tender.kind());
            if (tender.reference() == QStringLiteral("manual"))
                label += QStringLiteral(" (keyed)");
            m_tenderRows << AmountRow{label, money(tender.amountMinor()), false};
        }
        if (!tenders.isEmpty()) {
            // A share's payer gets their change as they pay, before the bill is covered.
            if (state.changeMinor() > 0) {
                m_showChange = true;
                m_changeText = money(state.changeMinor());
            }
            if (state.outstandingMinor() > 0) {
                m_showStillToPay = true;
                m_stillToPayText = money(state.outstandingMinor());
            }
        }
        m_showSplit = state.isSplit();
        if (m_showSplit) {
            const QList<SplitShare> shares = state.shares();
            for (const SplitShare &share : shares) {
                const qint64 left = share.amountMinor() - share.paidMinor();
                QString pillState = QStringLiteral("other");
                if (left <= 0)
                    pillState = QStringLiteral("settled");
                else if (share.index() == state.activeShare())
                    pillState = QStringLiteral("active");
                m_splitPills << SplitPill{QString::number(share.index() + 1) + QStringLiteral(": ") + money(left),
                                          pillState};
            }
        }
    }

    Q_EMIT changed();
}

std::optional<PricedLine> LiveReceiptModel::lineAt(int row) const
{
    const QList<PricedLine> lines = m_totals.lines();
    if (row < 0 || row >= lines.size())
        return std::nullopt;
    return lines.at(row);
}

void LiveReceiptModel::tapLine(int row)
{
    if (!m_lineTapEnabled || row < 0 || row >= lineRows().size())
        return;
    Q_EMIT lineTapped(row, lineRows().at(row).lineId);
}

void LiveReceiptModel::longPressLine(int row)
{
    if (!m_lineLongPressEnabled || row < 0 || row >= lineRows().size())
        return;
    Q_EMIT lineLongPressed(row, lineRows().at(row).lineId);
}
