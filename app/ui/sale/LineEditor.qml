import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The bottom sheet for one line of the current order: quantity steps or an exact quantity, a
// discount on the line, its note, and removal. Every change is stored at once; closing the sheet
// undoes nothing. openFor(orderId, lineId) loads the stored line and opens the sheet; a caller
// holding the line already sets it on the controller from C++ and calls open(). An owner may
// hand in its own controller.
BottomSheet {
    id: sheet

    property LineEditorController controller: LineEditorController {
        appContext: AppContext
    }

    function openFor(orderId, lineId) {
        sheet.controller.openLine(orderId, lineId)
    }

    readonly property string _minusPath: "M19 13H5v-2h14v2z"
    readonly property string _plusPath: "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z"
    readonly property string _percentPath: "M7.5 11C9.43 11 11 9.43 11 7.5S9.43 4 7.5 4 4 5.57 4 7.5 5.57 11 7.5 11zm0-5C8.33 6 9 6.67 9 7.5S8.33 9 7.5 9 6 8.33 6 7.5 6.67 6 7.5 6zM4.0 18.59L18.59 4 20 5.41 5.41 20zM16.5 13c-1.93 0-3.5 1.57-3.5 3.5s1.57 3.5 3.5 3.5 3.5-1.57 3.5-3.5-1.57-3.5-3.5-3.5zm0 5c-.83 0-1.5-.67-1.5-1.5s.67-1.5 1.5-1.5 1.5.67 1.5 1.5-.67 1.5-1.5 1.5z"
    readonly property string _notePath: "M19 3H4.99C3.89 3 3 3.9 3 5l.01 14c0 1.1.89 2 1.99 2h10l6-6V5c0-1.1-.9-2-2-2zM7 8h10v2H7V8zm5 6H7v-2h5v2zm2 5.5V14h5.5L14 19.5z"
    readonly property string _deletePath: "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z"

    onAboutToShow: sheet.controller.shown = true
    onAboutToHide: {
        sheet.controller.shown = false
        quantityDialog.close()
        discountDialog.close()
        noteDialog.close()
    }

    Connections {
        target: sheet.controller
        function onLineLoaded() { sheet.open() }
        function onCloseRequested() { sheet.close() }
    }

    // A round button holding one icon.
    component StepButton: AbstractButton {
        id: step
        property string iconPath
        implicitWidth: 44
        implicitHeight: 44
        background: Rectangle {
            radius: width / 2
            color: step.down ? PosTheme.alpha(PosTheme.brand, 0.16) : PosTheme.scheme.surfaceContainerHighest
            border.width: 1
            border.color: PosTheme.scheme.outlineVariant
        }
        contentItem: Item {
            PosIcon {
                anchors.centerIn: parent
                path: step.iconPath
                size: 22
                color: PosTheme.scheme.onSurface
            }
        }
    }

    // One row of the action list: icon, title and an optional subtitle.
    component ActionTile: ItemDelegate {
        id: tile
        property string iconPath
        property string title
        property string subtitle
        property bool destructive: false
        readonly property color _ink: destructive ? PosTheme.red : PosTheme.scheme.onSurface

        padding: 0
        leftPadding: 20
        rightPadding: 20
        implicitHeight: Math.max(52, implicitContentHeight + 16)
        contentItem: RowLayout {
            spacing: 16
            PosIcon {
                path: tile.iconPath
                size: 22
                color: tile.destructive ? PosTheme.red : PosTheme.brand
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: tile.objectName + "Title"
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    color: tile._ink
                }
                Label {
                    objectName: tile.objectName + "Subtitle"
                    Layout.fillWidth: true
                    visible: tile.subtitle !== ""
                    text: tile.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: PosTheme.hint
                }
            }
        }
    }

    Item {
        width: parent.width
        implicitHeight: layout.implicitHeight + 8

        ColumnLayout {
            id: layout
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 12
                Label {
                    objectName: "lineEditorName"
                    Layout.fillWidth: true
                    text: sheet.controller.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 19
                    font.bold: true
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    objectName: "lineEditorAmount"
                    text: sheet.controller.amountText
                    textFormat: Text.PlainText
                    font.pixelSize: 19
                    font.bold: true
                    color: PosTheme.scheme.onSurface
                }
            }

            Label {
                objectName: "lineEditorEach"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 2
                text: sheet.controller.eachText
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: PosTheme.hint
            }

            Label {
                objectName: "lineEditorDiscount"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 2
                visible: sheet.controller.showDiscount
                text: sheet.controller.discountText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: PosTheme.green
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 20
                spacing: 8
                Label {
                    text: "Quantity"
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: PosTheme.scheme.onSurface
                }
                Item { Layout.fillWidth: true }
                StepButton {
                    objectName: "lineEditorMinus"
                    iconPath: sheet._minusPath
                    onClicked: sheet.controller.stepDown()
                }
                AbstractButton {
                    objectName: "lineEditorQuantity"
                    Layout.preferredWidth: 64
                    implicitHeight: 44
                    contentItem: Label {
                        objectName: "lineEditorQuantityText"
                        text: sheet.controller.quantityText
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: PosTheme.scheme.onSurface
                    }
                    onClicked: quantityDialog.show(sheet.controller.exactQuantityText)
                }
                StepButton {
                    objectName: "lineEditorPlus"
                    iconPath: sheet._plusPath
                    onClicked: sheet.controller.stepUp()
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 4
                implicitHeight: 1
                color: PosTheme.scheme.outlineVariant
            }

            ActionTile {
                objectName: "lineEditorDiscountAction"
                Layout.fillWidth: true
                iconPath: sheet._percentPath
                title: "Discount this line"
                subtitle: sheet.controller.discountSubtitle
                onClicked: discountDialog.show("")
            }
            ActionTile {
                objectName: "lineEditorNoteAction"
                Layout.fillWidth: true
                iconPath: sheet._notePath
                title: "Note"
                subtitle: sheet.controller.noteSubtitle
                onClicked: noteDialog.show(sheet.controller.noteText)
            }
            ActionTile {
                objectName: "lineEditorRemoveAction"
                Layout.fillWidth: true
                iconPath: sheet._deletePath
                title: "Remove from bill"
                destructive: true
                onClicked: sheet.controller.removeLine()
            }
        }

        PosEntryDialog {
            id: quantityDialog
            objectName: "lineEditorQuantityDialog"
            title: "Quantity"
            onConfirmed: function(text) { sheet.controller.applyExactQuantity(text) }
        }
        PosEntryDialog {
            id: discountDialog
            objectName: "lineEditorDiscountDialog"
            title: "Discount on this line (\u00a3)"
            onConfirmed: function(text) { sheet.controller.applyDiscount(text) }
        }
        PosEntryDialog {
            id: noteDialog
            objectName: "lineEditorNoteDialog"
            title: "Line note"
            hint: "e.g. no ice, well done"
            confirmText: "Save"
            keyboard: "text"
            onConfirmed: function(text) { sheet.controller.saveNote(text) }
        }
    }
}
