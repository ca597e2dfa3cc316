#pragma once

#include "data/sync/sync_service.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The shell's sync status: colour, icon, text and tooltip of the latest status the sync service
// published, or of its present state until it has published one.
class SyncBadge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell owns its badge")
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(int pending READ pending NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    // What staff must read without hovering (a refused sign-in); empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    struct Look
    {
        QColor color;
        QString icon; // "cloud_off", "cloud_done" or "cloud_sync"
        QString text;
        QString tooltip;
        QString notice = {};
    };

    static inline const QString rejectedText = QStringLiteral(
        "The back office no longer accepts this sign-in. Choose Logout to sign in again.");
    static inline const QString rejectedUnsentSuffix =
        QStringLiteral(" unsent sale(s) stay on this till and are sent once you are signed in.");

    static Look lookFor(const SyncStatus &status);

    explicit SyncBadge(QObject *parent = nullptr);

    // Follows the service's status channel from now on.
    void follow(SyncService *service);

    SyncStatus status() const { return m_status; }
    bool online() const { return m_status.online; }
    int pending() const { return m_status.pending; }
    QColor color() const { return m_look.color; }
    QString icon() const { return m_look.icon; }
    QString text() const { return m_look.text; }
    QString tooltip() const { return m_look.tooltip; }
    QString notice() const { return m_look.notice; }

Q_SIGNALS:
    void changed();

private:
    void show(const SyncStatus &status);

    QPointer<SyncService> m_service;
    QMetaObject::Connection m_connection;
    SyncStatus m_status;
    Look m_look;
};
