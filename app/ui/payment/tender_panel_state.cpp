/*
 * Drives the payment screen's tender panel. It turns keypad presses into keyed text and reads that
 * text as an amount in pence. It builds the labels and chips from the current TenderState and
 * TenderSettings. setState(), setSettings() and setKeyed() feed it, each emitting changed() so QML
 * rereads what depends on them. Most press methods recheck the condition that decides what the
 * panel shows before emitting the signal the payment screen acts on.
 */
#include "ui/payment/tender_panel_state.h"

#include "core/money.h"

#include <QVariantMap>
#include <algorithm>
#include <limits>

namespace {

const QString kClear = QStringLiteral("CL");
const QString kPoint = QStringLiteral(".");

bool isDigitKey(const QString &key)
{
    // Only a single ASCII digit counts; any other key leaves the text unchanged in applyKey().
    return key.size() == 1 && key.at(0) >= QLatin1Char('0') && key.at(0) <= QLatin1Char('9');
}

// value * 10 + digit, or false when pence cannot hold it.
bool appendDigit(qint64 &value, int digit)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // value * 10 + digit fits only when value is at most (max - digit) / 10 rounded down, so the
    // test runs before the multiply could overflow.
    if (value > (max - digit) / 10)
        return false;
    value = value * 10 + digit;
    return true;
}

} // namespace

TenderPanelState::TenderPanelState(QObject *parent) : QObject(parent) {}

TenderKind TenderPanelState::tenderKind(Kind kind)
{
    switch (kind) {
    case Kind::Cash:
        return TenderKind::cash;
    case Kind::Card:
        return TenderKind::card;
    case Kind::ManualCard:
        return TenderKind::manualCard;
    case Kind::GiftCard:
        return TenderKind::giftCard;
    case Kind::Voucher:
        return TenderKind::voucher;
    case Kind::Deposit:
        return TenderKind::deposit;
    case Kind::Points:
        return TenderKind::points;
    }
    // Reached only for a value outside the enum's cases, which falls back to cash.
    return TenderKind::cash;
}

QString TenderPanelState::applyKey(const QString &keyed, const QString &key)
{
    // CL empties the text, and a second point is ignored so the text holds one at most. Length is
    // not capped here; keyedMinor() turns an overlong amount into nothing.
    if (key == kClear)
        return QString();
    if (key == kPoint)
        return keyed.contains(kPoint) ? keyed : keyed + kPoint;
    if (isDigitKey(key))
        return keyed + key;
    return keyed;
}

std::optional<qint64> TenderPanelState::keyedMinor(const QString &keyed)
{
    // Read digit by digit rather than through a double, so that 1.005 is 101 pence, not 100.
    qint64 pence = 0;
    int fractionDigits = -1; // -1 before the point
    bool roundUp = false;
    bool anyDigit = false;
    // For 1.005: 1, then 10 and 100 for the two pence digits, then the third digit 5 sets roundUp,
    // giving 101 after the loop. Digits after the third are ignored.
    for (const QChar c : keyed) {
        if (c == QLatin1Char('.')) {
            if (fractionDigits >= 0)
                return std::nullopt;
            fractionDigits = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        anyDigit = true;
        const int digit = c.unicode() - '0';
        if (fractionDigits < 0) {
            if (!appendDigit(pence, digit))
                return std::nullopt;
        } else {
            if (fractionDigits < 2) {
                if (!appendDigit(pence, digit))
                    return std::nullopt;
            } else if (fractionDigits == 2) {
                // Only the third decimal decides rounding, so 1.0049 reads as 100.
                roundUp = digit >= 5;
            }
            ++fractionDigits;
        }
    }
    // A bare point, or empty text, is no amount.
    if (!anyDigit)
        return std::nullopt;
    // Whole pounds: the pence places that were not keyed.
    for (int places = std::max(fractionDigits, 0); places < 2; ++places) {
        if (!appendDigit(pence, 0))
            return std::nullopt;
    }
    if (roundUp) {
        if (pence == std::numeric_limits<qint64>::max())
            return std::nullopt;
        ++pence;
    }
    // Zero, as in 0 or 0.00, counts as no amount, so amountMinor() falls back to what is due.
    if (pence <= 0)
        return std::nullopt;
    return pence;
}

QStringList TenderPanelState::keys()
{
    // The keypad's keys in the order listed; pressKey() passes on only these.
    return {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
            QStringLiteral("3"), kPoint,             QStringLiteral("0"), kClear};
}

void TenderPanelState::setState(const TenderState &state)
{
    m_state = state;
    Q_EMIT changed();
}

void TenderPanelState::setSettings(const TenderSettings &settings)
{
    m_settings = settings;
    Q_EMIT changed();
}

void TenderPanelState::setKeyed(const QString &keyed)
{
    if (keyed == m_keyed)
        return;
    m_keyed = keyed;
    Q_EMIT keyedChanged();
    // Both signals fire, since the amounts and labels read the keyed text too.
    Q_EMIT changed();
}

void TenderPanelState::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    Q_EMIT compactChanged();
}

