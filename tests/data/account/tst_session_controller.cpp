/*
 * Drives SessionController against a local fake back office and in-memory preference and secret
 * stores, covering sign-in, restore at start-up and sign-out. A successful sign-in leaves a
 * token-free session entry in preferences and the token in the secret store, and build() on a
 * fresh controller joins them again. Failures arrive as SignInFailed with a message for the user
 * and leave both stores as they were. Failing, read-only, locked and gated store doubles show what
 * happens when one store errors partway, and QSignalSpy counts sessionChanged to check when the
 * published session is replaced.
 */
#include "fakes/await_task.h"
#include "data/account/session_controller.h"
#include "data/account/sign_in_failed.h"
#include "fakes/fake_back_office.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "support/locked_secret_store.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QCoroTimer>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using Reply = FakeBackOffice::Reply;

namespace {

// A protected store that cannot be reached.
class FailingSecretStore : public SecretStore
{
public:
    // Every operation throws PlainError. The unreachable co_return makes each method a coroutine,
    // so the throw happens inside the task body and reaches whoever awaits the task.
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw PlainError(QStringLiteral("The secure store could not be read."));
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override
    {
        throw PlainError(QStringLiteral("The secure store could not save the entry."));
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        throw PlainError(QStringLiteral("The secure store could not delete the entry."));
        co_return;
    }
};

// Preferences whose writes fail, as a full disk would.
class ReadOnlyPreferences : public MemoryPreferences
{
public:
    // Reads still go to the MemoryPreferences base, and only setString throws, so any step that
    // saves a string fails with this message.
    void setString(const QString &, const QString &) override
    {
        throw PlainError(QStringLiteral("Could not save the terminal's settings."));
    }
};

// Shared tail of the message for every unreachable-server case. The test puts "Cannot reach the
// server at " and the address tried in front of it.
const QString cannotReachSuffix =
    QStringLiteral(".\nCheck the address and the network, then try again.");

} // namespace

class TestSessionController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void signInStoresSessionAndTokenApart();
    void officeFallsBackToOwnEmail();
    void accountWithoutOfficeFails();
    void answerWithoutTokenSignsInWithoutToken();
    void failures_data();
    void failures();
    void failedSignInKeepsEverything();
    void unreachableServer_data();
    void unreachableServer();
    void secretStoreFailureFailsSignIn();
    void preferenceFailureRestoresPreviousToken();
    void restore_data();
    void restore();
    void restoreWithToken();
    void legacyTokenMovesToSecretStore();
    void legacyTokenStaysWhenSecretStoreFails();
    void restoreWithUnreachableSecretStoreIsSignedOut();
    void signOutThenRestartIsEmpty();
    void signOutThatCannotForgetTheTokenKeepsTheSession();
    void slowRestoreDoesNotUndoSignIn();

private:
    QString signInError(SessionController &controller, const QString &email,
                        const QString &password);
    void verifyTokenNotInPreferences(const QString &token) const;

    // Recreated in init, so each test gets a fresh server with its own scripted replies and its
    // own request log.
    std::unique_ptr<FakeBackOffice> m_server;
    QNetworkAccessManager m_network;
    MemoryPreferences m_prefs;
    MemorySecretStore m_secrets;
};

// QTest calls init before each test function and before each of its data rows. The stores are
// reset by assignment so that entries left by an earlier test cannot leak in.
void TestSessionController::init()
{
    m_server = std::make_unique<FakeBackOffice>();
    QVERIFY(m_server->start());
    m_prefs = MemoryPreferences();
    m_secrets = MemorySecretStore();
}

// Runs one sign-in and returns the message of the SignInFailed it raises, or a marker text when
// the sign-in succeeds, so tables can compare expected errors as plain strings.
QString TestSessionController::signInError(SessionController &controller, const QString &email,
                                           const QString &password)
{
    try {
        awaitTask(controller.signIn(m_server->apiBase(), email, password));
    } catch (const SignInFailed &failure) {
        return failure.error();
    }
    return QStringLiteral("<signed in>");
}

