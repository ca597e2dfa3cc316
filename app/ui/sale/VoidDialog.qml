pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Asks why the whole bill is being voided: one of the back office's reasons or a typed one.
// Ends exactly once with finished(reason), where reason is the text to record, or null when the
// dialog was cancelled or dismissed.
PosDialog {
    id: dialog

    readonly property alias controller: controller
    // Where the reasons come from (the run's list by default).
    property alias source: controller.source
    property bool _finished: false

    signal finished(var reason)

    function finish(reason) {
        if (_finished)
            return
        _finished = true
        close()
        finished(reason)
    }

    function confirm() {
        if (controller.canConfirm)
            finish(controller.confirmedReasonText())
    }

    // A compact radio row that shows the controller's choice and never toggles itself. Reasons
    // come from the back office, so their text is shown as plain text.
    component ReasonRow: RadioButton {
        id: reasonRow
        property string value
        property VoidDialogController rules
        Layout.fillWidth: true
        // No inner padding, but still a comfortable target for a finger.
        implicitHeight: 40
        checkable: false
        checked: rules !== null && rules.hasChoice && rules.choice === value
        padding: 0
        topPadding: 0
        bottomPadding: 0
        font.pixelSize: 15
        onClicked: rules.select(value)
        contentItem: Label {
            objectName: reasonRow.objectName + "Text"
            leftPadding: reasonRow.indicator && !reasonRow.mirrored ? reasonRow.indicator.width + reasonRow.spacing : 0
            rightPadding: reasonRow.indicator && reasonRow.mirrored ? reasonRow.indicator.width + reasonRow.spacing : 0
            text: reasonRow.text
            textFormat: Text.PlainText
            font: reasonRow.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: PosTheme.scheme.onSurface
        }
    }

    VoidDialogController {
        id: controller
        source: AppContext.voidReasons
    }

    title: controller.titleText
    titleObjectName: "voidTitle"
    // A blocked sign: a ring crossed by a diagonal bar.
    titleIconPath: "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zM4 12c0-4.42 3.58-8 8-8 1.85 0 3.55.63 4.9 1.69L5.69 16.9C4.63 15.55 4 13.85 4 12zm8 8c-1.85 0-3.55-.63-4.9-1.69L18.31 7.1C19.37 8.45 20 10.15 20 12c0 4.42-3.58 8-8 8z"
    titleIconColor: PosTheme.red

    onAboutToShow: {
        _finished = false
        controller.reset()
    }
    onClosed: finish(null)

    ScrollView {
        anchors.fill: parent
        id: scroller
        objectName: "voidScroller"
        clip: true
        contentWidth: availableWidth
        // Rows wrap to the width; a horizontal bar would only sit over the last row.
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        implicitHeight: Math.min(column.implicitHeight,
                                 (Overlay.overlay ? Overlay.overlay.height : 640) * 0.6)

        ColumnLayout {
            id: column
            width: scroller.availableWidth
            spacing: 0

            Label {
                objectName: "voidBody"
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                text: controller.bodyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: PosTheme.scheme.onSurface
            }

            Repeater {
                model: controller.reasons
                delegate: ReasonRow {
                    required property string modelData
                    required property int index
                    objectName: "voidReason" + index
                    rules: controller
                    value: modelData
                    text: modelData
                }
            }

            ReasonRow {
                objectName: "voidCustomRow"
                rules: controller
                value: controller.customChoice
                text: controller.customLabel
            }

            PosTextField {
                id: customField
                objectName: "voidCustomField"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: controller.customSelected
                placeholderText: controller.customHint
                inputMethodHints: Qt.ImhNone
                onTextChanged: controller.typedText = text
                onVisibleChanged: {
                    if (visible)
                        forceInputFocus()
                }
                onAccepted: dialog.confirm()

                Connections {
                    target: controller
                    function onTypedTextChanged() {
                        if (customField.text !== controller.typedText)
                            customField.text = controller.typedText
                    }
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "voidCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.finish(null)
        },
        PosFilledButton {
            objectName: "voidConfirm"
            text: "Void"
            fill: PosTheme.red
            enabled: controller.canConfirm
            onClicked: dialog.confirm()
        }
    ]
}
