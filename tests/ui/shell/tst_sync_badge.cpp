/*
 * Tests how a SyncStatus (online, pending count, live link, sign-in rejected) maps to the badge's
 * colour, icon, text and tooltip, and how a badge that follows a SyncService tracks its status
 * signal. The rows show an order of precedence: a rejected sign-in wins even when offline, offline
 * comes next, then an online till whose live link is down, then unsent sales, then all synced.
 * Where unsent sales are counted, offline and reconnecting add " · N" to the text. Pending counts
 * below one read the same as zero. The second test emits statuses itself and checks that changed
 * fires only when the look changes.
 */
#include "platform/connectivity.h"
#include "data/local/app_database.h"
#include "data/sync/sync_service.h"
#include "ui/theme/pos_colors.h"
#include "ui/shell/sync_badge.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSyncBadge : public QObject
{
    Q_OBJECT

private slots:
    void states_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("rejected");
        // Stored as QRgb and compared through QColor::fromRgba, so the alpha in the Pos constants
        // counts too.
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");

        // Used on its own when nothing is pending, and after "Sending N queued sale(s). " when
        // something is.
        const QString away =
            QStringLiteral("No live link to the back office: its changes arrive once it is back.");
        QTest::newRow("offline, nothing unsent") << false << 0 << false << false << Pos::red << "cloud_off" << "Offline"
                                                 << "Working offline. Sales are saved locally.";
        // A pending count of -1 must give the same look as zero, with no " · -1".
        QTest::newRow("offline, below one counts as nothing")
            << false << -1 << false << false << Pos::red << "cloud_off" << "Offline"
            << "Working offline. Sales are saved locally.";
        QTest::newRow("offline, three unsent")
            << false << 3 << false << false << Pos::red << "cloud_off" << QStringLiteral("Offline \u00B7 3")
            << QStringLiteral("3 sale(s) queued \u2014 will sync when back online.");
        QTest::newRow("online, nothing unsent") << true << 0 << true << false << Pos::green << "cloud_done" << "Online"
                                                << "Live with the back office. All sales synced.";
        // Online and live with sales pending is amber and counts them: 1 gives "Syncing 1".
        QTest::newRow("online, one unsent") << true << 1 << true << false << Pos::amber << "cloud_sync" << "Syncing 1"
                                            << "Sending 1 queued sale(s) to the back office.";
        QTest::newRow("online, twelve unsent") << true << 12 << true << false << Pos::amber << "cloud_sync"
                                               << "Syncing 12" << "Sending 12 queued sale(s) to the back office.";
        // Online but with no live link reads as Reconnecting, even with nothing pending.
        QTest::newRow("online, live link down") << true << 0 << false << false << Pos::amber << "cloud_sync"
                                                << "Reconnecting" << away;
        QTest::newRow("online, live link down, two unsent")
            << true << 2 << false << false << Pos::amber << "cloud_sync" << QStringLiteral("Reconnecting \u00B7 2")
            << QStringLiteral("Sending 2 queued sale(s). ") + away;
        // A refused sign-in is red with cloud_off whatever the other fields say; pending sales add
        // a sentence to the tooltip, as in the next row.
        QTest::newRow("sign-in refused") << true << 0 << true << true << Pos::red << "cloud_off" << "Sign in again"
                                         << SyncBadge::rejectedText;
        QTest::newRow("sign-in refused, one unsent")
            << true << 1 << true << true << Pos::red << "cloud_off" << "Sign in again"
            << SyncBadge::rejectedText
                   + QStringLiteral(" 1 unsent sale(s) stay on this till and are sent once you are signed in.");
        // Rejection wins over offline: the till is offline here but still shows "Sign in again".
        QTest::newRow("sign-in refused while offline") << false << 0 << false << true << Pos::red << "cloud_off"
                                                       << "Sign in again" << SyncBadge::rejectedText;
    }

    void states()
    {
        QFETCH(bool, online);
        QFETCH(int, pending);
        QFETCH(bool, live);
        QFETCH(bool, rejected);
        QFETCH(QRgb, color);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        // SyncStatus fields in the order online, pending, live, rejected, matching the data
        // columns.
        const SyncBadge::Look look = SyncBadge::lookFor(SyncStatus{online, pending, live, rejected});
        QCOMPARE(look.color, QColor::fromRgba(color));
        QCOMPARE(look.icon, icon);
        QCOMPARE(look.text, text);
        QCOMPARE(look.tooltip, tooltip);
    }

    // Until the service publishes, the badge shows its present state; then the latest status.
    void followsTheServiceStatusChannel()
    {
        QTemporaryDir folder;
        const QString path = folder.path();
        AppDatabase database([path] { return path; });
        // The test emits the service's status signal itself rather than relying on any reply from
        // these addresses.
        SyncService service(database, QStringLiteral("http://127.0.0.1:9"), QStringLiteral("office@x.test"),
                            QStringLiteral("ws://127.0.0.1:9/ws"), QStringLiteral("tok"));
        SyncBadge badge;
        badge.follow(&service);
        // Before the service publishes anything, the badge shows its own starting state, Offline
        // with nothing pending.
        QCOMPARE(badge.text(), QStringLiteral("Offline"));

        QSignalSpy changes(&badge, &SyncBadge::changed);
        Q_EMIT service.status(SyncStatus{true, 2, true, false});
        QCOMPARE(changes.count(), 1);
        QCOMPARE(badge.text(), QStringLiteral("Syncing 2"));
        QCOMPARE(badge.color(), QColor::fromRgba(Pos::amber));
        // The same status again leaves the look unchanged, so changed is not emitted and the count
        // stays at 1.
        Q_EMIT service.status(SyncStatus{true, 2, true, false});
        QCOMPARE(changes.count(), 1);
        // Only the live link drops, and the text turns to Reconnecting with the count kept.
        Q_EMIT service.status(SyncStatus{true, 2, false, false});
        QCOMPARE(badge.text(), QStringLiteral("Reconnecting \u00B7 2"));
        // The remaining fields take their defaults; offline with 2 pending gives "Offline · 2" and
        // the queued tooltip.
        Q_EMIT service.status(SyncStatus{false, 2});
        QCOMPARE(badge.text(), QStringLiteral("Offline \u00B7 2"));
        QCOMPARE(badge.tooltip(), QStringLiteral("2 sale(s) queued \u2014 will sync when back online."));
    }
};

QTEST_GUILESS_MAIN(TestSyncBadge)
#include "tst_sync_badge.moc"
