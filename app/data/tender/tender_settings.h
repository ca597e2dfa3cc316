#pragma once

#include "core/json_fwd.h"

#include <QList>
#include <QString>
#include <optional>

// The venue's tender settings: gratuity, cash quick amounts and bill splitting.
class TenderSettings
{
public:
    // 100 % in tenths of a percent.
    static constexpr qint64 kMaxRateBp = 1000;
    // £10,000.
    static constexpr qint64 kMaxCashPresetMinor = 1000000;

    // The built-in default set, which stands in until the first successful load.
    TenderSettings();
    TenderSettings(bool gratuityEnabled, QString gratuityMode, QList<double> gratuityPresets,
                   qint64 gratuityDefaultBp, qint64 gratuityMinCovers, QList<qint64> cashPresets,
                   bool allowSplitBill);

    static TenderSettings builtInDefault();
    // Throws PlainError when the value is not an object or a key holds the wrong JSON type. A rate
    // outside 0-100 %, a negative minimum of covers and a preset outside 0-100 % or 1p-£10,000
    // are refused: the default stands in (a refused preset is dropped like one that does not read).
    static TenderSettings fromJson(const Json &object);

    // Gratuity in pence on an amount at a rate in tenths of a percent; 0 when it cannot be held.
    static qint64 gratuityOn(qint64 amountMinor, qint64 rateBp);

    static QList<double> defaultGratuityPresets();
    static QList<qint64> defaultCashPresets();

    bool gratuityEnabled() const { return m_gratuityEnabled; }
    // "prompt" or "auto".
    QString gratuityMode() const { return m_gratuityMode; }
    // Plain percents shown to staff.
    QList<double> gratuityPresets() const { return m_gratuityPresets; }
    // Tenths of a percent.
    qint64 gratuityDefaultBp() const { return m_gratuityDefaultBp; }
    qint64 gratuityMinCovers() const { return m_gratuityMinCovers; }
    // Pence.
    QList<qint64> cashPresets() const { return m_cashPresets; }
    bool allowSplitBill() const { return m_allowSplitBill; }

    bool autoGratuity() const;
    // Whether the automatic gratuity applies to a bill with these covers (none counts as 0).
    bool autoAppliesTo(std::optional<qint64> covers) const;

private:
    bool m_gratuityEnabled;
    QString m_gratuityMode;
    QList<double> m_gratuityPresets;
    qint64 m_gratuityDefaultBp;
    qint64 m_gratuityMinCovers;
    QList<qint64> m_cashPresets;
    bool m_allowSplitBill;
};
