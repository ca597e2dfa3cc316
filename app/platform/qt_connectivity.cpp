/*
 * Reports the network state from QNetworkInformation as a one-word list naming the medium, or
 * "none" when disconnected. The constructor loads a backend and, only when one exists, routes both
 * change signals through a zero-interval single-shot timer, whose timeout makes report emit
 * changed with current(). Without a backend, current returns an empty list.
 */
#include "platform/qt_connectivity.h"

#include <QNetworkInformation>
#include <QTimer>

QtConnectivity::QtConnectivity(QObject *parent) : Connectivity(parent)
{
    // A loaded instance is reused; otherwise the default backend is tried, then any backend that
    // offers reachability.
    m_hasBackend = QNetworkInformation::instance() != nullptr || QNetworkInformation::loadDefaultBackend()
                   || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    // One change often moves both the reachability and the medium: report it once.
    auto *coalesce = new QTimer(this);
    coalesce->setSingleShot(true);
    coalesce->setInterval(0);
    connect(coalesce, &QTimer::timeout, this, &QtConnectivity::report);
    // Restarting a pending single-shot timer just re-arms it, so signals arriving in the same
    // event-loop pass give one timeout.
    connect(info, &QNetworkInformation::reachabilityChanged, coalesce, qOverload<>(&QTimer::start));
    connect(info, &QNetworkInformation::transportMediumChanged, coalesce, qOverload<>(&QTimer::start));
}

QStringList QtConnectivity::current() const
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return {};
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {QStringLiteral("none")};
    // Unknown reachability gives an empty list, unlike Disconnected, which gives "none".
    case QNetworkInformation::Reachability::Unknown:
        return {};
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {QStringLiteral("bluetooth")};
    default:
        return {QStringLiteral("other")};
    }
}

void QtConnectivity::report()
{
    Q_EMIT changed(current());
}
