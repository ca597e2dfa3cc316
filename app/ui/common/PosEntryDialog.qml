import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// A small modal entry: a title, one outlined field with the focus, Cancel and a filled confirm
// button. Enter in the field does not confirm; a tap outside closes it with nothing. show(text)
// opens it with the field holding that text. The parts are named after the dialog: <name>Title,
// <name>Field, <name>Cancel, <name>Confirm.
PosDialog {
    id: entry

    property string firstText
    property string hint
    // The field's label; the title when empty.
    property string label
    property string confirmText: "OK"
    // The keyboard the field asks for: "decimal" (amounts), "digits" (whole numbers) or "text".
    property string keyboard: "decimal"

    signal confirmed(string text)

    function show(text) {
        entry.firstText = text
        open()
    }

    focus: true
    contentMaxWidth: 320

    onAboutToShow: field.text = entry.firstText
    onOpened: field.forceInputFocus()

    PosTextField {
        id: field
        width: parent ? parent.width : implicitWidth
        label: entry.label !== "" ? entry.label : entry.title
        placeholderText: entry.hint
        inputMethodHints: entry.keyboard === "digits" ? Qt.ImhDigitsOnly
                          : (entry.keyboard === "decimal" ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone)
    }
    Binding {
        target: field.input
        property: "objectName"
        value: entry.objectName + "Field"
    }

    actions: [
        Button {
            objectName: entry.objectName + "Cancel"
            text: "Cancel"
            flat: true
            onClicked: entry.close()
        },
        PosFilledButton {
            objectName: entry.objectName + "Confirm"
            text: entry.confirmText
            onClicked: {
                const typed = field.text
                entry.close()
                entry.confirmed(typed)
            }
        }
    ]
}
