import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// A small modal entry: a title, one field with the focus, Cancel and a confirm button. Enter in
// the field does not confirm; a tap outside closes it with nothing. show(text) opens it with the
// field holding that text. The parts are named after the dialog: <name>Title, <name>Field,
// <name>Cancel, <name>Confirm.
PosDialog {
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

    focus: true
    contentMaxWidth: 320

    onAboutToShow: field.text = entry.firstText
    onOpened: field.forceActiveFocus()

    TextField {
        id: field
        objectName: entry.objectName + "Field"
        width: parent ? parent.width : implicitWidth
        placeholderText: entry.hint
        selectByMouse: true
        inputMethodHints: entry.decimal ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
        font.pixelSize: 16
    }

    actions: [
        Button {
            objectName: entry.objectName + "Cancel"
            text: "Cancel"
            flat: true
            onClicked: entry.close()
        },
        Button {
            objectName: entry.objectName + "Confirm"
            text: entry.confirmText
            flat: true
            onClicked: {
                const typed = field.text
                entry.close()
                entry.confirmed(typed)
            }
        }
    ]
}
