import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The gift card, voucher or deposit dialog of the payment screen, by `kind`. show(amount)
// opens it with the amount due (for a voucher, the bill's subtotal); each showing ends exactly
// once with finished(result): a RedemptionResult, or null when cancelled or dismissed.
Dialog {
    id: dialog

    property int kind: RedemptionDialogController.GiftCard
    readonly property alias controller: controller

    signal finished(var result)

    function show(amountDueMinor) {
        controller.amountDueMinor = amountDueMinor
        codeField.text = ""
        controller.open()
        open()
    }

    RedemptionDialogController {
        id: controller
        appContext: AppContext
        kind: dialog.kind
        onFinished: function(result) {
            dialog.close()
            dialog.finished(result === undefined ? null : result)
        }
    }

    anchors.centerIn: Overlay.overlay
    modal: true
    Overlay.modal: PosModalDim {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    contentWidth: Math.min(380, (Overlay.overlay ? Overlay.overlay.width : 428) - 48)
    padding: 24
    topPadding: 8
    background: Rectangle {
        radius: 12
        color: PosTheme.dialogBackground
    }

    onOpened: codeField.forceInputFocus()
    onClosed: controller.dismiss()

    header: Label {
        objectName: "redemptionTitle"
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: controller.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: PosTheme.scheme.onSurface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        RedemptionCodeField {
            id: codeField
            objectName: "redemptionCode"
            Layout.fillWidth: true
            label: controller.fieldLabel
            placeholderText: controller.fieldHint
            capitalise: true
            busy: controller.busy
            inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextChanged: controller.code = text
            onSearch: controller.lookup()
        }

        RedemptionBanner {
            objectName: "redemptionError"
            Layout.fillWidth: true
            visible: controller.errorText !== ""
            error: true
            text: controller.errorText
        }

        RedemptionBalanceCard {
            objectName: "redemptionBalance"
            Layout.fillWidth: true
            visible: controller.showBalanceCard
            title: controller.balanceTitle
            subtitle: controller.balanceSubtitle
            amountText: controller.balanceText
        }

        RedemptionBanner {
            objectName: "redemptionInfo"
            Layout.fillWidth: true
            visible: controller.infoText !== ""
            text: controller.infoText
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }

        Button {
            objectName: "redemptionCancel"
            Layout.bottomMargin: 16
            text: "Cancel"
            flat: true
            onClicked: controller.dismiss()
        }

        PosFilledButton {
            objectName: "redemptionPrimary"
            Layout.bottomMargin: 16
            Layout.rightMargin: 24
            text: controller.primaryText
            enabled: controller.primaryEnabled
            onClicked: controller.accept()
        }
    }
}
