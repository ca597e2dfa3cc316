import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// What a code is worth: the title in bold, an optional subtitle under it, and the amount in
// large figures at the right, on the primary container colours.
Rectangle {
    id: card

    property string title
    property string subtitle
    // Money text.
    property string amountText

    implicitHeight: row.implicitHeight + 32
    radius: 12
    color: PosTheme.scheme.primaryContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: card.objectName !== "" ? card.objectName + "Title" : ""
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.Bold
                color: PosTheme.scheme.onPrimaryContainer
            }
            Label {
                objectName: card.objectName !== "" ? card.objectName + "Subtitle" : ""
                Layout.fillWidth: true
                visible: card.subtitle !== ""
                text: card.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: PosTheme.scheme.onPrimaryContainer
                opacity: 0.8
            }
        }
        Label {
            objectName: card.objectName !== "" ? card.objectName + "Amount" : ""
            text: card.amountText
            textFormat: Text.PlainText
            font.pixelSize: 26
            font.weight: Font.Bold
            color: PosTheme.scheme.onPrimaryContainer
        }
    }
}
