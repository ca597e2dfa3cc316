import QtQuick
import QtQuick.Controls.Material
import TilomaEPOS

// The desktop's title strip: the till's name and the compact status badge.
Rectangle {
    id: strip

    required property SyncBadge status

    implicitHeight: 22
    color: PosTheme.darkBar

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        PosIcon {
            anchors.verticalCenter: parent.verticalCenter
            // A till: display on top, keyed drawer below.
            path: "M7 2.5 H17 V8.5 H7 Z M3 10.5 H21 V21.5 H3 Z M6 13.5 H8.2 V15.5 H6 Z M10 13.5 H12.2 V15.5 H10 Z M14 13.5 H18 V15.5 H14 Z M6 17.5 H18 V19 H6 Z"
            size: 13
            color: "white"
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "TilomaEPOS"
            color: "white"
            font.pixelSize: 12
        }
    }

    ShellSyncBadge {
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        status: strip.status
        compact: true
    }
}
