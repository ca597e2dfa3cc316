/*
 * Turns the gratuity dialog's presets, "None" and a typed amount into one rate in tenths of a
 * percent on a base in pence. start() loads the presets, dropping any that presetRate refuses, and
 * sets the base and the current rate. Presets and None go through choose(), which empties the
 * typed field. setAmountText instead works the rate out from the typed pounds and flags amounts
 * that are too large. Every change emits changed(), while amountTextChanged fires only when the
 * field's text really changes.
 */
#include "ui/payment/gratuity_dialog_controller.h"

#include "core/money.h"
#include "core/rounding.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <cmath>

namespace {

const QString kTooLarge = QStringLiteral("That amount is too large for the till to take as a gratuity. "
                                         "Type a smaller amount.");

} // namespace

GratuityDialogController::GratuityDialogController(QObject *parent) : QObject(parent) {}

QString GratuityDialogController::presetLabel(double percent)
{
    // 12.5 floors to 12, so it is not whole and reads "12.5%"; 5.0 reads "5%". A value that is not
    // finite never counts as whole.
    const bool whole = std::isfinite(percent) && std::floor(percent) == percent;
    return QString::number(percent, 'f', whole ? 0 : 1) + QLatin1Char('%');
}

std::optional<qint64> GratuityDialogController::presetRate(double percent)
{
    // 12.5% becomes 125 and 12.54% becomes 125.4, which rounds to 125.
    const std::optional<qint64> rate = rounding::roundHalfAway(percent * 10);
    // A negative rate would take money off the bill as a "gratuity".
    if (!rate || *rate < 0)
        return std::nullopt;
    return rate;
}

double GratuityDialogController::setAmountPounds(const QString &text)
{
    const std::optional<double> pounds = rounding::finiteDecimal(text);
    // "12.50" gives 12.5; "-1", "abc", or an amount whose pence are not safe all give 0, that is
    // no gratuity.
    if (!pounds || *pounds < 0 || !rounding::isSafe(*pounds * 100))
        return 0;
    return *pounds;
}

qint64 GratuityDialogController::rateForAmount(qint64 baseMinor, double pounds)
{
    if (baseMinor < 1)
        return 0;
    // The rate is pence × 1000 ÷ base: £5 on a £40 base is 500 × 1000 / 4000 = 125, which is
    // 12.5%. A result that cannot be rounded becomes 0.
    return rounding::roundHalfAway(pounds * 100 * 1000 / static_cast<double>(baseMinor)).value_or(0);
}

bool GratuityDialogController::amountTooLarge(const QString &text, qint64 baseMinor)
{
    const std::optional<double> pounds = rounding::finiteDecimal(text);
    if (!pounds) {
        // A plain number that does not fit a double at all.
        static const QRegularExpression number(QStringLiteral("^\\+?(\\d+\\.?\\d*|\\.\\d+)([eE]\\+?\\d+)?$"));
        // Digits with an optional point and exponent match, so a huge exponent is flagged, while
        // text with letters or a minus sign is not.
        return number.match(text.trimmed()).hasMatch();
    }
    if (*pounds < 0)
        return false;
    if (!rounding::isSafe(*pounds * 100))
        return true;
    // With a base below a penny no rate is worked out, so nothing is flagged; otherwise the amount
    // is refused when the same division as rateForAmount gives no rounded value.
    return baseMinor >= 1 && !rounding::roundHalfAway(*pounds * 100 * 1000 / static_cast<double>(baseMinor));
}

void GratuityDialogController::start(const TenderSettings &settings, qint64 baseMinor, qint64 currentBp)
{
    m_presetRates.clear();
    m_presetLabels.clear();
    for (const double percent : settings.gratuityPresets()) {
        if (const std::optional<qint64> rate = presetRate(percent)) {
            m_presetRates.append(*rate);
            m_presetLabels.append(presetLabel(percent));
        }
    }
    m_baseMinor = baseMinor;
    // The current rate is kept as chosen even if it matches no preset.
    m_rateBp = currentBp;
    m_amountProblem.clear();
    // The signal fires only when the field actually had text, so the field's binding is not
    // stirred for nothing.
    const bool hadText = !m_amountText.isEmpty();
    m_amountText.clear();
    if (hadText)
        Q_EMIT amountTextChanged();
    Q_EMIT changed();
}

QString GratuityDialogController::baseText() const
{
    return QStringLiteral("On ") + money(m_baseMinor);
}

QList<GratuityDialogController::Preset> GratuityDialogController::presetList() const
{
    QList<Preset> presets;
    for (qsizetype i = 0; i < m_presetRates.size(); ++i)
        presets.append({m_presetLabels.at(i), m_presetRates.at(i), canApply() && m_presetRates.at(i) == m_rateBp});
    return presets;
}

QVariantList GratuityDialogController::presetChips() const
{
    QVariantList chips;
    const QList<Preset> presets = presetList();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        chips.append(QVariantMap{{QStringLiteral("label"), presets.at(i).label},
                                 {QStringLiteral("rateBp"), presets.at(i).rateBp},
                                 {QStringLiteral("selected"), presets.at(i).selected},
                                 {QStringLiteral("index"), int(i)}});
    }
    return chips;
}

qint64 GratuityDialogController::gratuityMinor() const
{
    // The rate is all the payment screen keeps, so the box shows what that rate charges, not the
    // typed amount, which the nearest tenth of a percent may miss by a few pence.
    return TenderSettings::gratuityOn(m_baseMinor, m_rateBp);
}

QString GratuityDialogController::gratuityText() const
{
    return money(gratuityMinor());
}

void GratuityDialogController::setAmountText(const QString &text)
{
    if (text != m_amountText) {
        m_amountText = text;
        Q_EMIT amountTextChanged();
    }
    // A refused or unreadable text gives 0 pounds and so a rate of 0.
    m_rateBp = rateForAmount(m_baseMinor, setAmountPounds(text));
    // Taken as no gratuity, an amount beyond what the till can hold would be lost without a word.
    m_amountProblem = amountTooLarge(text, m_baseMinor) ? kTooLarge : QString();
    Q_EMIT changed();
}

void GratuityDialogController::pressPreset(int index)
{
    // An index outside the loaded presets is ignored.
    if (index < 0 || index >= m_presetRates.size())
        return;
    choose(m_presetRates.at(index));
}

void GratuityDialogController::pressNone()
{
    choose(0);
}

void GratuityDialogController::choose(qint64 rateBp)
{
    m_rateBp = rateBp;
    m_amountProblem.clear();
    // The typed amount is dropped so the field does not show an amount that the chosen rate has
    // replaced.
    if (!m_amountText.isEmpty()) {
        m_amountText.clear();
        Q_EMIT amountTextChanged();
    }
    Q_EMIT changed();
}
