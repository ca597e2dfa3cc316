/*
 * Picks what fills the application frame from the splash, store failure and session state, and
 * publishes it with a content key. update() recomputes both on each session, scope or store change
 * of the context, and on the splash ending.
 */
#include "ui/shell/root_controller.h"

RootController::RootController(QObject *parent) : QObject(parent) {}

RootController::Screen RootController::screenFor(bool splashDone, AppContext::SessionState state,
                                                 const Session &session, bool storeFailed)
{
    // The order of checks decides precedence: splash first, then a store failure over any session
    // state.
    if (!splashDone)
        return Screen::Splash;
    if (storeFailed)
        return Screen::StoreFailed;
    if (state != AppContext::SessionState::Ready)
        return Screen::Spinner;
    return session.isSignedIn() ? Screen::Shell : Screen::SignIn;
}

void RootController::setAppContext(AppContext *context)
{
    if (m_context == context)
        return;
    // Signals from a replaced context must no longer drive the screen.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (m_context) {
        connect(m_context, &AppContext::sessionChanged, this, &RootController::update);
        connect(m_context, &AppContext::scopeChanged, this, &RootController::update);
        connect(m_context, &AppContext::storeChanged, this, &RootController::update);
        // Started only after connecting, so its first changes reach update().
        m_context->start();
    }
    Q_EMIT appContextChanged();
    update();
}

void RootController::setSplashDone(bool done)
{
    // Only the first true counts; false never brings the splash back.
    if (!done || m_splashDone)
        return;
    m_splashDone = true;
    update();
}

void RootController::update()
{
    // Without a context the state counts as loading, so a spinner follows the splash.
    const AppContext::SessionState state = m_context ? m_context->sessionState() : AppContext::SessionState::Loading;
    const Session session = m_context ? m_context->session() : Session();
    const bool storeFailed = m_context && !m_context->storeFailure().isEmpty();
    const Screen screen = screenFor(m_splashDone, state, session, storeFailed);
    QString key;
    switch (screen) {
    case Screen::Splash:
        key = QStringLiteral("splash");
        break;
    case Screen::Spinner:
        key = QStringLiteral("spinner");
        break;
    case Screen::SignIn:
        key = QStringLiteral("signin");
        break;
    case Screen::Shell:
        // The screen stays Shell across sessions, so the generation in the key, for example
        // "shell:3" then "shell:4", is what gets the new shell built.
        key = QStringLiteral("shell:") + QString::number(m_context->sessionGeneration());
        break;
    case Screen::StoreFailed:
        key = QStringLiteral("store");
        break;
    }
    // screenChanged() is emitted only when the screen or key changed.
    if (screen == m_screen && key == m_contentKey)
        return;
    m_screen = screen;
    m_contentKey = key;
    Q_EMIT screenChanged();
}

