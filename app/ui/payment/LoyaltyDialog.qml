import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Finds a loyalty member by phone, enrols a number that belongs to none and, in redeem mode,
// offers the member's points against the bill. show(amount, redeem) opens it; each showing ends
// exactly once with finished(result): a RedemptionResult carrying the member, or null when
// cancelled or dismissed.
PosDialog {
    id: dialog

    readonly property alias controller: controller

    signal finished(var result)

    readonly property string _personAddPath: "M15 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm-9-2V7H4v3H1v2h3v3h2v-3h3v-2H6zm9 4c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z"

    // redeem: true for redeem mode (the default), false to attach a member only.
    function show(amountDueMinor, redeem) {
        controller.amountDueMinor = amountDueMinor
        controller.redeem = redeem === undefined ? true : redeem
        phoneField.text = ""
        nameField.text = ""
        controller.open()
        open()
    }

    LoyaltyDialogController {
        id: controller
        appContext: AppContext
        onFinished: function(result) {
            dialog.close()
            dialog.finished(result === undefined ? null : result)
        }
    }

    contentMaxWidth: 400
    title: controller.title
    titleObjectName: "loyaltyTitle"

    onOpened: phoneField.forceInputFocus()
    onClosed: controller.dismiss()

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        RedemptionCodeField {
            id: phoneField
            objectName: "loyaltyPhone"
            Layout.fillWidth: true
            label: "Phone number"
            busy: controller.busy
            inputMethodHints: Qt.ImhDialableCharactersOnly
            onTextChanged: controller.phone = text
            onSearch: controller.lookup()
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: controller.notMember
            spacing: 12

            RedemptionBanner {
                objectName: "loyaltyNotMember"
                Layout.fillWidth: true
                text: "Not a member yet \u2014 sign them up?"
            }
            PosTextField {
                id: nameField
                objectName: "loyaltyName"
                Layout.fillWidth: true
                label: "Name"
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextChanged: controller.name = text
                onAccepted: controller.enrol()
            }
            Button {
                id: enrolButton
                objectName: "loyaltyEnrol"
                Layout.fillWidth: true
                implicitHeight: 44
                text: "Enrol this customer"
                enabled: !controller.busy
                onClicked: controller.enrol()
                background: Rectangle {
                    radius: 22
                    color: PosTheme.scheme.secondaryContainer
                    opacity: enrolButton.down ? 0.85 : (enrolButton.enabled ? 1 : 0.5)
                }
                contentItem: Item {
                    implicitWidth: children[0].implicitWidth
                    implicitHeight: 24
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 8
                        PosIcon {
                            path: dialog._personAddPath
                            size: 18
                            color: PosTheme.scheme.onSecondaryContainer
                        }
                        Label {
                            text: enrolButton.text
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: PosTheme.scheme.onSecondaryContainer
                        }
                    }
                }
            }
        }

        RedemptionBanner {
            objectName: "loyaltyError"
            Layout.fillWidth: true
            visible: controller.errorText !== ""
            error: true
            text: controller.errorText
        }

        Rectangle {
            objectName: "loyaltyMember"
            Layout.fillWidth: true
            visible: controller.hasMember
            implicitHeight: memberColumn.implicitHeight + 32
            radius: 12
            color: PosTheme.scheme.surfaceContainerHigh

            ColumnLayout {
                id: memberColumn
                anchors.fill: parent
                anchors.margins: 16
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        objectName: "loyaltyMemberName"
                        Layout.fillWidth: true
                        text: controller.memberName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: PosTheme.scheme.onSurface
                    }
                    Rectangle {
                        visible: controller.tierName !== ""
                        implicitWidth: tierLabel.implicitWidth + 14
                        implicitHeight: 22
                        radius: 11
                        color: PosTheme.scheme.tertiaryContainer
                        Label {
                            id: tierLabel
                            objectName: "loyaltyTier"
                            anchors.centerIn: parent
                            text: controller.tierName
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: PosTheme.scheme.onTertiaryContainer
                        }
                    }
                }
                Label {
                    objectName: "loyaltyPoints"
                    Layout.fillWidth: true
                    text: controller.pointsText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: PosTheme.scheme.onSurfaceVariant
                }
                Label {
                    objectName: "loyaltyRedeemLine"
                    Layout.fillWidth: true
                    visible: controller.redeemLine !== ""
                    text: controller.redeemLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.onSurface
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "loyaltyCancel"
            text: "Cancel"
            flat: true
            onClicked: controller.dismiss()
        },
        Button {
            objectName: "loyaltyAttach"
            visible: controller.hasMember
            enabled: controller.attachEnabled
            text: "Attach only"
            flat: true
            onClicked: controller.attach()
        },
        PosFilledButton {
            objectName: "loyaltyRedeem"
            visible: controller.redeem
            text: controller.redeemText
            enabled: controller.redeemEnabled
            onClicked: controller.redeemPoints()
        }
    ]
}
