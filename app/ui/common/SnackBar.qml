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

    // At the top, clear of `clearance` pixels at the window's left (a page's back arrow): for a
    // page whose foot holds what staff must see.
    property bool atTop: false
    property real clearance: 0

    function show(message, duration) {
        atTop = false
        clearance = 0
        showHere(message, duration)
    }
    function showAtTop(message, duration, leftClearance) {
        atTop = true
        clearance = leftClearance
        showHere(message, duration)
    }
    function showHere(message, duration) {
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
    topMargin: atTop ? 4 : 16

    width: parent ? Math.min(implicitContentWidth, 560, parent.width - 32 - clearance) : implicitContentWidth
    x: parent ? Math.max(clearance + 16, Math.round((parent.width - width) / 2)) : 0
    y: parent ? (atTop ? 4 : parent.height - height - 24) : 0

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
        // Slimmer at the top, so that two lines stay within a title bar.
        font.pixelSize: root.atTop ? 13 : 14
        maximumLineCount: root.atTop ? 2 : 1000
        elide: Text.ElideRight
        leftPadding: 16
        rightPadding: 16
        topPadding: root.atTop ? 4 : 14
        bottomPadding: topPadding
    }

    Timer {
        id: hideTimer
        onTriggered: root.close()
    }
}
