/*
 * Works out the receipt panel's texts from its inputs. Each setter stores an input and calls
 * update, which rebuilds the header, line rows, context, breakdown and tender texts. It assigns
 * each text only when it differs, then emits one signal per group that moved. Line rows are reused
 * from the previous build wherever keptRun matches the priced lines. show sets all of a bill's
 * inputs together, so one update covers them.
 */
#include "ui/common/live_receipt_model.h"

#include "core/money.h"
#include "platform/clock.h"

#include <cmath>

namespace {

// Joins the context parts, as in "Table 4", then "2 covers", then the clerk and the time, each
// pair separated by a middle dot.
const QString kSeparator = QStringLiteral("  \u00b7  ");

// Reads a QML value as an int. Undefined, null or anything toInt cannot convert, such as "abc",
// gives no value.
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

// Sets member to value; true when that changed it.
template<typename T> bool assign(T &member, T value)
{
    if (member == value)
        return false;
    member = std::move(value);
    return true;
}

} // namespace

LiveReceiptModel::LiveReceiptModel(QObject *parent)
    : QObject(parent),
      m_lines(new RowModel<LineRow>(this))
{
    // Fills the derived texts at once, so a fresh panel shows the fallback venue name and a
    // formatted zero total before any input is set.
    update(false);
}

LiveReceiptModel::~LiveReceiptModel() = default;

void LiveReceiptModel::setClock(std::shared_ptr<const Clock> clock)
{
    // These setters pass false because the clock, totals, branding and tenders are not QML input
    // properties. changed() goes out only if a derived text actually differs.
    m_clock = std::move(clock);
    update(false);
}

void LiveReceiptModel::setTotals(BasketTotals totals)
{
    m_totals = std::move(totals);
    update(false);
}

void LiveReceiptModel::setBranding(Branding branding)
{
    m_branding = std::move(branding);
    update(false);
}

void LiveReceiptModel::setTenderState(std::optional<TenderState> state)
{
    m_tenderState = std::move(state);
    update(false);
}

void LiveReceiptModel::show(BasketTotals totals, std::optional<TenderState> tenders, const QString &customerName,
                            std::optional<int> tableNumber, std::optional<int> covers, const QString &orderNote)
{
    // Compared before the assignments, because these inputs are properties that notify changed().
    // For example, a new table number on an empty basket leaves the context text empty, yet still
    // has to emit changed().
    const bool inputs = customerName != m_customerName || tableNumber != m_tableNumber || covers != m_covers
                        || orderNote != m_orderNote;
    m_totals = std::move(totals);
    m_tenderState = std::move(tenders);
    m_customerName = customerName;
    m_tableNumber = tableNumber;
    m_covers = covers;
    m_orderNote = orderNote;
    update(inputs);
}

void LiveReceiptModel::setCustomerName(const QString &name)
{
    m_customerName = name;
    // Input-property setters always emit changed(), even when the value is the same as before.
    update(true);
}

void LiveReceiptModel::setTableNumber(std::optional<int> number)
{
    m_tableNumber = number;
    update(true);
}

void LiveReceiptModel::setCovers(std::optional<int> covers)
{
    m_covers = covers;
    update(true);
}

void LiveReceiptModel::setClerkName(const QString &name)
{
    m_clerkName = name;
    update(true);
}

void LiveReceiptModel::setEmptyMessage(const QString &message)
{
    m_emptyMessage = message;
    update(true);
}

