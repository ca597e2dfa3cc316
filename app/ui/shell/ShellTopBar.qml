import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The tablet and phone top bar: the drawer button, the current section and the status badge.
ToolBar {
    id: bar

    required property SyncBadge status
    required property string sectionIcon
    required property string sectionLabel

    signal menuRequested()

    Material.elevation: 0
    background: Rectangle {
        color: PosTheme.darkBar
    }

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 12
        spacing: 8

        ToolButton {
            objectName: "shellMenuButton"
            Accessible.name: "Menu"
            onClicked: bar.menuRequested()
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                PosIcon {
                    anchors.centerIn: parent
                    path: "M3 5.8 H21 V7.8 H3 Z M3 11 H21 V13 H3 Z M3 16.2 H21 V18.2 H3 Z"
                    size: 24
                    color: "white"
                }
            }
        }
        PosIcon {
            objectName: "shellSectionIcon"
            name: bar.sectionIcon
            size: 20
            color: PosTheme.brand
        }
        Label {
            objectName: "shellTopBarTitle"
            Layout.fillWidth: true
            text: bar.sectionLabel
            color: "white"
            font.pixelSize: 20
            elide: Text.ElideRight
        }
        ShellSyncBadge {
            status: bar.status
            compact: false
        }
    }
}
