pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// The sale screen's categories on tablets and desktops: a list down the right side.
Item {
    id: rail
    required property ProductGridController grid

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: PosTheme.colors.posLine
    }

    ListView {
        objectName: "categoryRail"
        anchors.fill: parent
        anchors.leftMargin: 1
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: rail.grid.categories

        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "categoryRow" + index
            readonly property bool shown: modelData.shown
            width: ListView.view.width
            height: 48
            leftPadding: 16
            rightPadding: 12
            onClicked: rail.grid.selectCategory(row.modelData.name)
            background: Rectangle {
                color: row.shown ? PosTheme.categoryColor(row.modelData.name) : "transparent"
            }
            contentItem: Label {
                text: row.modelData.name
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.pixelSize: 16
                color: row.shown ? PosTheme.readableOn(PosTheme.categoryColor(row.modelData.name)) : PosTheme.scheme.onSurface
            }
        }
    }
}
