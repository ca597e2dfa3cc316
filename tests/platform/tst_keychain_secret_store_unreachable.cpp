// A keychain that cannot be reached fails every call; nothing falls back to a plain file.
#include "fakes/await_task.h"
#include "core/errors.h"
#include "platform/keychain_secret_store.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

// Points every home and XDG directory at a temporary folder and the session bus at a socket that
// does not exist. It then checks that each store call fails and that no file holds the secret.
class TestKeychainSecretStoreUnreachable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCallThrows();
    void nothingWrittenToDisk();

private:
    QTemporaryDir m_home;
};

void TestKeychainSecretStoreUnreachable::initTestCase()
{
    QVERIFY(m_home.isValid());
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, m_home.path().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + m_home.filePath("no-such-bus").toUtf8());
    // With DISPLAY also unset, there is no display for the store to use either.
    qunsetenv("DISPLAY");
}

void TestKeychainSecretStoreUnreachable::everyCallThrows()
{
    KeychainSecretStore store(QStringLiteral("TilomaEPOS-test"));
    // Each call has to surface as a TillError when awaited.
    QVERIFY_THROWS_EXCEPTION(TillError, awaitTask(store.write("session_token", "secret-canary")));
    QVERIFY_THROWS_EXCEPTION(TillError, awaitTask(store.read("session_token")));
    QVERIFY_THROWS_EXCEPTION(TillError, awaitTask(store.remove("session_token")));
}

void TestKeychainSecretStoreUnreachable::nothingWrittenToDisk()
{
    // QtTest runs slots in declaration order, so this scan comes after everyCallThrows tried to
    // write the canary.
    QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            QVERIFY2(!file.readAll().contains("secret-canary"), qPrintable(file.fileName()));
    }
}

QTEST_GUILESS_MAIN(TestKeychainSecretStoreUnreachable)
#include "tst_keychain_secret_store_unreachable.moc"
