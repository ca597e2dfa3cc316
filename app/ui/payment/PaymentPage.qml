import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The payment screen of one order, a full page on the shell's page stack: the live receipt beside
// the tender panel (two tabs on a phone), the dialogs the controller asks for, the card dialog and
// the print sheet after the closing. Every rule is in PaymentController.
Rectangle {
    id: page
    objectName: "paymentPage"

    property string orderId
    readonly property alias controller: controller
    readonly property bool phone: PosLayoutX.isPhone
    // The shell's sync status, shown in the title bar: the shell's own bars are covered.
    property SyncBadge syncStatus: null

    signal closed()
    signal message(string text, int durationMs)
    // Shown over the title bar, clear of the back arrow: the foot holds the bill's total.
    signal topMessage(string text, int durationMs, real clearance)

    color: PosTheme.background

    PaymentController {
        id: controller
        appContext: AppContext
        orderId: page.orderId
        onMessage: (text, durationMs) => page.topMessage(text, durationMs, backButton.width + 8)
        onDone: page.closed()
        // One dialog per request; each answers through its own call exactly once.
        onGiftCardWanted: (amountDueMinor, billOwedMinor) => giftCardDialog.showOwing(amountDueMinor, billOwedMinor)
        onDepositWanted: amountDueMinor => depositDialog.show(amountDueMinor)
        onVoucherWanted: amountDueMinor => voucherDialog.show(amountDueMinor)
        onLoyaltyWanted: (amountDueMinor, redeem) => loyaltyDialog.show(amountDueMinor, redeem)
        onGratuityWanted: {
            controller.startGratuity(gratuityDialog.controller)
            gratuityDialog.open()
        }
        onSplitWanted: {
            controller.startSplit(splitDialog.controller)
            splitDialog.open()
        }
        onConfirmWanted: (text, accept) => confirmDialog.show(text, accept)
        onReceiptWanted: (branding, detail, hasTable, officeName, changeMinor) =>
                         printSheet.showWithChange(branding, detail, hasTable, officeName, changeMinor)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            Material.elevation: 0
            background: Rectangle {
                color: PosTheme.darkBar
            }
            RowLayout {
                anchors.fill: parent
                spacing: 8
                ToolButton {
                    id: backButton
                    objectName: "paymentBack"
                    Accessible.name: "Back"
                    enabled: !controller.closing
                    onClicked: controller.back()
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        PosIcon {
                            anchors.centerIn: parent
                            name: "arrow_back"
                            size: 24
                            color: "white"
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "Payment"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 20
                    elide: Text.ElideRight
                }
                ShellSyncBadge {
                    objectName: "paymentSyncBadge"
                    Layout.rightMargin: 12
                    visible: page.syncStatus !== null
                    status: page.syncStatus
                }
            }
        }

        TabBar {
            id: tabs
            objectName: "paymentTabs"
            visible: page.phone
            Layout.fillWidth: true
            TabButton { text: "Pay" }
            TabButton { text: "Receipt" }
        }

        // The bill's notices stand here on a phone (see `notices`).
        Item {
            id: phoneNotices
            Layout.fillWidth: true
            implicitHeight: page.phone ? notices.implicitHeight : 0
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                visible: !page.phone || tabs.currentIndex === 1
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                // Beside the panel the notices stand above the receipt, so the panel keeps the
                // whole height.
                Item {
                    id: receiptNotices
                    Layout.fillWidth: true
                    implicitHeight: page.phone ? 0 : notices.implicitHeight
                }
                LiveReceipt {
                    objectName: "paymentReceipt"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 8
                    receipt: controller.receipt
                }
            }

            PosScrollView {
                id: panelScroll
                objectName: "paymentPanelScroll"
                visible: !page.phone || tabs.currentIndex === 0
                Layout.preferredWidth: page.phone ? page.width : 380
                Layout.fillWidth: page.phone
                Layout.fillHeight: true
                // The panel with its margins above and below.
                contentHeight: tenderPanel.implicitHeight + 16

                TenderPanel {
                    id: tenderPanel
                    objectName: "paymentTenderPanel"
                    // The scroll bar's lane is the right-hand margin.
                    width: panelScroll.availableWidth - 8
                    x: 8
                    y: 8
                    availableHeight: panelScroll.availableHeight - 16
                    panelModel: controller.panel
                    enabled: !controller.actionBusy && !controller.closing && !controller.closed
                             && controller.unstoredText === ""
                    Component.onCompleted: controller.panel.compact = Qt.binding(() => !page.phone)
                }
            }
        }
    }

    // A failed closing, a bill with nothing to pay, a tender not stored and an unconfirmed card
    // payment.
    ColumnLayout {
        id: notices
        parent: page.phone ? phoneNotices : receiptNotices
        width: parent ? parent.width : 0
        spacing: 0

        // A failed closing stays on screen with a way to try again.
        Rectangle {
            objectName: "closeFailureBanner"
            visible: controller.closeFailure !== "" || controller.canCloseFree
            Layout.fillWidth: true
            Layout.margins: 8
            implicitHeight: bannerRow.implicitHeight + 16
            radius: 8
            color: controller.closeFailure !== "" ? PosTheme.scheme.errorContainer : PosTheme.scheme.secondaryContainer
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: controller.closeFailure !== "" ? controller.closeFailure : "Nothing to pay on this bill."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: controller.closeFailure !== "" ? PosTheme.scheme.onErrorContainer
                                                          : PosTheme.scheme.onSecondaryContainer
                }
                Button {
                    objectName: "closeBillButton"
                    text: controller.closeFailure !== "" ? "Retry" : "Close bill"
                    enabled: !controller.closing
                    highlighted: true
                    onClicked: controller.closeBill()
                }
            }
        }

        // A tender the till could not save: not on the bill until Retry saves it.
        Rectangle {
            objectName: "unstoredBanner"
            visible: controller.unstoredText !== ""
            Layout.fillWidth: true
            Layout.margins: 8
            implicitHeight: unstoredRow.implicitHeight + 16
            radius: 8
            color: PosTheme.scheme.errorContainer
            RowLayout {
                id: unstoredRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                Label {
                    objectName: "unstoredText"
                    Layout.fillWidth: true
                    text: controller.unstoredText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: PosTheme.scheme.onErrorContainer
                }
                PosFilledButton {
                    objectName: "unstoredRetry"
                    text: "Retry"
                    busy: controller.actionBusy
                    onClicked: controller.retryUnstored()
                }
            }
        }

        // A card payment whose outcome the till never heard: checked before more money is taken.
        Rectangle {
            objectName: "pendingCardBanner"
            visible: controller.pendingCardText !== ""
            Layout.fillWidth: true
            Layout.margins: 8
            implicitHeight: pendingCardLabel.implicitHeight + 16
            radius: 8
            color: PosTheme.scheme.tertiaryContainer
            Label {
                id: pendingCardLabel
                anchors.fill: parent
                anchors.margins: 8
                text: controller.pendingCardText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: PosTheme.scheme.onTertiaryContainer
            }
        }
    }

    RedemptionDialog {
        id: giftCardDialog
        objectName: "giftCardDialog"
        kind: RedemptionDialogController.GiftCard
        onFinished: result => controller.redemptionChosen(result)
    }
    RedemptionDialog {
        id: voucherDialog
        objectName: "voucherDialog"
        kind: RedemptionDialogController.Voucher
        onFinished: result => controller.redemptionChosen(result)
    }
    RedemptionDialog {
        id: depositDialog
        objectName: "depositDialog"
        kind: RedemptionDialogController.Deposit
        onFinished: result => controller.redemptionChosen(result)
    }
    LoyaltyDialog {
        id: loyaltyDialog
        objectName: "loyaltyDialog"
        onFinished: result => controller.redemptionChosen(result)
    }
    GratuityDialog {
        id: gratuityDialog
        objectName: "gratuityDialog"
        onFinished: rate => controller.gratuityChosen(rate)
    }
    SplitDialog {
        id: splitDialog
        objectName: "splitDialog"
        onFinished: choice => controller.splitChosen(choice)
    }
    PrintReceiptSheet {
        id: printSheet
        objectName: "printReceiptSheet"
        onFinished: controller.receiptDone()
    }
    CardPaymentView {
        objectName: "cardPaymentView"
        controller: page.controller.card
    }

    PosDialog {
        id: confirmDialog
        objectName: "paymentConfirmDialog"
        property string text
        property bool _answered: false

        function show(text, accept) {
            confirmDialog.text = text
            acceptButton.text = accept
            _answered = false
            open()
        }
        function answer(value) {
            if (_answered)
                return
            _answered = true
            close()
            controller.confirmAnswered(value)
        }

        contentMaxWidth: 360
        onClosed: answer(false)

        Label {
            width: parent.width
            text: confirmDialog.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
        }

        actions: [
            Button {
                objectName: "confirmCancel"
                text: "Cancel"
                flat: true
                onClicked: confirmDialog.answer(false)
            },
            PosFilledButton {
                id: acceptButton
                objectName: "confirmAccept"
                onClicked: confirmDialog.answer(true)
            }
        ]
    }
}