void TestSessionController::verifyTokenNotInPreferences(const QString &token) const
{
    // An empty token would be found inside every string, so the search below would mean nothing.
    QVERIFY(!token.isEmpty());
    const auto values = m_prefs.values();
    // Keys are searched as well as values, so the token must not appear anywhere in preferences,
    // not even as part of a longer entry.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QVERIFY2(!it.value().contains(token), qPrintable(it.key()));
        QVERIFY(!it.key().contains(token));
    }
}

void TestSessionController::signInStoresSessionAndTokenApart()
{
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    QSignalSpy changed(&controller, &SessionController::sessionChanged);
    // Before a sign-in or build() finishes, the controller reports Loading. A completed sign-in
    // moves it to Ready.
    QCOMPARE(controller.state(), SessionController::State::Loading);

    awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail,
                                     FakeBackOffice::demoPassword));

    const QString token = m_server->tokenFor(FakeBackOffice::demoEmail);
    const Session expected(FakeBackOffice::demoEmail, QStringLiteral("Morgan Demo"),
                           FakeBackOffice::demoOffice, token);
    QCOMPARE(controller.session(), expected);
    QVERIFY(controller.session().isSignedIn());
    QCOMPARE(controller.state(), SessionController::State::Ready);
    // A successful sign-in emits sessionChanged exactly once.
    QCOMPARE(changed.count(), 1);

    // The request as the server saw it: no bearer, JSON body in order.
    const auto logins = m_server->requests("POST", "/api/login");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins[0].header("Authorization"), std::nullopt);
    QCOMPARE(logins[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(logins[0].body, QByteArray(R"({"email":"manager@demo-venue.test","password":"demo-till-2024"})"));

    // The stored entry is the session's token-free JSON form, and the token lives only in the
    // secret store.
    QCOMPARE(m_prefs.getString("session"),
             std::optional<QString>(
                 R"({"email":"manager@demo-venue.test","name":"Morgan Demo","office":"office@demo-venue.test"})"));
    QCOMPARE(m_secrets.values().value("session_token"), token);
    verifyTokenNotInPreferences(token);

    // A fresh start restores the same session.
    SessionController restarted(&m_prefs, &m_secrets, &m_network);
    // build() both returns the restored session and publishes it through session().
    QCOMPARE(awaitTask(restarted.build()), expected);
    QCOMPARE(restarted.session(), expected);
}

void TestSessionController::officeFallsBackToOwnEmail()
{
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::soloEmail,
                                     FakeBackOffice::soloPassword));
    // For the solo account the office is the account's own email, and the session still counts as
    // signed in.
    QCOMPARE(controller.session().office(), std::optional<QString>(FakeBackOffice::soloEmail));
    QVERIFY(controller.session().isSignedIn());
}

void TestSessionController::accountWithoutOfficeFails()
{
    // The answer carries neither a user email nor an office email, so there is no address to fall
    // back on. The sign-in fails with nothing stored or published.
    m_server->script("POST", "/api/login",
                     Reply::json(200, Json{{"token", "t1"},
                                           {"user", {{"name", "Nobody"}, {"officeEmail", nullptr}}}}));
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    QCOMPARE(signInError(controller, "x@y.z", "pw"),
             QStringLiteral("This account is not attached to an office."));
    QVERIFY(m_prefs.values().isEmpty());
    QVERIFY(m_secrets.values().isEmpty());
    QVERIFY(controller.session().isEmpty());
}

