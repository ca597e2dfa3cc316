import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// A floating message near the foot of the window (not docked to the edge). show() replaces
// whatever message is up and restarts the clock.
Popup {
    id: root

    property string text
    // How long a message stays when show() is given no duration, in milliseconds.
    property int timeout: 4000

    function show(message, duration) {
        text = message
        hideTimer.interval = duration > 0 ? duration : timeout
        open()
        hideTimer.restart()
    }

    parent: Overlay.overlay
    z: 1000
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    margins: 16

    width: parent ? Math.min(implicitContentWidth, 560, parent.width - 32) : implicitContentWidth
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 24 : 0

    background: Rectangle {
        radius: 4
        color: PosTheme.scheme.inverseSurface
    }

    contentItem: Label {
        objectName: "snackBarText"
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: PosTheme.scheme.onInverseSurface
        font.pixelSize: 14
        leftPadding: 16
        rightPadding: 16
        topPadding: 14
        bottomPadding: 14
    }

    Timer {
        id: hideTimer
        onTriggered: root.close()
    }
}
