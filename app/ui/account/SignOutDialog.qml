import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// Asks for the signed-in account's password and lets the sign-out gate confirm it, send what is
// waiting and refuse while sales are unsent or bills parked. When the back office no longer
// accepts the sign-in, it signs the account in again instead. Ends exactly once with
// finished(true) (sign out: the caller wipes and clears the session) or finished(false).
PosDialog {
    id: dialog

    readonly property alias controller: controller
    property bool _finished: false

    signal finished(bool signOut)

    function finish(signOut) {
        if (_finished)
            return
        _finished = true
        close()
        finished(signOut)
    }

    function submit() {
        if (!controller.busy)
            controller.submit(passwordField.text)
    }

    SignOutDialogController {
        id: controller
        appContext: AppContext
        onSignOutAllowed: dialog.finish(true)
        onSignedInAgain: dialog.finish(false)
    }

    closePolicy: controller.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    title: controller.signInAgain ? "Session ended" : "Sign out"
    titleObjectName: "signOutTitle"
    titleIcon: "logout"

    onAboutToShow: {
        _finished = false
        passwordField.text = ""
        controller.reset()
        controller.refreshCounts()
    }
    onOpened: passwordField.forceInputFocus()
    onClosed: finish(false)

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        Label {
            Layout.fillWidth: true
            objectName: "signOutIntro"
            text: controller.signInAgain
                  ? controller.signInAgainIntro
                  : "Confirm your password. Everything taken on this terminal is sent to the server before you are signed out."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: PosTheme.scheme.onSurface
        }

        Rectangle {
            objectName: "signOutWarningBox"
            Layout.fillWidth: true
            visible: controller.showWarning
            implicitHeight: warningRow.implicitHeight + 24
            radius: 8
            color: PosTheme.alpha(PosTheme.amber, 0.14)

            RowLayout {
                id: warningRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                PosIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "warning"
                    size: 20
                    color: PosTheme.amber
                }
                Label {
                    objectName: "signOutWarning"
                    Layout.fillWidth: true
                    text: controller.warningText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: PosTheme.scheme.onSurface
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 8
            color: PosTheme.scheme.surfaceContainerHighest

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10
                PosIcon {
                    name: "person"
                    size: 20
                    color: PosTheme.hint
                }
                Label {
                    objectName: "signOutEmail"
                    Layout.fillWidth: true
                    text: controller.email
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: PosTheme.scheme.onSurface
                }
            }
        }

        PosTextField {
            id: passwordField
            objectName: "signOutPassword"
            Layout.fillWidth: true
            label: "Password"
            echoMode: TextInput.Password
            passwordCharacter: "\u2022"
            enabled: !controller.busy
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onAccepted: dialog.submit()
        }

        Rectangle {
            objectName: "signOutErrorBox"
            Layout.fillWidth: true
            visible: controller.error !== ""
            implicitHeight: errorText.implicitHeight + 24
            radius: 8
            color: PosTheme.alpha(PosTheme.red, 0.10)

            Label {
                id: errorText
                objectName: "signOutError"
                anchors.fill: parent
                anchors.margins: 12
                text: controller.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: PosTheme.red
            }
        }
    }

    actions: [
        Button {
            objectName: "signOutCancel"
            text: "Cancel"
            flat: true
            enabled: !controller.busy
            onClicked: dialog.finish(false)
        },
        PosFilledButton {
            objectName: "signOutSubmit"
            text: controller.signInAgain ? "Sign in again" : "Sign out"
            busy: controller.busy
            onClicked: dialog.submit()
        }
    ]
}
