import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import TilomaEPOS

// One product button of the sale screen's grid: the picture with the name and price over it, or
// the emoji, name and price on the tile colour; a promotion badge in the corner. It shrinks a
// little while pressed; a tap hands its PLU back.
AbstractButton {
    id: tile

    required property var pluId
    required property string name
    required property string priceText
    required property color tileColor
    required property url imageUrl
    required property bool hasPicture
    required property string emoji
    required property string badgeText
    required property color badgeColor

    signal tapped(var pluId)

    readonly property bool _pictureFailed: tile.hasPicture
                                           && (picture.status === Image.Error || String(tile.imageUrl) === "")
    readonly property bool _showPicture: tile.hasPicture && !tile._pictureFailed
    // Text on the tile's own colour: dark on a light one.
    readonly property color _ink: PosTheme.readableOn(tile.tileColor)

    objectName: "productTile_" + tile.pluId
    padding: 0
    // Shrinks while held and grows back on release. A tap released before the shrink began has
    // nothing to grow back, so no frames are drawn for it.
    onDownChanged: {
        if (!tile.down && tile.scale === 1.0) {
            press.stop()
            return
        }
        press.to = tile.down ? 0.96 : 1.0
        press.restart()
    }
    NumberAnimation {
        id: press
        objectName: tile.objectName + "Press"
        target: tile
        property: "scale"
        duration: 90
        easing.type: Easing.OutCubic
    }

    onClicked: tile.tapped(tile.pluId)

    background: Rectangle {
        radius: 6
        color: tile.tileColor
        clip: true

        Ripple {
            anchors.fill: parent
            clipRadius: 6
            pressed: tile.pressed
            anchor: tile
            active: tile.down
            color: Qt.rgba(1, 1, 1, 0.2)
        }
    }

    // The content sits over the background as children rather than as a deferred content item.
    Item {
        anchors.fill: parent
        // The picture fills the tile; the name and price sit on a dark fade at its foot.
        Item {
            anchors.fill: parent
            visible: tile._showPicture
            clip: true

            Image {
                id: picture
                objectName: tile.objectName + "Picture"
                anchors.fill: parent
                source: tile.hasPicture ? tile.imageUrl : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: true
                sourceSize.width: Math.max(64, Math.round(tile.width))
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 72
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.82) }
                }
            }
            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                spacing: 6
                Label {
                    Layout.fillWidth: true
                    text: tile.name
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Rectangle {
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: pictureprice.implicitWidth + 12
                    implicitHeight: pictureprice.implicitHeight + 4
                    radius: height / 2
                    color: tile.tileColor
                    Label {
                        id: pictureprice
                        anchors.centerIn: parent
                        text: tile.priceText
                        textFormat: Text.PlainText
                        color: tile._ink
                        font.pixelSize: 13
                        font.weight: Font.ExtraBold
                    }
                }
            }
        }

        // The label tile (a picture that cannot be loaded) and the emoji tile.
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 16
            visible: !tile._showPicture
            spacing: 4

            Label {
                id: emojiLabel
                Layout.alignment: Qt.AlignHCenter
                visible: !tile.hasPicture && tile.emoji !== ""
                text: tile.emoji
                textFormat: Text.PlainText
                font.pixelSize: 32
            }
            Label {
                objectName: tile.objectName + "Name"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: tile.name
                textFormat: Text.PlainText
                color: tile._ink
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                // As many lines as the tile has room for beside the emoji and the price, and no
                // taller than that room whatever the glyphs: the price always shows.
                readonly property real room: tile.height - 16 - priceLabel.implicitHeight - 4
                                             - (emojiLabel.visible ? emojiLabel.implicitHeight + 4 : 0)
                maximumLineCount: Math.max(1, Math.min(4, Math.floor(room / nameLine.height)))
                Layout.maximumHeight: Math.max(nameLine.height, room)
                elide: Text.ElideRight
                FontMetrics {
                    id: nameLine
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            Label {
                id: priceLabel
                objectName: tile.objectName + "Price"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: tile.priceText
                textFormat: Text.PlainText
                color: tile._ink
                font.pixelSize: 17
                font.weight: Font.ExtraBold
            }
        }

        Rectangle {
            objectName: tile.objectName + "Badge"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 6
            anchors.rightMargin: 6
            visible: tile.badgeText !== ""
            implicitWidth: badge.implicitWidth + 10
            implicitHeight: badge.implicitHeight + 4
            radius: 5
            color: tile.badgeColor

            Label {
                id: badge
                objectName: tile.objectName + "BadgeText"
                anchors.centerIn: parent
                text: tile.badgeText
                textFormat: Text.PlainText
                color: PosTheme.readableOn(tile.badgeColor)
                font.pixelSize: 10
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.3
            }
        }
    }
}
