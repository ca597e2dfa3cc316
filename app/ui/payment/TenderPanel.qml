pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TilomaEPOS

// The payment column: amount due now, cash suggestions, keypad, tender buttons, chips, split
// shares and undo. Everything it shows and every press goes through `panelModel`, which the
// payment screen feeds and listens to.
ColumnLayout {
    id: root

    property TenderPanelState panelModel
    // The height the panel may fill; the keypad's keys take what the other rows leave, so the
    // whole panel stands in sight. 0: keys as tall as their width asks.
    property real availableHeight: 0

    readonly property bool _ready: panelModel !== null
    readonly property int _spacing: _ready ? panelModel.spacing : 10
    // Every row but the keypad keeps its height whatever the bill: no suggestion, tender or share
    // moves a key or a tender button under the next tap.
    readonly property real _otherRowsHeight: dueBox.implicitHeight + cashRow.implicitHeight
                                             + tenderRow.implicitHeight + otherTenderRow.implicitHeight
                                             + chipRows.implicitHeight + undoSlot.implicitHeight
                                             + (sharesBlock.visible ? sharesBlock.implicitHeight + _spacing : 0)
                                             + 6 * _spacing
    readonly property real _keyHeight: {
        if (!_ready)
            return 48
        // From the panel's own width, which is known before its rows are laid out.
        const byWidth = Math.round(Math.max(0, (width - 2 * _spacing) / 3) / panelModel.keyAspect)
        if (availableHeight <= 0)
            return byWidth
        const byHeight = Math.floor((availableHeight - _otherRowsHeight - 3 * _spacing) / 4)
        return Math.max(48, Math.min(byWidth, byHeight))
    }

    // Artwork of the tender buttons (24 by 24 boxes).
    readonly property string _paymentsIcon: "M19 14V6c0-1.1-.9-2-2-2H3c-1.1 0-2 .9-2 2v8c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2zm-9-1c-1.66 0-3-1.34-3-3s1.34-3 3-3 3 1.34 3 3-1.34 3-3 3zm13-6v11c0 1.1-.9 2-2 2H4v-2h17V7h2z"
    readonly property string _cardIcon: "M20 4H4c-1.11 0-1.99.89-1.99 2L2 18c0 1.11.89 2 2 2h16c1.11 0 2-.89 2-2V6c0-1.11-.89-2-2-2zm0 14H4v-6h16v6zm0-10H4V6h16v2z"
    readonly property string _keypadIcon: "M12 19c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zM6 1c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0 6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0 6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm12-8c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm-6 8c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm6 0c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0-6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm-6 0c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0-6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2z"
    readonly property string _undoIcon: "M12.5 8c-2.65 0-5.05.99-6.9 2.6L2 7v9h9l-3.62-3.62c1.39-1.16 3.16-1.88 5.12-1.88 3.54 0 6.55 2.31 7.6 5.5l2.37-.78C21.08 11.03 17.15 8 12.5 8z"

    spacing: _spacing

    // Fill and text colours of a tone.
    component ToneColors: QtObject {
        property int tone: TenderPanelState.Tone.Plain
        readonly property color fill: {
            switch (tone) {
            case TenderPanelState.Tone.Cash: return PosTheme.cashContainer
            case TenderPanelState.Tone.Primary:
            case TenderPanelState.Tone.Active: return PosTheme.scheme.primary
            case TenderPanelState.Tone.Done: return PosTheme.scheme.primaryContainer
            default: return PosTheme.colors.posIdle
            }
        }
        readonly property color text: {
            switch (tone) {
            case TenderPanelState.Tone.Cash: return PosTheme.onCashContainer
            case TenderPanelState.Tone.Primary:
            case TenderPanelState.Tone.Active: return PosTheme.scheme.onPrimary
            case TenderPanelState.Tone.Done: return PosTheme.scheme.onPrimaryContainer
            default: return PosTheme.scheme.onSurface
            }
        }
    }

    // A chip without action keeps the neutral surface with outline-coloured text.
    component PanelChip: AbstractButton {
        id: chip
        property int tone: TenderPanelState.Tone.Plain
        property bool compact: false
        ToneColors { id: chipColors; tone: chip.tone }

        // A finger's height to hit, drawn smaller.
        implicitHeight: 48
        topInset: compact ? 6 : 4
        bottomInset: topInset
        implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
        leftPadding: 6
        rightPadding: leftPadding
        background: Rectangle {
            radius: 8
            color: chip.enabled ? chipColors.fill : PosTheme.colors.posIdle
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: chipColors.text
                opacity: chip.down ? 0.12 : 0
            }
        }
        contentItem: Label {
            text: chip.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: chip.compact ? 13 : 14
            font.weight: Font.DemiBold
            // A little smaller rather than cut on a narrow chip.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            color: chip.enabled ? chipColors.text : PosTheme.scheme.outline
        }
    }

    // Tone cash or primary, else neutral; disabled in the usual faded look.
    component TenderButton: AbstractButton {
        id: button
        property int tone: TenderPanelState.Tone.Plain
        property string iconPath
        property bool compact: false
        property int buttonHeight: 60
        ToneColors { id: buttonColors; tone: button.tone }
        readonly property color _text: enabled ? buttonColors.text : PosTheme.alpha(PosTheme.scheme.onSurface, 0.38)

        implicitHeight: buttonHeight
        implicitWidth: implicitContentWidth + 24
        background: Rectangle {
            radius: 12
            color: button.enabled ? buttonColors.fill : PosTheme.alpha(PosTheme.scheme.onSurface, 0.12)
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: buttonColors.text
                opacity: button.down ? 0.12 : 0
            }
        }
        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight
            RowLayout {
                anchors.centerIn: parent
                spacing: 8
                PosIcon {
                    visible: button.iconPath !== ""
                    path: button.iconPath
                    size: button.compact ? 20 : 22
                    color: button._text
                }
                Label {
                    text: button.text
                    textFormat: Text.PlainText
                    font.pixelSize: button.compact ? 15 : 17
                    font.weight: Font.DemiBold
                    color: button._text
                }
            }
        }
    }

    component KeypadKey: AbstractButton {
        id: keyButton
        property bool clear: false
        property int pointSize: 19

        background: Rectangle {
            radius: 10
            color: keyButton.clear ? PosTheme.scheme.errorContainer : PosTheme.colors.posIdle
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: PosTheme.scheme.onSurface
                opacity: keyButton.down ? 0.12 : 0
            }
        }
        contentItem: Label {
            text: keyButton.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pointSize: keyButton.pointSize
            font.weight: Font.DemiBold
            color: keyButton.clear ? PosTheme.scheme.onErrorContainer : PosTheme.scheme.onSurface
        }
    }

    // Due box.
    Rectangle {
        id: dueBox
        objectName: "tenderDueBox"
        Layout.fillWidth: true
        implicitHeight: dueColumn.implicitHeight + 2 * dueColumn.y
        radius: 12
        color: PosTheme.scheme.surfaceContainerHigh

        // Beside the receipt the amount stands on the label's line, leaving the keys more room.
        GridLayout {
            id: dueColumn
            x: root._ready && root.panelModel.compact ? 12 : 16
            y: root._ready && root.panelModel.compact ? 8 : 12
            width: parent.width - 2 * x
            columns: root._ready && root.panelModel.compact ? 2 : 1
            rowSpacing: 0
            columnSpacing: 8
            // "Taking …" shares the label's line, kept while nothing is keyed, so the first key
            // does not move the keypad under the next tap.
            RowLayout {
                Layout.fillWidth: true
                // As tall with "Taking …" as without.
                Layout.minimumHeight: taking.implicitHeight
                spacing: 8
                Label {
                    objectName: "tenderDueLabel"
                    Layout.fillWidth: true
                    text: root._ready ? root.panelModel.dueLabel : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: PosTheme.scheme.onSurfaceVariant
                }
                Label {
                    id: taking
                    objectName: "tenderTaking"
                    Layout.maximumWidth: dueColumn.width * 0.6
                    visible: text !== ""
                    text: root._ready ? root.panelModel.takingText : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.primary
                }
            }
            Label {
                objectName: "tenderDueAmount"
                Layout.fillWidth: dueColumn.columns === 1
                horizontalAlignment: dueColumn.columns === 1 ? Text.AlignLeft : Text.AlignRight
                text: root._ready ? root.panelModel.dueText : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: root._ready && root.panelModel.compact ? 30 : 36
                font.weight: Font.Bold
                color: PosTheme.scheme.onSurface
            }
        }
    }

    // Cash suggestions: one row, kept while there are none; more than fit scroll sideways.
    Flickable {
        id: cashRow
        objectName: "tenderCashRow"
        Layout.fillWidth: true
        implicitHeight: 48
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, cashChips.implicitWidth)
        contentHeight: height
        RowLayout {
            id: cashChips
            width: cashRow.contentWidth
            height: cashRow.height
            spacing: root._spacing
            Repeater {
                id: cashRepeater
                model: root._ready ? root.panelModel.cashChips : []
                delegate: PanelChip {
                    required property var modelData
                    objectName: "tenderCashChip" + modelData.index
                    Layout.fillWidth: true
                    Layout.preferredWidth: implicitWidth
                    text: modelData.label
                    tone: modelData.tone
                    compact: root.panelModel.compact
                    onClicked: root.panelModel.pressCashChip(modelData.index)
                }
            }
        }
    }

    // Keypad.
    GridLayout {
        id: keypad
        objectName: "tenderKeypad"
        Layout.fillWidth: true
        columns: 3
        rowSpacing: root._spacing
        columnSpacing: root._spacing
        readonly property real keyWidth: Math.max(0, (width - 2 * columnSpacing) / 3)

        Repeater {
            model: root._ready ? root.panelModel.keys : []
            delegate: KeypadKey {
                required property string modelData
                objectName: "tenderKey_" + modelData
                text: modelData
                clear: modelData === "CL"
                pointSize: root.panelModel.keyPointSize
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: root._keyHeight
                onClicked: root.panelModel.pressKey(modelData)
            }
        }
    }

    RowLayout {
        id: tenderRow
        Layout.fillWidth: true
        spacing: root._spacing
        TenderButton {
            objectName: "tenderCash"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "Cash"
            iconPath: root._paymentsIcon
            tone: TenderPanelState.Tone.Cash
            compact: root._ready && root.panelModel.compact
            buttonHeight: root._ready ? root.panelModel.tenderButtonHeight : 60
            enabled: root._ready && root.panelModel.dueEnabled
            onClicked: root.panelModel.pressTender(TenderPanelState.Kind.Cash)
        }
        TenderButton {
            objectName: "tenderCard"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "Card"
            iconPath: root._cardIcon
            tone: TenderPanelState.Tone.Primary
            compact: root._ready && root.panelModel.compact
            buttonHeight: root._ready ? root.panelModel.tenderButtonHeight : 60
            enabled: root._ready && root.panelModel.dueEnabled
            onClicked: root.panelModel.pressTender(TenderPanelState.Kind.Card)
        }
    }

    RowLayout {
        id: otherTenderRow
        Layout.fillWidth: true
        spacing: root._spacing
        TenderButton {
            objectName: "tenderManualCard"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "Manual card"
            iconPath: root._keypadIcon
            compact: root._ready && root.panelModel.compact
            buttonHeight: root._ready ? root.panelModel.tenderButtonHeight : 60
            enabled: root._ready && root.panelModel.dueEnabled
            onClicked: root.panelModel.pressTender(TenderPanelState.Kind.ManualCard)
        }
        TenderButton {
            objectName: "tenderSplit"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            visible: root._ready && root.panelModel.splitVisible
            text: root._ready ? root.panelModel.splitLabel : ""
            compact: root._ready && root.panelModel.compact
            buttonHeight: root._ready ? root.panelModel.tenderButtonHeight : 60
            onClicked: root.panelModel.pressSplit()
        }
    }

    // Two rows of equal chips: the tenders without keypad amount, then the bill's extras.
    ColumnLayout {
        id: chipRows
        Layout.fillWidth: true
        // Beside the receipt the chips' own insets part the rows.
        spacing: root._ready && root.panelModel.compact ? 0 : root._spacing
        RowLayout {
            Layout.fillWidth: true
            spacing: root._spacing
            PanelChip {
                objectName: "tenderGiftCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Gift card"
                compact: root._ready && root.panelModel.compact
                enabled: root._ready && root.panelModel.dueEnabled
                onClicked: root.panelModel.pressTender(TenderPanelState.Kind.GiftCard)
            }
            PanelChip {
                objectName: "tenderVoucher"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Voucher"
                compact: root._ready && root.panelModel.compact
                enabled: root._ready
                onClicked: root.panelModel.pressTender(TenderPanelState.Kind.Voucher)
            }
            PanelChip {
                objectName: "tenderDeposit"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Deposit"
                compact: root._ready && root.panelModel.compact
                enabled: root._ready && root.panelModel.dueEnabled
                onClicked: root.panelModel.pressTender(TenderPanelState.Kind.Deposit)
            }
            PanelChip {
                objectName: "tenderPoints"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Points"
                compact: root._ready && root.panelModel.compact
                enabled: root._ready
                onClicked: root.panelModel.pressTender(TenderPanelState.Kind.Points)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: root._spacing
            PanelChip {
                objectName: "tenderDiscount"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Discount"
                compact: root._ready && root.panelModel.compact
                enabled: root._ready
                onClicked: root.panelModel.pressDiscount()
            }
            PanelChip {
                objectName: "tenderCustomer"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Customer"
                compact: root._ready && root.panelModel.compact
                enabled: root._ready
                onClicked: root.panelModel.pressCustomer()
            }
            PanelChip {
                objectName: "tenderGratuity"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: root._ready && root.panelModel.gratuityVisible
                text: root._ready ? root.panelModel.gratuityLabel : ""
                tone: root._ready ? root.panelModel.gratuityTone : TenderPanelState.Tone.Plain
                compact: root._ready && root.panelModel.compact
                onClicked: root.panelModel.pressGratuity()
            }
        }
    }

    // Its place is kept while there is nothing to undo.
    Item {
        id: undoSlot
        Layout.fillWidth: true
        implicitHeight: 48

        AbstractButton {
            id: undoButton
            objectName: "tenderUndo"
            anchors.fill: parent
            visible: root._ready && root.panelModel.undoVisible
            text: root._ready ? root.panelModel.undoLabel : ""
            implicitHeight: 48
            background: Rectangle {
                radius: 10
                color: undoButton.down ? PosTheme.alpha(PosTheme.scheme.primary, 0.12) : "transparent"
                border.width: 1
                border.color: PosTheme.scheme.outline
            }
            contentItem: Item {
                implicitWidth: children[0].implicitWidth
                implicitHeight: children[0].implicitHeight
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 8
                    PosIcon {
                        path: root._undoIcon
                        size: 18
                        color: PosTheme.scheme.primary
                    }
                    Label {
                        text: undoButton.text
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: PosTheme.scheme.primary
                    }
                }
            }
            onClicked: root.panelModel.pressUndo()
        }
    }

    // Shares of a split bill, on one row that scrolls sideways when they do not fit.
    RowLayout {
        id: sharesBlock
        Layout.fillWidth: true
        visible: root._ready && root.panelModel.isSplit
        spacing: root._spacing

        Label {
            text: "Shares"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: PosTheme.scheme.onSurfaceVariant
        }
        Flickable {
            id: shareRow
            Layout.fillWidth: true
            implicitHeight: 48
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: shareChips.implicitWidth
            contentHeight: height
            Row {
                id: shareChips
                height: shareRow.height
                spacing: root._spacing
                Repeater {
                    model: root._ready ? root.panelModel.shareChips : []
                    delegate: PanelChip {
                        required property var modelData
                        objectName: "tenderShare" + modelData.index
                        text: modelData.label
                        tone: modelData.tone
                        compact: root.panelModel.compact
                        onClicked: root.panelModel.pressShare(modelData.index)
                    }
                }
            }
        }
        AbstractButton {
            id: unsplitButton
            objectName: "tenderUnsplit"
            text: "Un-split"
            implicitHeight: 48
            topInset: 6
            bottomInset: 6
            implicitWidth: implicitContentWidth + 24
            background: Rectangle {
                radius: 8
                color: PosTheme.scheme.primary
                opacity: unsplitButton.down ? 0.12 : 0
            }
            contentItem: Label {
                text: unsplitButton.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: PosTheme.scheme.primary
            }
            onClicked: root.panelModel.pressUnsplit()
        }
    }
}
