import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The till's dialog: modal, centred over the window on the dialog background, and kept `margin`
// inside the window's edges at every width, the phone's too. contentMaxWidth is the widest its
// content may be; a dialog without padding gives maxWidth, the widest the whole dialog may be.
// A title gives the standard heading (named titleObjectName), with an icon when titleIcon or
// titleIconPath is set. The actions sit at the foot, right-aligned inside the content's width
// (actionsInset from the dialog's edge).
Dialog {
    id: dialog

    // The one distance between a dialog and the window's edges.
    readonly property real margin: 16
    property real contentMaxWidth: 380
    property real maxWidth: contentMaxWidth + leftPadding + rightPadding
    property real actionsInset: rightPadding
    property string titleObjectName: objectName !== "" ? objectName + "Title" : ""
    // A PosIcon name, or SVG path data, drawn before the title.
    property string titleIcon
    property string titleIconPath
    property color titleIconColor: PosTheme.brand
    property alias actions: actionRow.data

    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(maxWidth, Math.max(0, windowWidth - 2 * margin))
    height: Math.min(implicitHeight, Math.max(0, windowHeight - 2 * margin))
    modal: true
    Overlay.modal: PosModalDim {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: title !== "" ? 8 : 24

    background: Rectangle {
        radius: 12
        color: PosTheme.dialogBackground
    }

    header: Item {
        implicitHeight: dialog.title !== "" ? heading.implicitHeight + 24 + 8 : 0
        visible: dialog.title !== ""

        RowLayout {
            id: heading
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: dialog.leftPadding > 0 ? dialog.leftPadding : 24
            anchors.rightMargin: dialog.rightPadding > 0 ? dialog.rightPadding : 24
            anchors.topMargin: 24
            spacing: 12

            PosIcon {
                objectName: dialog.titleObjectName !== "" ? dialog.titleObjectName + "Icon" : ""
                Layout.alignment: Qt.AlignTop
                visible: dialog.titleIcon !== "" || dialog.titleIconPath !== ""
                name: dialog.titleIcon
                path: dialog.titleIconPath
                oddEven: false
                size: 24
                color: dialog.titleIconColor
            }
            Label {
                objectName: dialog.titleObjectName
                Layout.fillWidth: true
                text: dialog.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: PosTheme.scheme.onSurface
            }
        }
    }

    footer: Item {
        implicitHeight: actionRow.visibleChildren.length > 0 ? actionRow.implicitHeight + 16 : 0

        // Side by side while they fit the content's width; else one under another in a column at
        // the right, so none runs past the dialog's edge.
        GridLayout {
            id: actionRow
            objectName: dialog.objectName !== "" ? dialog.objectName + "Actions" : ""
            readonly property real room: Math.max(0, parent.width - 2 * dialog.actionsInset)
            readonly property real rowWidth: {
                let width = 0
                let count = 0
                for (let i = 0; i < children.length; ++i) {
                    if (children[i].visible) {
                        width += children[i].implicitWidth
                        ++count
                    }
                }
                return width + Math.max(0, count - 1) * columnSpacing
            }
            readonly property bool stacked: rowWidth > room + 0.5
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.rightMargin: dialog.actionsInset
            width: Math.min(implicitWidth, room)
            columns: stacked ? 1 : Math.max(1, children.length)
            columnSpacing: 8
            rowSpacing: 4
        }
    }
}
