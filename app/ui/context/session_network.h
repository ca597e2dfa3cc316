#pragma once

#include <QNetworkAccessManager>

// The network of one session's back-office clients. Once the session has ended (or for a scope
// that was never signed in) it sends nothing: every new request fails at once with a reply of its
// own, and the server never hears of it. Requests already on their way finish as they would.
class SessionNetwork : public QNetworkAccessManager
{
    Q_OBJECT

public:
    static inline const QString endedText = QStringLiteral("This sign-in has ended.");

    explicit SessionNetwork(bool open, QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    // For good: a session does not come back.
    void close() { m_open = false; }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    bool m_open;
};