void TestSessionController::answerWithoutTokenSignsInWithoutToken()
{
    // A token from before sits in the secret store, and the answer below carries no token.
    awaitTask(m_secrets.write("session_token", "older-token"));
    m_server->script("POST", "/api/login",
                     Reply::json(200, Json{{"user", {{"email", "a@b.c"}, {"name", "A"}}}}));
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    awaitTask(controller.signIn(m_server->apiBase(), "a@b.c", "pw"));
    // With no officeEmail in the answer, the office falls back to the user's email. The session is
    // complete except for its token, so it is not signed in.
    QCOMPARE(controller.session(), Session("a@b.c", "A", "a@b.c", std::nullopt));
    QVERIFY(!controller.session().isSignedIn());
    // The older token must not be paired with the new session.
    QVERIFY(!m_secrets.values().contains("session_token"));
    SessionController restarted(&m_prefs, &m_secrets, &m_network);
    QCOMPARE(awaitTask(restarted.build()).token(), std::nullopt);
}

void TestSessionController::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // A 401 always gives the fixed wrong-credentials text, whatever its body says. Any other
    // status than 200, including 201, uses the body's error field when it is a string and the
    // generic text otherwise. A 200 whose body lacks a user object, or has fields of the wrong
    // type, also gives the generic text.
    QTest::newRow("401 with text") << 401 << QByteArray(R"({"error":"Bad credentials"})")
                                   << "That email or password is not correct.";
    QTest::newRow("401 not json") << 401 << QByteArray("nope")
                                  << "That email or password is not correct.";
    QTest::newRow("500 with text") << 500 << QByteArray(R"({"error":"Database down"})")
                                   << "Database down";
    QTest::newRow("500 empty object") << 500 << QByteArray("{}") << "Sign-in failed.";
    QTest::newRow("503 html") << 503 << QByteArray("<html>busy</html>") << "Sign-in failed.";
    QTest::newRow("403 error not text") << 403 << QByteArray(R"({"error":42})") << "Sign-in failed.";
    QTest::newRow("302 redirect") << 302 << QByteArray() << "Sign-in failed.";
    QTest::newRow("201 treated as other") << 201 << QByteArray(R"({"error":"Pending approval"})")
                                          << "Pending approval";
    QTest::newRow("200 not json") << 200 << QByteArray("OK") << "Sign-in failed.";
    QTest::newRow("200 array") << 200 << QByteArray("[]") << "Sign-in failed.";
    QTest::newRow("200 without user") << 200 << QByteArray(R"({"token":"t"})") << "Sign-in failed.";
    QTest::newRow("200 user not object") << 200 << QByteArray(R"({"token":"t","user":"me"})")
                                         << "Sign-in failed.";
    QTest::newRow("200 email number") << 200
                                      << QByteArray(R"({"token":"t","user":{"email":7}})")
                                      << "Sign-in failed.";
    QTest::newRow("200 officeEmail array")
        << 200 << QByteArray(R"({"token":"t","user":{"email":"a@b","officeEmail":[]}})")
        << "Sign-in failed.";
    QTest::newRow("200 token number")
        << 200 << QByteArray(R"({"token":5,"user":{"email":"a@b"}})") << "Sign-in failed.";
}

void TestSessionController::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // Raw replies let the body be any bytes, not only valid JSON.
    m_server->script("POST", "/api/login", Reply::raw(status, body));
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    QTEST(signInError(controller, FakeBackOffice::demoEmail, FakeBackOffice::demoPassword), "error");
    // A failed sign-in writes to neither store.
    QVERIFY(m_prefs.values().isEmpty());
    QVERIFY(m_secrets.values().isEmpty());
}

void TestSessionController::failedSignInKeepsEverything()
{
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail,
                                     FakeBackOffice::demoPassword));
    const Session before = controller.session();
    const auto prefsBefore = m_prefs.values();
    const auto secretsBefore = m_secrets.values();
    // The spy is made after the first sign-in, so it counts only what the failed attempts emit.
    QSignalSpy changed(&controller, &SessionController::sessionChanged);

    // The demo server's own answer to a wrong password.
    QCOMPARE(signInError(controller, FakeBackOffice::demoEmail, "wrong"),
             QStringLiteral("That email or password is not correct."));
    // A known email with another account's password gets the same text as a wrong password.
    QCOMPARE(signInError(controller, FakeBackOffice::soloEmail, FakeBackOffice::demoPassword),
             QStringLiteral("That email or password is not correct."));
    QCOMPARE(controller.session(), before);
    QCOMPARE(m_prefs.values(), prefsBefore);
    QCOMPARE(m_secrets.values(), secretsBefore);
    QCOMPARE(changed.count(), 0);
}

