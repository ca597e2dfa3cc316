// Runs against a private D-Bus session and keyring daemon started for this test only.
#include "fakes/await_task.h"
#include "core/errors.h"
#include "platform/keychain_secret_store.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Starts a private session bus and keyring daemon in initTestCase, and points the home and XDG
// directories at a temporary folder. The tests then use KeychainSecretStore against that keyring,
// and both processes are stopped in cleanupTestCase.
class TestKeychainSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void writesReadsAndRemoves();
    void missingEntryIsNullopt();
    void secretNeverLandsInPlainFiles();

private:
    bool waitUntilUsable();
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
};

void TestKeychainSecretStore::initTestCase()
{
    QVERIFY(m_home.isValid());
    const QString busProgram = QStandardPaths::findExecutable("dbus-daemon");
    const QString keyringProgram = QStandardPaths::findExecutable("gnome-keyring-daemon");
    // QSKIP in initTestCase skips every test of the class when either program is missing.
    if (busProgram.isEmpty() || keyringProgram.isEmpty())
        QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");

    m_bus.start(busProgram, {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted());
    // Polls for up to five seconds until the address line arrives.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 5000);
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());

    // Everything the keyring and the store touch stays inside the temporary home.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = m_home.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        // Owner-only permissions, since the runtime directory conventionally must not be readable
        // by others.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");

    // systemEnvironment reads this process's current variables, so the qputenv calls above reach
    // the keyring daemon.
    m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_keyring.start(keyringProgram, {"--unlock", "--components=secrets", "--foreground"});
    QVERIFY(m_keyring.waitForStarted());
    // With --unlock the daemon reads the keyring password from standard input. Closing the channel
    // ends that input.
    m_keyring.write("test-password");
    m_keyring.closeWriteChannel();
    if (!waitUntilUsable())
        QSKIP("the private keyring did not come up");
}

// Probes with a write and a remove, up to 50 tries 100 ms apart (about five seconds), because the
// daemon may not answer at once.
bool TestKeychainSecretStore::waitUntilUsable()
{
    KeychainSecretStore store(QStringLiteral("TilomaEPOS-test"));
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            awaitTask(store.write("probe", "x"));
            awaitTask(store.remove("probe"));
            return true;
        } catch (const TillError &) {
            QTest::qWait(100);
        }
    }
    return false;
}

void TestKeychainSecretStore::cleanupTestCase()
{
    // The keyring is stopped before the bus it uses. Each process gets three seconds to exit after
    // terminate before it is killed.
    for (QProcess *process : {&m_keyring, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }
}

void TestKeychainSecretStore::writesReadsAndRemoves()
{
    KeychainSecretStore store(QStringLiteral("TilomaEPOS-test"));
    awaitTask(store.write("session_token", "first"));
    QCOMPARE(awaitTask(store.read("session_token")), std::optional<QString>("first"));
    awaitTask(store.write("session_token", QString::fromUtf8("second \u00a3")));
    QCOMPARE(awaitTask(store.read("session_token")),
             std::optional<QString>(QString::fromUtf8("second \u00a3")));

    // Another service's entry of the same name is a different secret.
    KeychainSecretStore other(QStringLiteral("TilomaEPOS-other"));
    // Entries are kept apart by service name, so a different service finds nothing under the same
    // key.
    QCOMPARE(awaitTask(other.read("session_token")), std::nullopt);

    awaitTask(store.remove("session_token"));
    QCOMPARE(awaitTask(store.read("session_token")), std::nullopt);
    // Removing again is not an error.
    awaitTask(store.remove("session_token"));
}

void TestKeychainSecretStore::missingEntryIsNullopt()
{
    KeychainSecretStore store(QStringLiteral("TilomaEPOS-test"));
    QCOMPARE(awaitTask(store.read("never_written")), std::nullopt);
}

void TestKeychainSecretStore::secretNeverLandsInPlainFiles()
{
    const QByteArray secret = "plain-text-canary-7f3a";
    KeychainSecretStore store(QStringLiteral("TilomaEPOS-test"));
    awaitTask(store.write("card_api_key", QString::fromLatin1(secret)));
    // Hidden files are included, and subdirectories are searched, so every file under the
    // temporary home is read.
    QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            QVERIFY2(!file.readAll().contains(secret), qPrintable(file.fileName()));
    }
    awaitTask(store.remove("card_api_key"));
}

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychain_secret_store.moc"
