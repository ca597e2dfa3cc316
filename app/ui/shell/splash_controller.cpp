#include "ui/shell/splash_controller.h"

SplashController::SplashController(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SplashController::finish);
}

void SplashController::setDurationMs(int ms)
{
    if (ms == m_durationMs || m_started)
        return;
    m_durationMs = ms;
    Q_EMIT durationMsChanged();
}

void SplashController::setClipSource(const QUrl &source)
{
    if (source == m_clipSource)
        return;
    m_clipSource = source;
    Q_EMIT clipSourceChanged();
}

void SplashController::start()
{
    if (m_started || m_finished)
        return;
    m_started = true;
    m_timer.start(m_durationMs);
}

void SplashController::clipPlaying()
{
    if (m_finished || m_clipStarted)
        return;
    m_clipStarted = true;
    Q_EMIT clipStartedChanged();
}

void SplashController::clipFailed()
{
    finish();
}

void SplashController::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    Q_EMIT finishedChanged();
    Q_EMIT done();
}
