pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The shell's Sale section: categories, the product grid, the open bills, the basket (a receipt
// column on wide screens, a bar and a sheet on phones) and the action bar ending in PAY. Every
// rule is the controller's; this file lays it out.
Item {
    id: page
    objectName: "salePage"

    // The shell's current order.
    property string currentOrderId
    readonly property alias controller: controller
    readonly property bool phone: PosLayoutX.isPhone
    // 22 % of the window, the window counted between 600 and 1600 wide.
    readonly property real railWidth: 0.22 * Math.max(600, Math.min(1600, PosLayoutX.windowWidth))

    // To the shell.
    signal newOrder()
    signal switchOrder(string orderId)
    signal message(string text, int durationMs)
    signal openPage(url page, var properties)

    SaleController {
        id: controller
        appContext: AppContext
        orderId: page.currentOrderId
        onNewOrder: page.newOrder()
        onSwitchOrder: orderId => page.switchOrder(orderId)
        onMessage: (text, durationMs) => page.message(text, durationMs)
        onOpenPage: (url, properties) => page.openPage(url, properties)
        onLineEditorWanted: lineEditor.open()
        onVoidReasonWanted: voidDialog.open()
        onVoidRefused: text => {
            voidRefusedDialog.text = text
            voidRefusedDialog.open()
        }
        onTablePickerWanted: {
            // Made on first use: the floor plan is loaded only once a table is wanted.
            if (!page._tablePicker)
                page._tablePicker = tablePickerComponent.createObject(page) as TablePicker
            page._tablePicker.show()
        }
        onCustomerPickerWanted: customerPicker.show()
        onEntryWanted: (kind, title, numeric) => {
            const dialog = kind === "covers" ? coversDialog : (kind === "discount" ? discountDialog : notesDialog)
            dialog.title = title
            dialog.show("")
        }
    }

    // Phone: how many lines and the bill's amount; a tap opens the basket sheet.
    component BasketBar: AbstractButton {
        id: basketBar
        required property SaleController sale
        implicitHeight: 56
        leftPadding: 16
        rightPadding: 16
        background: Rectangle {
            color: PosTheme.colors.posTotals
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 1
                color: PosTheme.colors.posLine
            }
        }
        contentItem: RowLayout {
            spacing: 10
            PosIcon {
                name: "expand_less"
                size: 24
                color: PosTheme.scheme.onSurface
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "basketBarText"
                    Layout.fillWidth: true
                    text: basketBar.sale.basketText
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    objectName: "basketBarPaid"
                    Layout.fillWidth: true
                    visible: basketBar.sale.paidText !== ""
                    text: basketBar.sale.paidText + " paid so far"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: PosTheme.hint
                }
            }
            Label {
                objectName: "basketBarTotal"
                text: basketBar.sale.owedText
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.bold: true
                color: PosTheme.scheme.onSurface
            }
        }
    }

    OpenOrdersBar {
        id: ordersBar
        objectName: "openOrdersBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        chips: page.controller.chips
        onChipTapped: orderId => page.controller.tapChip(orderId)
        onNewRequested: page.controller.requestNewOrder()
    }

    // One body for every size: on a phone the strip, the grid and the basket bar; on wider
    // screens the receipt, the grid and the rail. The grid is the same in both.
    RowLayout {
        id: body
        objectName: "saleBody"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: ordersBar.bottom
        anchors.bottom: actionBar.top
        spacing: 0

        LiveReceipt {
            objectName: "saleReceipt"
            visible: !page.phone
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            Layout.margins: 8
            receipt: page.controller.receipt
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            CategoryStrip {
                visible: page.phone
                Layout.fillWidth: true
                grid: page.controller.grid
            }
            ProductGrid {
                Layout.fillWidth: true
                Layout.fillHeight: true
                grid: page.controller.grid
                maxTile: page.phone ? 220 : 240
            }
            BasketBar {
                objectName: "basketBar"
                visible: page.phone
                Layout.fillWidth: true
                sale: page.controller
                onClicked: basketSheet.open()
            }
        }

        CategoryRail {
            visible: !page.phone
            Layout.preferredWidth: page.railWidth
            Layout.fillHeight: true
            grid: page.controller.grid
        }
    }

    PosActionBar {
        id: actionBar
        objectName: "actionBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        actions: page.controller.actions
        phone: page.phone
        phoneCount: page.controller.phoneActionCount
        primaryEnabled: page.controller.canPay
        onTriggered: key => page.controller.runAction(key)
        onPrimary: page.controller.pay()
    }

    BasketSheet {
        id: basketSheet
        objectName: "basketSheet"
        parent: Overlay.overlay
        controller: page.controller
    }

    LineEditor {
        id: lineEditor
        objectName: "lineEditor"
        parent: Overlay.overlay
        controller: page.controller.lineEditor
    }

    VoidDialog {
        id: voidDialog
        objectName: "voidDialog"
        onFinished: reason => page.controller.voidReasonChosen(reason)
    }

    // Void refused: the bill holds money taken (or a card payment not yet checked).
    PosDialog {
        id: voidRefusedDialog
        objectName: "voidRefusedDialog"
        property string text
        title: "This bill cannot be voided"
        titleIconPath: voidDialog.titleIconPath
        titleIconColor: PosTheme.red

        Label {
            objectName: "voidRefusedText"
            width: parent.width
            text: voidRefusedDialog.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: PosTheme.scheme.onSurface
        }

        actions: [
            PosFilledButton {
                objectName: "voidRefusedOk"
                text: "OK"
                onClicked: voidRefusedDialog.close()
            }
        ]
    }

    property TablePicker _tablePicker: null
    Component {
        id: tablePickerComponent
        TablePicker {
            onFinished: tableNumber => page.controller.parkOn(tableNumber)
        }
    }

    CustomerPicker {
        id: customerPicker
        objectName: "customerPicker"
        parent: Overlay.overlay
        onFinished: customer => page.controller.attachCustomer(customer)
    }

    PosEntryDialog {
        id: coversDialog
        objectName: "coversDialog"
        label: "Number of covers"
        keyboard: "digits"
        onConfirmed: text => page.controller.submitCovers(text)
    }

    PosEntryDialog {
        id: discountDialog
        objectName: "discountDialog"
        label: "Amount (\u00a3)"
        onConfirmed: text => page.controller.submitDiscount(text)
    }

    PosEntryDialog {
        id: notesDialog
        objectName: "notesDialog"
        label: "Note"
        keyboard: "text"
        onConfirmed: text => page.controller.submitNotes(text)
    }
}
