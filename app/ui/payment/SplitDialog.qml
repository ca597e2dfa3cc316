pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Splits the bill equally between people or by item between a few shares. The caller starts
// `controller` with the tender state, then opens the dialog. Ends exactly once with
// finished(choice), a SplitChoice, or finished(null) when cancelled or dismissed.
PosDialog {
    id: dialog

    readonly property alias controller: controller
    property bool _finished: false

    signal finished(var choice)

    function finish(choice) {
        if (_finished)
            return
        _finished = true
        close()
        finished(choice)
    }

    function confirm() {
        if (controller.canSplit)
            finish(controller.confirmValue())
    }

    component ChoiceChip: AbstractButton {
        id: chip
        property bool selected: false
        // A finger's size to hit; drawn 36 high.
        implicitHeight: 48
        topInset: 6
        bottomInset: 6
        implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
        leftPadding: 12
        rightPadding: 12
        background: Rectangle {
            radius: 8
            color: chip.selected ? PosTheme.scheme.secondaryContainer : PosTheme.colors.posIdle
            border.width: chip.selected ? 0 : 1
            border.color: PosTheme.scheme.outlineVariant
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: PosTheme.scheme.onSurface
                opacity: chip.down ? 0.12 : 0
            }
        }
        contentItem: Label {
            text: chip.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: chip.selected ? PosTheme.scheme.onSecondaryContainer : PosTheme.scheme.onSurface
        }
    }

    component Segment: AbstractButton {
        id: segment
        property bool selected: false
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 48
        background: Rectangle {
            color: segment.selected ? PosTheme.scheme.secondaryContainer : "transparent"
            Rectangle {
                anchors.fill: parent
                color: PosTheme.scheme.onSurface
                opacity: segment.down ? 0.12 : 0
            }
        }
        contentItem: Label {
            text: segment.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: segment.selected ? PosTheme.scheme.onSecondaryContainer : PosTheme.scheme.onSurface
        }
    }

    // The numbers of shares the shown mode offers.
    component CountChips: Flow {
        id: counts
        property string namePrefix
        spacing: 8
        Repeater {
            model: controller.countChips
            delegate: ChoiceChip {
                required property var modelData
                objectName: counts.namePrefix + modelData.label
                text: modelData.label
                selected: modelData.selected
                onClicked: controller.chooseShares(modelData.count)
            }
        }
    }

    SplitDialogController {
        id: controller
    }

    contentMaxWidth: 440
    title: "Split the bill"

    onAboutToShow: _finished = false
    onClosed: finish(null)

    PosScrollView {
        anchors.fill: parent
        id: scroller
        objectName: "splitScroller"
        implicitHeight: Math.min(column.implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 640) * 0.65)

        ColumnLayout {
            id: column
            width: scroller.availableWidth
            spacing: 14

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: segments.implicitHeight + 2
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: PosTheme.scheme.outline
                clip: true
                RowLayout {
                    id: segments
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0
                    Segment {
                        objectName: "splitEqually"
                        text: "Equally"
                        selected: !controller.byItem
                        onClicked: controller.byItem = false
                    }
                    Segment {
                        objectName: "splitByItem"
                        text: "By item"
                        selected: controller.byItem
                        onClicked: controller.byItem = true
                    }
                }
            }

            // Equally.
            ColumnLayout {
                Layout.fillWidth: true
                visible: !controller.byItem
                spacing: 14
                Label {
                    objectName: "splitEqualText"
                    Layout.fillWidth: true
                    text: controller.equalText
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: PosTheme.scheme.onSurface
                }
                CountChips {
                    Layout.fillWidth: true
                    namePrefix: "splitEqualCount"
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: eachRow.implicitHeight + 24
                    radius: 10
                    color: PosTheme.scheme.surfaceContainerHigh
                    RowLayout {
                        id: eachRow
                        anchors.fill: parent
                        anchors.margins: 12
                        Label {
                            Layout.fillWidth: true
                            text: "Each pays about"
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            color: PosTheme.scheme.onSurfaceVariant
                        }
                        Label {
                            objectName: "splitEach"
                            text: controller.eachText
                            textFormat: Text.PlainText
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            color: PosTheme.scheme.onSurface
                        }
                    }
                }
            }

            // By item.
            ColumnLayout {
                Layout.fillWidth: true
                visible: controller.byItem
                spacing: 10
                Label {
                    Layout.fillWidth: true
                    text: "Tap an item to move it between shares."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: PosTheme.scheme.onSurfaceVariant
                }
                Repeater {
                    model: controller.lines
                    delegate: RowLayout {
                        id: lineRow
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 10
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: lineRow.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                color: PosTheme.scheme.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                text: lineRow.modelData.amountText
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: PosTheme.scheme.onSurfaceVariant
                            }
                        }
                        Flow {
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                            Layout.preferredWidth: Math.min(column.width * 0.6, shareChips.count * 52 - 4)
                            spacing: 4
                            Repeater {
                                id: shareChips
                                model: controller.shareLabels
                                delegate: ChoiceChip {
                                    required property string modelData
                                    required property int index
                                    objectName: "splitLine" + lineRow.modelData.index + "Share" + modelData
                                    text: modelData
                                    selected: lineRow.modelData.share === index
                                    onClicked: controller.moveLine(lineRow.modelData.id, index)
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Label {
                        text: "Shares: "
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: PosTheme.scheme.onSurface
                    }
                    CountChips {
                        Layout.fillWidth: true
                        namePrefix: "splitShareCount"
                    }
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "splitCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.finish(null)
        },
        PosFilledButton {
            objectName: "splitConfirm"
            text: "Split"
            enabled: controller.canSplit
            onClicked: dialog.confirm()
        }
    ]
}
