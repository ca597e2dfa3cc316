pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import TilomaEPOS

// The shell's sections in a column: 208 wide at the side of the desktop, or filling the drawer
// below its logo block. Logout sits at the foot and is never selected.
Rectangle {
    id: rail

    required property var destinations
    property int selectedIndex: 0
    property bool inDrawer: false

    signal select(int index)
    signal logout()

    implicitWidth: inDrawer ? 280 : 208
    color: PosTheme.colors.posRail

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The drawer's logo block (made only in the drawer). A Repeater, as Qt 6.4's Loader cannot
        // make a bound component.
        Repeater {
            model: rail.inDrawer ? 1 : 0
            delegate: Rectangle {
                objectName: "drawerBrand"
                Layout.fillWidth: true
                Layout.preferredHeight: 34 + 2 * 22
                color: PosTheme.isDark ? PosTheme.darkBar : "white"

                Image {
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    height: 34
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    source: PosTheme.isDark ? "qrc:/assets/brand/tiloma_logo_monochrome.png"
                                            : "qrc:/assets/brand/tiloma_logo.png"
                    visible: status === Image.Ready
                }
            }
        }

        Item {
            visible: !rail.inDrawer
            Layout.preferredHeight: 16
        }

        Repeater {
            model: rail.destinations
            delegate: ShellNavItem {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                objectName: "navItem_" + modelData.label
                label: modelData.label
                iconName: modelData.icon
                selected: index === rail.selectedIndex
                onClicked: rail.select(index)
            }
        }

        Item {
            Layout.fillHeight: true
        }

        ShellNavItem {
            objectName: "navItem_Logout"
            Layout.fillWidth: true
            label: "Logout"
            iconName: "logout"
            onClicked: rail.logout()
        }

        Item {
            Layout.preferredHeight: 16
        }
    }
}
