pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The printers page as a full page of the shell: a bar titled "Printers" with a back button over
// the printers screen. Back emits closed().
Rectangle {
    id: root

    // The terminal's PrinterSettingsController.
    property QtObject printerSettings

    signal closed()

    color: PosTheme.background

    Rectangle {
        id: bar
        objectName: "printersBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: PosTheme.darkBar

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4
            ToolButton {
                objectName: "printersBack"
                implicitWidth: 48
                implicitHeight: 48
                ToolTip.visible: hovered
                ToolTip.text: "Back"
                onClicked: root.closed()
                contentItem: Item {
                    ManagementIcon {
                        anchors.centerIn: parent
                        icon: "arrow_back"
                        size: 24
                        color: PosTheme.onDarkBar
                    }
                }
            }
            Label {
                objectName: "printersBarTitle"
                Layout.fillWidth: true
                text: "Printers"
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: PosTheme.onDarkBar
            }
        }
    }

    PrintersPage {
        objectName: "printersPage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        printerSettings: root.printerSettings
    }
}
