pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Picks the table a sale is saved to: a free table of the floor plan, or a typed number when
// there is no usable plan. show() opens it; each showing ends exactly once with
// finished(tableNumber), a whole number, or null when it was closed or cancelled.
PosDialog {
    id: picker
    objectName: "tablePicker"

    readonly property alias controller: controller
    property bool _finished: true

    signal finished(var tableNumber)

    function show() {
        _finished = false
        entry.text = ""
        open()
    }

    function finish(tableNumber) {
        if (_finished)
            return
        _finished = true
        close()
        finished(tableNumber)
    }

    function _saveTyped() {
        finish(controller.typedNumber(entry.text))
    }

    readonly property size _size: controller.dialogSize(parent ? parent.width : 0, parent ? parent.height : 0)

    // Its own heading with a close button, and the typed entry's buttons in its content.
    width: _size.width
    height: _size.height
    padding: 0
    topPadding: 0
    bottomPadding: 0
    actionsInset: 24

    onClosed: finish(null)
    onOpened: if (controller.typedEntry) entry.forceActiveFocus()

    TablePickerController {
        id: controller
        appContext: AppContext
        onPicked: tableNumber => picker.finish(tableNumber)
        onMessage: (text, durationMs) => snack.show(text, durationMs)
        onPlanChanged: if (typedEntry && picker.opened) entry.forceActiveFocus()
    }

    component Swatch: RowLayout {
        property color fill
        property string text
        spacing: 6
        Rectangle {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            radius: 3
            color: parent.fill
            border.width: 1
            border.color: PosTheme.colors.posLine
        }
        Label {
            text: parent.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: PosTheme.scheme.onSurface
        }
    }

    Item {
        anchors.fill: parent
        BusyIndicator {
            objectName: "tablePickerSpinner"
            anchors.centerIn: parent
            running: controller.loading
            visible: running
        }

        ColumnLayout {
            objectName: "tablePickerPlan"
            anchors.fill: parent
            anchors.topMargin: 12
            visible: controller.ready
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 8

                Label {
                    Layout.fillWidth: true
                    text: controller.titleText
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.onSurface
                }

                ToolButton {
                    objectName: "tablePickerClose"
                    ToolTip.text: "Close"
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    contentItem: PosIcon {
                        name: "close"
                        size: 22
                        color: PosTheme.scheme.onSurface
                    }
                    onClicked: picker.finish(null)
                }
            }

            RowLayout {
                Layout.leftMargin: 20
                spacing: 20
                Swatch {
                    fill: PosTheme.colors.posIdle
                    text: "Free"
                }
                Swatch {
                    fill: PosTheme.brand
                    text: "Booked"
                }
            }

            TabBar {
                id: tabs
                objectName: "tablePickerTabs"
                Layout.fillWidth: true
                visible: controller.showTabs
                background: null

                Repeater {
                    model: controller.showTabs ? controller.rooms : []
                    TabButton {
                        required property var modelData
                        width: implicitWidth
                        text: modelData.name
                    }
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: controller.showTabs ? tabs.currentIndex : 0

                Repeater {
                    model: controller.rooms
                    FloorRoomPlan {
                        required property var modelData
                        required property int index
                        objectName: "tablePickerRoom" + index
                        room: modelData
                        roomIndex: index
                        controller: picker.controller
                        padding: 12
                        dimOccupied: true
                        onTableTapped: tableNumber => picker.controller.tapTable(tableNumber)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "tablePickerEntry"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 24
            visible: controller.typedEntry
            spacing: 12

            Label {
                objectName: "tablePickerMessage"
                Layout.fillWidth: true
                text: controller.fallbackMessage
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 22
                color: PosTheme.scheme.onSurface
            }

            Label {
                Layout.fillWidth: true
                text: controller.entryLine
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: PosTheme.hint
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 52
                radius: 4
                color: "transparent"
                border.width: entry.activeFocus ? 2 : 1
                border.color: entry.activeFocus ? PosTheme.scheme.primary : PosTheme.scheme.outline

                TextField {
                    id: entry
                    objectName: "tablePickerField"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    background: null
                    placeholderText: controller.entryHint
                    horizontalAlignment: TextInput.AlignHCenter
                    verticalAlignment: TextInput.AlignVCenter
                    inputMethodHints: Qt.ImhDigitsOnly
                    font.pixelSize: 18
                    color: PosTheme.scheme.onSurface
                    selectByMouse: true
                    onAccepted: picker._saveTyped()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "tablePickerCancel"
                    text: "Cancel"
                    flat: true
                    onClicked: picker.finish(null)
                }
                PosFilledButton {
                    objectName: "tablePickerSave"
                    text: "Save"
                    onClicked: picker._saveTyped()
                }
            }
        }
    }

    SnackBar {
        id: snack
        objectName: "tablePickerSnackBar"
    }
}
