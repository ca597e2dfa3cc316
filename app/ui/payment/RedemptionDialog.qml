import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The gift card, voucher or deposit dialog of the payment screen, by `kind`. show(amount) opens
// it with the amount due (for a voucher, the bill's subtotal), showOwing(amount, owed) with what
// the whole bill still owes besides; each showing ends exactly
// once with finished(result): a RedemptionResult, or null when cancelled or dismissed.
PosDialog {
    id: dialog

    property int kind: RedemptionDialogController.GiftCard
    readonly property alias controller: controller

    signal finished(var result)

    function show(amountDueMinor) {
        showOwing(amountDueMinor, amountDueMinor)
    }

    function showOwing(amountDueMinor, billOwedMinor) {
        controller.amountDueMinor = amountDueMinor
        controller.billOwedMinor = billOwedMinor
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

    title: controller.title
    titleObjectName: "redemptionTitle"

    onOpened: codeField.forceInputFocus()
    onClosed: controller.dismiss()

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

    actions: [
        Button {
            objectName: "redemptionCancel"
            text: "Cancel"
            flat: true
            onClicked: controller.dismiss()
        },
        PosFilledButton {
            objectName: "redemptionPrimary"
            text: controller.primaryText
            enabled: controller.primaryEnabled
            onClicked: controller.accept()
        }
    ]
}
