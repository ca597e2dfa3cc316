import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Adds a customer on the back office. It opens and closes with its controller's showing
// (controller.open() shows it); the controller ends each showing with finished(customer).
PosDialog {
    id: dialog

    required property NewCustomerController controller

    Connections {
        target: dialog.controller
        function onShownChanged() {
            if (dialog.controller.shown)
                dialog.open()
            else
                dialog.close()
        }
        function onFailed(message) {
            snackBar.show(message)
        }
    }

    // A tap outside closes it with nothing, also while the customer is being added.
    title: "New customer"

    onAboutToShow: {
        nameField.text = ""
        phoneField.text = ""
        emailField.text = ""
        valueField.text = ""
    }
    onOpened: nameField.forceInputFocus()
    onClosed: controller.dismiss()

    SnackBar {
        id: snackBar
    }

    Flickable {
        anchors.fill: parent
        implicitHeight: Math.min(fields.implicitHeight,
                                 Math.max(120, (Overlay.overlay ? Overlay.overlay.height : 640) - 220))
        contentWidth: width
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: fields
            width: parent.width
            spacing: 10

            PosTextField {
                id: nameField
                objectName: "newCustomerName"
                Layout.fillWidth: true
                label: "Name"
                enabled: !dialog.controller.busy
                onTextChanged: dialog.controller.name = text
            }
            PosTextField {
                id: phoneField
                objectName: "newCustomerPhone"
                Layout.fillWidth: true
                label: "Phone"
                enabled: !dialog.controller.busy
                inputMethodHints: Qt.ImhDialableCharactersOnly
                onTextChanged: dialog.controller.phone = text
            }
            PosTextField {
                id: emailField
                objectName: "newCustomerEmail"
                Layout.fillWidth: true
                label: "Email"
                enabled: !dialog.controller.busy
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onTextChanged: dialog.controller.email = text
            }

            Item { Layout.preferredHeight: 2 }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        text: "Discount"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: PosTheme.hint
                    }
                    ComboBox {
                        objectName: "newCustomerDiscount"
                        Layout.fillWidth: true
                        enabled: !dialog.controller.busy
                        model: dialog.controller.discountNames
                        currentIndex: dialog.controller.discountIndex
                        onActivated: function(index) { dialog.controller.discountIndex = index }
                    }
                }

                PosTextField {
                    id: valueField
                    objectName: "newCustomerValue"
                    Layout.preferredWidth: 90
                    Layout.alignment: Qt.AlignBottom
                    visible: dialog.controller.valueShown
                    label: dialog.controller.valueLabel
                    enabled: !dialog.controller.busy
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onTextChanged: dialog.controller.valueText = text
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "newCustomerCancel"
            text: "Cancel"
            flat: true
            enabled: !dialog.controller.busy
            onClicked: dialog.controller.dismiss()
        },
        Button {
            id: addButton
            objectName: "newCustomerAdd"
            text: "Add"
            enabled: !dialog.controller.busy
            onClicked: dialog.controller.add()
            contentItem: Item {
                implicitWidth: Math.max(children[0].implicitWidth, 18)
                implicitHeight: Math.max(children[0].implicitHeight, 18)
                Label {
                    anchors.centerIn: parent
                    visible: !dialog.controller.busy
                    text: addButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: PosTheme.brand
                }
                BusyIndicator {
                    objectName: "newCustomerAddSpinner"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    padding: 0
                    visible: dialog.controller.busy
                    running: visible
                }
            }
        }
    ]
}
