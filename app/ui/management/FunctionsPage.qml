pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The shell's Functions section: seven coloured tiles for the till's occasional actions. The
// rules live in FunctionsPageController; the shell hands in the current order and switches
// sections on reports(), receipts() and tables().
Item {
    id: page

    property string currentOrderId
    readonly property alias controller: controller
    readonly property bool phone: PosLayoutX.isPhone

    signal reports()
    signal receipts()
    signal tables()
    // For the shell's message bar.
    signal message(string text, int durationMs)

    FunctionsPageController {
        id: controller
        appContext: AppContext
        orderId: page.currentOrderId
        onReports: page.reports()
        onReceipts: page.receipts()
        onTables: page.tables()
        onMessage: (text, durationMs) => page.message(text, durationMs)
        onTableRequested: tableDialog.ask()
    }

    Flickable {
        id: flick
        objectName: "functionsFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * column.y
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: page.phone ? 16 : 24
            y: page.phone ? 16 : 24
            width: flick.width - 2 * x
            spacing: 16

            Label {
                id: title
                objectName: "functionsTitle"
                text: controller.titleText
                textFormat: Text.PlainText
                font.pixelSize: 26
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
            }

            Grid {
                id: grid
                objectName: "functionsGrid"
                columns: page.phone ? 2 : 3
                spacing: 12
                // Equal shares of the column's width.
                readonly property real tileWidth: (column.width - (columns - 1) * spacing) / columns
                readonly property int rows: Math.ceil(controller.tiles.count / columns)
                // Low enough that every row shows without scrolling where the window allows it.
                readonly property real tileHeight: {
                    const room = (flick.height - 2 * column.y - title.height - column.spacing - (rows - 1) * spacing) / rows
                    const shaped = Math.max(Math.min(tileWidth / 1.4, room), Math.min(tileWidth / 1.4, 132))
                    // A phone's narrow tile grows to hold its title and description whole.
                    return page.phone ? Math.max(shaped, phoneContent) : shaped
                }
                // The icon, two lines of title and three of description, with the margins.
                readonly property real phoneContent: 2 * 12 + 26 + 3 * 4 + 2 * phoneTitleLine.height
                                                     + 3 * phoneDescriptionLine.height
                FontMetrics {
                    id: phoneTitleLine
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                FontMetrics {
                    id: phoneDescriptionLine
                    font.pixelSize: 12
                }

                Repeater {
                    model: controller.tiles
                    delegate: Rectangle {
                        id: tile
                        required property string action
                        required property string title
                        required property string iconName
                        required property color tileColor
                        required property string description
                        objectName: "functionTile_" + action
                        width: grid.tileWidth
                        height: grid.tileHeight
                        radius: 16
                        color: tile.tileColor
                        opacity: tap.pressed ? 0.85 : 1
                        // Light tiles (No Sale, Receipts) take dark text.
                        readonly property color ink: PosTheme.readableOn(tile.tileColor)

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: page.phone ? 12 : 18
                            spacing: 4

                            ManagementIcon {
                                icon: tile.iconName
                                size: page.phone ? 26 : 32
                                color: tile.ink
                            }
                            Item { Layout.fillHeight: true }
                            Label {
                                objectName: tile.objectName + "Title"
                                Layout.fillWidth: true
                                text: tile.title
                                textFormat: Text.PlainText
                                font.pixelSize: page.phone ? 15 : 18
                                font.weight: Font.Bold
                                color: tile.ink
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: tile.objectName + "Description"
                                Layout.fillWidth: true
                                text: tile.description
                                textFormat: Text.PlainText
                                font.pixelSize: page.phone ? 12 : 13
                                color: tile.ink
                                opacity: 0.85
                                wrapMode: Text.Wrap
                                maximumLineCount: page.phone ? 3 : 2
                                elide: Text.ElideRight
                            }
                        }

                        MouseArea {
                            id: tap
                            anchors.fill: parent
                            onClicked: controller.trigger(tile.action)
                        }
                    }
                }
            }
        }
    }

    PosDialog {
        id: tableDialog
        objectName: "saveToTableDialog"

        function ask() {
            tableField.text = ""
            open()
        }

        function save() {
            const typed = tableField.text
            close()
            controller.saveToTypedTable(typed)
        }

        contentMaxWidth: 320
        title: controller.tableDialogTitle
        titleObjectName: "saveToTableTitle"
        onOpened: tableField.forceInputFocus()

        PosTextField {
            id: tableField
            objectName: "saveToTableField"
            width: parent.width
            label: "Table number"
            inputMethodHints: Qt.ImhDigitsOnly
            onAccepted: tableDialog.save()
        }

        actions: [
            Button {
                objectName: "saveToTableCancel"
                text: "Cancel"
                flat: true
                onClicked: tableDialog.close()
            },
            PosFilledButton {
                objectName: "saveToTableSave"
                text: "Save"
                onClicked: tableDialog.save()
            }
        ]
    }
}
