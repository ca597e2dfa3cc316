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
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    readonly property bool out: modelData.stockLevel === "out"
                    readonly property color stockInk: out ? PosTheme.scheme.error
                                                          : (modelData.stockLevel === "low" ? page.darkOrange : PosTheme.scheme.onSurface)
                    objectName: "productRow_" + modelData.pluId
                    width: ListView.view.width
                    height: Math.max(72, rowLayout.implicitHeight + 20)
                    radius: 12
                    color: tap.pressed ? PosTheme.scheme.surfaceContainerHigh : PosTheme.scheme.surfaceContainerLow
                    border.width: 1
                    border.color: row.out ? PosTheme.alpha(PosTheme.scheme.error, 0.45) : PosTheme.scheme.outlineVariant

                    MouseArea {
                        id: tap
                        anchors.fill: parent
                        onClicked: page.editProduct(row.modelData.pluId)
                    }

                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 4
                        spacing: 12

                        Rectangle {
                            id: thumb
                            objectName: row.objectName + "Thumb"
                            Layout.preferredWidth: 48
                            Layout.preferredHeight: 48
                            radius: 10
                            clip: true
                            color: PosTheme.alpha(row.modelData.hasTint ? row.modelData.tint : PosTheme.scheme.primaryContainer, 0.22)
                            Image {
                                id: picture
                                anchors.fill: parent
                                visible: status === Image.Ready
                                source: row.modelData.thumbSource
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                sourceSize.width: 96
                                sourceSize.height: 96
                            }
                            Label {
                                objectName: row.objectName + "Letter"
                                anchors.centerIn: parent
                                visible: picture.status !== Image.Ready
                                text: row.modelData.thumbLetter
                                textFormat: Text.PlainText
                                font.pixelSize: 20
                                font.weight: Font.Bold
                                color: PosTheme.scheme.onSurface
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                objectName: row.objectName + "Name"
                                Layout.fillWidth: true
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                color: PosTheme.scheme.onSurface
                                elide: Text.ElideRight
                            }
                            Flow {
                                Layout.fillWidth: true
                                spacing: 4
                                Repeater {
                                    model: row.modelData.tags
                                    delegate: Rectangle {
                                        id: tagBox
                                        required property var modelData
                                        readonly property color ink: modelData.colorRole === "outline" ? PosTheme.scheme.outline
                                                                                                       : PosTheme.scheme.onSurfaceVariant
                                        implicitWidth: tagRow.implicitWidth + 12
                                        implicitHeight: 20
                                        radius: 6
                                        color: PosTheme.scheme.surfaceContainerHighest
                                        RowLayout {
                                            id: tagRow
                                            anchors.centerIn: parent
                                            spacing: 3
                                            ManagementIcon {
                                                visible: tagBox.modelData.icon !== ""
                                                icon: tagBox.modelData.icon
                                                size: 12
                                                color: tagBox.ink
                                            }
                                            Label {
                                                text: tagBox.modelData.text
                                                textFormat: Text.PlainText
                                                font.pixelSize: 11
                                                color: tagBox.ink
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        ColumnLayout {
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2
                            Label {
                                objectName: row.objectName + "Price"
                                Layout.alignment: Qt.AlignRight
                                text: row.modelData.priceText
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                color: row.modelData.noPrice ? PosTheme.scheme.error : PosTheme.scheme.onSurface
                            }
                            Label {
                                objectName: row.objectName + "Vat"
                                Layout.alignment: Qt.AlignRight
                                text: row.modelData.vatText
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: PosTheme.hint
                            }
                        }

                        ColumnLayout {
                            // A fixed column, whatever its bar would take.
                            Layout.fillWidth: false
                            Layout.preferredWidth: page.phone ? 44 : 64
                            Layout.maximumWidth: page.phone ? 44 : 64
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 4
                            Label {
                                objectName: row.objectName + "Stock"
                                Layout.alignment: Qt.AlignRight
                                text: row.modelData.stockText
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: row.stockInk
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 4
                                radius: 2
                                color: PosTheme.scheme.surfaceContainerHighest
                                Rectangle {
                                    objectName: row.objectName + "Bar"
                                    width: parent.width * row.modelData.stockFraction
                                    height: parent.height
                                    radius: 2
                                    color: row.out ? PosTheme.scheme.error
                                                   : (row.modelData.stockLevel === "low" ? page.orange : PosTheme.scheme.primary)
                                }
                            }
                        }

                        ToolButton {
                            id: addButton
                            objectName: row.objectName + "AddStock"
                            implicitWidth: 44
                            implicitHeight: 44
                            ToolTip.visible: hovered
                            ToolTip.text: "Add stock"
                            onClicked: page.addStockTo(row.modelData.pluId)
                            contentItem: Item {
                                ManagementIcon {
                                    anchors.centerIn: parent
                                    icon: "add_box"
                                    size: 24
                                    color: PosTheme.brand
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    function editProduct(pluId) {
        if (controller.openProduct(pluId)) {
            productFields.active = false
            productFields.active = true
            productDialog.open()
        }
    }

    function addStockTo(pluId) {
        if (controller.openStock(pluId))
            stockDialog.open()
    }

    Dialog {
        id: productDialog
        objectName: "productDialog"

        readonly property ProductDialogController rules: controller.productDialog

        anchors.centerIn: Overlay.overlay
        modal: true
        Overlay.modal: PosModalDim {}
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        contentWidth: Math.min(400, (Overlay.overlay ? Overlay.overlay.width : 448) - 48)
        padding: 24
        topPadding: 4
        background: Rectangle {
            radius: 12
            color: PosTheme.dialogBackground
        }
        onClosed: productFields.active = false

        header: Label {
            objectName: "productDialogTitle"
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            bottomPadding: 4
            text: productDialog.rules.titleText
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: PosTheme.scheme.onSurface
            elide: Text.ElideRight
        }

        ScrollView {
            id: productScroll
            anchors.fill: parent
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            implicitHeight: Math.min(productFields.implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 640) * 0.65)

            // The entries exist only while the dialog is open. (A Repeater: Qt 6.4's Loader
            // cannot make a bound component.)
            Column {
                id: productFields
                property bool active: false
                width: productScroll.availableWidth

                Repeater {
                    model: productFields.active ? 1 : 0
                    delegate: ColumnLayout {
                        id: fields
                        readonly property ProductDialogController rules: productDialog.rules
                        width: productFields.width
                        spacing: 12

                        Label {
                            objectName: "productDialogPlu"
                            text: fields.rules.pluText
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: PosTheme.hint
                        }
                        ManagementField {
                            objectName: "productPrice"
                            Layout.fillWidth: true
                            label: "Price"
                            prefix: "£ "
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            errorText: fields.rules.priceError
                            Component.onCompleted: text = fields.rules.priceText
                            onTextChanged: fields.rules.priceText = text
                        }
                        ManagementField {
                            objectName: "productStock"
                            Layout.fillWidth: true
                            label: "Stock on hand"
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            errorText: fields.rules.stockError
                            Component.onCompleted: text = fields.rules.stockText
                            onTextChanged: fields.rules.stockText = text
                        }
                        ManagementField {
                            objectName: "productTax"
                            Layout.fillWidth: true
                            label: "VAT rate"
                            suffix: "%"
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            errorText: fields.rules.taxError
                            Component.onCompleted: text = fields.rules.taxText
                            onTextChanged: fields.rules.taxText = text
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                text: "Kitchen printer"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: PosTheme.hint
                            }
                            ComboBox {
                                objectName: "productRoute"
                                Layout.fillWidth: true
                                model: fields.rules.routeChoices
                                currentIndex: fields.rules.routeIndex
                                displayText: currentIndex < 0 ? "" : currentText
                                onActivated: index => fields.rules.routeIndex = index
                            }
                        }
                        Label {
                            objectName: "productDialogNote"
                            Layout.fillWidth: true
                            text: fields.rules.noteText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: PosTheme.hint
                        }
                    }
                }
            }
        }

        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "productCancel"
                Layout.bottomMargin: 16
                text: "Cancel"
                flat: true
                onClicked: productDialog.close()
            }
            PosFilledButton {
                objectName: "productSave"
                Layout.bottomMargin: 16
                Layout.rightMargin: 16
                text: "Save"
                onClicked: {
                    if (controller.saveProduct())
                        productDialog.close()
                }
            }
        }
    }

    Dialog {
        id: stockDialog
        objectName: "stockDialog"

        anchors.centerIn: Overlay.overlay
        modal: true
        Overlay.modal: PosModalDim {}
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        contentWidth: Math.min(380, (Overlay.overlay ? Overlay.overlay.width : 428) - 48)
        padding: 24
        topPadding: 4
        background: Rectangle {
            radius: 12
            color: PosTheme.dialogBackground
        }

        header: Label {
            objectName: "stockDialogTitle"
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            bottomPadding: 4
            text: controller.stockTitle
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: PosTheme.scheme.onSurface
            elide: Text.ElideRight
        }

        ColumnLayout {
            width: parent.width
            spacing: 14
            Label {
                objectName: "stockOnHand"
                text: controller.onHandText
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: PosTheme.scheme.onSurface
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: controller.stockAmounts
                    delegate: FilterChip {
                        required property var modelData
                        objectName: "stockAmount" + modelData.amount
                        text: modelData.label
                        selected: controller.stockAmount === modelData.amount
                        onTapped: controller.stockAmount = modelData.amount
                    }
                }
            }
            Label {
                objectName: "stockAfter"
                text: controller.afterText
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
            }
        }

        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "stockCancel"
                Layout.bottomMargin: 16
                text: "Cancel"
                flat: true
                onClicked: stockDialog.close()
            }
            PosFilledButton {
                objectName: "stockAdd"
                Layout.bottomMargin: 16
                Layout.rightMargin: 16
                text: "Add"
                onClicked: {
                    stockDialog.close()
                    controller.addStock()
                }
            }
        }
    }
}
