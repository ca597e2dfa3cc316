pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// The sale screen's categories on a phone: a scrolling row of pills; a tap shows that category.
Rectangle {
    id: strip
    required property ProductGridController grid
    implicitHeight: 52
    color: PosTheme.colors.posSurface

    ListView {
        objectName: "categoryStrip"
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: strip.grid.categories

        delegate: AbstractButton {
            id: pill
            required property var modelData
            required property int index
            objectName: "categoryPill" + index
            readonly property bool shown: modelData.shown
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            // A finger's height to hit; the pill is drawn 36 high.
            height: 48
            topInset: 6
            bottomInset: 6
            leftPadding: 16
            rightPadding: 16
            onClicked: strip.grid.selectCategory(pill.modelData.name)
            background: Rectangle {
                radius: height / 2
                color: pill.shown ? PosTheme.categoryColor(pill.modelData.name) : PosTheme.colors.posIdle
            }
            contentItem: Label {
                text: pill.modelData.name
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: pill.shown ? PosTheme.readableOn(PosTheme.categoryColor(pill.modelData.name)) : PosTheme.scheme.onSurface
            }
        }
    }
}
