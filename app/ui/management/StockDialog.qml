pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The add-stock dialog of the Products screen: the stock on hand, the amounts to add and the
// stock after; "Add" writes it.
PosDialog {
    id: stockDialog

    // The Products screen's controller, which holds the product, the amounts and the write.
    required property ProductsPageController controller

    title: stockDialog.controller.stockTitle
    titleObjectName: "stockDialogTitle"

    ColumnLayout {
        width: parent.width
        spacing: 14
        Label {
            objectName: "stockOnHand"
            text: stockDialog.controller.onHandText
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: PosTheme.scheme.onSurface
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: stockDialog.controller.stockAmounts
                delegate: FilterChip {
                    required property var modelData
                    objectName: "stockAmount" + modelData.amount
                    text: modelData.label
                    selected: stockDialog.controller.stockAmount === modelData.amount
                    onTapped: stockDialog.controller.stockAmount = modelData.amount
                }
            }
        }
        Label {
            objectName: "stockAfter"
            text: stockDialog.controller.afterText
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.weight: Font.Bold
            color: PosTheme.scheme.onSurface
        }
    }

    actions: [
        Button {
            objectName: "stockCancel"
            text: "Cancel"
            flat: true
            onClicked: stockDialog.close()
        },
        PosFilledButton {
            objectName: "stockAdd"
            text: "Add"
            onClicked: {
                stockDialog.close()
                stockDialog.controller.addStock()
            }
        }
    ]
}
