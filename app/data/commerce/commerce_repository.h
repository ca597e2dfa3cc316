#pragma once

#include "core/answer_order.h"
#include "data/sync/back_office_client.h"
#include "data/commerce/deposit.h"
#include "data/commerce/gift_card.h"
#include "data/commerce/loyalty_customer.h"
#include "data/pricing/promotion.h"
#include "data/tender/tender_settings.h"
#include "data/commerce/voucher_check.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// The till's client of the back office's commerce calls: the venue's promotions and tender
// settings (last good answers kept), and the look-up and spending of stored value.
//
// The calls fail with CommerceException when the server refuses (its "error" text or the call's
// own), and with PlainError when no answer arrives or the answer cannot be read. The repository
// must outlive every task it hands out.
class CommerceRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};
    // A server that answered with a failure and no readable reason: it was reached.
    static inline const QString serverFailedFormat = QStringLiteral("The server failed (HTTP %1). Try again.");

    // manager is not owned; apiBase without a trailing slash.
    CommerceRepository(QNetworkAccessManager *manager, QString apiBase, QString office,
                       std::optional<QString> token,
                       std::chrono::milliseconds timeout = defaultTimeout);

    const QString &apiBase() const { return m_apiBase; }
    const QString &office() const { return m_office; }

    // The last successful loads; none before the first.
    std::optional<TenderSettings> tenderSettings() const { return m_tenderSettings; }
    std::optional<QList<Promotion>> promotions() const { return m_promotions; }

    // Never fail: on any trouble they give the kept answer, or the built-in default (no
    // promotions; TenderSettings::builtInDefault()) before the first success. Of two loads that
    // overlap, the later request's answer is kept even when the earlier one arrives last.
    QCoro::Task<QList<Promotion>> loadPromotions();
    QCoro::Task<TenderSettings> loadTenderSettings();

    QCoro::Task<GiftCard> giftCard(QString code) const;
    // The card after the redemption.
    QCoro::Task<GiftCard> redeemGiftCard(QString code, qint64 amountMinor, QString orderId,
                                         QString clerkName) const;
    QCoro::Task<Deposit> deposit(QString reference) const;
    // The pence the server applied.
    QCoro::Task<qint64> redeemDeposit(QString reference, qint64 amountMinor, QString orderId) const;
    QCoro::Task<VoucherCheck> checkVoucher(QString code, qint64 subtotalMinor) const;
    // Any HTTP answer counts; only a missing answer fails.
    QCoro::Task<> redeemVoucher(QString code) const;
    QCoro::Task<LoyaltyCustomer> loyaltyByPhone(QString phone) const;
    // Enrols, then looks the number up.
    QCoro::Task<LoyaltyCustomer> enrol(QString name, QString phone) const;
    // kind "redeem" (with points) or "earn" (with spendMinor); gives the new points balance.
    QCoro::Task<qint64> movePoints(QString customerId, QString kind, QString orderId,
                                   std::optional<qint64> points = std::nullopt,
                                   qint64 spendMinor = 0) const;

private:
    BackOfficeClient::Query officeQuery(const BackOfficeClient::Query &more = {}) const;
    Json officeBody() const;

    BackOfficeClient m_client;
    QString m_apiBase;
    QString m_office;
    std::chrono::milliseconds m_timeout;
    std::optional<TenderSettings> m_tenderSettings;
    std::optional<QList<Promotion>> m_promotions;
    AnswerOrder m_tenderSettingsOrder;
    AnswerOrder m_promotionsOrder;
};
