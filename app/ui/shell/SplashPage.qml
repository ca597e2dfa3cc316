pragma ComponentBehavior: Bound
import QtQuick
import TilomaEPOS

// The start-up splash: the logo on black for six seconds while the muted clip plays out of
// sight (in a player program of its own); it ends at once when the clip cannot be played.
Rectangle {
    id: splash

    signal done()

    readonly property alias controller: splashController

    color: "black"

    SplashController {
        id: splashController
        durationMs: AppContext.splashDurationMs
        clipSource: AppContext.splashClip
        playerProgram: AppContext.splashPlayer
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

    Component.onCompleted: splashController.start()
}
