pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The card settings dialog: the API key (obscured; the key goes straight between the controller
// and this field), the sandbox switch, the partner ids, the card machine and the search for the
// account's machines. "Save" emits saved(); the rules live in CardSettingsDialogController.
PosDialog {
    id: dialog

    property CardSettingsDialogController rules

    signal saved()

    function show() {
        fields.active = false
        fields.active = true
        open()
    }

    contentMaxWidth: 440
    title: "Dojo card payments"
    titleObjectName: "cardDialogTitle"
    onClosed: {
        // The fields, the key's among them, go with the dialog.
        fields.active = false
        if (dialog.rules)
            dialog.rules.close()
    }

    PosScrollView {
        id: scroller
        anchors.fill: parent
        implicitHeight: Math.min(fields.implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 700) * 0.65)

        // The entries, the key's among them, exist only while the dialog is open. (A Repeater:
        // Qt 6.4's Loader cannot make a bound component.)
        Column {
            id: fields
            property bool active: false
            width: scroller.availableWidth

            Repeater {
                model: fields.active ? 1 : 0
                delegate: ColumnLayout {
                    id: column
                    readonly property CardSettingsDialogController rules: dialog.rules
                    width: fields.width
                    spacing: 12

                    Label {
                        Layout.fillWidth: true
                        text: "Enter the Dojo API key for this terminal. Use a sandbox key to test without taking real money."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: PosTheme.scheme.onSurface
                    }
                    ManagementField {
                        id: keyField
                        objectName: "cardApiKey"
                        Layout.fillWidth: true
                        label: "API key"
                        echoMode: TextInput.Password
                        placeholderText: column.rules.keyHint
                        Component.onCompleted: {
                            column.rules.fillKeyField(keyField.input)
                            keyField.forceInputFocus()
                        }
                        onTextChanged: column.rules.setKeyText(text)
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: "Sandbox mode"
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                color: PosTheme.scheme.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                text: "Talk to Dojo's test environment, not live."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: PosTheme.hint
                            }
                        }
                        Switch {
                            id: sandboxSwitch
                            objectName: "cardSandbox"
                            checked: column.rules.sandbox
                            onToggled: column.rules.sandbox = checked
                            padding: 4
                            // A finger's size to hit around the drawn switch.
                            implicitWidth: Math.max(48, implicitIndicatorWidth + leftPadding + rightPadding)
                            implicitHeight: 48
                            // Drawn here: plain shapes look the same on every renderer.
                            background: null
                            indicator: Rectangle {
                                x: sandboxSwitch.width - width - sandboxSwitch.rightPadding
                                y: (sandboxSwitch.height - height) / 2
                                implicitWidth: 44
                                implicitHeight: 24
                                radius: 12
                                color: sandboxSwitch.checked ? PosTheme.brand : PosTheme.scheme.surfaceContainerHighest
                                border.width: sandboxSwitch.checked ? 0 : 1
                                border.color: PosTheme.scheme.outline
                                Rectangle {
                                    x: sandboxSwitch.checked ? parent.width - width - 3 : 3
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18
                                    height: 18
                                    radius: 9
                                    color: sandboxSwitch.checked ? "white" : PosTheme.scheme.outline
                                    Behavior on x { NumberAnimation { duration: 120 } }
                                }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        text: "Card machine (pay at counter). With a machine selected the card is taken on it; without one the card is keyed on screen. Both partner ids are required \u2014 the machine list is refused if either is missing."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: PosTheme.hint

                        // The rule above the card machine's part.
                        Rectangle {
                            objectName: "cardDivider"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.top
                            anchors.bottomMargin: 9
                            height: 1
                            color: PosTheme.scheme.outlineVariant
                        }
                    }
                    ManagementField {
                        objectName: "cardSoftwareHouse"
                        Layout.fillWidth: true
                        label: "Software-house id"
                        Component.onCompleted: text = column.rules.softwareHouseText
                        onTextChanged: column.rules.softwareHouseText = text
                    }
                    ManagementField {
                        objectName: "cardReseller"
                        Layout.fillWidth: true
                        label: "Reseller id"
                        Component.onCompleted: text = column.rules.resellerText
                        onTextChanged: column.rules.resellerText = text
                    }
                    ManagementField {
                        id: terminalField
                        objectName: "cardTerminal"
                        Layout.fillWidth: true
                        label: "Card machine (blank = none)"
                        helperText: text === "" ? "No machine: the card is keyed on screen." : ""
                        clearTip: "Use no card machine"
                        text: column.rules.terminalText
                        onTextChanged: column.rules.terminalText = text
                    }
                    Button {
                        id: findButton
                        objectName: "cardFindMachines"
                        enabled: !column.rules.searching
                        // A finger's height to hit; the pill is drawn 42 high, radius and all.
                        implicitHeight: 48
                        topInset: 3
                        bottomInset: 3
                        leftPadding: 14
                        rightPadding: 16
                        text: "Find card machines"
                        onClicked: column.rules.findTerminals()
                        background: Rectangle {
                            radius: 21
                            color: "transparent"
                            border.width: 1
                            border.color: PosTheme.scheme.outline
                            opacity: findButton.enabled ? 1 : 0.5
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            Item {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                ManagementIcon {
                                    anchors.centerIn: parent
                                    visible: !column.rules.searching
                                    icon: "search"
                                    size: 18
                                    color: PosTheme.brand
                                }
                                BusyIndicator {
                                    objectName: "cardFindSpinner"
                                    anchors.fill: parent
                                    padding: 0
                                    visible: column.rules.searching
                                    running: visible
                                    Material.accent: PosTheme.brand
                                }
                            }
                            Label {
                                text: findButton.text
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: PosTheme.brand
                                opacity: findButton.enabled ? 1 : 0.5
                            }
                        }
                    }
                    Label {
                        objectName: "cardSearchFailure"
                        Layout.fillWidth: true
                        visible: column.rules.searchFailure !== ""
                        text: column.rules.searchFailure
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: PosTheme.red
                    }
                    Label {
                        objectName: "cardNoMachines"
                        Layout.fillWidth: true
                        visible: column.rules.hasTerminals && column.rules.terminals.count === 0
                        text: "No card machines available on this account."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: PosTheme.hint
                    }
                    Repeater {
                        model: column.rules.terminals
                        delegate: ItemDelegate {
                            id: machine
                            required property string terminalId
                            required property string title
                            required property string subtitle
                            required property bool chosen
                            required property int index
                            objectName: "cardMachine" + index
                            Layout.fillWidth: true
                            implicitHeight: 52
                            leftPadding: 4
                            onClicked: column.rules.chooseTerminal(machine.terminalId)
                            contentItem: RowLayout {
                                spacing: 12
                                ManagementIcon {
                                    icon: machine.chosen ? "radio_checked" : "radio_unchecked"
                                    size: 22
                                    color: machine.chosen ? PosTheme.brand : PosTheme.hint
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Label {
                                        Layout.fillWidth: true
                                        text: machine.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: 14
                                        color: PosTheme.scheme.onSurface
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: machine.subtitle
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        color: PosTheme.hint
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "cardCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.close()
        },
        PosFilledButton {
            objectName: "cardSave"
            text: "Save"
            onClicked: {
                // Emitted before the dialog closes and releases its fields.
                dialog.saved()
                dialog.close()
            }
        }
    ]
}
