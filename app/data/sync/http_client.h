#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;

// One HTTP call as the till sends it.
struct HttpRequest
{
    QByteArray method;                             // "GET", "POST", "PUT", "DELETE"
    QUrl url;                                      // already complete (query encoded by encodeQuery)
    QList<QPair<QByteArray, QByteArray>> headers;  // sent as given
    QByteArray body;                               // sent as given (empty: none)
    std::chrono::milliseconds timeout{0};          // total deadline; 0 = none
};

// What came back; status 0 when no HTTP answer arrived.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
    bool timedOut = false;      // the total deadline passed (reply aborted)
    QString transportError;     // non-empty when no answer arrived (drop, refused, TLS)
    // First value of a response header, matched without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Sends requests with a total deadline and without following redirects, so a bearer token
// never travels to another address.
class HttpClient
{
public:
    explicit HttpClient(QNetworkAccessManager *manager); // not owned
    // Never throws for network trouble: status 0 with transportError/timedOut instead.
    QCoro::Task<HttpResponse> send(HttpRequest request) const;

private:
    QNetworkAccessManager *m_manager;
};

// URI-component encoding: letters, digits and - _ . ! ~ * ' ( ) stay; everything else is
// percent-encoded from UTF-8 ("+44" -> "%2B44", "a@b" -> "a%40b").
QString encodeUriComponent(const QString &value);
// "?k=v&k2=v2" built with encodeUriComponent on keys and values, in the given order; empty
// for no items.
QString encodeQuery(const QList<QPair<QString, QString>> &items);
