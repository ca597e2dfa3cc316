pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The phone's basket: the order's lines and the bill's total in a sheet that opens at 60 % of
// the screen and drags up to 90 %. It stays current while open; a tap on a line opens the line
// editor over it.
BottomSheet {
    id: sheet

    required property SaleController controller

    // The offer colour of the live receipt.
    readonly property color _offer: PosTheme.scheme.tertiary.a > 0 ? PosTheme.scheme.tertiary : PosTheme.scheme.secondary

    initialHeightRatio: 0.6
    maxHeightRatio: 0.9

    Item {
        width: parent.width
        // The handle takes 28 of the sheet's height.
        height: Math.max(0, sheet.height - sheet.topPadding - sheet.bottomPadding - 28)

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Label {
                    objectName: "basketEmpty"
                    anchors.centerIn: parent
                    visible: !sheet.controller.hasLines
                    text: sheet.controller.basketEmptyText
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: PosTheme.hint
                }

                ListView {
                    id: lines
                    objectName: "basketLines"
                    anchors.fill: parent
                    visible: sheet.controller.hasLines
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: sheet.controller.basket
                    ScrollIndicator.vertical: ScrollIndicator {}

                    delegate: ItemDelegate {
                        id: row
                        required property string lineId
                        required property string title
                        required property string subtitle
                        required property string detail
                        required property string amountText
                        required property bool hasOffer
                        required property string offerName
                        required property string offerAmountText
                        required property int index
                        objectName: "basketRow" + index
                        width: ListView.view.width
                        leftPadding: 20
                        rightPadding: 20
                        topPadding: 8
                        bottomPadding: 8
                        onClicked: sheet.controller.openLine(row.lineId)
                        contentItem: RowLayout {
                            spacing: 12
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    objectName: row.objectName + "Title"
                                    Layout.fillWidth: true
                                    text: row.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 15
                                    color: PosTheme.scheme.onSurface
                                }
                                Label {
                                    objectName: row.objectName + "Subtitle"
                                    Layout.fillWidth: true
                                    text: row.subtitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: PosTheme.hint
                                }
                                Label {
                                    objectName: row.objectName + "Detail"
                                    Layout.fillWidth: true
                                    visible: row.detail !== ""
                                    text: row.detail
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 13
                                    color: PosTheme.hint
                                }
                                // The promotion on the line, as the live receipt shows it.
                                RowLayout {
                                    objectName: row.objectName + "Offer"
                                    Layout.fillWidth: true
                                    visible: row.hasOffer
                                    spacing: 4
                                    PosIcon {
                                        name: "sell"
                                        size: 12
                                        color: sheet._offer
                                    }
                                    Label {
                                        objectName: row.objectName + "OfferName"
                                        Layout.fillWidth: true
                                        text: row.offerName
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                        color: sheet._offer
                                    }
                                    Label {
                                        objectName: row.objectName + "OfferAmount"
                                        text: row.offerAmountText
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                        color: sheet._offer
                                    }
                                }
                            }
                            Label {
                                objectName: row.objectName + "Amount"
                                text: row.amountText
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: PosTheme.scheme.onSurface
                            }
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                // Drawn with blending: an opaque rule here, over the layered icons of the action
                // bar below the sheet, comes out broken where they lie.
                color: PosTheme.alpha(PosTheme.scheme.outlineVariant, 0.99)
            }

            // The bill's discount rows, the same as the wide screen's receipt shows. A column, not
            // a layout: the rows are made again as the bill changes while the sheet is shut, and a
            // shut sheet's layout kept the rows it had lost, which the window's next resize then
            // laid out (a crash).
            Column {
                objectName: "basketBreakdown"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 10
                visible: sheet.controller.receipt.showBreakdown
                spacing: 2
                Repeater {
                    model: sheet.controller.receipt.showBreakdown ? sheet.controller.receipt.breakdownRows : []
                    delegate: RowLayout {
                        id: breakdownRow
                        required property var modelData
                        required property int index
                        width: parent ? parent.width : 0
                        Label {
                            objectName: "basketBreakdown" + breakdownRow.index + "Label"
                            Layout.fillWidth: true
                            text: breakdownRow.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            color: breakdownRow.modelData.reduction ? sheet._offer : PosTheme.hint
                        }
                        Label {
                            objectName: "basketBreakdown" + breakdownRow.index + "Amount"
                            text: breakdownRow.modelData.amountText
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: breakdownRow.modelData.reduction ? sheet._offer : PosTheme.hint
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 12
                Label {
                    Layout.fillWidth: true
                    text: "Total"
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.bold: true
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    objectName: "basketTotal"
                    text: sheet.controller.totalText
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.bold: true
                    color: PosTheme.scheme.onSurface
                }
            }

            // A bill paid in part: what was taken and what is left. Rows that stay, shown or not:
            // rows made and lost as the bill changes under a shut sheet crash the layout.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 4
                visible: sheet.controller.paidText !== ""
                Label {
                    Layout.fillWidth: true
                    text: "Paid so far"
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    objectName: "basketPaid"
                    text: sheet.controller.paidText
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.bold: true
                    color: PosTheme.scheme.onSurface
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 4
                visible: sheet.controller.paidText !== ""
                Label {
                    Layout.fillWidth: true
                    text: "To pay"
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    objectName: "basketOwed"
                    text: sheet.controller.owedText
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.bold: true
                    color: PosTheme.scheme.onSurface
                }
            }
        }
    }
}
