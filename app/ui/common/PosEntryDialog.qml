import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// A small modal entry: a title, one field with the focus, Cancel and a confirm button. Enter in
// the field does not confirm; a tap outside closes it with nothing. show(text) opens it with the
// field holding that text. The parts are named after the dialog: <name>Title, <name>Field,
// <name>Cancel, <name>Confirm.
Dialog {
    id: entry

    property string firstText
    property string hint
    property string confirmText: "OK"
    // A number keyboard rather than a text one.
    property bool decimal: true

    signal confirmed(string text)

    function show(text) {
        entry.firstText = text
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: Overlay.overlay
    modal: true
    Overlay.modal: PosModalDim {}
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    contentWidth: Math.min(320, (Overlay.overlay ? Overlay.overlay.width : 368) - 48)
    padding: 24
    topPadding: 8
    background: Rectangle {
        radius: 12
        color: PosTheme.dialogBackground
    }

    onAboutToShow: field.text = entry.firstText
    onOpened: field.forceActiveFocus()

    header: Label {
        objectName: entry.objectName + "Title"
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
        text: entry.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: PosTheme.scheme.onSurface
    }

    TextField {
        id: field
        objectName: entry.objectName + "Field"
        width: parent ? parent.width : implicitWidth
        placeholderText: entry.hint
        selectByMouse: true
        inputMethodHints: entry.decimal ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
        font.pixelSize: 16
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: entry.objectName + "Cancel"
            Layout.bottomMargin: 12
            text: "Cancel"
            flat: true
            onClicked: entry.close()
        }
        Button {
            objectName: entry.objectName + "Confirm"
            Layout.bottomMargin: 12
            Layout.rightMargin: 16
            text: entry.confirmText
            flat: true
            onClicked: {
                const typed = field.text
                entry.close()
                entry.confirmed(typed)
            }
        }
    }
}
