import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// One table on a floor plan: its label, and its seats while free or what the bill still owes
// while a bill is on it (then in the brand colour), with what was paid so far where it fits.
Rectangle {
    id: tile

    property string labelText
    property string detailText
    property string paidText
    property bool occupied: false
    property bool circle: false

    signal tapped()

    radius: circle ? Math.min(width, height) / 2 : 8
    color: occupied ? PosTheme.brand : PosTheme.colors.posIdle

    Behavior on color {
        ColorAnimation { duration: 200 }
    }

    Column {
        id: texts
        anchors.centerIn: parent
        width: parent.width - 8
        spacing: 2

        // A small table's name gets smaller rather than cut short.
        Label {
            id: labelLine
            objectName: tile.objectName.replace("tableTile_", "tableName_")
            width: parent.width
            text: tile.labelText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: 18
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            color: tile.occupied ? PosTheme.readableOn(PosTheme.brand) : PosTheme.scheme.onSurface
        }

        Label {
            id: detailLine
            width: parent.width
            text: tile.detailText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: tile.occupied ? 13 : 11
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            color: tile.occupied ? PosTheme.readableOn(PosTheme.brand) : PosTheme.hint
        }

        Label {
            id: paidLabel
            objectName: "paid_" + tile.objectName
            width: parent.width
            // Only where the tile has room for a third line.
            visible: tile.paidText !== ""
                     && tile.height >= labelLine.implicitHeight + detailLine.implicitHeight + implicitHeight
                                       + 2 * texts.spacing + 4
            text: tile.paidText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: 10
            color: PosTheme.readableOn(PosTheme.brand)
            opacity: 0.85
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: tile.tapped()
    }
}
