pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The shell's Settings section: appearance, this terminal, card payments and printing. The rules
// live in SettingsPageController; the printers page opens as a full page of the shell.
Item {
    id: page

    readonly property alias controller: controller
    readonly property bool phone: PosLayoutX.isPhone

    // For the shell's message bar and page stack.
    signal message(string text, int durationMs)
    signal openPage(url page, var properties)

    function openCardSetup() {
        controller.openCardDialog()
        cardDialog.show()
    }

    function openPrinters() {
        page.openPage(Qt.resolvedUrl("PrintersFullPage.qml"), { printerSettings: AppContext.printerSettings })
    }

    SettingsPageController {
        id: controller
        appContext: AppContext
        onMessage: (text, durationMs) => page.message(text, durationMs)
    }

    component SectionTitle: Label {
        Layout.fillWidth: true
        Layout.topMargin: 20
        Layout.bottomMargin: 8
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Bold
        font.letterSpacing: 1.4
        font.capitalization: Font.AllUppercase
        color: PosTheme.hint
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight
        radius: 12
        color: PosTheme.scheme.surfaceContainerLow
        border.width: 1
        border.color: PosTheme.scheme.outlineVariant
        clip: true
        ColumnLayout {
            id: cardColumn
            width: parent.width
            spacing: 0
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: PosTheme.scheme.outlineVariant
    }

    // One line of a card: icon, title, value and an optional trailing button or chevron.
    component InfoRow: ItemDelegate {
        id: infoRow
        property string iconName
        property string title
        property string value
        property color iconColor: PosTheme.brand
        property string buttonText
        property bool chevron: false
        property bool busy: false
        signal buttonClicked()

        Layout.fillWidth: true
        implicitHeight: Math.max(64, implicitContentHeight + 24)
        leftPadding: 16
        rightPadding: 12
        hoverEnabled: infoRow.chevron
        contentItem: RowLayout {
            spacing: 14
            ManagementIcon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                icon: infoRow.iconName
                size: 24
                color: infoRow.iconColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: infoRow.objectName !== "" ? infoRow.objectName + "Title" : ""
                    Layout.fillWidth: true
                    text: infoRow.title
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.onSurface
                    elide: Text.ElideRight
                }
                Label {
                    objectName: infoRow.objectName !== "" ? infoRow.objectName + "Value" : ""
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: infoRow.value
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: PosTheme.hint
                }
            }
            Button {
                objectName: infoRow.objectName !== "" ? infoRow.objectName + "Button" : ""
                visible: infoRow.buttonText !== ""
                text: infoRow.buttonText
                flat: true
                enabled: !infoRow.busy
                Material.foreground: PosTheme.brand
                onClicked: infoRow.buttonClicked()
            }
            ManagementIcon {
                visible: infoRow.chevron
                icon: "chevron_right"
                size: 22
                color: PosTheme.hint
            }
        }
    }

    Flickable {
        id: flick
        objectName: "settingsFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * column.y
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: Math.min(760, flick.width - 2 * (page.phone ? 16 : 24))
            x: Math.round((flick.width - width) / 2)
            y: page.phone ? 16 : 24
            spacing: 0

            Label {
                objectName: "settingsTitle"
                text: "Settings"
                textFormat: Text.PlainText
                font.pixelSize: 26
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
            }

            SectionTitle { text: "Appearance" }
            Card {
                objectName: "themeCard"
                Repeater {
                    model: controller.themeChoices
                    delegate: ItemDelegate {
                        id: themeRow
                        required property string label
                        required property int mode
                        required property string iconName
                        required property string description
                        required property int index
                        readonly property bool selected: controller.themeMode === mode
                        objectName: "themeRow_" + label
                        Layout.fillWidth: true
                        implicitHeight: 64
                        leftPadding: 8
                        rightPadding: 16
                        onClicked: controller.setTheme(themeRow.mode)
                        contentItem: RowLayout {
                            spacing: 10
                            ManagementIcon {
                                icon: themeRow.selected ? "radio_checked" : "radio_unchecked"
                                size: 22
                                color: themeRow.selected ? PosTheme.brand : PosTheme.hint
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    text: themeRow.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.weight: themeRow.selected ? Font.DemiBold : Font.Normal
                                    color: PosTheme.scheme.onSurface
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: themeRow.description
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: PosTheme.hint
                                    elide: Text.ElideRight
                                }
                            }
                            ManagementIcon {
                                icon: themeRow.iconName
                                size: 22
                                color: themeRow.selected ? PosTheme.brand : PosTheme.hint
                            }
                        }
                    }
                }
            }

            SectionTitle { text: "This terminal" }
            Card {
                InfoRow {
                    objectName: "officeRow"
                    iconName: "store"
                    title: "Office"
                    value: controller.officeText
                }
                Divider {}
                InfoRow {
                    objectName: "serverRow"
                    iconName: "cloud"
                    title: "Server (Live)"
                    value: controller.serverText
                }
                Divider {}
                InfoRow {
                    objectName: "catalogueRow"
                    iconName: "sync"
                    title: "Catalogue"
                    value: "Synced from the back office"
                    buttonText: "Refresh"
                    onButtonClicked: controller.refreshCatalogue()
                }
            }

            SectionTitle { text: "Card payments" }
            Card {
                InfoRow {
                    objectName: "cardRow"
                    iconName: controller.cardConfigured ? "credit_card" : "credit_card_off"
                    iconColor: controller.cardConfigured ? PosTheme.green : PosTheme.hint
                    title: controller.cardTitle
                    value: controller.cardSubtitle
                    buttonText: controller.cardButton
                    busy: controller.savingCard
                    onButtonClicked: page.openCardSetup()
                }
            }

            SectionTitle { text: "Printing" }
            Card {
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 14
                    ManagementIcon {
                        Layout.alignment: Qt.AlignTop
                        icon: "print"
                        size: 24
                        color: PosTheme.brand
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Printers belong to this terminal, because they are plugged into it. Set the roll width to match the paper loaded \u2014 80mm or 58mm."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: PosTheme.scheme.onSurface
                    }
                }
                Divider {}
                InfoRow {
                    objectName: "printersRow"
                    iconName: "settings"
                    title: "Set up printers"
                    value: controller.printingSubtitle
                    chevron: true
                    onClicked: page.openPrinters()
                }
            }

            Item { Layout.preferredHeight: 8 }
        }
    }

    CardSettingsDialog {
        id: cardDialog
        objectName: "cardDialog"
        rules: controller.cardDialog
        onSaved: controller.saveCard()
    }
}