void TestSessionController::unreachableServer_data()
{
    // kind picks how the server cannot be reached: 0 is a reply that never comes, 1 is a
    // connection closed without a reply, and 2 is a port where nothing listens.
    QTest::addColumn<int>("kind");
    QTest::newRow("time-out") << 0;
    QTest::newRow("dropped") << 1;
    QTest::newRow("refused") << 2;
}

void TestSessionController::unreachableServer()
{
    QFETCH(int, kind);
    QString apiBase = m_server->apiBase();
    if (kind == 0)
        m_server->script("POST", "/api/login", Reply::hanging());
    if (kind == 1)
        m_server->script("POST", "/api/login", Reply::dropped());
    // The probe only finds a free port. It is destroyed when this block ends, which closes the
    // port again, so connecting to it is refused.
    if (kind == 2) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        apiBase = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    // The 200 ms timeout keeps the hanging case short. A timeout, a dropped connection and a
    // refusal all expect the same message, naming the address tried.
    controller.setSignInTimeout(200ms);
    QString error;
    try {
        awaitTask(controller.signIn(apiBase, FakeBackOffice::demoEmail,
                                         FakeBackOffice::demoPassword));
    } catch (const SignInFailed &failure) {
        error = failure.error();
    }
    QCOMPARE(error, QStringLiteral("Cannot reach the server at ") + apiBase + cannotReachSuffix);
    QVERIFY(m_prefs.values().isEmpty());
}

void TestSessionController::secretStoreFailureFailsSignIn()
{
    // Writing the token throws, so the sign-in fails even though the server accepted the
    // credentials.
    FailingSecretStore secrets;
    SessionController controller(&m_prefs, &secrets, &m_network);
    QString error;
    try {
        awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail,
                                         FakeBackOffice::demoPassword));
    } catch (const SignInFailed &failure) {
        error = failure.error();
    }
    // Only the presence of a message is checked, not its wording.
    QVERIFY(!error.isEmpty());
    // Nothing falls back to the preference store.
    QVERIFY(m_prefs.values().isEmpty());
    QVERIFY(controller.session().isEmpty());
}

void TestSessionController::preferenceFailureRestoresPreviousToken()
{
    // Only the preference write fails here. Afterwards the secret entry must still be the token
    // held before the sign-in, so a failed save does not leave the new token behind.
    ReadOnlyPreferences prefs;
    awaitTask(m_secrets.write("session_token", "previous"));
    SessionController controller(&prefs, &m_secrets, &m_network);
    QString error;
    try {
        awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail,
                                         FakeBackOffice::demoPassword));
    } catch (const SignInFailed &failure) {
        error = failure.error();
    }
    // The message thrown by the preference store is passed through unchanged as the sign-in error.
    QCOMPARE(error, QStringLiteral("Could not save the terminal's settings."));
    QCOMPARE(m_secrets.values().value("session_token"), QStringLiteral("previous"));
    QVERIFY(controller.session().isEmpty());
}

void TestSessionController::restore_data()
{
    // The rows cover an entry that is missing, not JSON, of the wrong shape, empty, or holding a
    // token that is not text. Each one restores as an empty session.
    QTest::addColumn<std::optional<QString>>("entry");
    QTest::newRow("absent") << std::optional<QString>();
    QTest::newRow("not json") << std::optional<QString>("{email:");
    QTest::newRow("email is a number") << std::optional<QString>(R"({"email":3,"office":"o"})");
    QTest::newRow("array") << std::optional<QString>(R"([{"office":"o"}])");
    QTest::newRow("empty text") << std::optional<QString>("");
    QTest::newRow("legacy token is a number")
        << std::optional<QString>(R"({"email":"a","office":"o","token":12})");
}

