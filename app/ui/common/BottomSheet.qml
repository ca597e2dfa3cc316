import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// A modal sheet that slides up from the foot of the window. A tap outside, a drag down or Back
// closes it; callers treat that as "nothing chosen". By default it is as tall as its content
// (up to maxHeightRatio of the window); with initialHeightRatio above 0 it opens at that share
// and the handle drags it up to maxHeightRatio. Children stack in a column as wide as the
// sheet: give them `width: parent.width`.
Drawer {
    id: root

    default property alias content: body.data
    property bool showHandle: true
    property real initialHeightRatio: 0
    property real maxHeightRatio: 0.9
    // Wider windows get a centred sheet. The drawer itself spans the window, so its dimming
    // does too, and a tap beside the sheet closes it like any tap outside.
    property real maxSheetWidth: 640
    readonly property real sheetWidth: Math.min(width, maxSheetWidth)

    readonly property real _windowHeight: parent ? parent.height : 0
    readonly property real _keyboard: InputMethod.visible ? InputMethod.keyboardRectangle.height : 0
    readonly property real _maxHeight: Math.max(0, _windowHeight * maxHeightRatio - _keyboard)
    readonly property real _contentHeight: handle.height + body.implicitHeight + topPadding + bottomPadding
    property real _dragged: 0

    edge: Qt.BottomEdge
    modal: true
    dim: true
    Overlay.modal: PosModalDim {}
    interactive: true
    padding: 0
    topPadding: showHandle ? 0 : 16
    bottomPadding: 16 + _keyboard

    width: parent ? parent.width : maxSheetWidth
    height: initialHeightRatio > 0
            ? Math.min(_maxHeight, _windowHeight * initialHeightRatio + _dragged)
            : Math.min(_maxHeight, _contentHeight)

    onAboutToShow: _dragged = 0

    background: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.sheetWidth
            height: parent.height
            color: PosTheme.dialogBackground
            radius: 16
            // Square corners at the foot, where the sheet meets the window's edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }
    }

    // The sheet's one content child, filling it; not the contentItem, which would stop being
    // deferred with the ids inside.
    Item {
        anchors.fill: parent
        MouseArea {
            objectName: root.objectName !== "" ? root.objectName + "Beside" : ""
            anchors.fill: parent
            onClicked: root.close()
        }

        Item {
            id: panel
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.sheetWidth
            height: parent.height

            // Taps on the sheet itself stay on it.
            MouseArea {
                anchors.fill: parent
            }

            Item {
                id: handle
                width: parent.width
                height: root.showHandle ? 28 : 0
                visible: root.showHandle

                Rectangle {
                    anchors.centerIn: parent
                    width: 32
                    height: 4
                    radius: 2
                    color: PosTheme.scheme.onSurfaceVariant
                    opacity: 0.4
                }

                DragHandler {
                    id: grow
                    target: null
                    enabled: root.initialHeightRatio > 0
                    xAxis.enabled: false
                    property real startDragged: 0
                    onActiveChanged: if (active) startDragged = root._dragged
                    onTranslationChanged: {
                        if (!active)
                            return
                        const most = root._maxHeight - root._windowHeight * root.initialHeightRatio
                        root._dragged = Math.max(0, Math.min(most, startDragged - translation.y))
                    }
                }
            }

            Flickable {
                id: flick
                anchors.top: handle.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                contentWidth: width
                contentHeight: body.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollIndicator.vertical: ScrollIndicator {}

                Column {
                    id: body
                    width: flick.width
                }
            }
        }
    }
}
