/*
 * Ends the start-up splash once, on whichever comes first: the single-shot timer running out or
 * the clip failing. start() arms the timer and launches an external player process on a temporary
 * copy of the clip. The player reports through lines on its standard output: "playing" marks the
 * clip as started, while "failed", a process error, or an exit before "playing" ends the splash.
 * finish() is the one exit: it stops the timer, kills and releases the player and its copy, and
 * emits done. The m_started and m_finished flags make start() and finish() run their work at most
 * once.
 */
#include "ui/shell/splash_controller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

namespace {

// The clip's bytes: from the application's resources (qrc:) or a local file; empty when it
// cannot be read.
QByteArray clipBytes(const QUrl &source)
{
    // A qrc: URL becomes the ":" resource path QFile reads. Any other scheme that is not a local
    // file leaves the path empty, so the clip counts as unreadable.
    QString path;
    if (source.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + source.path();
    else if (source.isLocalFile())
        path = source.toLocalFile();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

SplashController::SplashController(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SplashController::finish);
}

SplashController::~SplashController()
{
    stopPlayer();
}

void SplashController::setDurationMs(int ms)
{
    // Once started, the timer is already armed with the old value, so later changes are ignored.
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

void SplashController::setPlayerProgram(const QString &program)
{
    if (program == m_playerProgram)
        return;
    m_playerProgram = program;
    Q_EMIT playerProgramChanged();
}

bool SplashController::isPlayerRunning() const
{
    return m_player && m_player->state() != QProcess::NotRunning;
}

void SplashController::start()
{
    if (m_started || m_finished)
        return;
    m_started = true;
    m_timer.start(m_durationMs);
    startPlayer();
}

void SplashController::startPlayer()
{
    // An empty source, an unreadable or empty clip, or no player program ends the splash straight
    // away; the timer start() just armed is stopped again by finish().
    const QByteArray clip = m_clipSource.isEmpty() ? QByteArray() : clipBytes(m_clipSource);
    if (clip.isEmpty() || m_playerProgram.isEmpty()) {
        clipFailed();
        return;
    }
    // The player cannot read the application's resources: it gets a copy for the splash's life.
    m_clipFile = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/tiloma-splash-XXXXXX.mp4"), this);
    // Failing to open, fully write or flush the copy also ends the splash; finish() deletes the
    // half-made file through stopPlayer().
    if (!m_clipFile->open() || m_clipFile->write(clip) != clip.size() || !m_clipFile->flush()) {
        clipFailed();
        return;
    }
    m_player = new QProcess(this);
    m_player->setProcessChannelMode(QProcess::SeparateChannels);
    m_player->setStandardErrorFile(QProcess::nullDevice());
    connect(m_player, &QProcess::readyReadStandardOutput, this, &SplashController::readPlayer);
    // Any process error, including failing to start, ends the splash.
    connect(m_player, &QProcess::errorOccurred, this, [this](QProcess::ProcessError) { clipFailed(); });
    connect(m_player, &QProcess::finished, this, [this] {
        // Drains lines written just before exit, so a last "playing" still counts before the check
        // below.
        readPlayer();
        // A player that ends before it played could not play the clip.
        if (!m_clipStarted)
            clipFailed();
    });
    m_player->start(m_playerProgram, {m_clipFile->fileName()});
}

void SplashController::readPlayer()
{
    // The pointer is re-checked on each pass: a "failed" line reaches stopPlayer(), which nulls
    // m_player and ends the loop.
    while (m_player && m_player->canReadLine()) {
        const QByteArray line = m_player->readLine().trimmed();
        if (line == "playing")
            clipPlaying();
        else if (line == "failed")
            clipFailed();
    }
}

void SplashController::stopPlayer()
{
    if (m_player) {
        // The member is nulled and the signals are cut first, so the finished signal that the kill
        // raises cannot re-enter readPlayer() or clipFailed().
        QProcess *player = std::exchange(m_player, nullptr);
        player->disconnect(this);
        if (player->state() != QProcess::NotRunning) {
            // It also ends by itself once its input closes, should the kill not reach it.
            player->closeWriteChannel();
            player->kill();
            player->waitForFinished(1000);
        }
        // deleteLater, because this can run from inside the player's own readyRead handler.
        player->deleteLater();
    }
    // QTemporaryFile removes its file when it is deleted by default; the destructor also comes
    // through here.
    delete std::exchange(m_clipFile, nullptr);
}

void SplashController::clipPlaying()
{
    // A repeated "playing", or one arriving after the end, is ignored, so clipStartedChanged fires
    // at most once.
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
    // The guard makes done() fire exactly once, whether the timer, a failure or a QML call got
    // here first.
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    stopPlayer();
    Q_EMIT finishedChanged();
    Q_EMIT done();
}
