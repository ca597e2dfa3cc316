#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QProcess;
class QTemporaryFile;

// The start-up splash's one ending: the timer runs out, or the clip cannot be played, whichever
// comes first. The clip is started out of sight and its own end does not end the splash. It
// plays in a player program of its own (tiloma_clip_player), which the splash ends with it: the
// media stack a player loads cannot be unloaded from the till's own process.
class SplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool finished READ isFinished NOTIFY finishedChanged)
    Q_PROPERTY(bool clipStarted READ isClipStarted NOTIFY clipStartedChanged)
    Q_PROPERTY(int durationMs READ durationMs WRITE setDurationMs NOTIFY durationMsChanged)
    Q_PROPERTY(QUrl clipSource READ clipSource WRITE setClipSource NOTIFY clipSourceChanged)
    Q_PROPERTY(QString playerProgram READ playerProgram WRITE setPlayerProgram NOTIFY playerProgramChanged)

public:
    static constexpr int kDurationMs = 6000;

    explicit SplashController(QObject *parent = nullptr);
    ~SplashController() override;

    bool isFinished() const { return m_finished; }
    bool isClipStarted() const { return m_clipStarted; }
    int durationMs() const { return m_durationMs; }
    void setDurationMs(int ms);
    QUrl clipSource() const { return m_clipSource; }
    void setClipSource(const QUrl &source);
    // The player program; empty: no video playback here.
    QString playerProgram() const { return m_playerProgram; }
    void setPlayerProgram(const QString &program);
    bool isTimerRunning() const { return m_timer.isActive(); }
    bool isPlayerRunning() const;

    // Starts the timer and the clip; once. A clip that cannot be read or played, or no player,
    // ends the splash at once.
    Q_INVOKABLE void start();
    // The player is playing: the splash keeps its timer.
    Q_INVOKABLE void clipPlaying();
    // The clip could not be opened, initialised or played: the splash ends at once.
    Q_INVOKABLE void clipFailed();
    // Ends the splash unless it has ended already, and lets go of the player.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    // Exactly once.
    void done();
    void finishedChanged();
    void clipStartedChanged();
    void durationMsChanged();
    void clipSourceChanged();
    void playerProgramChanged();

private:
    void startPlayer();
    void readPlayer();
    void stopPlayer();

    QTimer m_timer;
    QUrl m_clipSource = QUrl(QStringLiteral("qrc:/assets/brand/file.mp4"));
    QString m_playerProgram;
    QProcess *m_player = nullptr;
    QTemporaryFile *m_clipFile = nullptr;
    int m_durationMs = kDurationMs;
    bool m_started = false;
    bool m_finished = false;
    bool m_clipStarted = false;
};
