import QtQuick
import QtQuick.Shapes
import TilomaEPOS
import "icon_paths.js" as IconPaths

// One icon in one colour at any size. `name` picks from the built-in set; `path` (SVG path data
// in a 24 by 24 box) draws any other artwork and wins over `name`.
Item {
    id: root

    property string name
    property string path
    property bool oddEven: true
    property real size: 24
    property color color: PosTheme.scheme.onSurface

    readonly property var _builtIn: IconPaths.has(name) ? IconPaths.icons[name] : null
    readonly property string _data: path !== "" ? path : (_builtIn ? _builtIn.path : "")
    readonly property bool _oddEven: path !== "" ? oddEven : (_builtIn ? _builtIn.oddEven : true)

    // The layer (for smooth edges) keeps the texture it last drew when its item changes while it
    // is not drawn, hidden or at no opacity: each change of what is drawn gets a fresh layer.
    readonly property string _drawn: _data + "|" + _oddEven + "|" + color + "|" + width + "|" + height
    property bool _layerFresh: true
    on_DrawnChanged: {
        _layerFresh = false
        renewLayer.restart()
    }

    Timer {
        id: renewLayer
        interval: 0
        onTriggered: root._layerFresh = true
    }

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        visible: root._data !== ""
        layer.enabled: root._layerFresh
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            scale: Qt.size(root.width / 24, root.height / 24)
            strokeWidth: -1
            strokeColor: "transparent"
            fillColor: root.color
            fillRule: root._oddEven ? ShapePath.OddEvenFill : ShapePath.WindingFill
            PathSvg { path: root._data }
        }
    }
}
