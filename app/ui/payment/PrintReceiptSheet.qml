pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import TilomaEPOS

// Offered once a sale is paid: previews the customer receipt and prints it, the kitchen ticket,
// both or nothing. show(...) opens it; each showing ends exactly once with finished(choice), a
// PrintReceiptSheetController.PrintChoice; a dismissal gives None.
BottomSheet {
    id: sheet

    readonly property alias controller: controller

    signal finished(int choice)

    // branding and detail: a Branding and a ReceiptDetail in QVariants, as C++ hands them out.
    function show(branding, detail, hasTable, officeName) {
        showWithChange(branding, detail, hasTable, officeName, null)
    }

    // changeMinor: the change to hand back now; null, the receipt's.
    function showWithChange(branding, detail, hasTable, officeName, changeMinor) {
        controller.branding = branding
        controller.detail = detail
        controller.hasTable = hasTable
        controller.officeName = officeName
        controller.changeDue = changeMinor
        controller.open()
        open()
    }

    readonly property string _printerPath: "M19 8H5c-1.66 0-3 1.34-3 3v6h4v4h12v-4h4v-6c0-1.66-1.34-3-3-3zm-3 11H8v-5h8v5zm3-7c-.55 0-1-.45-1-1s.45-1 1-1 1 .45 1 1-.45 1-1 1zm-1-9H6v4h12V3z"
    readonly property string _kitchenPath: "M18 2.01L6 2c-1.1 0-2 .89-2 2v16c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2V4c0-1.11-.9-1.99-2-1.99zM18 20H6v-9.02h12V20zm0-11H6V4h12v5zM8 5h2v3H8zm0 7h2v5H8z"
    readonly property string _doubleTickPath: "M18 7l-1.41-1.41-6.34 6.34 1.41 1.41L18 7zm4.24-1.41L11.66 16.17 7.48 12l-1.41 1.41L11.66 19l12-12-1.42-1.41zM.41 13.41L6 19l1.41-1.41L1.83 12 .41 13.41z"

    showHandle: false
    maxHeightRatio: 0.92
    topPadding: 8

    onClosed: controller.dismiss()

    PrintReceiptSheetController {
        id: controller
        appContext: AppContext
        onFinished: function(choice) {
            sheet.close()
            sheet.finished(choice)
        }
    }

    // A small ring spinner with a stroke of its own width.
    component RingSpinner: Item {
        id: ring
        property color color: "white"
        property real stroke: 2
        property bool running: true
        implicitWidth: 18
        implicitHeight: 18

        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: ring.running && ring.visible
            }
            ShapePath {
                strokeColor: ring.color
                strokeWidth: ring.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: ring.width / 2
                    centerY: ring.height / 2
                    radiusX: ring.width / 2 - ring.stroke
                    radiusY: ring.height / 2 - ring.stroke
                    startAngle: 0
                    sweepAngle: 270
                }
            }
        }
    }

    component SheetButton: Button {
        id: button
        property string iconPath
        property string iconName
        property bool filled: false
        property bool outlined: false
        property bool spinning: false
        readonly property color _ink: filled ? PosTheme.readableOn(PosTheme.brand) : PosTheme.brand

        padding: 8
        // The print button stays solid behind its spinner.
        opacity: enabled || spinning ? 1 : 0.45
        background: Rectangle {
            radius: 10
            color: button.filled ? PosTheme.brand
                                 : (button.down ? Qt.rgba(PosTheme.brand.r, PosTheme.brand.g, PosTheme.brand.b, 0.12)
                                              : "transparent")
            border.width: button.outlined ? 1 : 0
            border.color: PosTheme.scheme.outline
            opacity: button.down && button.filled ? 0.85 : 1
        }
        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight
            RowLayout {
                anchors.centerIn: parent
                spacing: 8
                Item {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    PosIcon {
                        anchors.centerIn: parent
                        visible: !button.spinning
                        name: button.iconName
                        path: button.iconPath
                        size: 20
                        color: button._ink
                    }
                    RingSpinner {
                        objectName: button.objectName !== "" ? button.objectName + "Spinner" : ""
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        stroke: 2
                        color: button._ink
                        visible: button.spinning
                        running: button.spinning
                    }
                }
                // A narrow button takes its label on two lines rather than cut it short.
                Label {
                    objectName: button.objectName !== "" ? button.objectName + "Label" : ""
                    Layout.maximumWidth: Math.max(0, button.availableWidth - 28)
                    text: button.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: button._ink
                }
            }
        }
    }

    Item {
        width: parent.width
        height: Math.max(0, sheet._maxHeight - sheet.topPadding - sheet.bottomPadding)

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 12
                width: 40
                height: 4
                radius: 2
                color: PosTheme.scheme.onSurfaceVariant
                opacity: 0.4
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                spacing: 10

                PosIcon {
                    name: "check_circle"
                    size: 28
                    color: PosTheme.green
                }
                Label {
                    objectName: "printSheetTitle"
                    Layout.fillWidth: true
                    text: "Paid — print receipt?"
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: PosTheme.scheme.onSurface
                    wrapMode: Text.WordWrap
                }
                Rectangle {
                    implicitWidth: chipText.implicitWidth + 16
                    implicitHeight: 24
                    radius: 12
                    color: PosTheme.scheme.surfaceVariant
                    Label {
                        id: chipText
                        objectName: "printSheetPaper"
                        anchors.centerIn: parent
                        text: controller.paperText
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: PosTheme.scheme.onSurfaceVariant
                    }
                }
            }

            // The change to hand back, large enough to read at arm's length at every width; it
            // stays until the sheet is gone.
            Rectangle {
                objectName: "printSheetChange"
                visible: controller.hasChange
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                implicitHeight: changeRow.implicitHeight + 20
                radius: 12
                color: PosTheme.scheme.primaryContainer

                RowLayout {
                    id: changeRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12
                    Label {
                        objectName: "printSheetChangeLabel"
                        text: "Change"
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: PosTheme.scheme.onPrimaryContainer
                    }
                    // A long amount shrinks to the width rather than being cut off.
                    Label {
                        objectName: "printSheetChangeAmount"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        text: controller.changeText
                        textFormat: Text.PlainText
                        font.pixelSize: 40
                        font.weight: Font.Bold
                        color: PosTheme.scheme.onPrimaryContainer
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 28
                    }
                }
            }

            Rectangle {
                objectName: "printSheetPreview"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                radius: 12
                color: PosTheme.scheme.surfaceContainerHighest
                border.width: 1
                border.color: PosTheme.scheme.outlineVariant
                clip: true

                ListView {
                    id: pages
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: controller.previewPages
                    ScrollIndicator.vertical: ScrollIndicator {}
                    delegate: Item {
                        id: pageSlot
                        required property string modelData
                        required property int index
                        width: ListView.view.width
                        height: page.height
                        Image {
                            id: page
                            objectName: "printSheetPage" + pageSlot.index
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: pageSlot.modelData
                            asynchronous: true
                            smooth: true
                            mipmap: true
                            fillMode: Image.PreserveAspectFit
                            // Rendered at two pixels per point; shown a little smaller.
                            width: Math.min(parent.width, sourceSize.width / 1.25)
                            height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
                        }
                    }
                }

                BusyIndicator {
                    objectName: "printSheetPreviewSpinner"
                    anchors.centerIn: parent
                    visible: controller.previewLoading
                    running: controller.previewLoading
                }
            }

            Item {
                id: mainRow
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 16
                Layout.preferredHeight: 56
                // One share of three, or what "No receipt" needs on one line when that is more.
                readonly property real share: Math.min(Math.max((width - 12) / 3,
                                                                Math.ceil(noReceiptText.advanceWidth) + 20 + 8 + 16 + 28),
                                                       Math.max(0, (width - 12) / 2))
                TextMetrics {
                    id: noReceiptText
                    text: "No receipt"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }

                SheetButton {
                    objectName: "noReceiptButton"
                    x: 0
                    width: mainRow.share
                    height: 56
                    text: "No receipt"
                    iconName: "close"
                    outlined: true
                    enabled: !controller.busy
                    onClicked: controller.choose(PrintReceiptSheetController.None)
                }
                SheetButton {
                    objectName: "printReceiptButton"
                    x: mainRow.share + 12
                    width: mainRow.width - mainRow.share - 12
                    height: 56
                    text: "Print receipt"
                    iconPath: sheet._printerPath
                    filled: true
                    spinning: controller.busy
                    enabled: !controller.busy
                    onClicked: controller.choose(PrintReceiptSheetController.CustomerReceipt)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 10
                spacing: 12
                visible: controller.kitchenTicketOffered

                SheetButton {
                    objectName: "kitchenTicketButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 48
                    text: "Kitchen ticket"
                    iconPath: sheet._kitchenPath
                    enabled: !controller.busy
                    onClicked: controller.choose(PrintReceiptSheetController.KitchenTicket)
                }
                SheetButton {
                    objectName: "bothButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 48
                    text: "Both"
                    iconPath: sheet._doubleTickPath
                    enabled: !controller.busy
                    onClicked: controller.choose(PrintReceiptSheetController.Both)
                }
            }
        }
    }
}
