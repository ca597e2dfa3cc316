pragma ComponentBehavior: Bound
import QtQuick
import QtMultimedia
import TilomaEPOS

// The start-up splash: the logo on black for six seconds while the muted clip plays out of
// sight; it ends at once when the clip cannot be played.
Rectangle {
    id: splash

    signal done()

    readonly property alias controller: splashController

    color: "black"

    SplashController {
        id: splashController
        durationMs: AppContext.splashDurationMs
        clipSource: AppContext.splashClip
        onDone: splash.done()
    }

    Image {
        objectName: "splashLogo"
        anchors.centerIn: parent
        width: 160
        fillMode: Image.PreserveAspectFit
        cache: false
        source: "qrc:/assets/brand/512x512.png"
        visible: status === Image.Ready
    }

    // The player exists only while there is a clip to try; it is never drawn (no video output).
    // An Instantiator, as Qt 6.4's Loader cannot make a bound component.
    Instantiator {
        id: clip
        active: false
        delegate: MediaPlayer {
            audioOutput: AudioOutput {
                muted: true
                volume: 0
            }
            onErrorOccurred: splashController.clipFailed()
            onMediaStatusChanged: {
                if (mediaStatus === MediaPlayer.InvalidMedia)
                    splashController.clipFailed()
            }
            onPlaybackStateChanged: {
                if (playbackState === MediaPlayer.PlayingState)
                    splashController.clipPlaying()
            }
            Component.onCompleted: {
                source = splashController.clipSource
                play()
            }
        }
    }

    Component.onCompleted: {
        splashController.start()
        if (String(splashController.clipSource) === "")
            splashController.clipFailed()
        else
            clip.active = true
    }

    // A splash that has ended lets go of its player at once.
    Connections {
        target: splashController
        function onDone() { clip.active = false }
    }
}
