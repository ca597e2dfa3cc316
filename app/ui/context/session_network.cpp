/*
 * A network access manager that, once closed, answers every new request with a locally built
 * reply. That RefusedReply opens itself for reading, carries OperationCanceledError with the ended
 * text, and finishes on the next event-loop turn. While the manager is open, requests go to the
 * base implementation.
 */
#include "ui/context/session_network.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Fails on the next turn of the event loop, as a reply whose connection was refused would.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        // Opened as a normal reply would be; readData() always returns -1, so nothing is ever
        // read.
        QIODevice::open(QIODevice::ReadOnly);
        setError(QNetworkReply::OperationCanceledError, SessionNetwork::endedText);
        // Queued, so a caller that connects after createRequest() returns still gets
        // errorOccurred() and finished().
        QMetaObject::invokeMethod(this, &RefusedReply::end, Qt::QueuedConnection);
    }

    // Nothing is in flight, so there is nothing to abort.
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }

private:
    void end()
    {
        // Marked finished before the signals, so handlers see isFinished() as true.
        setFinished(true);
        Q_EMIT errorOccurred(error());
        Q_EMIT finished();
    }
};

} // namespace

SessionNetwork::SessionNetwork(bool open, QObject *parent) : QNetworkAccessManager(parent), m_open(open) {}

QNetworkReply *SessionNetwork::createRequest(Operation operation, const QNetworkRequest &request,
                                             QIODevice *outgoingData)
{
    if (!m_open)
        return new RefusedReply(operation, request, this);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}
