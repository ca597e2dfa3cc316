import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TilomaEPOS

// Asks for one number. ask(title, onResult) opens it; onResult gets the typed text when "OK" is
// pressed and nothing else happens on Cancel, a tap outside or Escape. The text is read by the
// caller's controller.
PosDialog {
    id: dialog

    property var _onResult: null

    function ask(heading, onResult) {
        title = heading
        field.text = ""
        _onResult = onResult
        open()
    }

    function _accept() {
        const onResult = _onResult
        const text = field.text
        _onResult = null
        close()
        if (onResult)
            onResult(text)
    }

    contentMaxWidth: 320

    onOpened: field.forceInputFocus()
    onClosed: _onResult = null

    // Enter does not confirm: only "OK" does.
    PosTextField {
        id: field
        width: parent.width
        label: "Table number"
        inputMethodHints: Qt.ImhDigitsOnly
    }
    Binding {
        target: field.input
        property: "objectName"
        value: "numberDialogField"
    }

    actions: [
        Button {
            objectName: "numberDialogCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.close()
        },
        PosFilledButton {
            objectName: "numberDialogOk"
            text: "OK"
            onClicked: dialog._accept()
        }
    ]
}
