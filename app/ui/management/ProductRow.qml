pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// One product of the Products screen: thumbnail, name and tags, price and VAT, stock and its
// bar, and the add-stock button. Its fields are the list model's roles. A tap on the row asks
// for the product dialog, the button for the add-stock dialog.
Rectangle {
    id: row

    required property var pluId
    required property string name
    required property string thumbSource
    required property string thumbLetter
    required property bool hasTint
    required property color tint
    required property var tags
    required property string priceText
    required property bool noPrice
    required property string vatText
    required property string stockText
    required property string stockLevel
    required property real stockFraction

    property bool phone: false
    // The low-stock colours: the bar in orange, the stock figure in dark orange.
    required property color orange
    required property color darkOrange

    signal edit(var pluId)
    signal addStock(var pluId)

    readonly property bool out: stockLevel === "out"
    readonly property color stockInk: out ? PosTheme.scheme.error
                                          : (stockLevel === "low" ? row.darkOrange : PosTheme.scheme.onSurface)
    objectName: "productRow_" + pluId
    height: Math.max(72, rowLayout.implicitHeight + 20)
    radius: 12
    color: tap.pressed ? PosTheme.scheme.surfaceContainerHigh : PosTheme.scheme.surfaceContainerLow
    border.width: 1
    border.color: row.out ? PosTheme.alpha(PosTheme.scheme.error, 0.45) : PosTheme.scheme.outlineVariant

    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: row.edit(row.pluId)
    }

    RowLayout {
        id: rowLayout
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 4
        spacing: 12

        Rectangle {
            id: thumb
            objectName: row.objectName + "Thumb"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: 10
            clip: true
            color: PosTheme.alpha(row.hasTint ? row.tint : PosTheme.scheme.primaryContainer, 0.22)
            Image {
                id: picture
                anchors.fill: parent
                visible: status === Image.Ready
                source: row.thumbSource
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                sourceSize.width: 96
                sourceSize.height: 96
            }
            Label {
                objectName: row.objectName + "Letter"
                anchors.centerIn: parent
                visible: picture.status !== Image.Ready
                text: row.thumbLetter
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: row.objectName + "Name"
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: row.tags
                    delegate: Rectangle {
                        id: tagBox
                        required property var modelData
                        readonly property color ink: modelData.colorRole === "outline" ? PosTheme.scheme.outline
                                                                                       : PosTheme.scheme.onSurfaceVariant
                        implicitWidth: tagRow.implicitWidth + 12
                        implicitHeight: 20
                        radius: 6
                        color: PosTheme.scheme.surfaceContainerHighest
                        RowLayout {
                            id: tagRow
                            anchors.centerIn: parent
                            spacing: 3
                            ManagementIcon {
                                visible: tagBox.modelData.icon !== ""
                                icon: tagBox.modelData.icon
                                size: 12
                                color: tagBox.ink
                            }
                            Label {
                                text: tagBox.modelData.text
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: tagBox.ink
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Label {
                objectName: row.objectName + "Price"
                Layout.alignment: Qt.AlignRight
                text: row.priceText
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.Bold
                color: row.noPrice ? PosTheme.scheme.error : PosTheme.scheme.onSurface
            }
            Label {
                objectName: row.objectName + "Vat"
                Layout.alignment: Qt.AlignRight
                text: row.vatText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: PosTheme.hint
            }
        }

        ColumnLayout {
            // A fixed column, whatever its bar would take.
            Layout.fillWidth: false
            Layout.preferredWidth: row.phone ? 44 : 64
            Layout.maximumWidth: row.phone ? 44 : 64
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            Label {
                objectName: row.objectName + "Stock"
                Layout.alignment: Qt.AlignRight
                text: row.stockText
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: row.stockInk
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 4
                radius: 2
                color: PosTheme.scheme.surfaceContainerHighest
                Rectangle {
                    objectName: row.objectName + "Bar"
                    width: parent.width * row.stockFraction
                    height: parent.height
                    radius: 2
                    color: row.out ? PosTheme.scheme.error
                                   : (row.stockLevel === "low" ? row.orange : PosTheme.scheme.primary)
                }
            }
        }

        ToolButton {
            id: addButton
            objectName: row.objectName + "AddStock"
            implicitWidth: 44
            implicitHeight: 44
            ToolTip.visible: hovered
            ToolTip.text: "Add stock"
            onClicked: row.addStock(row.pluId)
            contentItem: Item {
                ManagementIcon {
                    anchors.centerIn: parent
                    icon: "add_box"
                    size: 24
                    color: PosTheme.brand
                }
            }
        }
    }
}
