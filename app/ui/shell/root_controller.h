#pragma once

#include "data/account/session.h"
#include "ui/context/app_context.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Chooses what fills the application frame: the splash once per start, then by the stored
// session a spinner (still loading, or failed), the shell (a token and an office) or sign-in; a
// database that could not be opened says so in place of all of them.
// Signing in or out never navigates: the session changes and the screen follows.
class RootController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *appContext READ appContext WRITE setAppContext NOTIFY appContextChanged)
    Q_PROPERTY(bool splashDone READ splashDone WRITE setSplashDone NOTIFY screenChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    // Changes whenever the content must be built afresh (a new shell for every new session).
    Q_PROPERTY(QString contentKey READ contentKey NOTIFY screenChanged)

public:
    enum class Screen { Splash, Spinner, SignIn, Shell, StoreFailed };
    Q_ENUM(Screen)

    explicit RootController(QObject *parent = nullptr);

    static Screen screenFor(bool splashDone, AppContext::SessionState state, const Session &session,
                            bool storeFailed = false);

    AppContext *appContext() const { return m_context; }
    // Starts the session and theme loads of the context.
    void setAppContext(AppContext *context);

    bool splashDone() const { return m_splashDone; }
    // Only ever from false to true: the splash is shown once per start.
    void setSplashDone(bool done);

    Screen screen() const { return m_screen; }
    QString contentKey() const { return m_contentKey; }

Q_SIGNALS:
    void appContextChanged();
    void screenChanged();

private:
    void update();

    QPointer<AppContext> m_context;
    bool m_splashDone = false;
    Screen m_screen = Screen::Splash;
    QString m_contentKey = QStringLiteral("splash");
};
