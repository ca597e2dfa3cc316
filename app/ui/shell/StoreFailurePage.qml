import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TilomaEPOS

// In place of every screen when the till's database could not be opened: nothing could be read
// or kept, so staff read why and what to do, and may have it tried again.
Item {
    id: root

    ColumnLayout {
        width: Math.min(520, root.width - 56)
        anchors.centerIn: parent
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 60
            Layout.preferredHeight: 60
            radius: 16
            color: PosTheme.scheme.errorContainer
            PosIcon {
                anchors.centerIn: parent
                name: "error"
                size: 30
                color: PosTheme.scheme.onErrorContainer
            }
        }

        Label {
            objectName: "storeFailureTitle"
            Layout.topMargin: 20
            Layout.fillWidth: true
            text: "The till's database cannot be used"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 24
            font.bold: true
            color: PosTheme.scheme.onSurface
        }

        Label {
            objectName: "storeFailureText"
            Layout.topMargin: 10
            Layout.fillWidth: true
            text: AppContext.storeFailure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
            lineHeight: 1.4
            color: PosTheme.scheme.onSurface
        }

        PosFilledButton {
            objectName: "storeTryAgain"
            Layout.topMargin: 24
            visible: AppContext.storeCanRetry
            text: "Try again"
            busy: AppContext.storeRetrying
            onClicked: AppContext.retryStore()
        }
    }
}
