pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// The sale screen's product grid: the shown category's products in tiles of one shape, at most
// maxTile wide, 10 apart, or a line saying there are none.
Item {
    id: gridArea
    required property ProductGridController grid
    required property real maxTile
    readonly property real _inner: Math.max(0, gridArea.width - 20)
    readonly property int _columns: Math.max(1, Math.ceil((gridArea._inner + 10) / (gridArea.maxTile + 10)))
    readonly property real _tile: (gridArea._inner - (gridArea._columns - 1) * 10) / gridArea._columns
    clip: true

    Label {
        objectName: "productGridEmpty"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: gridArea.grid.empty
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: gridArea.grid.emptyText
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: PosTheme.hint
    }

    GridView {
        id: gridView
        objectName: "productGrid"
        x: 10
        width: gridArea._inner + 10
        height: parent.height
        visible: !gridArea.grid.empty
        topMargin: 10
        cellWidth: gridArea._tile + 10
        cellHeight: gridArea._tile / gridArea.grid.tileAspect + 10
        boundsBehavior: Flickable.StopAtBounds
        model: gridArea.grid.products
        ScrollIndicator.vertical: ScrollIndicator {}

        delegate: ProductTile {
            width: gridArea._tile
            height: gridArea._tile / gridArea.grid.tileAspect
            onTapped: pluId => gridArea.grid.tapProduct(pluId)
        }
    }
}
