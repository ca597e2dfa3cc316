pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The row of open bills above the sale screen: the current order (unless it sits on a table),
// every bill on a table, and "New" for a fresh order.
Rectangle {
    id: bar

    // Rows: orderId, label, amountText, selected.
    required property RowModel chips

    signal chipTapped(string orderId)
    signal newRequested()

    implicitHeight: 52
    color: PosTheme.colors.posSurface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 4
        spacing: 4

        ListView {
            id: list
            objectName: "openOrdersList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: bar.chips

            delegate: AbstractButton {
                id: chip
                required property string orderId
                required property string label
                required property string amountText
                required property bool selected
                required property int index
                objectName: "orderChip" + index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                // A finger's height to hit; the pill is drawn 36 high.
                height: 48
                topInset: 6
                bottomInset: 6
                leftPadding: 14
                rightPadding: 14
                onClicked: {
                    if (!chip.selected)
                        bar.chipTapped(chip.orderId)
                }
                background: Rectangle {
                    radius: height / 2
                    color: chip.selected ? PosTheme.brand : PosTheme.colors.posIdle
                    opacity: chip.down && !chip.selected ? 0.8 : 1
                }
                contentItem: RowLayout {
                    spacing: 8
                    Label {
                        objectName: chip.objectName + "Label"
                        text: chip.label
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.bold: true
                        color: chip.selected ? "white" : PosTheme.scheme.onSurface
                    }
                    Label {
                        objectName: chip.objectName + "Amount"
                        text: chip.amountText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: chip.selected ? "white" : PosTheme.scheme.onSurface
                    }
                }
            }
        }

        Button {
            id: newButton
            objectName: "openOrdersNew"
            flat: true
            text: "New"
            onClicked: bar.newRequested()
            contentItem: RowLayout {
                spacing: 4
                PosIcon {
                    name: "add"
                    size: 20
                    color: PosTheme.brand
                }
                Label {
                    text: newButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: PosTheme.brand
                }
            }
        }
    }
}
