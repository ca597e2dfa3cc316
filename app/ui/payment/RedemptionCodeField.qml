import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// An outlined entry with its label above and a search button at its end, which gives way to a
// small spinner while a look-up runs. Enter searches too.
ColumnLayout {
    id: root

    property string label
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias inputMethodHints: input.inputMethodHints
    // Upper-cases what is typed (codes are printed in capitals).
    property bool capitalise: false
    property bool busy: false
    readonly property alias input: input

    signal search()

    readonly property string _searchPath: "M15.5 14h-.79l-.28-.27C15.41 12.59 16 11.11 16 9.5 16 5.91 13.09 3 9.5 3S3 5.91 3 9.5 5.91 16 9.5 16c1.61 0 3.09-.59 4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 11.99 5 9.5S7.01 5 9.5 5 14 7.01 14 9.5 11.99 14 9.5 14z"

    function forceInputFocus() {
        input.forceActiveFocus()
    }

    spacing: 4

    Label {
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: input.activeFocus ? PosTheme.scheme.primary : PosTheme.hint
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 48
        radius: 4
        color: "transparent"
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? PosTheme.scheme.primary : PosTheme.scheme.outline

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 4

            TextField {
                id: input
                objectName: root.objectName !== "" ? root.objectName + "Input" : ""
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
                onTextEdited: {
                    if (!root.capitalise)
                        return
                    const upper = text.toUpperCase()
                    if (upper !== text) {
                        const cursor = cursorPosition
                        text = upper
                        cursorPosition = cursor
                    }
                }
                onAccepted: root.search()
            }

            Item {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40

                ToolButton {
                    objectName: root.objectName !== "" ? root.objectName + "Search" : ""
                    anchors.fill: parent
                    padding: 8
                    visible: !root.busy
                    enabled: !root.busy
                    onClicked: root.search()
                    contentItem: PosIcon {
                        path: root._searchPath
                        size: 24
                        color: PosTheme.scheme.onSurfaceVariant
                    }
                }
                BusyIndicator {
                    objectName: root.objectName !== "" ? root.objectName + "Spinner" : ""
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    padding: 0
                    visible: root.busy
                    running: root.busy
                }
            }
        }
    }
}
