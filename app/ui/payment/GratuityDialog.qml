pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Picks the gratuity rate: one of the venue's presets, a set amount or none. The caller starts
// `controller` with the tender settings, the base and the current rate, then opens the dialog.
// Ends exactly once with finished(rate), the rate in tenths of a percent, or finished(null) when
// cancelled or dismissed.
PosDialog {
    id: dialog

    readonly property alias controller: controller
    property bool _finished: false

    signal finished(var rate)

    function finish(rate) {
        if (_finished)
            return
        _finished = true
        close()
        finished(rate)
    }

    component ChoiceChip: AbstractButton {
        id: chip
        property bool selected: false
        implicitHeight: 48
        implicitWidth: Math.max(56, implicitContentWidth + leftPadding + rightPadding)
        leftPadding: 14
        rightPadding: 14
        background: Rectangle {
            radius: 8
            color: chip.selected ? PosTheme.scheme.secondaryContainer : PosTheme.colors.posIdle
            border.width: chip.selected ? 0 : 1
            border.color: PosTheme.scheme.outlineVariant
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: PosTheme.scheme.onSurface
                opacity: chip.down ? 0.12 : 0
            }
        }
        contentItem: Label {
            text: chip.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: chip.selected ? PosTheme.scheme.onSecondaryContainer : PosTheme.scheme.onSurface
        }
    }

    GratuityDialogController {
        id: controller
    }

    Connections {
        target: controller
        // Pressing a chip empties the field; staff edits come in through onTextEdited only.
        function onAmountTextChanged() {
            if (amountInput.text !== controller.amountText)
                amountInput.text = controller.amountText
        }
    }

    title: "Gratuity"

    onAboutToShow: {
        _finished = false
        amountInput.text = controller.amountText
    }
    onClosed: finish(null)

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        Label {
            objectName: "gratuityBase"
            Layout.fillWidth: true
            text: controller.baseText
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: PosTheme.scheme.onSurfaceVariant
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: controller.presetChips
                delegate: ChoiceChip {
                    required property var modelData
                    objectName: "gratuityPreset" + modelData.index
                    text: modelData.label
                    selected: modelData.selected
                    onClicked: controller.pressPreset(modelData.index)
                }
            }
            ChoiceChip {
                objectName: "gratuityNone"
                text: "None"
                selected: controller.noneSelected
                onClicked: controller.pressNone()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                text: "Or a set amount (£)"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: amountInput.activeFocus ? PosTheme.scheme.primary : PosTheme.hint
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 48
                radius: 4
                color: "transparent"
                border.width: amountInput.activeFocus ? 2 : 1
                border.color: amountInput.activeFocus ? PosTheme.scheme.primary : PosTheme.scheme.outline
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 0
                    Label {
                        text: "£ "
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: PosTheme.scheme.onSurfaceVariant
                    }
                    TextField {
                        id: amountInput
                        objectName: "gratuityAmount"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        background: null
                        leftPadding: 0
                        rightPadding: 0
                        topPadding: 0
                        bottomPadding: 0
                        font.pixelSize: 16
                        color: PosTheme.scheme.onSurface
                        selectByMouse: true
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        onTextEdited: controller.amountText = text
                    }
                }
            }
            Label {
                objectName: "gratuityAmountProblem"
                Layout.fillWidth: true
                visible: text !== ""
                text: controller.amountProblem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: PosTheme.scheme.error
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: boxRow.implicitHeight + 24
            radius: 10
            color: PosTheme.scheme.surfaceContainerHigh
            RowLayout {
                id: boxRow
                anchors.fill: parent
                anchors.margins: 12
                Label {
                    Layout.fillWidth: true
                    text: "Gratuity"
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: PosTheme.scheme.onSurfaceVariant
                }
                Label {
                    objectName: "gratuityAmountBox"
                    text: controller.gratuityText
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: PosTheme.scheme.onSurface
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "gratuityCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.finish(null)
        },
        PosFilledButton {
            objectName: "gratuityApply"
            text: "Apply"
            enabled: controller.canApply
            onClicked: {
                if (controller.canApply)
                    dialog.finish(controller.applyValue())
            }
        }
    ]
}
