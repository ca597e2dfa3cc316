pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import TilomaEPOS

// The strip of order actions at the foot of the sale screen and its primary button. On a phone
// only the first actions show, then "More" (a sheet with the rest), then the primary button at
// three times an action's width; on wider screens every action, the primary at twice.
Rectangle {
    id: bar

    // [{key, label, icon, color}]; a transparent color takes the bar's.
    required property var actions
    required property bool phone
    required property int phoneCount
    property string primaryLabel: "PAY"
    property string primaryIcon: "credit_card"
    property bool primaryEnabled: false

    signal triggered(string key)
    signal primary()

    readonly property var _shown: bar.phone ? bar.actions.slice(0, bar.phoneCount) : bar.actions
    readonly property var _more: bar.phone ? bar.actions.slice(bar.phoneCount) : []
    readonly property int _primaryWeight: bar.phone ? 3 : 2
    // One action's width; every action weighs one, the primary button more.
    readonly property real _unit: bar.width / Math.max(1, bar._shown.length + (bar._more.length > 0 ? 1 : 0)
                                                        + bar._primaryWeight)

    implicitHeight: 64
    color: PosTheme.colors.posActionBar

    component BarButton: AbstractButton {
        id: button
        property string iconName
        property color fill: "transparent"
        // The one rule for text on a fill: the theme's readable colour.
        readonly property color ink: PosTheme.readableOn(fill.a > 0 ? fill : bar.color)
        TextMetrics {
            id: oneLine
            text: button.text
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        width: bar._unit
        height: bar.height
        padding: 4
        background: Rectangle {
            color: button.fill.a > 0 ? button.fill : bar.color
            Ripple {
                anchors.fill: parent
                pressed: button.pressed
                anchor: button
                active: button.down
                color: Qt.rgba(1, 1, 1, 0.2)
            }
            Rectangle {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                // A hairline: half a pixel at 24 % reads the same as one pixel at 12 %, and stays
                // visible at the fractional positions of equal-width buttons.
                width: 1
                color: Qt.rgba(1, 1, 1, 0.12)
            }
        }
        contentItem: ColumnLayout {
            spacing: 4
            PosIcon {
                Layout.alignment: Qt.AlignHCenter
                name: button.iconName
                size: 20
                color: button.ink
            }
            Label {
                objectName: button.objectName + "Label"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: button.text
                textFormat: Text.PlainText
                color: button.ink
                // The size at which the label fits on one line.
                readonly property real oneLineSize: 12 * width / Math.max(1, oneLine.advanceWidth)
                // A label that reads on one line a little smaller is set smaller on one; only a
                // longer one takes two lines rather than shrink out of reading on a phone.
                font.pixelSize: oneLineSize >= 9 && oneLineSize < 12 ? Math.floor(oneLineSize) : 12
                font.weight: Font.DemiBold
                wrapMode: oneLineSize >= 9 ? Text.NoWrap : Text.WordWrap
                maximumLineCount: 2
                lineHeight: 0.9
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
            }
        }
    }

    Row {
        anchors.fill: parent

        Repeater {
            model: bar._shown
            delegate: BarButton {
                required property var modelData
                objectName: "action_" + modelData.key
                text: modelData.label
                iconName: modelData.icon
                fill: modelData.color
                onClicked: bar.triggered(modelData.key)
            }
        }

        BarButton {
            objectName: "action_more"
            visible: bar._more.length > 0
            text: "More"
            iconName: "more_horiz"
            onClicked: moreSheet.open()
        }

        AbstractButton {
            id: pay
            objectName: "action_pay"
            width: bar.width - bar._unit * (bar._shown.length + (bar._more.length > 0 ? 1 : 0))
            height: bar.height
            enabled: bar.primaryEnabled
            padding: 6
            onClicked: bar.primary()
            background: Rectangle {
                color: PosTheme.alpha(PosTheme.brand, pay.enabled ? 1.0 : 0.35)
                Ripple {
                    anchors.fill: parent
                    pressed: pay.pressed
                    anchor: pay
                    active: pay.down
                    color: Qt.rgba(1, 1, 1, 0.2)
                }
            }
            contentItem: Item {
                RowLayout {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    spacing: 8
                    PosIcon {
                        name: bar.primaryIcon
                        size: 22
                        color: PosTheme.readableOn(PosTheme.brand)
                    }
                    Label {
                        objectName: "action_payLabel"
                        Layout.fillWidth: true
                        text: bar.primaryLabel
                        textFormat: Text.PlainText
                        color: PosTheme.readableOn(PosTheme.brand)
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        font.letterSpacing: 0.5
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                    }
                }
            }
        }
    }

    BottomSheet {
        id: moreSheet
        objectName: "moreSheet"
        parent: Overlay.overlay

        // The action runs once the sheet has gone, so a dialog it opens is not closed with it.
        property string _chosen
        onClosed: {
            if (moreSheet._chosen !== "") {
                const key = moreSheet._chosen
                moreSheet._chosen = ""
                bar.triggered(key)
            }
        }

        Repeater {
            model: bar._more
            delegate: ItemDelegate {
                id: moreRow
                required property var modelData
                objectName: "more_" + modelData.key
                width: parent ? parent.width : 0
                leftPadding: 20
                rightPadding: 20
                implicitHeight: 52
                onClicked: {
                    moreSheet._chosen = moreRow.modelData.key
                    moreSheet.close()
                }
                contentItem: RowLayout {
                    spacing: 16
                    PosIcon {
                        name: moreRow.modelData.icon
                        size: 22
                        color: moreRow.modelData.color.a > 0 ? moreRow.modelData.color : PosTheme.scheme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: moreRow.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: PosTheme.scheme.onSurface
                    }
                }
            }
        }
    }
}
