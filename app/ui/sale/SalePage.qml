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
        onTablePickerWanted: tablePicker.show()
        onCustomerPickerWanted: customerPicker.show()
        onEntryWanted: (kind, title, numeric) => {
            const dialog = kind === "covers" ? coversDialog : (kind === "discount" ? discountDialog : notesDialog)
            dialog.title = title
            dialog.show("")
        }
    }

    // The products of the shown category in tiles of one shape, at most maxTile wide, 10 apart.
    component ProductGrid: Item {
        id: gridArea
        required property SaleController sale
        required property real maxTile
        readonly property real _inner: Math.max(0, gridArea.width - 20)
        readonly property int _columns: Math.max(1, Math.ceil((gridArea._inner + 10) / (gridArea.maxTile + 10)))
        readonly property real _tile: (gridArea._inner - (gridArea._columns - 1) * 10) / gridArea._columns
        clip: true

        Label {
            objectName: "productGridEmpty"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: gridArea.sale.gridEmpty
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: gridArea.sale.gridEmptyText
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: PosTheme.hint
        }

        GridView {
            id: grid
            objectName: "productGrid"
            x: 10
            width: gridArea._inner + 10
            height: parent.height
            visible: !gridArea.sale.gridEmpty
            topMargin: 10
            cellWidth: gridArea._tile + 10
            cellHeight: gridArea._tile / gridArea.sale.tileAspect + 10
            boundsBehavior: Flickable.StopAtBounds
            model: gridArea.sale.products
            ScrollIndicator.vertical: ScrollIndicator {}

            delegate: ProductTile {
                width: gridArea._tile
                height: gridArea._tile / gridArea.sale.tileAspect
                onTapped: pluId => gridArea.sale.tapProduct(pluId)
            }
        }
    }

    // Phone: the categories as a scrolling row of pills.
    component CategoryStrip: Rectangle {
        id: strip
        required property SaleController sale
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
            model: strip.sale.categories

            delegate: AbstractButton {
                id: pill
                required property var modelData
                required property int index
                objectName: "categoryPill" + index
                readonly property bool shown: modelData.shown
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                height: 36
                leftPadding: 16
                rightPadding: 16
                onClicked: strip.sale.selectCategory(pill.modelData.name)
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
                    color: pill.shown ? "white" : PosTheme.scheme.onSurface
                }
            }
        }
    }

    // Tablet and desktop: the categories as a list down the right side.
    component CategoryRail: Item {
        id: rail
        required property SaleController sale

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
            model: rail.sale.categories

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
                onClicked: rail.sale.selectCategory(row.modelData.name)
                background: Rectangle {
                    color: row.shown ? PosTheme.categoryColor(row.modelData.name) : "transparent"
                }
                contentItem: Label {
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 16
                    color: row.shown ? "white" : PosTheme.scheme.onSurface
                }
            }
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
            Label {
                objectName: "basketBarText"
                Layout.fillWidth: true
                text: basketBar.sale.basketText
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: PosTheme.scheme.onSurface
            }
            Label {
                objectName: "basketBarTotal"
                text: basketBar.sale.totalText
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
        chips: controller.chips
        onChipTapped: orderId => controller.tapChip(orderId)
        onNewRequested: controller.requestNewOrder()
    }

    Loader {
        id: body
        objectName: "saleBody"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: ordersBar.bottom
        anchors.bottom: actionBar.top
        sourceComponent: page.phone ? phoneBody : wideBody
    }

    Component {
        id: phoneBody
        ColumnLayout {
            spacing: 0
            CategoryStrip {
                Layout.fillWidth: true
                sale: controller
            }
            ProductGrid {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sale: controller
                maxTile: 220
            }
            BasketBar {
                objectName: "basketBar"
                Layout.fillWidth: true
                sale: controller
                onClicked: basketSheet.open()
            }
        }
    }

    Component {
        id: wideBody
        RowLayout {
            spacing: 0
            LiveReceipt {
                objectName: "saleReceipt"
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                Layout.margins: 8
                receipt: controller.receipt
            }
            ProductGrid {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sale: controller
                maxTile: 240
            }
            CategoryRail {
                Layout.preferredWidth: page.railWidth
                Layout.fillHeight: true
                sale: controller
            }
        }
    }

    PosActionBar {
        id: actionBar
        objectName: "actionBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        actions: controller.actions
        phone: page.phone
        phoneCount: controller.phoneActionCount
        primaryEnabled: controller.canPay
        onTriggered: key => controller.runAction(key)
        onPrimary: controller.pay()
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
        onFinished: reason => controller.voidReasonChosen(reason)
    }

    TablePicker {
        id: tablePicker
        onFinished: tableNumber => controller.parkOn(tableNumber)
    }

    CustomerPicker {
        id: customerPicker
        objectName: "customerPicker"
        parent: Overlay.overlay
        onFinished: customer => controller.attachCustomer(customer)
    }

    PosEntryDialog {
        id: coversDialog
        objectName: "coversDialog"
        onConfirmed: text => controller.submitCovers(text)
    }

    PosEntryDialog {
        id: discountDialog
        objectName: "discountDialog"
        decimal: false
        onConfirmed: text => controller.submitDiscount(text)
    }

    PosEntryDialog {
        id: notesDialog
        objectName: "notesDialog"
        decimal: false
        onConfirmed: text => controller.submitNotes(text)
    }
}
