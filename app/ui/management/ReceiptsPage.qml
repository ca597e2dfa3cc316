pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The shell's Receipts section: the closed sales of the back office, filtered by date, with a
// preview and reprint of any of them. The rules live in ReceiptsPageController; the filter and
// list belong to the application, so they stay when staff leave the section.
Item {
    id: page

    readonly property alias controller: controller

    ReceiptsPageController {
        id: controller
        appContext: AppContext
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: PosLayoutX.isPhone ? 16 : 24
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "receiptsTitle"
                Layout.fillWidth: true
                text: controller.titleText
                textFormat: Text.PlainText
                font.pixelSize: 26
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
            }
            ToolButton {
                id: refreshButton
                objectName: "receiptsRefresh"
                ToolTip.visible: hovered
                ToolTip.text: "Refresh"
                onClicked: controller.refresh()
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    ManagementIcon {
                        anchors.centerIn: parent
                        icon: "refresh"
                        size: 24
                        color: PosTheme.scheme.onSurfaceVariant
                    }
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8

            FilterChip {
                objectName: "receiptsChipAll"
                text: "All"
                selected: controller.allSelected
                onTapped: controller.showAll()
            }
            FilterChip {
                objectName: "receiptsChipToday"
                text: "Today"
                selected: controller.todaySelected
                onTapped: controller.showToday()
            }
            FilterChip {
                objectName: "receiptsChipRange"
                text: controller.rangeLabel
                iconName: "date_range"
                selected: controller.rangeSelected
                onTapped: rangePicker.show()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "receiptsSpinner"
                anchors.centerIn: parent
                visible: controller.listState === "loading"
                running: visible
            }

            ColumnLayout {
                objectName: "receiptsError"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: controller.listState === "error"
                spacing: 8
                ManagementIcon {
                    Layout.alignment: Qt.AlignHCenter
                    icon: "cloud_off"
                    size: 40
                    color: PosTheme.hint
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Receipt history needs the network."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    objectName: "receiptsErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: PosTheme.hint
                }
            }

            Label {
                objectName: "receiptsEmpty"
                anchors.centerIn: parent
                visible: controller.listState === "empty"
                text: "No receipts in this period."
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: PosTheme.hint
            }

            Rectangle {
                objectName: "receiptsCard"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: Math.min(parent.height, list.contentHeight + 2)
                visible: controller.listState === "list"
                radius: 12
                color: PosTheme.scheme.surfaceContainerLow
                border.width: 1
                border.color: PosTheme.scheme.outlineVariant
                clip: true

                ListView {
                    id: list
                    objectName: "receiptsList"
                    anchors.fill: parent
                    anchors.margins: 1
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    model: controller.rows
                    ScrollIndicator.vertical: ScrollIndicator {}
                    delegate: ItemDelegate {
                        id: row
                        required property string receiptId
                        required property string title
                        required property string subtitle
                        required property int index
                        objectName: "receiptRow" + index
                        width: ListView.view.width
                        height: 64
                        onClicked: receiptDialog.show(row.receiptId)

                        contentItem: RowLayout {
                            spacing: 14
                            PosIcon {
                                name: "receipt_long"
                                size: 24
                                color: PosTheme.brand
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    objectName: row.objectName + "Title"
                                    Layout.fillWidth: true
                                    text: row.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 16
                                    font.weight: Font.DemiBold
                                    color: PosTheme.scheme.onSurface
                                }
                                Label {
                                    objectName: row.objectName + "Subtitle"
                                    Layout.fillWidth: true
                                    text: row.subtitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: PosTheme.hint
                                    elide: Text.ElideRight
                                }
                            }
                            ManagementIcon {
                                icon: "chevron_right"
                                size: 22
                                color: PosTheme.hint
                            }
                        }

                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 1
                            visible: row.index < list.count - 1
                            color: PosTheme.scheme.outlineVariant
                        }
                    }
                }
            }
        }
    }

    DateRangePicker {
        id: rangePicker
        objectName: "receiptsRangePicker"
        picker: controller.picker
        onSaved: controller.saveRange()
    }

    ReceiptDialog {
        id: receiptDialog
        objectName: "receiptDialog"
        receipt: controller.dialog
    }
}