void LiveReceiptModel::setLineTapEnabled(bool enabled)
{
    // These flags feed no derived text, so they emit changed() themselves, and only on a real
    // change.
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
    // Uses integer division when the value divides exactly, so 100 gives "10" with no trailing
    // ".0". Otherwise it prints one decimal place.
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
    // The discount is taken off only when it is at least 1. For example, gross 500 with discount
    // 100 shows money(400), while a zero or negative discount leaves the gross.
    row.amountText = money(line.grossMinor() - (discount >= 1 ? discount : 0));
    // Exact comparison with 1.0: quantities of 2 or 0.5 get a unit-price text, and 1 gets none.
    if (line.quantity() != 1.0)
        row.unitText = QStringLiteral("@ ") + money(line.unitPriceMinor()) + QStringLiteral(" each");
    if (const auto note = line.note(); note && !note->isEmpty())
        row.noteText = QStringLiteral("* ") + *note;
    // A discounted line gets an offer row, named "Offer" when the line has no promotion name or an
    // empty one.
    if (discount > 0) {
        row.hasOffer = true;
        const auto promotion = line.promotionName();
        row.offerName = promotion && !promotion->isEmpty() ? *promotion : QStringLiteral("Offer");
        row.offerAmountText = QStringLiteral("-") + money(discount);
    }
    // The line's own discount, taken off with the order's.
    if (line.lineDiscountMinor() > 0)
        row.lineDiscountText = QStringLiteral("-") + money(line.lineDiscountMinor());
    return row;
}

void LiveReceiptModel::refresh()
{
    update(false);
}

