pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Sets up this terminal's printers: one card per role with its printer or "Not set up", and a
// dialog to add or edit one. Hand it the terminal's PrinterSettingsController as printerSettings;
// the rules live in PrintersPageController.
Item {
    id: page

    // The terminal's PrinterSettingsController.
    property QtObject printerSettings
    readonly property alias controller: controller

    readonly property string _kitchenPath: "M18 2.01L6 2c-1.1 0-2 .89-2 2v16c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2V4c0-1.11-.9-1.99-2-1.99zM18 20H6v-9.02h12V20zm0-11H6V4h12v5zM8 5h2v3H8zm0 7h2v5H8z"
    readonly property string _addPath: "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z"
    readonly property string _editPath: "M3 17.25V21h3.75L17.81 9.94l-3.75-3.75L3 17.25zM20.71 7.04c.39-.39.39-1.02 0-1.41l-2.34-2.34c-.39-.39-1.02-.39-1.41 0l-1.83 1.83 3.75 3.75 1.83-1.83z"
    readonly property string _deletePath: "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z"

    PrintersPageController {
        id: controller
        settings: page.printerSettings
    }

    component RoleCard: Rectangle {
        id: card
        required property var modelData
        readonly property var section: modelData
        readonly property string _prefix: "printerCard" + section.role

        objectName: _prefix
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 12
        color: PosTheme.scheme.surfaceContainerLow
        border.width: 1
        border.color: PosTheme.scheme.outlineVariant

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                PosIcon {
                    name: card.section.icon === "receipt" ? "receipt_long" : ""
                    path: card.section.icon === "receipt" ? "" : page._kitchenPath
                    size: 22
                    color: PosTheme.brand
                }
                Label {
                    objectName: card._prefix + "Label"
                    Layout.fillWidth: true
                    text: card.section.label
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: PosTheme.scheme.onSurface
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: card.section.hasPrinter
                    implicitWidth: chipText.implicitWidth + 16
                    implicitHeight: 24
                    radius: 12
                    color: PosTheme.brandTint
                    Label {
                        id: chipText
                        objectName: card._prefix + "Chip"
                        anchors.centerIn: parent
                        text: card.section.widthText
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: PosTheme.brand
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: card._prefix + "Empty"
                        visible: !card.section.hasPrinter
                        Layout.fillWidth: true
                        text: "Not set up"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: PosTheme.hint
                    }
                    Label {
                        objectName: card._prefix + "Name"
                        visible: card.section.hasPrinter
                        Layout.fillWidth: true
                        text: card.section.name
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: PosTheme.scheme.onSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: card._prefix + "Connection"
                        visible: card.section.hasPrinter
                        Layout.fillWidth: true
                        text: card.section.connectionText
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: PosTheme.hint
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: card._prefix + "Characters"
                        visible: card.section.hasPrinter
                        text: card.section.charactersText
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: PosTheme.hint
                    }
                }

                Button {
                    id: addButton
                    objectName: card._prefix + "Add"
                    visible: !card.section.hasPrinter
                    text: "Add printer"
                    implicitHeight: 40
                    leftPadding: 14
                    rightPadding: 16
                    onClicked: controller.editRole(card.section.role)
                    background: Rectangle {
                        radius: 20
                        color: PosTheme.scheme.secondaryContainer
                        opacity: addButton.down ? 0.8 : 1
                    }
                    contentItem: RowLayout {
                        spacing: 6
                        PosIcon {
                            path: page._addPath
                            size: 18
                            color: PosTheme.scheme.onSecondaryContainer
                        }
                        Label {
                            text: addButton.text
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: PosTheme.scheme.onSecondaryContainer
                        }
                    }
                }

                CardIconButton {
                    objectName: card._prefix + "Edit"
                    visible: card.section.hasPrinter
                    iconPath: page._editPath
                    tip: "Edit"
                    onClicked: controller.editRole(card.section.role)
                }
                CardIconButton {
                    objectName: card._prefix + "Remove"
                    visible: card.section.hasPrinter
                    iconPath: page._deletePath
                    tip: "Remove"
                    onClicked: controller.remove(card.section.printerId)
                }
            }
        }
    }

    component CardIconButton: ToolButton {
        id: iconButton
        property string iconPath
        property string tip
        implicitWidth: 44
        implicitHeight: 44
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
        contentItem: Item {
            PosIcon {
                anchors.centerIn: parent
                path: iconButton.iconPath
                size: 22
                color: PosTheme.scheme.onSurfaceVariant
            }
        }
    }

    BusyIndicator {
        objectName: "printersSpinner"
        anchors.centerIn: parent
        visible: controller.loading
        running: visible
    }

    Flickable {
        id: flick
        objectName: "printersList"
        anchors.fill: parent
        visible: !controller.loading
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: flick.width - 40
            spacing: 0

            Label {
                objectName: "printersTitle"
                Layout.fillWidth: true
                text: controller.titleText
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.Medium
                color: PosTheme.scheme.onSurface
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 20
                text: controller.explanationText
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: PosTheme.hint
                wrapMode: Text.Wrap
            }
            Repeater {
                model: controller.sections
                delegate: ColumnLayout {
                    id: slot
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 0
                    RoleCard { modelData: slot.modelData }
                    Item { Layout.preferredHeight: 14 }
                }
            }
        }
    }

    PrinterDialog {
        objectName: "printerDialog"
        pageController: controller
    }
}
