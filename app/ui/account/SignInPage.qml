import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// The screen of a terminal that nobody is signed in on. A successful sign-in changes the
// session, and the root screen then replaces this page by the shell.
Item {
    id: page

    readonly property alias controller: controller

    SignInController {
        id: controller
        appContext: AppContext
    }

    function submit() {
        controller.submit(emailField.text, passwordField.text)
    }

    Rectangle {
        anchors.fill: parent
        color: PosTheme.isDark ? "#0E0C12" : "#F5F4F7"
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        Pane {
            id: card
            width: Math.min(400, flick.width - 32)
            x: Math.round((flick.width - width) / 2)
            y: Math.max(24, Math.round((flick.height - height) / 2))
            padding: 28
            Material.elevation: PosTheme.isDark ? 0 : 2
            Material.background: PosTheme.dialogBackground

            ColumnLayout {
                width: parent.width
                spacing: 0

                Image {
                    objectName: "signInLogo"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: 40
                    Layout.preferredWidth: status === Image.Ready && implicitHeight > 0
                                           ? Math.round(implicitWidth * 40 / implicitHeight) : 0
                    fillMode: Image.PreserveAspectFit
                    source: PosTheme.isDark ? "qrc:/assets/brand/tiloma_logo_monochrome.png"
                                            : "qrc:/assets/brand/tiloma_logo.png"
                    visible: status === Image.Ready
                }

                Label {
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Sign in to this terminal"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: PosTheme.scheme.onSurface
                }

                Label {
                    Layout.topMargin: 8
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Use your back office account. The till will load your venue's products, deals and floor plan."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: PosTheme.hint
                }

                PosTextField {
                    id: emailField
                    objectName: "signInEmail"
                    Layout.topMargin: 24
                    Layout.fillWidth: true
                    label: "Email"
                    iconName: "alternate_email"
                    enabled: !controller.busy
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                }

                PosTextField {
                    id: passwordField
                    objectName: "signInPassword"
                    Layout.topMargin: 16
                    Layout.fillWidth: true
                    label: "Password"
                    iconName: "lock"
                    echoMode: TextInput.Password
                    passwordCharacter: "\u2022"
                    enabled: !controller.busy
                    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                      | Qt.ImhNoAutoUppercase
                    onAccepted: {
                        if (!controller.busy)
                            page.submit()
                    }
                }

                Rectangle {
                    objectName: "signInErrorBox"
                    Layout.topMargin: 16
                    Layout.fillWidth: true
                    visible: controller.error !== ""
                    implicitHeight: errorRow.implicitHeight + 24
                    radius: 8
                    color: PosTheme.alpha(PosTheme.red, 0.10)

                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        PosIcon {
                            Layout.alignment: Qt.AlignTop
                            name: "error"
                            size: 20
                            color: PosTheme.red
                        }
                        Label {
                            objectName: "signInError"
                            Layout.fillWidth: true
                            text: controller.error
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: PosTheme.red
                        }
                    }
                }

                PosFilledButton {
                    objectName: "signInButton"
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    implicitHeight: 48
                    text: "Sign in"
                    busy: controller.busy
                    onClicked: page.submit()
                }

                Label {
                    objectName: "signInApiBase"
                    Layout.topMargin: 16
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.apiBase
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 12
                    color: PosTheme.hint
                }
            }
        }
    }

    Component.onCompleted: emailField.forceInputFocus()
}
