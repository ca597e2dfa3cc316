import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// An outlined text field with its label above the box and an optional leading icon.
// (Material in Qt 6.4 has no outlined field of its own.)
ColumnLayout {
    id: root

    property string label
    // A PosIcon name; none when empty.
    property string iconName
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias passwordCharacter: input.passwordCharacter
    property alias inputMethodHints: input.inputMethodHints
    property alias placeholderText: input.placeholderText
    readonly property alias input: input

    signal accepted()

    function forceInputFocus() {
        input.forceActiveFocus()
    }

    spacing: 4

    Label {
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: input.activeFocus ? PosTheme.scheme.primary : PosTheme.hint
        opacity: root.enabled ? 1 : 0.6
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 48
        radius: 4
        color: "transparent"
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? PosTheme.scheme.primary : PosTheme.scheme.outline
        opacity: root.enabled ? 1 : 0.6

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10

            PosIcon {
                visible: root.iconName !== ""
                name: root.iconName
                size: 20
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
                onAccepted: root.accepted()
            }
        }
    }
}
