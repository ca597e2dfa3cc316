#pragma once

#include "data/tender/tender_settings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The rules of the gratuity dialog: the venue's preset rates, "None" and a set amount typed in
// pounds, all ending in one rate in tenths of a percent on the base the payment screen hands in.
class GratuityDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString baseText READ baseText NOTIFY changed)
    Q_PROPERTY(QVariantList presetChips READ presetChips NOTIFY changed)
    Q_PROPERTY(bool noneSelected READ noneSelected NOTIFY changed)
    Q_PROPERTY(qint64 rateBp READ rateBp NOTIFY changed)
    Q_PROPERTY(QString gratuityText READ gratuityText NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    Q_PROPERTY(QString amountProblem READ amountProblem NOTIFY changed)
    Q_PROPERTY(bool canApply READ canApply NOTIFY changed)

public:
    struct Preset
    {
        QString label;
        qint64 rateBp = 0;
        bool selected = false;

        bool operator==(const Preset &other) const = default;
    };

    explicit GratuityDialogController(QObject *parent = nullptr);

    // "5%", "12.5%": no decimals for a whole percent, one otherwise.
    static QString presetLabel(double percent);
    // The preset in tenths of a percent; none for a rate below 0 or one that cannot be held.
    static std::optional<qint64> presetRate(double percent);
    // The set-amount field in pounds: 0 unless it reads as a number of at least 0 that pence hold.
    static double setAmountPounds(const QString &text);
    // The rate in tenths of a percent that gives `pounds` on `baseMinor`; 0 below a penny of base.
    static qint64 rateForAmount(qint64 baseMinor, double pounds);
    // A number of at least 0 typed in the set-amount field that pence cannot hold, or whose rate
    // on `baseMinor` cannot be worked out.
    static bool amountTooLarge(const QString &text, qint64 baseMinor);

    // Starts afresh for one opening: no set amount and the current rate chosen.
    void start(const TenderSettings &settings, qint64 baseMinor, qint64 currentBp);

    qint64 baseMinor() const { return m_baseMinor; }
    QString baseText() const;
    QList<Preset> presetList() const;
    QVariantList presetChips() const;
    bool noneSelected() const { return m_rateBp == 0 && m_amountProblem.isEmpty(); }
    qint64 rateBp() const { return m_rateBp; }
    // What the chosen rate charges on the base.
    qint64 gratuityMinor() const;
    QString gratuityText() const;
    QString amountText() const { return m_amountText; }
    // Why the typed amount cannot be taken; empty when it can.
    QString amountProblem() const { return m_amountProblem; }
    // False while the field holds an amount that is refused.
    bool canApply() const { return m_amountProblem.isEmpty(); }

    // A staff edit of the set-amount field: the rate follows the amount.
    void setAmountText(const QString &text);
    Q_INVOKABLE void pressPreset(int index);
    Q_INVOKABLE void pressNone();
    // The dialog's result: the chosen rate (only offered while canApply()).
    qint64 apply() const { return m_rateBp; }
    Q_INVOKABLE QVariant applyValue() const { return QVariant::fromValue(apply()); }

Q_SIGNALS:
    void changed();
    void amountTextChanged();

private:
    void choose(qint64 rateBp);

    QList<qint64> m_presetRates;
    QStringList m_presetLabels;
    qint64 m_baseMinor = 0;
    qint64 m_rateBp = 0;
    QString m_amountText;
    QString m_amountProblem;
};