QString TenderPanelState::dueLabel() const
{
    // With every share paid, what is still owed is the bill's, no share's.
    if (!m_state.dueIsShare())
        return QStringLiteral("To pay");
    // activeShare() counts from zero, so the second of three shares reads Share 2 of 3.
    return QStringLiteral("Share %1 of %2").arg(m_state.activeShare() + 1).arg(m_state.shares().size());
}

QString TenderPanelState::dueText() const
{
    return money(dueMinor());
}

QString TenderPanelState::takingText() const
{
    if (m_keyed.isEmpty())
        return QString();
    // Keyed text that cannot be read, such as a bare point, still shows Taking with the full due
    // amount.
    return QStringLiteral("Taking ") + money(amountMinor());
}

qint64 TenderPanelState::amountMinor() const
{
    // The keyed amount, or the due amount when nothing readable is keyed; pressTender() sends
    // this.
    return keyedMinor(m_keyed).value_or(dueMinor());
}

bool TenderPanelState::tenderEnabled(Kind kind) const
{
    switch (kind) {
    // Voucher and points stay enabled whatever dueEnabled() says; the other kinds follow it.
    case Kind::Voucher:
    case Kind::Points:
        return true;
    case Kind::Cash:
    case Kind::Card:
    case Kind::ManualCard:
    case Kind::GiftCard:
    case Kind::Deposit:
        return dueEnabled();
    }
    return false;
}

QList<TenderPanelState::Chip> TenderPanelState::cashChipList() const
{
    QList<Chip> chips;
    if (!dueEnabled())
        return chips;
    const qint64 due = dueMinor();
    const QList<qint64> amounts = m_state.cashSuggestions(m_settings.cashPresets());
    // At most five suggestions become chips. One equal to the due amount is labelled Exact, and
    // index is the chip's position, which pressCashChip() looks up.
    for (qsizetype i = 0; i < amounts.size() && i < 5; ++i) {
        const qint64 amount = amounts.at(i);
        chips.append({amount == due ? QStringLiteral("Exact") : money(amount), Tone::Cash, amount, int(i)});
    }
    return chips;
}

QVariantList TenderPanelState::cashChips() const
{
    QVariantList list;
    for (const Chip &chip : cashChipList()) {
        list.append(QVariantMap{{QStringLiteral("label"), chip.label},
                                {QStringLiteral("tone"), int(chip.tone)},
                                {QStringLiteral("amountMinor"), chip.amountMinor},
                                {QStringLiteral("index"), chip.index}});
    }
    return list;
}

QString TenderPanelState::splitLabel() const
{
    return m_state.isSplit() ? QStringLiteral("Shares") : QStringLiteral("Split bill");
}

