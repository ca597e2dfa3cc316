/*
 * Carries out the sign-out gate. logout first re-checks the password against the back office's
 * login endpoint with the session's token, then runs the sync service's flush, then counts outbox
 * rows and bills on tables. Each refusal is thrown as a LogoutBlocked carrying the dialog's text,
 * and success is simply completing. pendingCount and parkedCount answer the same two questions
 * separately.
 */
#include "data/account/auth_service.h"

#include "data/orders/table_repository.h"
#include "data/sync/back_office_client.h"
#include "core/json.h"
#include "core/server_text.h"
#include "data/sync/sync_service.h"

#include <QCoroFuture>
#include <QNetworkAccessManager>

AuthService::AuthService(QString apiBase, AppDatabase &database, SyncService *syncService,
                         QNetworkAccessManager *network, QString token, QObject *parent)
    : QObject(parent),
      m_apiBase(std::move(apiBase)),
      m_db(database),
      m_sync(syncService),
      m_network(network ? network : new QNetworkAccessManager(this)),
      m_token(std::move(token))
{
}

AuthService::~AuthService() = default;

QCoro::Task<qint64> AuthService::pendingCount()
{
    QFuture<qint64> counted = m_db.run([](Connection &c) { return c.count(AppDatabase::outboxEntries()); });
    const qint64 count = co_await counted;
    co_return count;
}

QCoro::Task<qint64> AuthService::parkedCount()
{
    QFuture<qint64> counted = m_db.run([](Connection &c) { return TableRepository::billsOnTablesIn(c); });
    const qint64 count = co_await counted;
    co_return count;
}

QCoro::Task<> AuthService::confirmPassword(QString email, QString password)
{
    // Unlike sign-in, this call carries the session's bearer: only the signed-in account may sign out.
    const BackOfficeClient client(m_network, m_apiBase, m_token);
    Json body = Json::object();
    body["email"] = toStdString(email);
    body["password"] = toStdString(password);
    const auto unreachable = [](const QString &reason) {
        return LogoutBlocked(unreachableText + QStringLiteral("\n\n") + reason);
    };

    QCoro::Task<HttpResponse> post = client.postJson(QStringLiteral("/api/login"), std::move(body), m_loginTimeout);
    const HttpResponse response = co_await post;
    // 200 confirms the password and 401 means it is wrong. Status 0 means no answer arrived, so
    // the transport's reason is shown below the unreachable text.
    if (response.status == 200)
        co_return;
    if (response.status == 401)
        throw LogoutBlocked(wrongPasswordText);
    if (response.status == 0)
        throw unreachable(response.transportError);
    // For any other status, an unreadable body counts as unreachable. A non-empty "error" text
    // from the server is shown with its line breaks kept and control characters removed; anything
    // else gives the generic refusal.
    const std::optional<Json> answer = parseJson(response.body);
    if (!answer || !answer->is_object())
        throw unreachable(QStringLiteral("The server's answer could not be read (HTTP %1).").arg(response.status));
    const auto error = answer->find("error");
    if (error != answer->end() && error->is_string() && !error->get<std::string>().empty())
        throw LogoutBlocked(server_text::lines(toQString(error->get<std::string>())));
    throw LogoutBlocked(refusedText);
}

QCoro::Task<> AuthService::logout(QString email, QString password)
{
    // Copied before the first wait: the gate may be dropped while the dialog waits.
    AppDatabase *db = &m_db;
    // The QPointer becomes null if the sync service is destroyed during the password check, and
    // then the flush is skipped.
    const QPointer<SyncService> sync = m_sync;

    QCoro::Task<> confirmed = confirmPassword(std::move(email), std::move(password));
    co_await confirmed;

    if (sync) {
        try {
            QCoro::Task<> flushed = sync->flush();
            co_await flushed;
        } catch (...) {
            // Whatever the pass could not send is still queued and refuses below.
        }
    }

    // Both counts are read in one database call after the flush, so they reflect what the flush
    // left behind. Unsent sales are reported before bills on tables.
    QFuture<std::pair<qint64, qint64>> counted = db->run([](Connection &c) {
        return std::make_pair(c.count(AppDatabase::outboxEntries()), TableRepository::billsOnTablesIn(c));
    });
    const std::pair<qint64, qint64> counts = co_await counted;
    if (counts.first > 0)
        throw LogoutBlocked(QString::number(counts.first) + unsentSuffix);
    if (counts.second > 0)
        throw LogoutBlocked(QString::number(counts.second) + parkedSuffix);
}
