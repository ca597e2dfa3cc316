import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// A rounded strip with an icon and a text: errors in the error container colours, notes in the
// secondary container colours.
Rectangle {
    id: banner

    property string text
    property bool error: false

    readonly property color _ink: error ? PosTheme.scheme.onErrorContainer : PosTheme.scheme.onSecondaryContainer

    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: error ? PosTheme.scheme.errorContainer : PosTheme.scheme.secondaryContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        PosIcon {
            Layout.alignment: Qt.AlignTop
            name: banner.error ? "error" : "info"
            size: 20
            color: banner._ink
        }
        Label {
            objectName: banner.objectName !== "" ? banner.objectName + "Text" : ""
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: banner._ink
        }
    }
}
