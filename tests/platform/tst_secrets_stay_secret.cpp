#include "fakes/await_task.h"
#include "data/sync/catalogue_pull.h"
#include "data/orders/order_repository.h"
#include "data/account/session_controller.h"
#include "data/till/session_repository.h"
#include "fakes/fake_back_office.h"
#include "fakes/fake_card_provider.h"
#include "payments/dojo_config_controller.h"
#include "payments/dojo_provider.h"
#include "platform/secret_store.h"
#include "platform/settings_preferences.h"

#include <QDirIterator>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Every Qt message of the run, whatever its kind, kept for the scan at the end.
QMutex logMutex;
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        const QMutexLocker lock(&logMutex);
        capturedLog.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The forms a secret could take on disk: its UTF-8 bytes and its UTF-16 code units.
QList<QByteArray> formsOf(const QString &secret)
{
    const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
    return {secret.toUtf8(), utf16, QUrl::toPercentEncoding(secret)};
}

} // namespace

// A whole working day on a till with real files: sign-in, card setup, a card sale and
// sign-out. Neither the session token nor the card API key may end up in a preference file, the
// database file or anything the till logs.
class TestSecretsStaySecret : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    const QString m_apiKey = QStringLiteral("sk_live_do_not_leak_5f3c9a7e21");

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        previousHandler = qInstallMessageHandler(capture);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void aDayOfTradingLeavesNoSecretBehind()
    {
        FakeBackOffice backOffice;
        QVERIFY(backOffice.start());
        FakeCardProvider cardProvider;
        QVERIFY(cardProvider.start());
        cardProvider.setRequiredApiKey(m_apiKey);
        QNetworkAccessManager network;
        MemorySecretStore secrets;
        const QString folder = m_dir.path();
        QString token;
        {
            SettingsPreferences preferences(m_dir.filePath(QStringLiteral("preferences.ini")));

            // Sign-in, and a restart that restores the session from the files.
            {
                SessionController session(&preferences, &secrets, &network);
                awaitTask(session.build());
                awaitTask(session.signIn(backOffice.apiBase(), FakeBackOffice::demoEmail,
                                         FakeBackOffice::demoPassword));
                QVERIFY(session.session().isSignedIn());
                token = *session.session().token();
            }
            QCOMPARE(token, backOffice.tokenFor(FakeBackOffice::demoEmail));
            QVERIFY(token.size() >= 8);
            SessionController session(&preferences, &secrets, &network);
            QCOMPARE(awaitTask(session.build()).token(), std::optional<QString>(token));

            // Card setup, and the key read back after a restart.
            {
                DojoConfigController cards(preferences, secrets);
                DojoConfig config = awaitTask(cards.build());
                config = config.copyWith(m_apiKey, QStringLiteral("tm_counter"));
                awaitTask(cards.save(config));
            }
            DojoConfigController cards(preferences, secrets);
            const DojoConfig config = awaitTask(cards.build());
            QCOMPARE(config.apiKey, m_apiKey);

            // A sale: the catalogue pulled with the token, a card taken with the key, the bill
            // settled in the real database file.
            {
                AppDatabase db([folder] { return folder; });
                const BackOfficeClient client(&network, backOffice.apiBase(), token);
                awaitTask(catalogue_pull::pullCatalogue(client, db, *session.session().office()));
                const Product product = db.run([](Connection &c) {
                                              return c.select<Product>({&AppDatabase::products(), {}, {}, {}});
                                          }).result().front();
                OrderRepository orders(db);
                SessionRepository tillSessions(db);
                const QString orderId = orders.openOrder().result();
                orders.addLine(orderId, product).waitForFinished();
                const qint64 due = db.run([orderId](Connection &c) {
                                         return OrderRepository::orderIn(c, orderId).totalMinor;
                                     }).result();
                QVERIFY(due > 0);

                DojoTimings timings;
                timings.pollInterval = 5ms;
                DojoProvider card(config.apiKey, config.softwareHouseId, config.resellerId,
                                  config.terminalId, QUrl(cardProvider.baseUrl()), timings);
                const PaymentResult paid = awaitTask(card.take(due, orderId));
                QVERIFY2(paid.ok, qPrintable(paid.status));
                const QString tillSession = tillSessions.current().result().id;
                orders.settle(orderId, QStringLiteral("card"), due, tillSession).waitForFinished();
                QCOMPARE(db.run([orderId](Connection &c) { return OrderRepository::amountPaidIn(c, orderId); }).result(), due);

                // A refused key shows as a failure that does not repeat the key.
                cardProvider.setRequiredApiKey(QStringLiteral("another-key-entirely"));
                const PaymentResult refused = awaitTask(card.take(due, orderId));
                QVERIFY(!refused.ok);
                qWarning("card refused: %s", qPrintable(refused.status));
            }

            awaitTask(session.signOut());
            QVERIFY(!session.session().isSignedIn());
            QVERIFY(!secrets.values().contains(SessionController::tokenKey));
        }

        // Every file the day left behind, read as bytes.
        QStringList scanned;
        QDirIterator files(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            scanned.append(QFileInfo(path).fileName());
            for (const QString &secret : {token, m_apiKey}) {
                for (const QByteArray &form : formsOf(secret))
                    QVERIFY2(!bytes.contains(form), qPrintable(path + QStringLiteral(" holds a secret")));
            }
        }
        QVERIFY(scanned.contains(QStringLiteral("preferences.ini")));
        QVERIFY(scanned.contains(QStringLiteral("tiloma_epos.sqlite")));

        const QMutexLocker lock(&logMutex);
        QVERIFY(!capturedLog.isEmpty());
        for (const QString &line : std::as_const(capturedLog)) {
            QVERIFY2(!line.contains(token), "the token was logged");
            QVERIFY2(!line.contains(m_apiKey), "the card key was logged");
        }
    }
};

QTEST_GUILESS_MAIN(TestSecretsStaySecret)
#include "tst_secrets_stay_secret.moc"
