pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Adds or edits one of the terminal's printers: its name, roll width and connection. It opens and
// closes as the printers page's controller says; the rules live in PrinterDialogController.
PosDialog {
    id: printerDialog

    // The printers page's PrintersPageController.
    required property PrintersPageController pageController
    readonly property PrinterDialogController rules: pageController.dialog

    contentMaxWidth: 420
    title: printerDialog.rules.titleText
    titleObjectName: "printerDialogTitle"
    onClosed: {
        fields.active = false
        pageController.cancelDialog()
    }

    Connections {
        target: printerDialog.pageController
        function onDialogOpenChanged() {
            if (printerDialog.pageController.dialogOpen) {
                // Fresh entries for every opening.
                fields.active = false
                fields.active = true
                printerDialog.open()
            }
            else
                printerDialog.close()
        }
    }

    // A two-way choice: exactly one of its options is selected, as the controller says.
    component Choice: RowLayout {
        id: choice
        property var options: []   // [{ text, value }]
        property var selected
        signal picked(var value)
        spacing: 0
        Repeater {
            model: choice.options
            delegate: Button {
                id: option
                required property var modelData
                required property int index
                readonly property bool on: modelData.value === choice.selected
                objectName: choice.objectName !== "" ? choice.objectName + index : ""
                // Equal halves whatever the labels' lengths.
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                implicitHeight: 40
                checkable: false
                checked: on
                onClicked: choice.picked(modelData.value)
                background: Rectangle {
                    radius: 6
                    color: option.on ? PosTheme.scheme.secondaryContainer : "transparent"
                    border.width: 1
                    border.color: PosTheme.scheme.outline
                }
                contentItem: Label {
                    text: option.modelData.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    font.weight: option.on ? Font.DemiBold : Font.Normal
                    color: option.on ? PosTheme.scheme.onSecondaryContainer : PosTheme.scheme.onSurface
                }
            }
        }
    }

    component Heading: Label {
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: PosTheme.scheme.onSurface
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        implicitHeight: Math.min(fields.implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 640) * 0.6)

        // The entries exist only while the dialog is open; each opening starts from the
        // controller's initial values. (A Repeater, as Qt 6.4's Loader cannot make a bound
        // component.)
        Column {
            id: fields
            property bool active: false
            width: scroller.availableWidth

            Repeater {
                model: fields.active ? 1 : 0
                delegate: ColumnLayout {
                    id: entries
                    readonly property PrinterDialogController rules: printerDialog.rules
                    width: fields.width
                    spacing: 0

                    PosTextField {
                        objectName: "printerName"
                        Layout.fillWidth: true
                        label: "Name"
                        Component.onCompleted: text = entries.rules.nameText
                        onTextChanged: entries.rules.nameText = text
                    }

                    Heading { Layout.topMargin: 14; text: "Roll width" }
                    Choice {
                        objectName: "printerWidth"
                        Layout.fillWidth: true
                        options: [{ text: "80mm", value: 80 }, { text: "58mm", value: 58 }]
                        selected: entries.rules.widthMm
                        onPicked: (value) => entries.rules.widthMm = value
                    }
                    Label {
                        objectName: "printerWidthHint"
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        text: entries.rules.widthHint
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: PosTheme.hint
                    }

                    Heading { Layout.topMargin: 16; text: "Connection" }
                    Choice {
                        objectName: "printerKind"
                        Layout.fillWidth: true
                        options: [{ text: "Network", value: "network" }, { text: "Serial / USB", value: "serial" }]
                        selected: entries.rules.kind
                        onPicked: (value) => entries.rules.kind = value
                    }

                    PosTextField {
                        objectName: "printerHost"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        visible: !entries.rules.serial
                        label: "IP address"
                        placeholderText: "192.168.1.50"
                        Component.onCompleted: text = entries.rules.hostText
                        onTextChanged: entries.rules.hostText = text
                    }
                    PosTextField {
                        objectName: "printerPort"
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        visible: !entries.rules.serial
                        label: "Port"
                        inputMethodHints: Qt.ImhDigitsOnly
                        Component.onCompleted: text = entries.rules.portText
                        onTextChanged: entries.rules.portText = text
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        visible: !entries.rules.serial
                        text: "Thermal printers normally use 9100"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: PosTheme.hint
                    }

                    PosTextField {
                        objectName: "printerSerialPort"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        visible: entries.rules.serial
                        label: "Port"
                        placeholderText: "COM3"
                        Component.onCompleted: text = entries.rules.serialText
                        onTextChanged: entries.rules.serialText = text
                    }
                    PosTextField {
                        objectName: "printerBaud"
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        visible: entries.rules.serial
                        label: "Baud rate"
                        inputMethodHints: Qt.ImhDigitsOnly
                        Component.onCompleted: text = entries.rules.baudText
                        onTextChanged: entries.rules.baudText = text
                    }
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "printerCancel"
            text: "Cancel"
            flat: true
            onClicked: printerDialog.pageController.cancelDialog()
        },
        PosFilledButton {
            objectName: "printerSave"
            text: "Save"
            onClicked: printerDialog.pageController.saveDialog()
        }
    ]
}
