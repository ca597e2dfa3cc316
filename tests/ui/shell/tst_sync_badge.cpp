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
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");

        QTest::newRow("offline, nothing unsent") << false << 0 << Pos::red << "cloud_off" << "Offline"
                                                 << "Working offline. Sales are saved locally.";
        QTest::newRow("offline, below one counts as nothing")
            << false << -1 << Pos::red << "cloud_off" << "Offline" << "Working offline. Sales are saved locally.";
        QTest::newRow("offline, three unsent")
            << false << 3 << Pos::red << "cloud_off" << QStringLiteral("Offline \u00B7 3")
            << QStringLiteral("3 sale(s) queued \u2014 will sync when back online.");
        QTest::newRow("online, nothing unsent") << true << 0 << Pos::green << "cloud_done" << "Online"
                                                << "Live with the back office. All sales synced.";
        QTest::newRow("online, one unsent") << true << 1 << Pos::amber << "cloud_sync" << "Syncing 1"
                                            << "Sending 1 queued sale(s) to the back office.";
        QTest::newRow("online, twelve unsent") << true << 12 << Pos::amber << "cloud_sync" << "Syncing 12"
                                               << "Sending 12 queued sale(s) to the back office.";
    }

    void states()
    {
        QFETCH(bool, online);
        QFETCH(int, pending);
        QFETCH(QRgb, color);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        const SyncBadge::Look look = SyncBadge::lookFor(SyncStatus{online, pending});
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
        SyncService service(database, QStringLiteral("http://127.0.0.1:9"), QStringLiteral("office@x.test"),
                            QStringLiteral("ws://127.0.0.1:9/ws"), QStringLiteral("tok"));
        SyncBadge badge;
        badge.follow(&service);
        QCOMPARE(badge.text(), QStringLiteral("Offline"));

        QSignalSpy changes(&badge, &SyncBadge::changed);
        Q_EMIT service.status(SyncStatus{true, 2});
        QCOMPARE(changes.count(), 1);
        QCOMPARE(badge.text(), QStringLiteral("Syncing 2"));
        QCOMPARE(badge.color(), QColor::fromRgba(Pos::amber));
        Q_EMIT service.status(SyncStatus{true, 2});
        QCOMPARE(changes.count(), 1);
        Q_EMIT service.status(SyncStatus{false, 2});
        QCOMPARE(badge.text(), QStringLiteral("Offline \u00B7 2"));
        QCOMPARE(badge.tooltip(), QStringLiteral("2 sale(s) queued \u2014 will sync when back online."));
    }
};

QTEST_GUILESS_MAIN(TestSyncBadge)
#include "tst_sync_badge.moc"
