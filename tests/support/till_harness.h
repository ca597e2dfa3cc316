#pragma once

// A whole till for the shell's tests: the application context over a real database file in a
// temporary folder, in-memory preferences and secrets, and the fake back office on 127.0.0.1.

#include "fakes/await_task.h"
#include "fakes/fake_back_office.h"

#include "platform/connectivity.h"
#include "data/account/session.h"
#include "data/account/session_controller.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "ui/context/app_context.h"

#include <QFuture>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

// The value of a store statement, waited for on the calling thread.
template<typename T> T result(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A network monitor that always reports a wired connection.
class WiredConnectivity : public Connectivity
{
public:
    QStringList current() const override { return {QStringLiteral("ethernet")}; }
};

struct TillHarness
{
    QTemporaryDir folder;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    FakeBackOffice server;
    std::unique_ptr<AppContext> context;

    // Quick retries, no splash clip, and a splash of the given length.
    AppPlatform platform(int splashMs = 0)
    {
        AppPlatform platform;
        platform.preferences = preferences;
        platform.secrets = secrets;
        const QString path = folder.path();
        platform.databaseFolder = [path] { return path; };
        platform.connectivity = [] { return std::make_unique<WiredConnectivity>(); };
        platform.apiBase = server.apiBase();
        platform.wsUrl = server.wsUrl();
        platform.retry.first = std::chrono::milliseconds(1);
        platform.retry.cap = std::chrono::milliseconds(8);
        platform.splashClip = QUrl();
        platform.splashDurationMs = splashMs;
        return platform;
    }

    bool start(int splashMs = 0)
    {
        if (!folder.isValid() || !server.start())
            return false;
        context = std::make_unique<AppContext>(platform(splashMs));
        return true;
    }

    // A session stored as a terminal keeps it across restarts (token in the protected store).
    void storeSession(std::optional<QString> office, std::optional<QString> token,
                      const QString &email = FakeBackOffice::demoEmail)
    {
        const Session session(email, QStringLiteral("Demo Manager"), office, std::nullopt);
        preferences->setString(SessionController::sessionKey, toQString(session.toJson().dump()));
        if (token)
            awaitTask(secrets->write(SessionController::tokenKey, *token));
    }

    void storeSignedInSession()
    {
        storeSession(FakeBackOffice::demoOffice, server.issueToken(FakeBackOffice::demoEmail));
    }

    // Started with the demo manager's session stored and restored: a signed-in till.
    bool startSignedIn()
    {
        if (!start())
            return false;
        storeSignedInSession();
        return restore() && context->isSignedIn();
    }

    // Restores the stored session and waits until it is published.
    bool restore()
    {
        context->start();
        return QTest::qWaitFor([this] { return context->sessionState() != AppContext::SessionState::Loading; });
    }

    void signIn(const QString &email = FakeBackOffice::demoEmail,
                const QString &password = FakeBackOffice::demoPassword)
    {
        awaitTask(context->sessionController()->signIn(server.apiBase(), email, password));
    }

    ~TillHarness()
    {
        context.reset();
    }
};
