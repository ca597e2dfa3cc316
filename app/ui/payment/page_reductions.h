#pragma once

#include "data/commerce/loyalty_customer.h"
#include "data/pricing/bill_pricing.h"

#include <QString>
#include <optional>

// What the payment page itself takes off or adds to the bill: the keyed discount, the voucher,
// the loyalty member and the points they redeem, and the gratuity. A value: every change makes a
// new one, like TenderState.
class PageReductions
{
public:
    qint64 manualDiscountMinor() const { return m_manualDiscountMinor; }
    qint64 voucherMinor() const { return m_voucherMinor; }
    const std::optional<QString> &voucherCode() const { return m_voucherCode; }
    const std::optional<LoyaltyCustomer> &customer() const { return m_customer; }
    qint64 pointsMinor() const { return m_pointsMinor; }
    qint64 pointsUsed() const { return m_pointsUsed; }
    qint64 gratuityBp() const { return m_gratuityBp; }
    bool gratuityApplies() const { return m_gratuityApplies; }

    PageReductions withManualDiscount(qint64 amountMinor) const;
    PageReductions withVoucher(qint64 amountMinor, std::optional<QString> code) const;
    // Points belong to the member who gave them: another member starts without any.
    PageReductions withCustomer(LoyaltyCustomer customer) const;
    PageReductions withPoints(qint64 amountMinor, qint64 points) const;
    // Staff chose a rate (0: none); from then on the bill's own default no longer applies.
    PageReductions withGratuity(qint64 rateBp) const;
    // The default rate of a bill that has it, unless staff chose one.
    PageReductions withDefaultGratuity(qint64 rateBp) const;

    BillPricing::Reductions pricing() const;
    // The points that pay for what the points reduction really took off (applied) the bill.
    qint64 pointsTaken(qint64 appliedMinor) const;

private:
    qint64 m_manualDiscountMinor = 0;
    qint64 m_voucherMinor = 0;
    std::optional<QString> m_voucherCode;
    std::optional<LoyaltyCustomer> m_customer;
    qint64 m_pointsMinor = 0;
    qint64 m_pointsUsed = 0;
    qint64 m_gratuityBp = 0;
    bool m_gratuityApplies = false;
    bool m_gratuityChosen = false;
};
