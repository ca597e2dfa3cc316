pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Covers the whole window while a card payment runs: the amount, the card machine, a picture and
// a title for the step, the card machine's prompt, the five-dot progress line and the buttons
// staff may press now. It follows `controller` (open while controller.shown) and cannot be
// dismissed by a tap outside; every press goes back to the controller.
Popup {
    id: view

    required property CardPaymentController controller

    readonly property string _contactlessPath: "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zM8.46 14.45l-1.36-.62c.28-.61.41-1.24.4-1.86-.01-.63-.14-1.24-.4-1.8l1.36-.63c.35.75.53 1.56.54 2.4.01.86-.17 1.7-.54 2.51zm3.07 1.56l-1.3-.74c.52-.92.78-1.98.78-3.15 0-1.19-.27-2.33-.8-3.4l1.34-.67c.64 1.28.96 2.65.96 4.07 0 1.43-.33 2.74-.98 3.89zm3.14 1.32l-1.35-.66c.78-1.6 1.18-3.18 1.18-4.69 0-1.51-.4-3.07-1.18-4.64l1.34-.67c.9 1.78 1.34 3.56 1.34 5.31 0 1.74-.44 3.54-1.33 5.35z"
    readonly property string _cardPath: "M20 4H4c-1.11 0-1.99.89-1.99 2L2 18c0 1.11.89 2 2 2h16c1.11 0 2-.89 2-2V6c0-1.11-.89-2-2-2zm0 14H4v-6h16v6zm0-10H4V6h16v2z"
    readonly property string _dialpadPath: "M12 19c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zM6 1c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0 6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0 6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm12-8c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm-6 8c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm6 0c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0-6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm-6 0c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0-6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2z"
    readonly property string _penPath: "M3 17.25V21h3.75L17.81 9.94l-3.75-3.75L3 17.25zM20.71 7.04c.39-.39.39-1.02 0-1.41l-2.34-2.34c-.39-.39-1.02-.39-1.41 0l-1.83 1.83 3.75 3.75 1.83-1.83z"
    readonly property string _handPath: "M23 5.5V20c0 2.2-1.8 4-4 4h-7.3c-1.08 0-2.1-.43-2.85-1.19L1 14.83s1.26-1.23 1.3-1.25c.22-.19.49-.29.79-.29.22 0 .42.06.6.16.04.01 4.31 2.46 4.31 2.46V4c0-.83.67-1.5 1.5-1.5S11 3.17 11 4v7h1V1.5c0-.83.67-1.5 1.5-1.5S15 .67 15 1.5V11h1V2.5c0-.83.67-1.5 1.5-1.5s1.5.67 1.5 1.5V11h1V5.5c0-.83.67-1.5 1.5-1.5s1.5.67 1.5 1.5z"
    readonly property string _browserPath: "M19 4H5c-1.11 0-2 .9-2 2v12c0 1.1.89 2 2 2h4v-2H5V8h14v10h-4v2h4c1.1 0 2-.89 2-2V6c0-1.1-.89-2-2-2zm-7 6l-4 4h3v6h2v-6h3l-4-4z"
    readonly property string _tickPath: "M9 16.17L4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z"
    readonly property string _pointOfSalePath: "M17 2H7c-1.1 0-2 .9-2 2v2c0 1.1.9 2 2 2h10c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2zm0 4H7V4h10v2zm3 16H4c-1.1 0-2-.9-2-2v-1h20v1c0 1.1-.9 2-2 2zm-1.47-11.81C18.21 9.47 17.49 9 16.7 9H7.3c-.79 0-1.51.47-1.83 1.19L2 18h20l-3.47-7.81zM9.5 16h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm0-2h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm0-2h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm3 4h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm0-2h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm0-2h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm3 4h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm0-2h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5zm0-2h-1c-.28 0-.5-.22-.5-.5s.22-.5.5-.5h1c.28 0 .5.22.5.5s-.22.5-.5.5z"

    readonly property bool _done: controller.stepName === "done"
    readonly property color _accent: _done ? PosTheme.green : PosTheme.scheme.primary

    // The picture of each step but processing, which shows a spinning ring.
    readonly property var _icons: [
        { step: "starting", name: "", path: _cardPath },
        { step: "present", name: "", path: _contactlessPath },
        { step: "checkout", name: "", path: _browserPath },
        { step: "pin", name: "", path: _dialpadPath },
        { step: "signature", name: "", path: _penPath },
        { step: "removeCard", name: "", path: _handPath },
        { step: "done", name: "check_circle", path: "" }
    ]

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    closePolicy: Popup.NoAutoClose
    visible: controller.shown
    // A plain fade: the style's zoom would show the page behind the edges.
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        color: PosTheme.scheme.surface
    }

    // A full-height button of the action row.
    component ActionButton: Button {
        id: button
        property string iconName
        property string iconPath
        property bool filled: false
        property color ink: PosTheme.scheme.primary
        readonly property color _content: filled ? PosTheme.scheme.onPrimary : ink

        implicitHeight: 56
        padding: 8
        background: Rectangle {
            radius: 12
            color: button.filled ? PosTheme.scheme.primary
                                 : (button.down ? PosTheme.alpha(button.ink, 0.12) : "transparent")
            border.width: button.filled ? 0 : 1
            border.color: button.ink
            opacity: button.down && button.filled ? 0.85 : 1
        }
        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight
            RowLayout {
                anchors.centerIn: parent
                spacing: 8
                PosIcon {
                    name: button.iconName
                    path: button.iconPath
                    size: 20
                    color: button._content
                }
                Label {
                    text: button.text
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: button._content
                }
            }
        }
    }

    // The title over the prompt.
    component StepText: ColumnLayout {
        id: stepText
        property alias title: titleLabel.text
        property alias prompt: promptLabel.text
        property string namePrefix
        property real slide: 0
        spacing: 8
        transform: Translate { y: stepText.slide }
        Label {
            id: titleLabel
            objectName: stepText.namePrefix + "Title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 26
            font.weight: Font.Bold
            color: PosTheme.scheme.onSurface
        }
        Label {
            id: promptLabel
            objectName: stepText.namePrefix + "Prompt"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 17
            color: PosTheme.scheme.onSurfaceVariant
        }
    }

    // The view's one content child, filling it; not the contentItem, which would stop being
    // deferred with the ids inside.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Amount band.
        Rectangle {
            objectName: "cardAmountBand"
            Layout.fillWidth: true
            implicitHeight: band.implicitHeight + 48
            color: PosTheme.scheme.primaryContainer

            ColumnLayout {
                id: band
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 4
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Card payment"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.6
                    color: PosTheme.scheme.onPrimaryContainer
                    opacity: 0.8
                }
                Label {
                    objectName: "cardAmount"
                    Layout.alignment: Qt.AlignHCenter
                    text: view.controller.amountText
                    textFormat: Text.PlainText
                    font.pixelSize: 46
                    font.weight: Font.Black
                    color: PosTheme.scheme.onPrimaryContainer
                }
                RowLayout {
                    objectName: "cardTerminalRow"
                    Layout.alignment: Qt.AlignHCenter
                    visible: view.controller.terminalLabel !== ""
                    spacing: 6
                    PosIcon {
                        path: view._pointOfSalePath
                        size: 18
                        color: PosTheme.scheme.onPrimaryContainer
                    }
                    Label {
                        objectName: "cardTerminalLabel"
                        text: view.controller.terminalLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: PosTheme.scheme.onPrimaryContainer
                    }
                }
            }
        }

        // Centre: picture, texts, progress line.
        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, centre.implicitHeight + 48)
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: centre
                width: Math.min(560, flick.width - 48)
                x: (flick.width - width) / 2
                y: Math.max(24, (flick.contentHeight - implicitHeight) / 2)
                spacing: 28

                Item {
                    id: picture
                    objectName: "cardPicture"
                    readonly property bool pulsing: pulse.running
                    property real pulseLevel: 0
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 176
                    implicitHeight: 176

                    Rectangle {
                        id: halo
                        anchors.centerIn: parent
                        // Sized rather than scaled, so that every renderer draws it round.
                        width: Math.round(128 * (1 + 0.28 * picture.pulseLevel))
                        height: width
                        radius: width / 2
                        color: view._accent
                        opacity: 0.16 * (1 - picture.pulseLevel * 0.75)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: Math.round(112 * (1 + 0.06 * picture.pulseLevel))
                        height: width
                        radius: width / 2
                        color: PosTheme.alpha(view._accent, 0.18)

                        // One icon per step, each keeping its artwork: an icon whose artwork
                        // changed while hidden may show the old one when shown again.
                        Repeater {
                            model: view._icons
                            delegate: PosIcon {
                                required property var modelData
                                objectName: "cardIcon_" + modelData.step
                                anchors.centerIn: parent
                                visible: view.controller.stepName === modelData.step
                                name: modelData.name
                                path: modelData.path
                                size: 56
                                color: view._accent
                            }
                        }
                        BusyIndicator {
                            objectName: "cardSpinner"
                            anchors.centerIn: parent
                            width: 64
                            height: 64
                            padding: 0
                            visible: view.controller.stepName === "processing"
                            running: visible && view.visible
                            Material.accent: PosTheme.scheme.primary
                        }
                    }

                    // Forth and back over 1,400 ms while the step waits on the customer or the bank.
                    SequentialAnimation {
                        id: pulse
                        running: view.visible && view.controller.pulsing
                        loops: Animation.Infinite
                        NumberAnimation {
                            target: picture
                            property: "pulseLevel"
                            from: 0
                            to: 1
                            duration: 700
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: picture
                            property: "pulseLevel"
                            from: 1
                            to: 0
                            duration: 700
                            easing.type: Easing.InOutSine
                        }
                        onRunningChanged: if (!running) picture.pulseLevel = 0
                    }
                }

                // The old title and prompt fade out as the new ones fade in sliding up.
                Item {
                    id: texts
                    readonly property string key: view.controller.title + "\n" + view.controller.prompt
                    Layout.fillWidth: true
                    implicitHeight: Math.max(incoming.implicitHeight, outgoing.implicitHeight)

                    onKeyChanged: {
                        outgoing.title = incoming.title
                        outgoing.prompt = incoming.prompt
                        incoming.title = view.controller.title
                        incoming.prompt = view.controller.prompt
                        swap.restart()
                    }
                    Component.onCompleted: {
                        incoming.title = view.controller.title
                        incoming.prompt = view.controller.prompt
                    }

                    StepText {
                        id: outgoing
                        namePrefix: "cardOld"
                        width: parent.width
                        opacity: 0
                    }
                    StepText {
                        id: incoming
                        namePrefix: "card"
                        width: parent.width
                    }
                    ParallelAnimation {
                        id: swap
                        NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: 260 }
                        NumberAnimation { target: incoming; property: "opacity"; from: 0; to: 1; duration: 260 }
                        NumberAnimation {
                            target: incoming
                            property: "slide"
                            from: 18
                            to: 0
                            duration: 260
                            easing.type: Easing.OutCubic
                        }
                    }
                }

                // Five dots joined by four bars; the dots up to the step's are lit.
                Row {
                    objectName: "cardProgress"
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 0
                    Repeater {
                        model: view.controller.dotCount
                        delegate: Row {
                            id: stop
                            required property int index
                            readonly property bool lit: index <= view.controller.dot
                            spacing: 0
                            Rectangle {
                                objectName: "cardBar" + stop.index
                                visible: stop.index > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: 28
                                height: 3
                                radius: 1.5
                                color: stop.lit ? PosTheme.scheme.primary : PosTheme.scheme.outline
                                Behavior on color { ColorAnimation { duration: 300 } }
                            }
                            Item {
                                width: 26
                                height: 26
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 26
                                    height: 26
                                    radius: 13
                                    color: PosTheme.alpha(PosTheme.scheme.primary, 0.22)
                                    opacity: dotItem.current ? 1 : 0
                                    Behavior on opacity { NumberAnimation { duration: 300 } }
                                }
                                Rectangle {
                                    id: dotItem
                                    objectName: "cardDot" + stop.index
                                    readonly property bool lit: stop.lit
                                    readonly property bool current: stop.index === view.controller.dot
                                    anchors.centerIn: parent
                                    width: dotItem.current ? 14 : 10
                                    height: dotItem.width
                                    radius: dotItem.width / 2
                                    color: dotItem.lit ? PosTheme.scheme.primary : PosTheme.scheme.outline
                                    Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
                                    Behavior on color { ColorAnimation { duration: 300 } }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Actions.
        Item {
            id: actions
            Layout.fillWidth: true
            readonly property real usable: Math.min(560, width - 48)
            implicitHeight: signatureRow.visible || cancelButton.visible ? 56 + 48 : 24

            Item {
                id: signatureRow
                objectName: "cardSignatureRow"
                visible: view.controller.signatureOffered
                width: actions.usable
                height: 56
                anchors.centerIn: parent
                ActionButton {
                    objectName: "cardReject"
                    width: (parent.width - 12) / 3
                    height: parent.height
                    text: "Reject"
                    iconName: "close"
                    ink: PosTheme.scheme.error
                    onClicked: view.controller.rejectSignature()
                }
                ActionButton {
                    objectName: "cardSignatureOk"
                    x: (parent.width - 12) / 3 + 12
                    width: (parent.width - 12) * 2 / 3
                    height: parent.height
                    text: "Signature OK"
                    iconPath: view._tickPath
                    filled: true
                    onClicked: view.controller.acceptSignature()
                }
            }
            ActionButton {
                id: cancelButton
                objectName: "cardCancel"
                visible: !signatureRow.visible && view.controller.cancelOffered
                width: actions.usable
                height: 56
                anchors.centerIn: parent
                text: "Cancel payment"
                iconName: "close"
                ink: PosTheme.scheme.primary
                onClicked: view.controller.cancel()
            }
        }
    }
}
