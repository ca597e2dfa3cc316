import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Stands in for the payment screen until it is built: a full page on the shell's page stack for
// one order, with a back arrow that closes it.
Rectangle {
    id: page
    objectName: "paymentPage"

    property string orderId

    signal closed()

    color: PosTheme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            Material.elevation: 0
            background: Rectangle {
                color: PosTheme.darkBar
            }
            RowLayout {
                anchors.fill: parent
                spacing: 8
                ToolButton {
                    objectName: "paymentBack"
                    Accessible.name: "Back"
                    onClicked: page.closed()
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        PosIcon {
                            anchors.centerIn: parent
                            name: "arrow_back"
                            size: 24
                            color: "white"
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "Payment"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 20
                    elide: Text.ElideRight
                }
            }
        }

        PlaceholderPage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: "Payment"
            icon: "credit_card"
            body: "Taking payments is not part of this build of the till yet."
        }
    }
}
