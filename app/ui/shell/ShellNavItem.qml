import QtQuick
import QtQuick.Controls.Material
import TilomaEPOS

// One destination of the rail: an icon box and the label; the whole row reacts to a tap.
ItemDelegate {
    id: item

    required property string label
    required property string iconName
    property bool selected: false

    implicitHeight: 48
    leftPadding: 12
    rightPadding: 12
    Accessible.name: label

    background: Item {}

    contentItem: Row {
        spacing: 12

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 32
            radius: 16
            color: item.selected ? PosTheme.brandTint : "transparent"

            PosIcon {
                anchors.centerIn: parent
                name: item.iconName
                size: 22
                color: item.selected ? PosTheme.brand : PosTheme.scheme.onSurfaceVariant
            }
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: item.label
            font.pixelSize: 15
            font.weight: item.selected ? Font.DemiBold : Font.Normal
            color: item.selected ? PosTheme.brand : PosTheme.scheme.onSurface
        }
    }
}
