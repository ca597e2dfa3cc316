pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// A choice chip: filled with the brand colour and a white label when selected, outlined
// otherwise. A tap emits tapped() whether or not it is selected.
Item {
    id: chip

    property string text
    // A ManagementIcon name; none when empty.
    property string iconName
    property bool selected: false
    // The colour of a selected chip.
    property color fill: PosTheme.brand

    signal tapped()

    implicitWidth: Math.max(48, row.implicitWidth + 28)
    // A finger's height to hit; the chip is drawn 34 high.
    implicitHeight: 48

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 34
        radius: 8
        color: chip.selected ? chip.fill : (tap.pressed ? PosTheme.alpha(PosTheme.scheme.onSurface, 0.08) : "transparent")
        border.width: chip.selected ? 0 : 1
        border.color: PosTheme.scheme.outline
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        ManagementIcon {
            visible: chip.iconName !== ""
            icon: chip.iconName
            size: 16
            color: chip.selected ? "white" : PosTheme.scheme.onSurfaceVariant
        }
        Label {
            objectName: chip.objectName !== "" ? chip.objectName + "Label" : ""
            text: chip.text
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: chip.selected ? Font.DemiBold : Font.Normal
            color: chip.selected ? "white" : PosTheme.scheme.onSurface
        }
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: chip.tapped()
    }
}
