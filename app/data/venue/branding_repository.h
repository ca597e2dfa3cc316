#pragma once

#include "core/answer_order.h"
#include "data/sync/back_office_client.h"
#include "data/venue/branding.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Fetches the venue's branding and its logo from the back office and keeps the last good copy,
// so receipts keep their header when the server cannot be reached. The repository must outlive
// every task it hands out.
class BrandingRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{6000};

    // manager is not owned; apiBase without a trailing slash.
    BrandingRepository(QNetworkAccessManager *manager, QString apiBase, QString office,
                       std::optional<QString> token,
                       std::chrono::milliseconds timeout = defaultTimeout);

    // The last branding that loaded; none before the first good load.
    std::optional<Branding> cached() const { return m_cached; }

    // Never fails: on any trouble the last good copy, or Branding::defaults() before the first.
    // A logo that cannot be fetched only leaves the logo out. Of two loads that overlap, the later
    // request's branding is kept even when the earlier one arrives last.
    QCoro::Task<Branding> load();

    // Where the logo of a branding's "logo_url" is fetched from: an http(s) address as it is,
    // anything else as a path under the API base.
    QUrl logoAddress(const QString &logoUrl) const;

private:
    QCoro::Task<std::optional<QByteArray>> fetchLogo(QUrl url) const;

    BackOfficeClient m_client;
    QString m_office;
    std::chrono::milliseconds m_timeout;
    std::optional<Branding> m_cached;
    AnswerOrder m_order;
};
