// tiloma_clip_player <clip file>: plays the start-up splash's clip out of sight and without
// sound for the till, in a process of its own, so that the media stack it loads (some 65 MB that
// no player can give back) leaves with it when the splash ends. It writes "playing" once the clip
// is initialised and playing, or "failed" and exits when it cannot be played; it exits when the
// till closes its standard input.
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <utility>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Never shown: no display is needed, and none is touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The player's own diagnostics would otherwise reach the till's console.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        say("failed");
        return 1;
    }

    // The till closing the pipe (or going away) ends the player.
    QThread *watcher = QThread::create([] {
        while (std::fgetc(stdin) != EOF) {
        }
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    watcher->start();

    // No audio output: the clip plays muted.
    QMediaPlayer player;
    bool playing = false;
    bool failed = false;
    auto fail = [&failed] {
        if (std::exchange(failed, true))
            return;
        say("failed");
        QCoreApplication::exit(1);
    };
    if (!player.isAvailable()) {
        fail();
        std::_Exit(1);
    }
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &app, fail);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &app, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) {
            fail();
        } else if (!playing && player.playbackState() == QMediaPlayer::PlayingState
                   && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
            playing = true;
            say("playing");
        }
    });
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    player.play();
    const int code = app.exec();
    // The watcher is blocked on the pipe; the process ends with it.
    std::fflush(stdout);
    std::_Exit(code);
}
