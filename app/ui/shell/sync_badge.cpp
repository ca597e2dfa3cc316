/*
 * Turns a SyncStatus into the badge's colour, icon, text and tooltip, and keeps that look current
 * from a followed sync service. lookFor() checks the cases in priority order: refused sign-in,
 * offline, no live link, queued sales, then all synced. The pending count is added to the text or
 * tooltip only when it is at least one. follow() re-wires the badge to a new service and shows
 * that service's present status at once; show() recomputes the look and signals only a real status
 * change.
 */
#include "ui/shell/sync_badge.h"

#include "ui/theme/pos_colors.h"

SyncBadge::Look SyncBadge::lookFor(const SyncStatus &status)
{
    const QString count = QString::number(status.pending);
    // A refused sign-in outranks being offline, and it is the only case that fills notice. With 3
    // pending, the tooltip reads rejectedText, then " 3", then the unsent suffix.
    if (status.signInRejected) {
        Look look{QColor::fromRgba(Pos::red), QStringLiteral("cloud_off"), QStringLiteral("Sign in again"),
                  rejectedText};
        if (status.pending >= 1)
            look.tooltip += QStringLiteral(" ") + count + rejectedUnsentSuffix;
        look.notice = look.tooltip;
        return look;
    }
    if (!status.online) {
        Look look{QColor::fromRgba(Pos::red), QStringLiteral("cloud_off"), QStringLiteral("Offline"),
                  QStringLiteral("Working offline. Sales are saved locally.")};
        if (status.pending >= 1) {
            // With 2 pending this reads "Offline · 2", and the tooltip is replaced by a queue
            // message.
            look.text = QStringLiteral("Offline \u00B7 ") + count;
            look.tooltip = count + QStringLiteral(" sale(s) queued \u2014 will sync when back online.");
        }
        return look;
    }
    if (!status.live) {
        // The server takes sales, but what it announces does not arrive.
        Look look{QColor::fromRgba(Pos::amber), QStringLiteral("cloud_sync"), QStringLiteral("Reconnecting"),
                  QStringLiteral("No live link to the back office: its changes arrive once it is back.")};
        if (status.pending >= 1) {
            look.text += QStringLiteral(" \u00B7 ") + count;
            look.tooltip = QStringLiteral("Sending ") + count
                + QStringLiteral(" queued sale(s). No live link to the back office: its changes arrive once it is back.");
        }
        return look;
    }
    // Online and live with a queue: amber, for example "Syncing 4".
    if (status.pending >= 1) {
        return Look{QColor::fromRgba(Pos::amber), QStringLiteral("cloud_sync"), QStringLiteral("Syncing ") + count,
                    QStringLiteral("Sending ") + count + QStringLiteral(" queued sale(s) to the back office.")};
    }
    return Look{QColor::fromRgba(Pos::green), QStringLiteral("cloud_done"), QStringLiteral("Online"),
                QStringLiteral("Live with the back office. All sales synced.")};
}

// The default-constructed status gives the badge a look before any service is followed.
SyncBadge::SyncBadge(QObject *parent) : QObject(parent), m_look(lookFor(m_status)) {}

void SyncBadge::follow(SyncService *service)
{
    // Drops the previous service's link, so only the newest service feeds the badge.
    if (m_connection)
        disconnect(m_connection);
    m_service = service;
    if (!service)
        return;
    m_connection = connect(service, &SyncService::status, this, &SyncBadge::show);
    // Shows the service's present state without waiting for its next publication.
    show(service->currentStatus());
}

void SyncBadge::show(const SyncStatus &status)
{
    // The look depends only on the status, so an equal status leaves it unchanged and emits
    // nothing.
    const bool same = status == m_status;
    m_status = status;
    m_look = lookFor(status);
    if (!same)
        Q_EMIT changed();
}
