pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The shell's Table section: the venue's rooms with the tables that hold bills. A free table
// takes the current bill; an occupied one offers its bill for recall, a move or a split.
Item {
    id: page
    objectName: "tablesPage"

    property string currentOrderId
    readonly property alias controller: controller

    // The shell recalls the bill and shows it in the Sale section.
    signal recall(string orderId)
    // For the shell's message bar.
    signal message(string text, int durationMs)

    readonly property string _refreshPath: "M17.65 6.35A7.95 7.95 0 0 0 12 4a8 8 0 1 0 7.73 10h-2.08A6 6 0 1 1 12 6c1.66 0 3.14.69 4.22 1.78L13 11h7V4l-2.35 2.35z"
    readonly property string _openPath: "M19 19H5V5h7V3H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14c1.1 0 2-.9 2-2v-7h-2v7zM14 3v2h3.59l-9.83 9.83 1.41 1.41L19 6.41V10h2V3h-7z"
    readonly property string _swapPath: "M6.99 11L3 15l3.99 4v-3H14v-2H6.99v-3zM21 9l-3.99-4v3H10v2h7.01v3L21 9z"
    readonly property string _splitPath: "M14 4l2.29 2.29-2.88 2.88 1.42 1.42 2.88-2.88L20 10V4h-6zm-4 0H4v6l2.29-2.29 4.71 4.7V20h2v-8.41l-5.29-5.3L10 4z"

    TablesPageController {
        id: controller
        appContext: AppContext
        currentOrderId: page.currentOrderId
        onMessage: (text, durationMs) => page.message(text, durationMs)
        onBillChosen: bill => billSheet.offer(bill)
        onRecall: orderId => page.recall(orderId)
    }

    Item {
        anchors.fill: parent
        anchors.margins: 16

        BusyIndicator {
            objectName: "tablesSpinner"
            anchors.centerIn: parent
            running: controller.loading
            visible: running
        }

        Label {
            objectName: "tablesFailure"
            anchors.centerIn: parent
            width: parent.width
            visible: controller.failed
            text: controller.failureText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: PosTheme.scheme.onSurface
        }

        PlaceholderPage {
            objectName: "tablesPlaceholder"
            anchors.fill: parent
            visible: controller.empty
            title: controller.titleText
            icon: "grid"
            body: controller.emptyBody
            bullets: controller.emptyBullets
        }

        ColumnLayout {
            objectName: "tablesPlan"
            anchors.fill: parent
            visible: controller.ready
            spacing: 8

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: controller.titleText
                    textFormat: Text.PlainText
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.onSurface
                }

                ToolButton {
                    objectName: "tablesRefresh"
                    ToolTip.text: controller.refreshTip
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    contentItem: PosIcon {
                        path: page._refreshPath
                        oddEven: false
                        size: 24
                        color: PosTheme.scheme.onSurface
                    }
                    onClicked: controller.refresh()
                }
            }

            TabBar {
                id: tabs
                objectName: "tablesTabs"
                Layout.fillWidth: true
                visible: controller.showTabs
                currentIndex: roomPages.currentIndex
                background: null

                Repeater {
                    model: controller.showTabs ? controller.rooms : []
                    TabButton {
                        required property var modelData
                        required property int index
                        objectName: "tablesTab" + index
                        width: implicitWidth
                        text: modelData.name
                    }
                }
            }

            SwipeView {
                id: roomPages
                objectName: "tablesRooms"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                interactive: controller.showTabs
                currentIndex: tabs.currentIndex

                Repeater {
                    model: controller.rooms
                    FloorRoomPlan {
                        required property var modelData
                        required property int index
                        objectName: "tablesRoom" + index
                        room: modelData
                        roomIndex: index
                        // The room on show, and a neighbour while a swipe brings it in.
                        active: SwipeView.isCurrentItem
                                || ((roomPages.contentItem as ListView)?.moving ?? false)
                                   && (SwipeView.isNextItem || SwipeView.isPreviousItem)
                        controller: page.controller
                        onTableTapped: tableNumber => page.controller.tapTable(tableNumber)
                    }
                }
            }
        }
    }

    component SheetChoice: ItemDelegate {
        id: choice
        property string iconPath
        width: parent ? parent.width : implicitWidth
        leftPadding: 20
        contentItem: RowLayout {
            spacing: 16
            PosIcon {
                path: choice.iconPath
                oddEven: false
                size: 22
                color: PosTheme.scheme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: choice.text
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: PosTheme.scheme.onSurface
            }
        }
    }

    BottomSheet {
        id: billSheet
        objectName: "tablesBillSheet"

        // {orderId, tableNumber, headingText} of the tapped table.
        property var bill: null

        function offer(chosen) {
            bill = chosen
            open()
        }

        function choose(kind) {
            const chosen = bill
            close()
            if (!chosen)
                return
            if (kind === "recall")
                controller.recallBill(chosen.orderId)
            else if (kind === "transfer")
                numberDialog.ask(controller.transferTitle, text => controller.transferBill(chosen.orderId, text))
            else if (kind === "split")
                numberDialog.ask(controller.splitTitle, text => controller.splitBill(chosen.orderId, text))
        }

        Label {
            objectName: "tablesBillHeading"
            width: parent.width
            leftPadding: 20
            rightPadding: 20
            bottomPadding: 12
            text: billSheet.bill ? billSheet.bill.headingText : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 18
            font.bold: true
            color: PosTheme.scheme.onSurface
        }

        Rectangle {
            width: parent.width
            height: 1
            color: PosTheme.colors.posLine
        }

        SheetChoice {
            objectName: "tablesRecallChoice"
            text: controller.recallLabel
            iconPath: page._openPath
            onClicked: billSheet.choose("recall")
        }
        SheetChoice {
            objectName: "tablesTransferChoice"
            text: controller.transferLabel
            iconPath: page._swapPath
            onClicked: billSheet.choose("transfer")
        }
        SheetChoice {
            objectName: "tablesSplitChoice"
            text: controller.splitLabel
            iconPath: page._splitPath
            onClicked: billSheet.choose("split")
        }
    }

    TableNumberDialog {
        id: numberDialog
        objectName: "tablesNumberDialog"
    }
}
