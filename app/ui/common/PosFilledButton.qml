import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// A button filled in the brand colour with white text and an optional leading icon; on a fill
// white does not stand out from, the text is black. While busy it is disabled and shows a small
// spinner instead of its label; otherwise a disabled one is drawn muted.
Button {
    id: root

    // A PosIcon name; none when empty.
    property string iconName
    property bool busy: false
    property color fill: PosTheme.brand

    readonly property bool _muted: !enabled && !busy
    readonly property color _ink: _muted ? PosTheme.onDisabledFill : PosTheme.readableOn(fill)

    enabled: !busy
    implicitHeight: 44
    implicitWidth: Math.max(112, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: 20
    rightPadding: 20

    background: Rectangle {
        radius: 6
        color: root._muted ? PosTheme.disabledFill : root.fill
        opacity: root.down ? 0.85 : 1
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
                color: root._ink
            }
            Label {
                text: root.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: root._ink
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
            Material.accent: root._ink
        }
    }
}
