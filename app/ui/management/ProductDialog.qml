pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The product dialog of the Products screen: price, stock on hand, VAT rate and kitchen printer
// of one product, checked by its ProductDialogController and saved by the screen's controller.
PosDialog {
    id: productDialog

    // The Products screen's controller: the dialog's rules and its save.
    required property ProductsPageController controller
    readonly property ProductDialogController rules: controller.productDialog

    // Opens it with fresh entries for the product the controller opened.
    function show() {
        productFields.active = false
        productFields.active = true
        open()
    }

    contentMaxWidth: 400
    title: productDialog.rules.titleText
    titleObjectName: "productDialogTitle"
    onClosed: productFields.active = false

    ScrollView {
        id: productScroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        implicitHeight: Math.min(productFields.implicitHeight, productDialog.windowHeight * 0.65)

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

    actions: [
        Button {
            objectName: "productCancel"
            text: "Cancel"
            flat: true
            onClicked: productDialog.close()
        },
        PosFilledButton {
            objectName: "productSave"
            text: "Save"
            onClicked: {
                if (productDialog.controller.saveProduct())
                    productDialog.close()
            }
        }
    ]
}
