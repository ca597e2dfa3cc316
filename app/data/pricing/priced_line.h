#pragma once

#include <QString>
#include <optional>

// One basket line as the pricer sees it, with the promotion discount that applies to it.
class PricedLine
{
public:
    PricedLine(QString id, qint64 pluId, QString name, double quantity, qint64 unitPriceMinor,
               double taxPercentage = 0, std::optional<QString> department = std::nullopt,
               std::optional<QString> group = std::nullopt,
               std::optional<QString> note = std::nullopt, qint64 discountMinor = 0,
               std::optional<QString> promotionName = std::nullopt);

    QString id() const { return m_id; }
    qint64 pluId() const { return m_pluId; }
    QString name() const { return m_name; }
    double quantity() const { return m_quantity; }
    qint64 unitPriceMinor() const { return m_unitPriceMinor; }
    // A plain percent (20.0).
    double taxPercentage() const { return m_taxPercentage; }
    std::optional<QString> department() const { return m_department; }
    std::optional<QString> group() const { return m_group; }
    std::optional<QString> note() const { return m_note; }
    qint64 discountMinor() const { return m_discountMinor; }
    std::optional<QString> promotionName() const { return m_promotionName; }
    // The line's own discount as the order stores it (part of the order's discount, not the
    // promotion's).
    qint64 lineDiscountMinor() const { return m_lineDiscountMinor; }

    bool operator==(const PricedLine &) const = default;

    // Unit price times quantity, rounded half away from zero; 0 when that cannot be held in pence.
    qint64 grossMinor() const;

    PricedLine withPromotion(qint64 discountMinor, std::optional<QString> promotionName) const;
    PricedLine withDepartment(std::optional<QString> department) const;
    PricedLine withGroup(std::optional<QString> group) const;
    PricedLine withLineDiscount(qint64 discountMinor) const;

private:
    QString m_id;
    qint64 m_pluId;
    QString m_name;
    double m_quantity;
    qint64 m_unitPriceMinor;
    double m_taxPercentage;
    std::optional<QString> m_department;
    std::optional<QString> m_group;
    std::optional<QString> m_note;
    qint64 m_discountMinor;
    std::optional<QString> m_promotionName;
    qint64 m_lineDiscountMinor = 0;
};
