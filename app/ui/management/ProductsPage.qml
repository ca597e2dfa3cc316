pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The shell's Product section: this terminal's catalogue with stock and price checks, search,
// department and filter, and the product and add-stock dialogs. The rules live in
// ProductsPageController; the list redraws from its live query.
Item {
    id: page

    readonly property alias controller: controller
    readonly property bool phone: PosLayoutX.isPhone
    // The low-stock colours: the cards and bars in orange, the stock figure in dark orange.
    readonly property color orange: "#FF9800"
    readonly property color darkOrange: "#EF6C00"

    // For the shell's message bar.
    signal message(string text, int durationMs)

    function roleColor(role) {
        switch (role) {
        case "primary": return PosTheme.scheme.primary
        case "orange": return page.orange
        case "error": return PosTheme.scheme.error
        case "tertiary": return PosTheme.scheme.tertiary
        case "outline": return PosTheme.scheme.outline
        case "secondary": return PosTheme.scheme.secondary
        }
        return PosTheme.scheme.onSurface
    }

    ProductsPageController {
        id: controller
        appContext: AppContext
        onMessage: (text, durationMs) => page.message(text, durationMs)
    }

    BusyIndicator {
        objectName: "productsSpinner"
        anchors.centerIn: parent
        visible: controller.loading
        running: visible
    }

    ColumnLayout {
        objectName: "productsError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 440)
        visible: controller.errorText !== ""
        spacing: 8
        PosIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 40
            color: PosTheme.scheme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Could not read the catalogue"
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: PosTheme.scheme.onSurface
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: controller.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: PosTheme.hint
        }
    }

    ColumnLayout {
        objectName: "productsContent"
        anchors.fill: parent
        anchors.margins: page.phone ? 12 : 20
        visible: !controller.loading && controller.errorText === ""
        spacing: 12

        ListView {
            id: summary
            objectName: "productsSummary"
            Layout.fillWidth: true
            Layout.preferredHeight: 84
            orientation: ListView.Horizontal
            spacing: 10
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: controller.summary
            delegate: Rectangle {
                id: card
                required property var modelData
                readonly property color ink: page.roleColor(modelData.colorRole)
                objectName: "productsCard" + (modelData.filter >= 0 ? modelData.filter : "Value")
                width: Math.max(128, cardColumn.implicitWidth + 28)
                height: 84
                radius: 12
                color: card.modelData.selected ? PosTheme.alpha(card.ink, 0.12) : PosTheme.scheme.surfaceContainerLow
                border.width: card.modelData.selected ? 2 : 1
                border.color: card.modelData.selected ? card.ink : PosTheme.scheme.outlineVariant

                ColumnLayout {
                    id: cardColumn
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Label {
                        objectName: card.objectName + "Value"
                        text: card.modelData.value
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        font.weight: Font.Bold
                        color: card.ink
                    }
                    Label {
                        objectName: card.objectName + "Label"
                        text: card.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: PosTheme.scheme.onSurfaceVariant
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: card.modelData.filter >= 0
                    onClicked: controller.filter = card.modelData.filter
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: page.phone ? 1 : 2
            columnSpacing: 12
            rowSpacing: 8

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 44
                radius: 22
                color: PosTheme.scheme.surfaceContainerHigh
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 8
                    ManagementIcon {
                        icon: "search"
                        size: 20
                        color: PosTheme.hint
                    }
                    TextField {
                        id: search
                        objectName: "productsSearch"
                        Layout.fillWidth: true
                        background: null
                        topPadding: 0
                        bottomPadding: 0
                        leftPadding: 0
                        font.pixelSize: 15
                        color: PosTheme.scheme.onSurface
                        placeholderText: "Search by name, PLU or department"
                        selectByMouse: true
                        onTextChanged: controller.searchText = text
                    }
                }
            }

            ComboBox {
                id: departments
                objectName: "productsDepartment"
                visible: controller.hasDepartments
                Layout.preferredWidth: page.phone ? -1 : 240
                Layout.fillWidth: page.phone
                model: controller.departmentChoices
                displayText: currentIndex <= 0 ? "All departments" : currentText
                onActivated: index => controller.chooseDepartment(index)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "productsEmpty"
                anchors.centerIn: parent
                visible: list.count === 0
                spacing: 6
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Nothing matches"
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.onSurface
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Try a different search or filter."
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: PosTheme.hint
                }
            }

            ListView {
                id: list
                objectName: "productsList"
                anchors.fill: parent
                spacing: 6
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: controller.rows
                ScrollIndicator.vertical: ScrollIndicator {}
                delegate: ProductRow {
                    width: ListView.view.width
                    phone: page.phone
                    orange: page.orange
                    darkOrange: page.darkOrange
                    onEdit: pluId => page.editProduct(pluId)
                    onAddStock: pluId => page.addStockTo(pluId)
                }
            }
        }
    }

    function editProduct(pluId) {
        if (controller.openProduct(pluId))
            productDialog.show()
    }

    function addStockTo(pluId) {
        if (controller.openStock(pluId))
            stockDialog.open()
    }

    ProductDialog {
        id: productDialog
        objectName: "productDialog"
        controller: page.controller
    }

    StockDialog {
        id: stockDialog
        objectName: "stockDialog"
        controller: page.controller
    }
}
