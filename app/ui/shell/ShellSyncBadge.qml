import QtQuick
import QtQuick.Controls.Material
import TilomaEPOS

// The sync status: a pill tinted in the state's colour, smaller in the desktop title strip. The
// tooltip says what the state means; what a touch screen must not miss the shell says in a line
// of its own.
Item {
    id: badge

    // None while a page that shows it has not been given the shell's.
    property SyncBadge status: null
    property bool compact: false

    readonly property color tint: status ? status.color : "transparent"
    readonly property var _clouds: ({
        "cloud_done": "M6.5 19.5 A4.6 4.6 0 0 1 5.9 10.36 A6.2 6.2 0 0 1 17.8 9.3 A4.6 4.6 0 0 1 17.6 19.5 Z M10.6 16.6 L7.6 13.6 L8.9 12.3 L10.6 14 L15.1 9.5 L16.4 10.8 Z",
        "cloud_sync": "M6.5 19.5 A4.6 4.6 0 0 1 5.9 10.36 A6.2 6.2 0 0 1 17.8 9.3 A4.6 4.6 0 0 1 17.6 19.5 Z M8.4 12.6 A3.8 3.8 0 0 1 14.8 10.8 L16 9.6 V13.4 H12.2 L13.5 12.1 A2 2 0 0 0 10.2 12.9 Z M15.6 14.4 A3.8 3.8 0 0 1 9.2 16.2 L8 17.4 V13.6 H11.8 L10.5 14.9 A2 2 0 0 0 13.8 14.1 Z",
        "cloud_off": "M6.5 19.5 A4.6 4.6 0 0 1 5.9 10.36 A6.2 6.2 0 0 1 17.8 9.3 A4.6 4.6 0 0 1 17.6 19.5 Z M3.2 4.6 L4.6 3.2 L20.8 19.4 L19.4 20.8 Z"
    })

    implicitWidth: row.implicitWidth + (compact ? 12 : 20)
    implicitHeight: row.implicitHeight + 8

    Rectangle {
        objectName: "syncBadgePill"
        anchors.fill: parent
        radius: height / 2
        color: PosTheme.alpha(badge.tint, 0.15)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: badge.compact ? 4 : 6

        PosIcon {
            objectName: "syncBadgeIcon"
            anchors.verticalCenter: parent.verticalCenter
            path: badge.status ? badge._clouds[badge.status.icon] || "" : ""
            size: badge.compact ? 13 : 16
            color: badge.tint
        }
        Label {
            objectName: "syncBadgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.status ? badge.status.text : ""
            textFormat: Text.PlainText
            color: badge.tint
            font.pixelSize: badge.compact ? 11 : 13
            font.weight: Font.DemiBold
        }
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: status ? status.tooltip : ""
    ToolTip.delay: 500
}