void TestSessionController::restore()
{
    QFETCH(std::optional<QString>, entry);
    if (entry)
        m_prefs.setString("session", *entry);
    // A stray token with no readable session entry beside it is not used on its own.
    awaitTask(m_secrets.write("session_token", "stray"));
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    QSignalSpy changed(&controller, &SessionController::sessionChanged);
    // Even an empty restore finishes in Ready and emits sessionChanged once.
    QCOMPARE(awaitTask(controller.build()), Session());
    QCOMPARE(controller.state(), SessionController::State::Ready);
    QCOMPARE(changed.count(), 1);
    // Restoring never rewrites an unreadable entry.
    QCOMPARE(m_prefs.getString("session"), entry);
}

void TestSessionController::restoreWithToken()
{
    // A name stored as null reads back as absent. The token from the secret store completes a
    // signed-in session.
    m_prefs.setString("session", R"({"email":"a@b.c","name":null,"office":"o@b.c"})");
    awaitTask(m_secrets.write("session_token", "tok"));
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    const Session restored = awaitTask(controller.build());
    QCOMPARE(restored, Session("a@b.c", std::nullopt, "o@b.c", "tok"));
    QVERIFY(restored.isSignedIn());
}

void TestSessionController::legacyTokenMovesToSecretStore()
{
    // An older entry that still carries its token inside the preference JSON.
    m_prefs.setString("session",
                      R"({"email":"a@b.c","name":"Ann","office":"o@b.c","token":"legacy-tok"})");
    // The secret store holds a different token. The token in the entry wins and overwrites it.
    awaitTask(m_secrets.write("session_token", "older"));
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    const Session restored = awaitTask(controller.build());
    QCOMPARE(restored, Session("a@b.c", "Ann", "o@b.c", "legacy-tok"));
    QVERIFY(restored.isSignedIn());
    QCOMPARE(m_secrets.values().value("session_token"), QStringLiteral("legacy-tok"));
    // After the move, the entry is rewritten in its token-free form.
    QCOMPARE(m_prefs.getString("session"),
             std::optional<QString>(R"({"email":"a@b.c","name":"Ann","office":"o@b.c"})"));
    verifyTokenNotInPreferences("legacy-tok");

    // The next start finds the token in the protected store only.
    SessionController restarted(&m_prefs, &m_secrets, &m_network);
    QCOMPARE(awaitTask(restarted.build()), restored);
}

void TestSessionController::legacyTokenStaysWhenSecretStoreFails()
{
    const QString entry = R"({"email":"a@b.c","name":"Ann","office":"o@b.c","token":"legacy-tok"})";
    m_prefs.setString("session", entry);
    FailingSecretStore secrets;
    SessionController controller(&m_prefs, &secrets, &m_network);
    // The secret store can be neither read nor written here, yet the token from the entry is still
    // used.
    const Session restored = awaitTask(controller.build());
    QCOMPARE(restored.token(), std::optional<QString>("legacy-tok"));
    // Dropping the key now would lose the token: the move is tried again next start.
    QCOMPARE(m_prefs.getString("session"), std::optional<QString>(entry));
}

void TestSessionController::restoreWithUnreachableSecretStoreIsSignedOut()
{
    // The entry has no token and the secret store cannot be read. Restore then gives the session
    // without a token instead of failing, and it leaves the entry in place.
    m_prefs.setString("session", R"({"email":"a@b.c","name":null,"office":"o@b.c"})");
    FailingSecretStore secrets;
    SessionController controller(&m_prefs, &secrets, &m_network);
    const Session restored = awaitTask(controller.build());
    QCOMPARE(restored, Session("a@b.c", std::nullopt, "o@b.c", std::nullopt));
    QVERIFY(!restored.isSignedIn());
    QVERIFY(m_prefs.getString("session").has_value());
}

