import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The information page a screen shows instead of its content when there is nothing to work on:
// icon, title, body, optional bullets, the back-office note and an optional action button.
// Handle the action with onAction.
Item {
    id: root

    property string title
    // A PosIcon name.
    property string icon
    property string body
    property var bullets: []
    // The action's button label; no button when empty.
    property string actionLabel

    signal action()

    readonly property string noteText: "Configured in the Tiloma Back Office. Changes appear here immediately \u2014 no restart needed."
    // Text on the light tint stays dark in both themes.
    readonly property color _onTint: PosTheme.themeFor(false).scheme.onPrimaryContainer

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 56)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: Math.min(460, flick.width - 56)
            x: Math.round((flick.width - width) / 2)
            y: Math.max(28, Math.round((flick.height - implicitHeight) / 2))
            spacing: 0

            Rectangle {
                Layout.preferredWidth: 60
                Layout.preferredHeight: 60
                radius: 16
                color: PosTheme.brandTint
                PosIcon {
                    anchors.centerIn: parent
                    name: root.icon
                    size: 30
                    color: PosTheme.brand
                }
            }

            Label {
                objectName: "placeholderTitle"
                Layout.topMargin: 20
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 24
                font.bold: true
                color: PosTheme.scheme.onSurface
            }

            Label {
                objectName: "placeholderBody"
                Layout.topMargin: 10
                Layout.fillWidth: true
                text: root.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                lineHeight: 1.5
                color: PosTheme.hint
            }

            ColumnLayout {
                Layout.topMargin: 16
                Layout.fillWidth: true
                visible: root.bullets.length > 0
                spacing: 10

                Repeater {
                    model: root.bullets
                    delegate: RowLayout {
                        id: bullet
                        required property string modelData
                        Layout.fillWidth: true
                        spacing: 10
                        PosIcon {
                            Layout.alignment: Qt.AlignTop
                            name: "check_circle"
                            size: 18
                            color: PosTheme.brand
                        }
                        Label {
                            Layout.fillWidth: true
                            text: bullet.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            lineHeight: 1.4
                            color: PosTheme.scheme.onSurface
                        }
                    }
                }
            }

            Rectangle {
                Layout.topMargin: 20
                Layout.fillWidth: true
                implicitHeight: note.implicitHeight + 28
                radius: 10
                color: PosTheme.brandTint

                RowLayout {
                    id: note
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 10
                    PosIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "network"
                        size: 18
                        color: PosTheme.brand
                    }
                    Label {
                        objectName: "placeholderNote"
                        Layout.fillWidth: true
                        text: root.noteText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: root._onTint
                    }
                }
            }

            PosFilledButton {
                objectName: "placeholderAction"
                Layout.topMargin: 20
                visible: root.actionLabel !== ""
                iconName: "arrow_forward"
                text: root.actionLabel
                onClicked: root.action()
            }
        }
    }
}
