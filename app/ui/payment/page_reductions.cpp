#include "ui/payment/page_reductions.h"

#include <algorithm>
#include <cmath>

// g++ 12 at -O3 takes the copy of an empty std::optional member for a read of its unset value
// (a known false alarm of -Wmaybe-uninitialized); clang and the debug builds see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

PageReductions PageReductions::withManualDiscount(qint64 amountMinor) const
{
    PageReductions next = *this;
    next.m_manualDiscountMinor = amountMinor;
    return next;
}

PageReductions PageReductions::withVoucher(qint64 amountMinor, std::optional<QString> code) const
{
    PageReductions next = *this;
    next.m_voucherMinor = std::max<qint64>(amountMinor, 0);
    next.m_voucherCode = std::move(code);
    return next;
}

PageReductions PageReductions::withCustomer(LoyaltyCustomer customer) const
{
    PageReductions next = *this;
    if (!m_customer || m_customer->id() != customer.id()) {
        next.m_pointsMinor = 0;
        next.m_pointsUsed = 0;
    }
    next.m_customer = std::move(customer);
    return next;
}

PageReductions PageReductions::withPoints(qint64 amountMinor, qint64 points) const
{
    PageReductions next = *this;
    next.m_pointsMinor = std::max<qint64>(amountMinor, 0);
    next.m_pointsUsed = points;
    return next;
}

PageReductions PageReductions::withGratuity(qint64 rateBp) const
{
    PageReductions next = *this;
    next.m_gratuityChosen = true;
    next.m_gratuityBp = rateBp;
    next.m_gratuityApplies = rateBp > 0;
    return next;
}

PageReductions PageReductions::withDefaultGratuity(qint64 rateBp) const
{
    if (m_gratuityChosen)
        return *this;
    PageReductions next = *this;
    next.m_gratuityBp = rateBp;
    next.m_gratuityApplies = true;
    return next;
}

BillPricing::Reductions PageReductions::pricing() const
{
    BillPricing::Reductions page;
    page.manualDiscountMinor = m_manualDiscountMinor;
    page.voucherMinor = m_voucherMinor;
    page.voucherCode = m_voucherCode;
    page.pointsMinor = m_pointsMinor;
    page.gratuityBp = m_gratuityBp;
    page.gratuityApplies = m_gratuityApplies;
    return page;
}

qint64 PageReductions::pointsTaken(qint64 appliedMinor) const
{
    if (m_pointsUsed <= 0 || m_pointsMinor <= 0 || appliedMinor <= 0)
        return 0;
    if (appliedMinor >= m_pointsMinor)
        return m_pointsUsed;
    // Only part of the points' value fitted on the bill: redeem the points that pay for it.
    const double share = double(m_pointsUsed) * double(appliedMinor) / double(m_pointsMinor);
    return std::min<qint64>(m_pointsUsed, qint64(std::ceil(share)));
}
