pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import TilomaEPOS

// The shell's About section: the banner, what the till does, the contact tiles (each opens its
// link in the system's handler, or shows the number or address when it cannot) and the footer.
Item {
    id: root

    // Replaceable so the letter fallback can be seen without removing the asset.
    property url logoSource: "qrc:/assets/brand/tiloma_logo.png"
    readonly property bool wide: width >= 720
    readonly property alias controller: about

    // For the shell's message bar.
    signal message(string text, int durationMs)

    AboutPageController {
        id: about
        appContext: AppContext
        onMessage: text => root.message(text, 0)
    }

    component AboutIcon: PosIcon {
        property string icon
        // Artwork this page alone uses, in the 24 by 24 box of PosIcon; other names are built in.
        readonly property var _icons: ({
            "cloud_off": { oddEven: true, path: "M19.35 10.04C18.67 6.59 15.64 4 12 4c-1.48 0-2.85.43-4.01 1.17l1.46 1.46C10.21 6.23 11.08 6 12 6c3.04 0 5.5 2.46 5.5 5.5v.5H19c1.66 0 3 1.34 3 3 0 1.13-.64 2.11-1.56 2.62l1.45 1.45C23.16 18.16 24 16.68 24 15c0-2.64-2.05-4.78-4.65-4.96zM3 5.27l2.75 2.74C2.56 8.15 0 10.77 0 14c0 3.31 2.69 6 6 6h11.73l2 2L21 20.73 4.27 4 3 5.27zM7.73 10l8 8H6c-2.21 0-4-1.79-4-4s1.79-4 4-4h1.73z" },
            "credit_card": { oddEven: true, path: "M20 4H4c-1.11 0-1.99.89-1.99 2L2 18c0 1.11.89 2 2 2h16c1.11 0 2-.89 2-2V6c0-1.11-.89-2-2-2zm0 14H4v-6h16v6zm0-10H4V6h16v2z" },
            "print": { oddEven: true, path: "M19 8H5c-1.66 0-3 1.34-3 3v6h4v4h12v-4h4v-6c0-1.66-1.34-3-3-3zm-3 11H8v-5h8v5zm3-7c-.55 0-1-.45-1-1s.45-1 1-1 1 .45 1 1-.45 1-1 1zm-1-9H6v4h12V3z" },
            "table_restaurant": { oddEven: true, path: "M21.96 9.73l-1.43-5C20.41 4.3 20.02 4 19.57 4H4.43c-.45 0-.84.3-.96.73l-1.43 5c-.18.64.3 1.27.96 1.27h2.2L4 20h2l.67-5h10.67l.66 5h2l-1.2-9h2.2c.67 0 1.15-.63.96-1.27zM6.93 13l.27-2h9.6l.27 2H6.93z" },
            "loyalty": { oddEven: true, path: "M21.41 11.58l-9-9C12.05 2.22 11.55 2 11 2H4c-1.1 0-2 .9-2 2v7c0 .55.22 1.05.59 1.42l9 9c.36.36.86.58 1.41.58.55 0 1.05-.22 1.41-.59l7-7c.37-.36.59-.86.59-1.41 0-.55-.23-1.06-.59-1.42zM5.5 7C4.67 7 4 6.33 4 5.5S4.67 4 5.5 4 7 4.67 7 5.5 6.33 7 5.5 7zm11.77 8.27L13 19.54l-4.27-4.27C8.28 14.81 8 14.19 8 13.5c0-1.38 1.12-2.5 2.5-2.5.69 0 1.32.28 1.77.74l.73.72.73-.73c.45-.45 1.08-.73 1.77-.73 1.38 0 2.5 1.12 2.5 2.5 0 .69-.28 1.32-.73 1.77z" },
            "insights": { oddEven: false, path: "M21 8c-1.45 0-2.26 1.44-1.93 2.51l-3.55 3.56c-.3-.09-.74-.09-1.04 0l-2.55-2.55C12.27 10.45 11.46 9 10 9c-1.45 0-2.27 1.44-1.93 2.52l-4.56 4.55C2.44 15.74 1 16.55 1 18c0 1.1.9 2 2 2 1.45 0 2.26-1.44 1.93-2.51l4.55-4.56c.3.09.74.09 1.04 0l2.55 2.55C12.73 16.55 13.54 18 15 18c1.45 0 2.27-1.44 1.93-2.52l3.56-3.55c1.07.33 2.51-.48 2.51-1.93 0-1.1-.9-2-2-2zM15 9l.94-2.07L18 6l-2.06-.93L15 3l-.92 2.07L12 6l2.08.93zM3.5 11L4 9l2-.5L4 8l-.5-2L3 8l-2 .5L3 9z" },
            "phone": { oddEven: false, path: "M6.62 10.79c1.44 2.83 3.76 5.14 6.59 6.59l2.2-2.2c.27-.27.67-.36 1.02-.24 1.12.37 2.33.57 3.57.57.55 0 1 .45 1 1V20c0 .55-.45 1-1 1-9.39 0-17-7.61-17-17 0-.55.45-1 1-1h3.5c.55 0 1 .45 1 1 0 1.25.2 2.45.57 3.57.11.35.03.74-.25 1.02l-2.2 2.2z" },
            "chat": { oddEven: true, path: "M20 2H4c-1.1 0-1.99.9-1.99 2L2 22l4-4h14c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2zM6 9h12v2H6V9zm8 5H6v-2h8v2zm4-6H6V6h12v2z" },
            "mail": { oddEven: true, path: "M20 4H4c-1.1 0-1.99.9-1.99 2L2 18c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V6c0-1.1-.9-2-2-2zm0 4l-8 5-8-5V6l8 5 8-5v2z" },
            "language": { oddEven: true, path: "M11.99 2C6.47 2 2 6.48 2 12s4.47 10 9.99 10C17.52 22 22 17.52 22 12S17.52 2 11.99 2zm6.93 6h-2.95c-.32-1.25-.78-2.45-1.38-3.56 1.84.63 3.37 1.91 4.33 3.56zM12 4.04c.83 1.2 1.48 2.53 1.91 3.96h-3.82c.43-1.43 1.08-2.76 1.91-3.96zM4.26 14C4.1 13.36 4 12.69 4 12s.1-1.36.26-2h3.38c-.08.66-.14 1.32-.14 2 0 .68.06 1.34.14 2H4.26zm.82 2h2.95c.32 1.25.78 2.45 1.38 3.56-1.84-.63-3.37-1.9-4.33-3.56zm2.95-8H5.08c.96-1.66 2.49-2.93 4.33-3.56C8.81 5.55 8.35 6.75 8.03 8zM12 19.96c-.83-1.2-1.48-2.53-1.91-3.96h3.82c-.43 1.43-1.08 2.76-1.91 3.96zM14.34 14H9.66c-.09-.66-.16-1.32-.16-2 0-.68.07-1.35.16-2h4.68c.09.65.16 1.32.16 2 0 .68-.07 1.34-.16 2zm.25 5.56c.6-1.11 1.06-2.31 1.38-3.56h2.95c-.96 1.65-2.49 2.93-4.33 3.56zM16.36 14c.08-.66.14-1.32.14-2 0-.68-.06-1.34-.14-2h3.38c.16.64.26 1.31.26 2s-.1 1.36-.26 2h-3.38z" },
            "public": { oddEven: true, path: "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-1 17.93c-3.95-.49-7-3.85-7-7.93 0-.62.08-1.21.21-1.79L9 15v1c0 1.1.9 2 2 2v1.93zm6.9-2.54c-.26-.81-1-1.39-1.9-1.39h-1v-3c0-.55-.45-1-1-1H8v-2h2c.55 0 1-.45 1-1V7h2c1.1 0 2-.9 2-2v-.41c2.93 1.19 5 4.06 5 7.41 0 2.08-.8 3.97-2.1 5.39z" },
            "work": { oddEven: true, path: "M20 6h-4V4c0-1.11-.89-2-2-2h-4c-1.11 0-2 .89-2 2v2H4c-1.11 0-1.99.89-1.99 2L2 19c0 1.11.89 2 2 2h16c1.11 0 2-.89 2-2V8c0-1.11-.89-2-2-2zm-6 0h-4V4h4v2z" },
            "open_in_new": { oddEven: false, path: "M19 19H5V5h7V3H5c-1.11 0-2 .9-2 2v14c0 1.1.89 2 2 2h14c1.1 0 2-.9 2-2v-7h-2v7zM14 3v2h3.59l-9.83 9.83 1.41 1.41L19 6.41V10h2V3h-7z" }
        })
        readonly property var _art: _icons[icon]
        name: _art ? "" : icon
        path: _art ? _art.path : ""
        oddEven: _art ? _art.oddEven : true
    }

    Flickable {
        id: flick
        objectName: "aboutFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * column.y
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            objectName: "aboutColumn"
            width: Math.min(820, flick.width - 2 * (root.wide ? 24 : 16))
            x: Math.round((flick.width - width) / 2)
            y: root.wide ? 24 : 16
            spacing: 0

            // The banner.
            Item {
                id: hero
                objectName: "aboutHero"
                Layout.fillWidth: true
                Layout.preferredHeight: heroGrid.implicitHeight + 2 * heroGrid.anchors.margins

                readonly property real r: 20

                Shape {
                    anchors.fill: parent
                    ShapePath {
                        strokeWidth: -1
                        strokeColor: "transparent"
                        fillGradient: LinearGradient {
                            x1: 0; y1: 0
                            x2: hero.width; y2: hero.height
                            GradientStop { position: 0; color: PosTheme.scheme.primaryContainer }
                            GradientStop { position: 1; color: PosTheme.alpha(PosTheme.scheme.primaryContainer, 0.55) }
                        }
                        startX: hero.r; startY: 0
                        PathLine { x: hero.width - hero.r; y: 0 }
                        PathArc { x: hero.width; y: hero.r; radiusX: hero.r; radiusY: hero.r }
                        PathLine { x: hero.width; y: hero.height - hero.r }
                        PathArc { x: hero.width - hero.r; y: hero.height; radiusX: hero.r; radiusY: hero.r }
                        PathLine { x: hero.r; y: hero.height }
                        PathArc { x: 0; y: hero.height - hero.r; radiusX: hero.r; radiusY: hero.r }
                        PathLine { x: 0; y: hero.r }
                        PathArc { x: hero.r; y: 0; radiusX: hero.r; radiusY: hero.r }
                    }
                }

                GridLayout {
                    id: heroGrid
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: root.wide ? 28 : 20
                    columns: root.wide ? 2 : 1
                    columnSpacing: 28
                    rowSpacing: 16

                    Item {
                        id: logoBox
                        objectName: "aboutLogoBox"
                        Layout.preferredWidth: root.wide ? 132 : -1
                        Layout.fillWidth: !root.wide
                        Layout.preferredHeight: root.wide ? 132 : 96
                        Layout.alignment: Qt.AlignVCenter

                        // The logo's dark lettering needs a light ground on either theme.
                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            color: PosTheme.alpha("white", 0.92)
                            visible: logo.visible
                        }

                        Image {
                            id: logo
                            objectName: "aboutLogo"
                            anchors.fill: parent
                            anchors.margins: 12
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                            mipmap: true
                            source: root.logoSource
                            visible: status === Image.Ready
                        }

                        Label {
                            objectName: "aboutLogoFallback"
                            anchors.centerIn: parent
                            visible: logo.status === Image.Error || logo.status === Image.Null
                            text: "T"
                            textFormat: Text.PlainText
                            font.pixelSize: root.wide ? 96 : 72
                            font.weight: Font.Black
                            color: PosTheme.scheme.primary
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 6

                        Label {
                            objectName: "aboutHeroTitle"
                            Layout.fillWidth: true
                            horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                            text: about.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 30
                            font.weight: Font.Black
                            font.letterSpacing: 3
                            color: PosTheme.scheme.onPrimaryContainer
                        }
                        Label {
                            objectName: "aboutHeroTagline"
                            Layout.fillWidth: true
                            horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                            text: about.tagline
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: PosTheme.scheme.onPrimaryContainer
                        }
                        Label {
                            objectName: "aboutHeroLine"
                            Layout.fillWidth: true
                            horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                            text: about.heroLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            lineHeight: 1.3
                            color: PosTheme.scheme.onPrimaryContainer
                        }
                    }
                }
            }

            Label {
                objectName: "aboutWhatHeading"
                Layout.topMargin: 28
                Layout.fillWidth: true
                text: about.whatHeading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 20
                font.bold: true
                color: PosTheme.scheme.onSurface
            }

            Label {
                objectName: "aboutParagraph"
                Layout.topMargin: 10
                Layout.fillWidth: true
                text: about.paragraph
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                lineHeight: 1.45
                color: PosTheme.scheme.onSurfaceVariant
            }

            GridLayout {
                id: featureGrid
                objectName: "aboutFeatures"
                Layout.topMargin: 18
                Layout.fillWidth: true
                columns: root.wide ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12

                Repeater {
                    model: about.features
                    delegate: Rectangle {
                        id: feature
                        required property string iconName
                        required property string title
                        required property string text
                        required property int index
                        objectName: "featureCard" + index
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: (featureGrid.width - featureGrid.columnSpacing * (featureGrid.columns - 1))
                                               / featureGrid.columns
                        implicitHeight: featureRow.implicitHeight + 32
                        radius: 12
                        color: "transparent"
                        border.width: 1
                        border.color: PosTheme.scheme.outlineVariant

                        RowLayout {
                            id: featureRow
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 16
                            spacing: 14

                            AboutIcon {
                                Layout.alignment: Qt.AlignTop
                                icon: feature.iconName
                                size: 28
                                color: PosTheme.scheme.primary
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Label {
                                    Layout.fillWidth: true
                                    text: feature.title
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 15
                                    font.bold: true
                                    color: PosTheme.scheme.onSurface
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: feature.text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 13
                                    lineHeight: 1.3
                                    color: PosTheme.scheme.onSurfaceVariant
                                }
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "aboutContactHeading"
                Layout.topMargin: 32
                Layout.fillWidth: true
                text: about.contactHeading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 20
                font.bold: true
                color: PosTheme.scheme.onSurface
            }

            GridLayout {
                id: contactGrid
                objectName: "aboutContacts"
                Layout.topMargin: 14
                Layout.fillWidth: true
                columns: root.wide ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12

                Repeater {
                    model: about.contacts
                    delegate: AbstractButton {
                        id: tile
                        required property string iconName
                        required property string label
                        required property string displayText
                        required property bool hasColor
                        required property color color
                        required property int index
                        readonly property color tint: hasColor ? color : PosTheme.scheme.primary
                        // A near-black brand colour would vanish on the dark theme's surface.
                        readonly property color iconColor: PosTheme.isDark
                                                           && 0.2126 * tint.r + 0.7152 * tint.g + 0.0722 * tint.b < 0.15
                                                           ? PosTheme.scheme.onSurface : tint
                        objectName: "contactTile" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: (contactGrid.width - contactGrid.columnSpacing * (contactGrid.columns - 1))
                                               / contactGrid.columns
                        padding: 14
                        hoverEnabled: true
                        onClicked: about.open(index)

                        background: Rectangle {
                            radius: 12
                            color: tile.pressed ? PosTheme.alpha(PosTheme.scheme.onSurface, 0.10)
                                                : tile.hovered ? PosTheme.alpha(PosTheme.scheme.onSurface, 0.05)
                                                               : "transparent"
                            border.width: 1
                            border.color: PosTheme.scheme.outlineVariant
                        }

                        contentItem: RowLayout {
                            spacing: 14

                            Rectangle {
                                Layout.preferredWidth: 42
                                Layout.preferredHeight: 42
                                radius: 10
                                color: PosTheme.alpha(tile.tint, 0.16)
                                AboutIcon {
                                    anchors.centerIn: parent
                                    icon: tile.iconName
                                    size: 22
                                    color: tile.iconColor
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: tile.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 12
                                    color: PosTheme.hint
                                }
                                Label {
                                    objectName: "contactText" + tile.index
                                    Layout.fillWidth: true
                                    text: tile.displayText
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 15
                                    font.bold: true
                                    color: PosTheme.scheme.onSurface
                                }
                            }
                            AboutIcon {
                                icon: "open_in_new"
                                size: 18
                                color: PosTheme.hint
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "aboutFooter"
                Layout.topMargin: 40
                Layout.fillWidth: true
                spacing: 4

                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: about.title
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.bold: true
                    font.letterSpacing: 3
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: about.tagline
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: PosTheme.scheme.onSurfaceVariant
                }
                Label {
                    objectName: "aboutFooterNotice"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: about.footerNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    opacity: 0.6
                    color: PosTheme.hint
                }
            }
        }
    }
}
