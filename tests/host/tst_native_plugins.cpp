/*
 * Checks the host's native plugin list. The four registrations come in a fixed order, and running
 * them fills the connectivity, printing and URL-launcher members of a NativePlugins that start out
 * empty. A ForwardingUrlLauncher answers false until forwardTo gives it a launcher, and then
 * passes each link on to it. A local launcher records the links it receives so the forwarding can
 * be seen.
 */
#include "native_plugins.h"

#include "platform/connectivity.h"
#include "platform/print_service.h"

#include <QMetaType>
#include <QTest>

namespace {

// It always answers true, so a true from the forwarder shows that the call reached it and did not
// get the forwarder's own false.
class RecordingUrlLauncher : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class TestNativePlugins : public QObject
{
    Q_OBJECT

private slots:
    void fixedOrder()
    {
        host::NativePlugins plugins;
        QStringList names;
        // Names are collected in the order the list gives them, and the QStringList comparison is
        // order-sensitive, so a reordering fails the test.
        for (const PlatformRegistration &registration : host::nativePluginRegistrations(plugins))
            names << registration.name;
        QCOMPARE(names, (QStringList{"ConnectivityPlugin", "SerialPortPlugin", "PdfPrintingPlugin", "UrlLauncherPlugin"}));
    }

    // Each registration gives the application its service; nothing is there before it runs.
    void registeringFillsTheServices()
    {
        host::NativePlugins plugins;
        // Building the list must not register anything yet; the services are filled only when
        // runPlatformRegistrations runs the registrations.
        const QList<PlatformRegistration> registrations = host::nativePluginRegistrations(plugins);
        QVERIFY(!plugins.connectivity && !plugins.printing && !plugins.urlLauncher);

        QStringList lines;
        // The callback collects any lines the run reports; the test expects a result of 0 with no
        // lines at all.
        QCOMPARE(runPlatformRegistrations(registrations, [&lines](const QString &line) { lines << line; }), 0);
        QVERIFY(lines.isEmpty());
        QVERIFY(plugins.connectivity);
        // connectivity is callable, so the test checks both that it is set and that calling it
        // yields an object.
        QVERIFY(plugins.connectivity() != nullptr);
        QVERIFY(plugins.printing);
        QVERIFY(plugins.urlLauncher);
        // The serial-port registration fills no member, so it is checked through its effect: the
        // error type's name is now known to the meta-type system.
        QVERIFY(QMetaType::fromName("QSerialPort::SerialPortError").isValid());
    }

    void openerForwardsOnceRegistered()
    {
        host::ForwardingUrlLauncher opener;
        const QUrl link(QStringLiteral("https://example.invalid/about"));
        // Before forwardTo there is nothing to forward to, so openUrl answers false.
        QVERIFY(!opener.openUrl(link));

        auto native = std::make_shared<RecordingUrlLauncher>();
        opener.forwardTo(native);
        QVERIFY(opener.openUrl(link));
        QCOMPARE(native->opened, QList<QUrl>{link});
    }
};

QTEST_MAIN(TestNativePlugins)
#include "tst_native_plugins.moc"
