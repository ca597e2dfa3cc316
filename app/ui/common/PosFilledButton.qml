import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// A button filled in the brand colour with white text and an optional leading icon. While busy
// it is disabled and shows a small white spinner instead of its label.
Button {
    id: root

    // A PosIcon name; none when empty.
    property string iconName
    property bool busy: false
    property color fill: PosTheme.brand

    enabled: !busy
    implicitHeight: 44
    implicitWidth: Math.max(112, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: 20
    rightPadding: 20

    background: Rectangle {
        radius: 6
        color: root.fill
        opacity: root.down ? 0.85 : (root.enabled || root.busy ? 1 : 0.5)
    }

    contentItem: Item {
        // As wide as the label row (the first child), busy or not.
        implicitWidth: children[0].implicitWidth
        implicitHeight: 24

        RowLayout {
            anchors.centerIn: parent
            visible: !root.busy
            spacing: 8
            PosIcon {
                visible: root.iconName !== ""
                name: root.iconName
                size: 18
                color: "white"
            }
            Label {
                text: root.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: "white"
            }
        }

        BusyIndicator {
            objectName: root.objectName !== "" ? root.objectName + "Spinner" : ""
            anchors.centerIn: parent
            width: 22
            height: 22
            padding: 0
            visible: root.busy
            running: root.busy
            Material.accent: "white"
        }
    }
}
