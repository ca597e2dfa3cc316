pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// One receipt of the history: a spinner while it loads, its error when it cannot be, else the
// roll preview with a print button and "Close". The rules live in ReceiptDialogController.
PosDialog {
    id: dialog

    property ReceiptDialogController receipt
    readonly property bool loaded: receipt !== null && receipt.state === "loaded"

    function show(receiptId) {
        dialog.receipt.open(receiptId)
        open()
    }

    // The preview runs 16 from the edges under an action bar of its own.
    maxWidth: 460
    height: Math.min(loaded ? 640 : implicitHeight, Math.max(0, windowHeight - 2 * margin))
    padding: 0
    topPadding: 0
    bottomPadding: 0
    actionsInset: 16
    onClosed: {
        if (dialog.receipt)
            dialog.receipt.close()
    }

    Item {
        anchors.fill: parent
        implicitHeight: 200

        BusyIndicator {
            objectName: "receiptDialogSpinner"
            anchors.centerIn: parent
            visible: !dialog.receipt || dialog.receipt.state === "loading"
            running: visible
        }

        Label {
            objectName: "receiptDialogError"
            anchors.fill: parent
            anchors.margins: 24
            visible: dialog.receipt !== null && dialog.receipt.state === "error"
            text: dialog.receipt ? dialog.receipt.errorText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            color: PosTheme.scheme.onSurface
        }

        ColumnLayout {
            anchors.fill: parent
            visible: dialog.loaded
            spacing: 0

            // The preview's action bar.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Layout.topMargin: 8
                spacing: 4
                Label {
                    Layout.fillWidth: true
                    text: "Receipt"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.onSurface
                }
                ToolButton {
                    id: printButton
                    objectName: "receiptDialogPrint"
                    enabled: dialog.receipt !== null && !dialog.receipt.printing
                    ToolTip.visible: hovered
                    ToolTip.text: "Print"
                    onClicked: dialog.receipt.print()
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        ManagementIcon {
                            anchors.centerIn: parent
                            icon: "print"
                            size: 22
                            color: PosTheme.scheme.onSurfaceVariant
                            opacity: printButton.enabled ? 1 : 0.4
                        }
                    }
                }
            }

            Rectangle {
                objectName: "receiptDialogPreview"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                radius: 12
                color: PosTheme.scheme.surfaceContainerHighest
                clip: true

                ListView {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: dialog.receipt ? dialog.receipt.previewPages : []
                    ScrollIndicator.vertical: ScrollIndicator {}
                    delegate: Item {
                        id: pageSlot
                        required property string modelData
                        required property int index
                        width: ListView.view.width
                        height: pageImage.height
                        Image {
                            id: pageImage
                            objectName: "receiptDialogPage" + pageSlot.index
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: pageSlot.modelData
                            asynchronous: true
                            smooth: true
                            mipmap: true
                            fillMode: Image.PreserveAspectFit
                            width: Math.min(parent.width, sourceSize.width / 1.25)
                            height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
                        }
                    }
                }

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: dialog.receipt !== null && dialog.receipt.previewLoading
                    running: visible
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "receiptDialogClose"
            Layout.topMargin: 8
            visible: dialog.loaded
            text: "Close"
            flat: true
            onClicked: dialog.close()
        }
    ]
}
