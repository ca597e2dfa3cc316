pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// An outlined text field of the management dialogs: its label above the box, an optional prefix
// and suffix inside it, an optional clear button, and a helper or error line under it.
ColumnLayout {
    id: root

    property string label
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias inputMethodHints: input.inputMethodHints
    property alias echoMode: input.echoMode
    property string prefix
    property string suffix
    // Shown under the box; the error wins and turns the box red.
    property string helperText
    property string errorText
    // A clear button while the field holds text, with this tooltip; none when empty.
    property string clearTip
    readonly property alias input: input

    signal accepted()

    function forceInputFocus() {
        input.forceActiveFocus()
    }

    readonly property color _accent: errorText !== "" ? PosTheme.scheme.error
                                                      : (input.activeFocus ? PosTheme.scheme.primary : PosTheme.scheme.outline)

    spacing: 4

    Label {
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: root.errorText !== "" ? PosTheme.scheme.error : (input.activeFocus ? PosTheme.scheme.primary : PosTheme.hint)
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 48
        radius: 4
        color: "transparent"
        border.width: input.activeFocus || root.errorText !== "" ? 2 : 1
        border.color: root._accent

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: root.clearTip !== "" && input.text !== "" ? 4 : 12
            spacing: 4

            Label {
                visible: root.prefix !== ""
                text: root.prefix
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: PosTheme.hint
            }
            TextField {
                id: input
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
                passwordCharacter: "\u2022"
                onAccepted: root.accepted()
            }
            Label {
                visible: root.suffix !== ""
                text: root.suffix
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: PosTheme.hint
            }
            ToolButton {
                id: clearButton
                objectName: root.objectName !== "" ? root.objectName + "Clear" : ""
                visible: root.clearTip !== "" && input.text !== ""
                implicitWidth: 40
                implicitHeight: 40
                ToolTip.visible: hovered
                ToolTip.text: root.clearTip
                onClicked: input.clear()
                contentItem: Item {
                    PosIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 18
                        color: PosTheme.hint
                    }
                }
            }
        }
    }

    Label {
        objectName: root.objectName !== "" ? root.objectName + "Helper" : ""
        Layout.fillWidth: true
        visible: text !== ""
        text: root.errorText !== "" ? root.errorText : root.helperText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: root.errorText !== "" ? PosTheme.scheme.error : PosTheme.hint
    }
}