void TestSessionController::signOutThenRestartIsEmpty()
{
    SessionController controller(&m_prefs, &m_secrets, &m_network);
    awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail,
                                     FakeBackOffice::demoPassword));
    QSignalSpy changed(&controller, &SessionController::sessionChanged);
    // Sign-out empties both stores and publishes an empty session with a single signal.
    awaitTask(controller.signOut());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.session(), Session());
    QVERIFY(m_prefs.values().isEmpty());
    QVERIFY(m_secrets.values().isEmpty());

    SessionController restarted(&m_prefs, &m_secrets, &m_network);
    QCOMPARE(awaitTask(restarted.build()), Session());
}

// A locked keyring: sign-out fails and the session stays, published and stored, also after a
// restart.
void TestSessionController::signOutThatCannotForgetTheTokenKeepsTheSession()
{
    // The sign-in below succeeds with this store and leaves the token in it, as the contains check
    // further down shows. Only the sign-out step fails.
    LockedSecretStore secrets;
    SessionController controller(&m_prefs, &secrets, &m_network);
    awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail, FakeBackOffice::demoPassword));
    const Session signedIn = controller.session();
    const std::optional<QString> entry = m_prefs.getString(SessionController::sessionKey);
    QVERIFY(signedIn.isSignedIn());
    QVERIFY(entry);
    QSignalSpy changed(&controller, &SessionController::sessionChanged);
    bool failed = false;
    try {
        awaitTask(controller.signOut());
    } catch (const TillError &) {
        failed = true;
    }
    QVERIFY(failed);
    // Nothing is published or erased. The preference entry, the secret entry and the live session
    // all stay, so a restart restores the same signed-in session.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(controller.session(), signedIn);
    QCOMPARE(m_prefs.getString(SessionController::sessionKey), entry);
    QVERIFY(secrets.values().contains(SessionController::tokenKey));

    SessionController restarted(&m_prefs, &secrets, &m_network);
    QCOMPARE(awaitTask(restarted.build()), signedIn);
}

namespace {

// Holds the next read until released, so a restore can be caught in the middle.
class GatedSecretStore : public MemorySecretStore
{
public:
    // When the gate is set, this read clears it and polls every 5 ms until released becomes true,
    // then reads normally. Later reads are not held.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (gateNextRead) {
            gateNextRead = false;
            while (!released)
                co_await QCoro::sleepFor(5ms);
        }
        co_return co_await MemorySecretStore::read(key);
    }
    bool gateNextRead = false;
    bool released = false;
};

} // namespace

void TestSessionController::slowRestoreDoesNotUndoSignIn()
{
    m_prefs.setString("session", R"({"email":"old@b.c","name":null,"office":"old@b.c"})");
    GatedSecretStore secrets;
    awaitTask(secrets.write("session_token", "old-token"));
    SessionController controller(&m_prefs, &secrets, &m_network);

    // The gate is set before build() starts, so the restore's first secret-store read is the one
    // held.
    secrets.gateNextRead = true;
    bool restored = false;
    // The closure must outlive the coroutine that refers to its captures.
    auto body = [&]() -> QCoro::Task<> {
        co_await controller.build();
        restored = true;
    };
    // Calling body() starts the restore, which runs until it waits at the gate. The task is kept
    // in restoring for the rest of the test.
    auto restoring = body();
    awaitTask(controller.signIn(m_server->apiBase(), FakeBackOffice::demoEmail,
                                     FakeBackOffice::demoPassword));
    // The sign-in has finished while the restore is still waiting at the gate.
    QVERIFY(!restored);
    QSignalSpy changed(&controller, &SessionController::sessionChanged);
    secrets.released = true;
    // QTRY_VERIFY spins the event loop until the restore completes. The late restore must neither
    // replace the newer signed-in session nor emit sessionChanged.
    QTRY_VERIFY(restored);
    QCOMPARE(controller.session().email(), std::optional<QString>(FakeBackOffice::demoEmail));
    QCOMPARE(changed.count(), 0);
}

QTEST_GUILESS_MAIN(TestSessionController)
#include "tst_session_controller.moc"
