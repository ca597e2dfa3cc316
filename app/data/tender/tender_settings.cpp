#include "data/tender/tender_settings.h"

#include "core/checked_arithmetic.h"
#include "core/json.h"
#include "data/commerce/commerce_json.h"
#include "core/rounding.h"

#include <QStringList>
#include <limits>

namespace {

// Comma-separated pieces, each trimmed and read by `read`; unreadable pieces are dropped and a
// text with none left gives the fallback.
template<typename T, typename Read>
QList<T> presetList(const Json &object, const char *key, const QList<T> &fallback, Read read)
{
    const std::optional<QString> text = commerce_json::optionalString(object, key);
    if (!text)
        return fallback;
    QList<T> values;
    for (const QString &piece : text->split(QLatin1Char(','))) {
        if (const std::optional<T> value = read(piece.trimmed()))
            values.append(*value);
    }
    return values.isEmpty() ? fallback : values;
}

// A percentage of the bill: 0 to 100.
std::optional<double> readPercent(const QString &piece)
{
    bool ok = false;
    const double value = piece.toDouble(&ok);
    // "inf" and "nan" read as doubles but are no percentage; the comparisons refuse them too.
    if (!ok || !(value >= 0.0 && value <= 100.0))
        return std::nullopt;
    return value;
}

// A note or a handful of them: 1p to the most a till drawer takes in one tender.
std::optional<qint64> readPence(const QString &piece)
{
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    if (!ok || value < 1 || value > TenderSettings::kMaxCashPresetMinor)
        return std::nullopt;
    return value;
}

// A whole number within [lo, hi]; the fallback for one outside.
qint64 integerWithin(const Json &object, const char *key, qint64 lo, qint64 hi, qint64 fallback)
{
    const qint64 value = commerce_json::integer(object, key, fallback);
    return value < lo || value > hi ? fallback : value;
}

} // namespace

TenderSettings::TenderSettings()
    : TenderSettings(true, QStringLiteral("prompt"), defaultGratuityPresets(), 125, 0,
                     defaultCashPresets(), true)
{
}

TenderSettings::TenderSettings(bool gratuityEnabled, QString gratuityMode,
                               QList<double> gratuityPresets, qint64 gratuityDefaultBp,
                               qint64 gratuityMinCovers, QList<qint64> cashPresets,
                               bool allowSplitBill)
    : m_gratuityEnabled(gratuityEnabled),
      m_gratuityMode(std::move(gratuityMode)),
      m_gratuityPresets(std::move(gratuityPresets)),
      m_gratuityDefaultBp(gratuityDefaultBp),
      m_gratuityMinCovers(gratuityMinCovers),
      m_cashPresets(std::move(cashPresets)),
      m_allowSplitBill(allowSplitBill)
{
}

TenderSettings TenderSettings::builtInDefault()
{
    return TenderSettings();
}

QList<double> TenderSettings::defaultGratuityPresets()
{
    return {5, 10, 12.5, 15, 20};
}

QList<qint64> TenderSettings::defaultCashPresets()
{
    return {500, 1000, 2000, 5000};
}

TenderSettings TenderSettings::fromJson(const Json &object)
{
    using namespace commerce_json;
    requireObject(object);
    // Absent flags read false even where the built-in default has them on. "gratuity_removable",
    // "cash_quick_round" and "allow_partial_card" are flags too, which never spoil a read: not kept.
    return TenderSettings(
        flag(object, "gratuity_enabled"), string(object, "gratuity_mode", QStringLiteral("prompt")),
        presetList<double>(object, "gratuity_presets", defaultGratuityPresets(), readPercent),
        integerWithin(object, "gratuity_default_bp", 0, kMaxRateBp, 125),
        integerWithin(object, "gratuity_min_covers", 0, std::numeric_limits<qint64>::max(), 0),
        presetList<qint64>(object, "cash_presets", defaultCashPresets(), readPence),
        flag(object, "allow_split_bill"));
}

qint64 TenderSettings::gratuityOn(qint64 amountMinor, qint64 rateBp)
{
    const std::optional<qint64> product = checked::multiply(amountMinor, rateBp);
    if (!product)
        return 0;
    return rounding::roundHalfAway(static_cast<double>(*product) / 1000.0).value_or(0);
}

bool TenderSettings::autoGratuity() const
{
    return m_gratuityEnabled && m_gratuityMode == QLatin1String("auto");
}

bool TenderSettings::autoAppliesTo(std::optional<qint64> covers) const
{
    return autoGratuity() && (m_gratuityMinCovers <= 0 || covers.value_or(0) >= m_gratuityMinCovers);
}
