#include "data/sync/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

HttpClient::HttpClient(QNetworkAccessManager *manager) : m_manager(manager) {}

namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

// A POST body that can go out once only. Qt sends a request again on its own when the connection
// closes before any answer, but the server may have acted on the first one (a gift card spent):
// with a body that cannot be rewound the call fails instead, and nothing is sent twice.
class SendOnceBody : public QIODevice
{
public:
    explicit SendOnceBody(QByteArray data) : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read; }
    // Rewinding is only possible before anything has been read.
    bool reset() override { return m_read == 0; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 count = std::min<qint64>(max, m_data.size() - m_read);
        if (count <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) const
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    if (request.body.isEmpty() && request.method == "GET") {
        reply.reset(m_manager->get(networkRequest));
    } else if (request.method == "POST") {
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        auto *body = new SendOnceBody(request.body);
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.method, body));
        body->setParent(reply.get());
    } else {
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.method, request.body));
    }

    // The timer lives in this frame, so it cannot fire once the call has returned.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    if (request.timeout.count() > 0) {
        QNetworkReply *raw = reply.get();
        QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
            if (!raw->isFinished()) {
                timedOut = true;
                raw->abort();
            }
        });
        deadline.start(request.timeout);
    }

    if (!reply->isFinished())
        co_await reply.get();
    deadline.stop();

    HttpResponse response;
    response.timedOut = timedOut;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes below 200 are connection-level failures (drop, refusal, TLS): an answer cut off
    // halfway is no answer.
    const int error = reply->error();
    const bool connectionFailed = error > 0 && error < 200;
    if (!timedOut && !connectionFailed && status.isValid() && status.toInt() > 0) {
        response.status = status.toInt();
        response.body = reply->readAll();
        response.headers = reply->rawHeaderPairs();
    } else {
        response.status = 0;
        response.transportError = timedOut ? QStringLiteral("The request timed out.")
            // A POST whose connection closed unanswered; Qt's own text for it says nothing.
            : error == QNetworkReply::ContentReSendError ? QStringLiteral("Connection closed")
                                                         : reply->errorString();
        if (response.transportError.isEmpty())
            response.transportError = QStringLiteral("No answer from the server.");
    }
    co_return response;
}

QString encodeUriComponent(const QString &value)
{
    // toPercentEncoding keeps letters, digits and - . _ ~ already.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()")));
}

QString encodeQuery(const QList<QPair<QString, QString>> &items)
{
    QString query;
    for (const auto &[key, value] : items) {
        query += query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&');
        query += encodeUriComponent(key);
        query += QLatin1Char('=');
        query += encodeUriComponent(value);
    }
    return query;
}