QString TenderPanelState::gratuityLabel() const
{
    const qint64 gratuity = m_state.totals().gratuityMinor();
    // Less than one penny counts as no gratuity; gratuityTone() uses the same test, so label and
    // tone agree.
    if (gratuity < 1)
        return QStringLiteral("Add gratuity");
    return QStringLiteral("Service ") + money(gratuity);
}

TenderPanelState::Tone TenderPanelState::gratuityTone() const
{
    return m_state.totals().gratuityMinor() < 1 ? Tone::Plain : Tone::Active;
}

QList<TenderPanelState::Chip> TenderPanelState::shareChipList() const
{
    QList<Chip> chips;
    if (!m_state.isSplit())
        return chips;
    const QList<SplitShare> shares = m_state.shares();
    for (qsizetype i = 0; i < shares.size(); ++i) {
        const qint64 remainder = shares.at(i).remainingMinor();
        const QString number = QString::number(i + 1);
        // A share with something left shows its number and remainder, marked Active when it is the
        // active share. A share paid off shows a tick with the Done tone and amount 0.
        if (remainder > 0) {
            chips.append({number + QStringLiteral(": ") + money(remainder),
                          i == m_state.activeShare() ? Tone::Active : Tone::Plain, remainder, int(i)});
        } else {
            chips.append({number + QStringLiteral(" \u2713"), Tone::Done, 0, int(i)});
        }
    }
    return chips;
}

QVariantList TenderPanelState::shareChips() const
{
    QVariantList list;
    for (const Chip &chip : shareChipList()) {
        list.append(QVariantMap{{QStringLiteral("label"), chip.label},
                                {QStringLiteral("tone"), int(chip.tone)},
                                {QStringLiteral("index"), chip.index}});
    }
    return list;
}

void TenderPanelState::setPendingCardMinor(qint64 amountMinor)
{
    if (amountMinor == m_pendingCardMinor)
        return;
    m_pendingCardMinor = amountMinor;
    Q_EMIT changed();
}

QString TenderPanelState::undoLabel() const
{
    // An unconfirmed card comes before the last tender taken; with neither, the label is empty.
    if (m_pendingCardMinor > 0)
        return QStringLiteral("Undo unconfirmed card ") + money(m_pendingCardMinor);
    const QList<TenderEntry> tenders = m_state.tenders();
    if (tenders.isEmpty())
        return QString();
    const TenderEntry &last = tenders.constLast();
    return QStringLiteral("Undo ") + tenderKindLabel(last.kind()) + QLatin1Char(' ') + money(last.amountMinor());
}

void TenderPanelState::pressKey(const QString &text)
{
    if (keys().contains(text))
        Q_EMIT key(text);
}

void TenderPanelState::pressTender(Kind kind)
{
    if (tenderEnabled(kind))
        Q_EMIT tender(tenderKind(kind), amountMinor());
}

void TenderPanelState::pressCashChip(int index)
{
    // The list is rebuilt from the current state, so index refers to the chips as they stand now;
    // an index past the end does nothing.
    const QList<Chip> chips = cashChipList();
    if (index >= 0 && index < chips.size())
        Q_EMIT tender(TenderKind::cash, chips.at(index).amountMinor);
}

void TenderPanelState::pressGratuity()
{
    if (gratuityVisible())
        Q_EMIT gratuity();
}

void TenderPanelState::pressSplit()
{
    if (splitVisible())
        Q_EMIT split();
}

void TenderPanelState::pressShare(int index)
{
    if (m_state.isSplit() && index >= 0 && index < m_state.shares().size())
        Q_EMIT selectShare(index);
}

void TenderPanelState::pressUnsplit()
{
    if (m_state.isSplit())
        Q_EMIT unsplit();
}

void TenderPanelState::pressUndo()
{
    if (undoVisible())
        Q_EMIT undo();
}

void TenderPanelState::pressCustomer()
{
    // Customer and discount taps pass straight through with no condition.
    Q_EMIT customer();
}

void TenderPanelState::pressDiscount()
{
    Q_EMIT discount();
}
