pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TilomaEPOS

// The basket as a till receipt: venue header, the priced lines (or a message while there are
// none) and the totals with any tenders, change, amount still to pay and split shares. Everything
// it shows comes from `receipt`; taps and long presses on a line go back to it.
Item {
    id: root

    required property LiveReceiptModel receipt

    readonly property int _radius: 10
    readonly property int _bodySize: 14
    readonly property int _smallSize: _bodySize > 0 ? _bodySize - 2 : 12
    readonly property color _subdued: PosTheme.scheme.onSurfaceVariant
    readonly property color _offer: PosTheme.scheme.tertiary.a > 0 ? PosTheme.scheme.tertiary : PosTheme.scheme.secondary
    readonly property color _band: PosTheme.scheme.surfaceContainerHighest
    // "monospace" is fontconfig's alias on Linux; elsewhere the first named face the system has.
    readonly property string _mono: {
        if (Qt.platform.os === "linux")
            return "monospace"
        const installed = Qt.fontFamilies()
        const wanted = ["monospace", "Menlo", "Consolas", "Courier New"]
        for (let i = 0; i < wanted.length; ++i) {
            if (installed.indexOf(wanted[i]) >= 0)
                return wanted[i]
        }
        return "monospace"
    }

    implicitWidth: 340
    implicitHeight: 480

    component BaseText: Text {
        textFormat: Text.PlainText
        color: PosTheme.scheme.onSurface
        font.family: root._mono
        font.pixelSize: root._bodySize
        lineHeight: 1.35
    }
    component SmallText: BaseText {
        font.pixelSize: root._smallSize
        color: root._subdued
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: PosTheme.scheme.outlineVariant
    }

    Rectangle {
        anchors.fill: parent
        radius: root._radius
        color: PosTheme.scheme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        // Header: a band whose top corners follow the frame's.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 20
            radius: root._radius - 1
            color: root._band

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: root._band
            }

            ColumnLayout {
                id: header
                anchors.centerIn: parent
                width: parent.width - 24
                spacing: 2

                Text {
                    objectName: "liveReceiptVenue"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.receipt.venueText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: PosTheme.scheme.onSurface
                    font.pixelSize: 14
                    font.weight: Font.ExtraBold
                    font.letterSpacing: 1.1
                }
                SmallText {
                    objectName: "liveReceiptAddress"
                    Layout.fillWidth: true
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: root.receipt.addressText
                }
            }
        }

        // Body.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "liveReceiptEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: !root.receipt.hasLines
                spacing: 10

                PosIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "receipt_long"
                    size: 40
                    color: PosTheme.scheme.outline
                }
                Text {
                    objectName: "liveReceiptEmptyMessage"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.receipt.emptyMessage
                    textFormat: Text.PlainText
                    color: root._subdued
                    font.pixelSize: root._bodySize
                }
            }

            ListView {
                id: list
                objectName: "liveReceiptLines"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                visible: root.receipt.hasLines
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.receipt.lines
                // Lines scrolled out are kept for the ones scrolled in, not made again.
                reuseItems: true
                // A line added at the foot is brought into view once the list has laid it out:
                // positioned while the rows are being counted, the list has not placed them yet,
                // stops a line short or at the top, and builds a delegate for every row on the way.
                // The foot stays in view as the list is resized; moving the list by hand stops
                // following it until the next line comes.
                property int _rows: 0
                property bool _followFoot: false
                onCountChanged: {
                    if (count > _rows)
                        _followFoot = true
                    _rows = count
                }
                onContentHeightChanged: {
                    if (_followFoot)
                        positionViewAtEnd()
                }
                onHeightChanged: {
                    if (_followFoot)
                        positionViewAtEnd()
                }
                onMovementStarted: _followFoot = false
                // Where a long bill stands, in the margin beside the amounts.
                ScrollBar.vertical: ScrollBar {
                    objectName: "liveReceiptScrollBar"
                    parent: list.parent
                    anchors.top: list.top
                    anchors.bottom: list.bottom
                    anchors.left: list.right
                    anchors.leftMargin: 2
                    width: 8
                    padding: 0
                    policy: list.contentHeight + list.topMargin > list.height + 1 ? ScrollBar.AlwaysOn
                                                                                : ScrollBar.AlwaysOff
                }
                // Made with lines already there, the list lays them out before it counts them.
                Component.onCompleted: {
                    _rows = count
                    _followFoot = count > 0
                    if (_followFoot)
                        positionViewAtEnd()
                }
                // The context and customer lines scroll with the receipt's lines, above the first
                // in the top margin. (Qt 6.4 cannot make a list's header from a bound component.)
                topMargin: lead.height

                ColumnLayout {
                    id: lead
                    // A view's own children stay outside its content, above the clipped top.
                    parent: list.contentItem
                    y: -height
                    width: list.width
                    spacing: 2

                    Item { implicitHeight: 6 }
                    SmallText {
                        objectName: "liveReceiptContext"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: root.receipt.contextText
                    }
                    SmallText {
                        objectName: "liveReceiptCustomer"
                        Layout.fillWidth: true
                        visible: text !== ""
                        elide: Text.ElideRight
                        font.bold: true
                        text: root.receipt.customerText
                    }
                    Divider { Layout.topMargin: 4 }
                    Item { implicitHeight: 4 }
                }

                delegate: Item {
                    id: row

                    required property string quantityText
                    required property string name
                    required property string amountText
                    required property string unitText
                    required property string noteText
                    required property bool hasOffer
                    required property string offerName
                    required property string offerAmountText
                    required property string lineDiscountText
                    required property int index

                    objectName: "liveReceiptLine" + index
                    readonly property bool pressable: root.receipt.lineTapEnabled || root.receipt.lineLongPressEnabled
                    width: ListView.view.width
                    // A row that reacts is a finger's height at least.
                    implicitHeight: Math.max(pressable ? 48 : 0, rowColumn.implicitHeight + 8)

                    ColumnLayout {
                        id: rowColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            BaseText {
                                // "2.50" takes the room it needs and keeps a gap before the name.
                                Layout.preferredWidth: Math.max(28, Math.ceil(implicitWidth) + 8)
                                Layout.alignment: Qt.AlignTop
                                text: row.quantityText
                            }
                            BaseText {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                wrapMode: Text.Wrap
                                text: row.name
                            }
                            BaseText {
                                Layout.leftMargin: 8
                                Layout.alignment: Qt.AlignTop
                                font.weight: Font.DemiBold
                                text: row.amountText
                            }
                        }
                        SmallText {
                            Layout.leftMargin: 28
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: row.unitText
                        }
                        SmallText {
                            Layout.leftMargin: 28
                            Layout.fillWidth: true
                            visible: text !== ""
                            wrapMode: Text.Wrap
                            font.italic: true
                            text: row.noteText
                        }
                        RowLayout {
                            Layout.leftMargin: 28
                            Layout.fillWidth: true
                            visible: row.hasOffer
                            spacing: 4
                            PosIcon {
                                // Most lines have no offer: their hidden icon draws nothing.
                                name: row.hasOffer ? "sell" : ""
                                size: 11
                                color: root._offer
                            }
                            SmallText {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                color: root._offer
                                font.weight: Font.DemiBold
                                text: row.offerName
                            }
                            SmallText {
                                color: root._offer
                                font.weight: Font.DemiBold
                                text: row.offerAmountText
                            }
                        }
                        RowLayout {
                            objectName: row.objectName + "Discount"
                            Layout.leftMargin: 28
                            Layout.fillWidth: true
                            visible: row.lineDiscountText !== ""
                            spacing: 4
                            SmallText {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                color: root._offer
                                font.weight: Font.DemiBold
                                text: "Line discount"
                            }
                            SmallText {
                                color: root._offer
                                font.weight: Font.DemiBold
                                text: row.lineDiscountText
                            }
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        enabled: row.pressable
                        onClicked: root.receipt.tapLine(row.index)
                        onPressAndHold: mouse => {
                            // Left unaccepted, the press still ends as a tap.
                            if (root.receipt.lineLongPressEnabled)
                                root.receipt.longPressLine(row.index)
                            else
                                mouse.accepted = false
                        }
                    }
                }
            }
        }

        // The order's note, kept in sight above the totals however long the bill.
        SmallText {
            objectName: "liveReceiptOrderNote"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 6
            visible: text !== ""
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.italic: true
            color: PosTheme.scheme.onSurface
            text: root.receipt.orderNoteText
        }

        // Totals: a tinted band with a rule along its top and corners that follow the frame's.
        Rectangle {
            id: totalsBand
            readonly property color tint: PosTheme.alpha(root._band, 0.45)
            Layout.fillWidth: true
            implicitHeight: totals.implicitHeight + 24
            color: "transparent"

            // Translucent, so the square part and the rounded foot must not overlap.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.height - root._radius
                color: totalsBand.tint
            }
            Item {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: root._radius
                clip: true
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 2 * root._radius
                    radius: root._radius - 1
                    color: totalsBand.tint
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 1
                color: PosTheme.scheme.outlineVariant
            }

            ColumnLayout {
                id: totals
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 2

                Repeater {
                    model: root.receipt.showBreakdown ? root.receipt.breakdownRows : []
                    delegate: RowLayout {
                        id: breakdownRow
                        required property var modelData
                        Layout.fillWidth: true
                        SmallText {
                            Layout.fillWidth: true
                            color: breakdownRow.modelData.reduction ? root._offer : root._subdued
                            text: breakdownRow.modelData.label
                        }
                        SmallText {
                            color: breakdownRow.modelData.reduction ? root._offer : root._subdued
                            text: breakdownRow.modelData.amountText
                        }
                    }
                }
                Divider {
                    visible: root.receipt.showBreakdown
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                }

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: "TOTAL"
                        textFormat: Text.PlainText
                        color: PosTheme.scheme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.ExtraBold
                    }
                    Text {
                        objectName: "liveReceiptTotal"
                        text: root.receipt.totalText
                        textFormat: Text.PlainText
                        color: PosTheme.scheme.onSurface
                        font.pixelSize: 22
                        font.weight: Font.ExtraBold
                    }
                }

                Divider {
                    visible: root.receipt.tenderRows.length > 0
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                }
                Repeater {
                    model: root.receipt.tenderRows
                    delegate: RowLayout {
                        id: tenderRow
                        required property var modelData
                        Layout.fillWidth: true
                        SmallText {
                            Layout.fillWidth: true
                            text: tenderRow.modelData.label
                        }
                        SmallText {
                            text: tenderRow.modelData.amountText
                        }
                    }
                }
                RowLayout {
                    objectName: "liveReceiptChange"
                    Layout.fillWidth: true
                    visible: root.receipt.showChange
                    BaseText {
                        Layout.fillWidth: true
                        font.bold: true
                        text: "Change"
                    }
                    BaseText {
                        font.bold: true
                        text: root.receipt.changeText
                    }
                }

                Rectangle {
                    objectName: "liveReceiptStillToPay"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: root.receipt.showStillToPay
                    implicitHeight: due.implicitHeight + 16
                    radius: 8
                    color: PosTheme.scheme.errorContainer

                    RowLayout {
                        id: due
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        BaseText {
                            Layout.fillWidth: true
                            color: PosTheme.scheme.onErrorContainer
                            font.bold: true
                            text: "Still to pay"
                        }
                        BaseText {
                            color: PosTheme.scheme.onErrorContainer
                            font.bold: true
                            text: root.receipt.stillToPayText
                        }
                    }
                }

                Flow {
                    objectName: "liveReceiptSplit"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: root.receipt.showSplit
                    spacing: 6

                    Repeater {
                        model: root.receipt.splitPills
                        delegate: Rectangle {
                            id: pill

                            required property var modelData
                            readonly property bool settled: modelData.state === "settled"
                            readonly property bool active: modelData.state === "active"
                            readonly property color ink: settled ? PosTheme.scheme.onPrimaryContainer
                                                                 : active ? PosTheme.scheme.onPrimary
                                                                          : PosTheme.scheme.onSurface

                            implicitWidth: pillRow.implicitWidth + 20
                            implicitHeight: pillRow.implicitHeight + 10
                            radius: height / 2
                            color: settled ? PosTheme.scheme.primaryContainer
                                           : active ? PosTheme.scheme.primary : root._band

                            Row {
                                id: pillRow
                                anchors.centerIn: parent
                                spacing: 4
                                PosIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: pill.settled
                                    path: "M9 16.17 4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z"
                                    size: 12
                                    color: pill.ink
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: pill.modelData.text
                                    textFormat: Text.PlainText
                                    color: pill.ink
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The outline on top, so the bands do not cover it.
    Rectangle {
        anchors.fill: parent
        radius: root._radius
        color: "transparent"
        border.width: 1
        border.color: PosTheme.scheme.outlineVariant
    }
}