void LiveReceiptModel::update(bool inputChanged)
{
    bool texts = inputChanged;
    bool totals = false;
    bool breakdown = false;
    bool tenders = false;

    const QString venue = m_branding.venueName.toUpper();
    // The venue name is upper-cased, with a fixed fallback when the branding has none. Only the
    // first address line is shown.
    texts |= assign(m_venueText, venue.isEmpty() ? QStringLiteral("TILOMA") : venue);
    const QStringList address = m_branding.addressLines();
    texts |= assign(m_addressText, address.isEmpty() ? QString() : address.first());

    const QList<PricedLine> lines = m_totals.lines();
    // The rows of lines that are the same as before are kept: those before and after the lines
    // that changed, so a line added, taken off or changed has its own row worked out, no other.
    const QList<LineRow> &shownRows = m_lines->rows();
    // For new line i, kept.before gives the index of the old row to reuse when that line lies in a
    // kept run. The index is checked against the shown rows' size before it is read.
    const KeptRun kept = keptRun(m_shownLines, lines);
    QList<LineRow> rows;
    rows.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<qsizetype> before = kept.before(i, lines.size());
        rows << (before && *before < shownRows.size() ? shownRows.at(*before) : lineRowFor(lines.at(i)));
    }
    // Recorded so the next update compares against the lines these rows now show.
    m_shownLines = lines;
    // hasLines reads the row model, so it is sampled before setRows. The basket turning empty or
    // non-empty flips hasLines and therefore has to emit changed().
    const bool hadLines = hasLines();
    // setRows reports whether the rows changed, and that result feeds totalsChanged.
    totals |= m_lines->setRows(std::move(rows));
    texts |= hadLines != hasLines();

    // The context block heads the line list, so an empty basket has none.
    QString context;
    QString customer;
    if (!lines.isEmpty()) {
        QStringList parts;
        if (m_tableNumber)
            parts << QStringLiteral("Table ") + QString::number(*m_tableNumber);
        // Zero covers is left out, so 0 and no value read the same.
        if (m_covers && *m_covers > 0)
            parts << QString::number(*m_covers) + QStringLiteral(" covers");
        if (!m_clerkName.isEmpty())
            parts << m_clerkName;
        // Without a clock, the system's current time is used. The HH:mm text moves only when
        // update runs, for example through refresh().
        const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
        parts << now.toLocalTime().toString(QStringLiteral("HH:mm"));
        context = parts.join(kSeparator);
        customer = m_customerName;
    }
    texts |= assign(m_contextText, context);
    texts |= assign(m_customerText, customer);
    const QString note = m_orderNote.trimmed();
    texts |= assign(m_orderNoteText, note.isEmpty() ? QString() : QStringLiteral("Note: ") + note);

    // Each saving under its own name, where the totals list it.
    const QList<NamedSaving> savings = m_totals.savings();
    qint64 reductions = 0;
    for (const NamedSaving &saving : savings)
        reductions += saving.amountMinor;
    // The breakdown shows when the savings add up to at least 1 or there is a gratuity. With
    // savings 0 and gratuity 0, only the total shows.
    breakdown |= assign(m_showBreakdown, reductions >= 1 || m_totals.gratuityMinor() > 0);
    QList<AmountRow> breakdownRows;
    if (m_showBreakdown) {
        breakdownRows << AmountRow{QStringLiteral("Subtotal"), money(m_totals.subtotalMinor()), false};
        for (const NamedSaving &saving : savings) {
            // A saving of zero or less gets no row, even though it counts toward the sum above.
            if (saving.amountMinor > 0)
                breakdownRows << AmountRow{saving.label, money(-saving.amountMinor), true};
        }
        if (m_totals.gratuityMinor() > 0) {
            breakdownRows << AmountRow{QStringLiteral("Service ") + rateText(m_totals.gratuityBp())
                                           + QStringLiteral("%"),
                                       money(m_totals.gratuityMinor()), false};
        }
    }
    breakdown |= assign(m_breakdownRows, breakdownRows);
    totals |= assign(m_totalText, money(m_totals.totalMinor()));

    QList<AmountRow> tenderRows;
    bool showChange = false;
    QString changeText;
    bool showStillToPay = false;
    QString stillToPayText;
    bool showSplit = false;
    QList<SplitPill> splitPills;
    if (m_tenderState) {
        const TenderState &state = *m_tenderState;
        const QList<TenderEntry> entries = state.tenders();
        for (const TenderEntry &tender : entries) {
            QString label = tenderKindLabel(tender.kind());
            // A tender whose reference is "manual" is labelled as keyed.
            if (tender.reference() == QStringLiteral("manual"))
                label += QStringLiteral(" (keyed)");
            tenderRows << AmountRow{label, money(tender.amountMinor()), false};
        }
        // The change and the amount still to pay show only once at least one tender has been
        // taken.
        if (!entries.isEmpty()) {
            // A share's payer gets their change as they pay, before the bill is covered.
            if (state.changeMinor() > 0) {
                showChange = true;
                changeText = money(state.changeMinor());
            }
            if (state.outstandingMinor() > 0) {
                showStillToPay = true;
                stillToPayText = money(state.outstandingMinor());
            }
        }
        showSplit = state.isSplit();
        if (showSplit) {
            const QList<SplitShare> shares = state.shares();
            for (const SplitShare &share : shares) {
                // For example, share index 0 with amount 3000 and 1000 paid reads "1: " followed
                // by money(2000). Nothing left marks the share settled, which wins over its being
                // the active share.
                const qint64 left = share.amountMinor() - share.paidMinor();
                QString pillState = QStringLiteral("other");
                if (left <= 0)
                    pillState = QStringLiteral("settled");
                else if (share.index() == state.activeShare())
                    pillState = QStringLiteral("active");
                splitPills << SplitPill{QString::number(share.index() + 1) + QStringLiteral(": ") + money(left),
                                        pillState};
            }
        }
    }
    tenders |= assign(m_tenderRows, tenderRows);
    tenders |= assign(m_showChange, showChange);
    tenders |= assign(m_changeText, changeText);
    tenders |= assign(m_showStillToPay, showStillToPay);
    tenders |= assign(m_stillToPayText, stillToPayText);
    tenders |= assign(m_showSplit, showSplit);
    tenders |= assign(m_splitPills, splitPills);

    // Each group's signal goes out at most once, after every field has been assigned, so a binding
    // never reads half-updated texts.
    if (texts)
        Q_EMIT changed();
    if (totals)
        Q_EMIT totalsChanged();
    if (breakdown)
        Q_EMIT breakdownChanged();
    if (tenders)
        Q_EMIT tendersChanged();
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
    // Ignored when the owner has not enabled taps or the row is outside the current rows. The
    // signal carries the row's line id.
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
